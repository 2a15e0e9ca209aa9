/*
 * Drives a ShowRunner through its round by moving a ManualShowClock, and checks which step it
 * shows, in what order, for how long and with what JSON. The round goes result, standings pages,
 * next match, slides, then back to the result, and passes over steps that are turned off or have
 * nothing to show. Tests feed the runner through publish, setStandings, setEvent, setSlides and
 * setSettings, then move time on directly or through runTo. Steps listens to stepChanged and turns
 * each message into a short text, so a whole round can be compared as a list of strings. Show time
 * passes as the test advances the clock, which lets expected times be exact to the millisecond.
 */
#include "ShowClock.h"
#include "ShowRunner.h"
#include "ShowSlides.h"
#include "Sides.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using tallivo::ManualShowClock;
using tallivo::ShowRunner;
using tallivo::ShowSettings;
using test_sides::side;

namespace {

// Red wins by 10 points each time.
tallivo::Publication match(const QString &no, const QStringList &teams)
{
    // The teams go by position, the first two to red and the last two to blue, and at() needs all
    // four to be there. The publish time is the same for each match, so it can't tell two matches
    // apart in time: their order comes from the order of the calls.
    tallivo::Publication p;
    p.matchNo = no;
    p.matchNum = u"Match "_s + no;
    p.station = u"north"_s;
    p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(13, 0), Qt::UTC);
    p.red = side(teams.at(0), teams.at(1), 40, 10);
    p.blue = side(teams.at(2), teams.at(3), 30, 0);
    return p;
}

// Four teams, so two pages of two rows.
tallivo::StandingsReport standingsOf(const QList<tallivo::Publication> &published)
{
    // Takes the matches in the order they were published and prepends each one, so the report gets
    // the newest first: matches 1, 2 go in as 2, 1.
    QList<tallivo::StoredPublication> latestFirst;
    for (const tallivo::Publication &p : published)
        latestFirst.prepend({p, 1});
    return tallivo::standingsReport(latestFirst, std::nullopt);
}

// The schedule's first two matches, as published.
tallivo::Publication firstMatch()
{
    // Red is 11 and 12, so the standings made from this match alone tie those two at 1= and tie 13
    // and 14 at 3=. The expected pages in standingsPages depend on this.
    return match(u"1"_s, {u"11"_s, u"12"_s, u"13"_s, u"14"_s});
}

// The same number and teams as the second entry of schedule(). Keep the two in step: the runner
// must recognise a published match in the schedule to work out which one is next.
tallivo::Publication secondMatch()
{
    return match(u"2"_s, {u"13"_s, u"11"_s, u"12"_s, u"14"_s});
}

// The first match published and then its standings, in the order the store sends them.
void publishFirst(ShowRunner &runner)
{
    // The standings are made from the very match just published, so four teams always fill the two
    // pages that the expected step lists count on.
    const tallivo::Publication first = firstMatch();
    runner.publish(first);
    runner.setStandings(standingsOf({first}));
}

// Three matches, so that there can be a next match, one after it, and an end to the schedule. The
// expected messages repeat these numbers, teams and planned times literally.
tallivo::EventSchedule schedule()
{
    tallivo::EventSchedule event;
    event.matches = {{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s, u"10:00"_s, {}, 0},
                     {u"2"_s, u"13"_s, u"11"_s, u"12"_s, u"14"_s, u"10:10"_s, {}, 0},
                     {u"3"_s, u"14"_s, u"13"_s, u"12"_s, u"11"_s, u"10:20"_s, {}, 0}};
    // Team 12 has no name on purpose: the messages are then expected to carry an empty name for it
    // rather than leave the field out.
    event.teams = {{u"11"_s, u"Robo Eleven"_s},
                   {u"12"_s, {}},
                   {u"13"_s, u"Thirteen"_s},
                   {u"14"_s, u"Fourteen"_s}};
    return event;
}

// The generation shows up in a slide's message and in its URL, so a test that replaces the set
// passes another number to tell the new slides from the old.
tallivo::SlideSetPtr twoSlides(quint64 generation = 7)
{
    return twoSlideSet(generation);
}

// Short times for a quick round. With everything on and two slides, one round takes 120 + 2 x 60 +
// 60 + 2 x 60 = 420 ms. Tests lengthen a single step, often to 10 s, when they need it to stay up
// while they look at it or change something.
ShowSettings quick()
{
    ShowSettings s;
    s.resultMs = 120;
    s.standingsPageMs = 60;
    s.nextMatchMs = 60;
    s.slideMs = 60;
    // Four teams at two a page give the pages 1/2 and 2/2.
    s.standingsRowsPerPage = 2;
    return s;
}

// Every message the runner sends, as a short text: "result 1", "standings 2/2", "next 2",
// "slide 1", "none"; each checked to carry the next seq and its station.
class Steps : public QObject
{
public:
    // Records only what is sent after this point, so tests create it right after the runner,
    // before they feed in any content.
    explicit Steps(ShowRunner &runner)
    {
        // With this object as the context, the connection ends when the recorder is destroyed. The
        // tests declare it after the runner, so it goes first.
        connect(&runner, &ShowRunner::stepChanged, this,
                [this](const QString &station, const QByteArray &json) {
                    const QJsonObject step = QJsonDocument::fromJson(json).object();
                    last = step;
                    const qint64 seq = step.value("seq"_L1).toInteger();
                    // The first message may have any seq, since lastSeq is still -1. After that
                    // each must be exactly one higher: 6 after 4 is noted as "seq 6 after 4".
                    // Faults are collected, not checked here, because a QCOMPARE inside the lambda
                    // would return from the lambda alone and let the test run on.
                    if (lastSeq >= 0 && seq != lastSeq + 1)
                        faults << u"seq %1 after %2"_s.arg(seq).arg(lastSeq);
                    // Moved on even after a fault, so one gap is noted once and not again with
                    // each later message.
                    lastSeq = seq;
                    // The station is given twice, as the signal's argument and inside the JSON,
                    // and both have to agree.
                    if (station != u"north"_s || step.value("station"_L1).toString() != station)
                        faults << u"station %1"_s.arg(station);
                    seen << text(step);
                });
    }

    // Standings pages count from 1, slides from 0, so the second of each reads "standings 2/2" and
    // "slide 1". Whether the step is held isn't part of the text: holding and releasing repeat the
    // same one.
    static QString text(const QJsonObject &step)
    {
        const QString kind = step.value("kind"_L1).toString();
        if (kind == "result"_L1)
            return u"result "_s +
                   step.value("publication"_L1).toObject().value("matchNo"_L1).toString();
        if (kind == "standings"_L1) {
            const QJsonObject s = step.value("standings"_L1).toObject();
            return u"standings %1/%2"_s.arg(s.value("page"_L1).toInt())
                .arg(s.value("pages"_L1).toInt());
        }
        if (kind == "next"_L1)
            return u"next "_s + step.value("next"_L1).toObject().value("matchNo"_L1).toString();
        if (kind == "slide"_L1)
            return u"slide %1"_s.arg(step.value("slide"_L1).toObject().value("index"_L1).toInt());
        // A kind without content of its own, such as "none", stands for itself.
        return kind;
    }

    // Forgets the texts so far and starts the list with the given step. Its seq becomes the one to
    // follow, so the next message must be one higher. Faults already found are kept, and last
    // still holds the latest message received.
    void restartFrom(const QByteArray &json)
    {
        const QJsonObject step = QJsonDocument::fromJson(json).object();
        seen = {text(step)};
        lastSeq = step.value("seq"_L1).toInteger();
    }

    // One text per message, not per step: a step sent again, for a hold or a new duration, appears
    // again.
    QStringList seen;
    // Tests compare this with an empty list at their end, which covers the seq and station of
    // every message received.
    QStringList faults;
    // The latest message in full. Its elapsedMs is the value at sending; for the time elapsed now,
    // ask the runner for currentStepJson().
    QJsonObject last;
    // -1 until the first message arrives.
    qint64 lastSeq = -1;
};

// The show moved on, from one step's end to the next, until the last step shown is text, at
// most withinMs of the show's time; the last step shown then.
QString runTo(ManualShowClock &clock, const Steps &steps, const QString &text,
              qint64 withinMs = 5000)
{
    // Whether the step was reached is not checked here. The caller compares the returned text, so
    // a failure names the step the show was really on.
    clock.advanceUntil([&] { return !steps.seen.isEmpty() && steps.seen.last() == text; },
                       withinMs);
    return steps.seen.isEmpty() ? QString() : steps.seen.last();
}

} // namespace

// Each test builds its own clock, runner and, where needed, recorder as locals, in that order, so
// the clock outlives the runner that uses it and nothing carries over between tests. QTest runs a
// function once for each row that its _data partner adds.
class TestShow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data();
    void order();
    void restartStartsWithTheKeptResult_data();
    void restartStartsWithTheKeptResult();
    void stepMessage();
    void nextSaysTheMatchAfter_data();
    void nextSaysTheMatchAfter();
    void eachStepLastsItsTime_data();
    void eachStepLastsItsTime();
    void standingsPages();
    void publishInterruptsSlide();
    void hold();
    void holdKeepsAPublishedResult();
    void showResultNow();
    void settingsChangedMidStep_data();
    void settingsChangedMidStep();
    void contentChangedMidStep();
};

// Most lists run past the end of the round, to show that it starts again at its first step and not
// just that it gets to the last one.
void TestShow::order_data()
{
    QTest::addColumn<bool>("standingsOn");
    QTest::addColumn<bool>("nextOn");
    QTest::addColumn<bool>("slides");
    QTest::addColumn<bool>("publish");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("endsThere"); // no other step follows

    // publish: match 1 published, whose teams make the standings; the next is match 2.
    QTest::newRow("every step") << true << true << true << true
                                << QStringList{u"result 1"_s,      u"standings 1/2"_s,
                                               u"standings 2/2"_s, u"next 2"_s,
                                               u"slide 0"_s,       u"slide 1"_s,
                                               u"result 1"_s,      u"standings 1/2"_s}
                                << false;
    QTest::newRow("standings off")
        << false << true << true << true << QStringList{u"result 1"_s, u"next 2"_s,   u"slide 0"_s,
                                                        u"slide 1"_s,  u"result 1"_s, u"next 2"_s}
        << false;
    QTest::newRow("next match off, no slides")
        << true << false << false << true
        << QStringList{u"result 1"_s, u"standings 1/2"_s, u"standings 2/2"_s, u"result 1"_s}
        << false;
    // A lone step isn't sent again when its time is up, which is why this list has one entry and
    // endsThere is set.
    QTest::newRow("only the result")
        << false << false << false << true << QStringList{u"result 1"_s} << true;
    // With no result to show, the round begins with the standings, and the next match is the first
    // of the schedule.
    QTest::newRow("nothing published yet")
        << true << true << true << false
        << QStringList{u"standings 1/2"_s, u"standings 2/2"_s, u"next 1"_s,
                       u"slide 0"_s,       u"slide 1"_s,       u"standings 1/2"_s}
        << false;
    QTest::newRow("only slides, nothing published")
        << false << false << true << false
        << QStringList{u"slide 0"_s, u"slide 1"_s, u"slide 0"_s, u"slide 1"_s} << false;
    QTest::newRow("nothing to show")
        << false << false << false << false << QStringList{u"none"_s} << true;
}

void TestShow::order()
{
    // One body for all rows: it builds the show from the flags, then compares the messages from
    // the first step on.
    QFETCH(bool, standingsOn);
    QFETCH(bool, nextOn);
    QFETCH(bool, slides);
    QFETCH(bool, publish);
    QFETCH(QStringList, expected);
    QFETCH(bool, endsThere);

    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    // Connected before the content goes in, so the seq and station of the messages sent during the
    // setup are checked as well.
    Steps steps(runner);
    ShowSettings settings = quick();
    settings.standingsOn = standingsOn;
    settings.nextMatchOn = nextOn;
    runner.setSettings(settings);
    const tallivo::Publication first = firstMatch();
    // The standings arrive after the publish that made them, as they do from the store.
    if (publish)
        runner.publish(first);
    // Set in every row, even when nothing is published, so "nothing published yet" still has two
    // pages to show.
    runner.setStandings(standingsOf({first}));
    // No match is given as played. Where "next 2" is expected, the runner must have worked it out
    // from the publish alone.
    runner.setEvent(schedule(), {});
    if (slides)
        runner.setSlides(twoSlides());
    // From the step the show starts on: what led to it does not matter here.
    steps.restartFrom(runner.currentStepJson());

    QVERIFY(clock.advanceUntil([&] { return steps.seen.size() >= expected.size(); }, 10000));
    // Compares just the expected length, since rows that go round again have no natural end.
    QCOMPARE(steps.seen.mid(0, expected.size()), expected);
    QCOMPARE(steps.faults, QStringList());
    // 400 ms is more than three times the result's 120 ms, so a step that wrongly repeated would
    // show up as an extra entry.
    if (endsThere) {
        clock.advance(400);
        QCOMPARE(steps.seen, expected);
        if (expected == QStringList{u"none"_s}) {
            const QJsonObject now = QJsonDocument::fromJson(runner.currentStepJson()).object();
            QCOMPARE(now.value("kind"_L1).toString(), u"none"_s);
            QCOMPARE(runner.currentDescription(), u"Nothing to show"_s);
        }
    }
}

// A kept result is shown at once, unless a newer one was published before it arrived; then it must
// change nothing. The second row would fail on one extra message, since its list has to match from
// the first entry.
void TestShow::restartStartsWithTheKeptResult_data()
{
    QTest::addColumn<bool>("publishedFirst"); // match 2 published before the kept one arrives
    QTest::addColumn<QStringList>("expected");

    // The kept result is match 1, on a show already running its standings and slides.
    QTest::newRow("kept result after a restart")
        << false << QStringList{u"result 1"_s, u"standings 1/2"_s, u"standings 2/2"_s, u"next 2"_s,
                                u"slide 0"_s,  u"slide 1"_s,       u"result 1"_s};
    QTest::newRow("a publish came first")
        << true << QStringList{u"result 2"_s, u"standings 1/2"_s, u"standings 2/2"_s, u"next 3"_s,
                               u"slide 0"_s,  u"slide 1"_s,       u"result 2"_s};
}

void TestShow::restartStartsWithTheKeptResult()
{
    QFETCH(bool, publishedFirst);
    QFETCH(QStringList, expected);

    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    runner.setSettings(quick());
    const tallivo::Publication first = firstMatch();
    // These standings stay for the whole test. Publishing match 2 does not replace them, so both
    // rows expect the same two pages.
    runner.setStandings(standingsOf({first}));
    // Match 1 counts as played, so "next 2" follows in the first row; with match 2 published as
    // well, the second row goes on to "next 3".
    runner.setEvent(schedule(), {{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s}});
    runner.setSlides(twoSlides());
    // Brings the show into its slides first, so that the kept result arrives in the middle of a
    // round.
    QCOMPARE(runTo(clock, steps, u"slide 0"_s), u"slide 0"_s);
    // Only the texts are dropped. lastSeq stays, so the first message after this must still follow
    // on from the slide's.
    steps.seen.clear();
    if (publishedFirst)
        runner.publish(secondMatch());
    runner.restoreLatest(first);
    // At once, and the round goes on from there as after a publish.
    QCOMPARE(steps.seen.value(0), expected.first());
    QVERIFY(clock.advanceUntil([&] { return steps.seen.size() >= expected.size(); }, 10000));
    QCOMPARE(steps.seen.mid(0, expected.size()), expected);
    QCOMPARE(steps.faults, QStringList());
}

// The expected bytes have the keys in alphabetical order, blue before matchNo, because QJsonObject
// keeps its keys sorted. The adjacent string pieces join into one byte array.
void TestShow::nextSaysTheMatchAfter_data()
{
    QTest::addColumn<QList<tallivo::PlayedMatch>>("played");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QByteArray>("then");
    const tallivo::PlayedMatch first{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s};
    const tallivo::PlayedMatch second{u"2"_s, u"13"_s, u"11"_s, u"12"_s, u"14"_s};
    QTest::newRow("nothing played")
        << QList<tallivo::PlayedMatch>{} << u"1"_s
        << R"({"blue":[{"name":"","team":"12"},{"name":"Fourteen","team":"14"}],)"
           R"("matchNo":"2","planned":"10:10",)"
           R"("red":[{"name":"Thirteen","team":"13"},{"name":"Robo Eleven","team":"11"}]})"_ba;
    QTest::newRow("the first played")
        << QList<tallivo::PlayedMatch>{first} << u"2"_s
        << R"({"blue":[{"name":"","team":"12"},{"name":"Robo Eleven","team":"11"}],)"
           R"("matchNo":"3","planned":"10:20",)"
           R"("red":[{"name":"Fourteen","team":"14"},{"name":"Thirteen","team":"13"}]})"_ba;
    // A match played out of turn is not the one after.
    QTest::newRow("the second played first")
        << QList<tallivo::PlayedMatch>{second} << u"1"_s
        << R"({"blue":[{"name":"","team":"12"},{"name":"Robo Eleven","team":"11"}],)"
           R"("matchNo":"3","planned":"10:20",)"
           R"("red":[{"name":"Fourteen","team":"14"},{"name":"Thirteen","team":"13"}]})"_ba;
    // Here "null" is the text for a JSON null: match 3 is next and the schedule ends with it.
    QTest::newRow("the last is next")
        << QList<tallivo::PlayedMatch>{first, second} << u"3"_s << "null"_ba;
}

// The next match's message also says the match after it, when the schedule has one.
void TestShow::nextSaysTheMatchAfter()
{
    QFETCH(QList<tallivo::PlayedMatch>, played);
    QFETCH(QString, next);
    QFETCH(QByteArray, then);
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    runner.setSettings(quick());
    runner.setEvent(schedule(), played);
    // With no result, standings or slides, the next match is the only thing to show, so it is up
    // without moving the clock.
    const QJsonObject shown =
        QJsonDocument::fromJson(runner.currentStepJson()).object().value("next"_L1).toObject();
    QCOMPARE(shown.value("matchNo"_L1).toString(), next);
    // A missing key would give an undefined value, which is neither object nor null. The check
    // below therefore insists that "then" is in the message even when there is no match after.
    const QJsonValue after = shown.value("then"_L1);
    QVERIFY2(after.isObject() || after.isNull(), runner.currentStepJson().constData());
    // A null has to be turned into text separately, since toObject() on it would give an empty
    // object and compare as "{}".
    QCOMPARE(after.isNull() ? "null"_ba
                            : QJsonDocument(after.toObject()).toJson(QJsonDocument::Compact),
             then);
}

// Follows one show through next match, slide and result, and checks the fields of each message
// along with the runner's own kind and description.
void TestShow::stepMessage()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    settings.standingsOn = false;
    // Long enough for the next match to stay up while its message is checked; it is shortened
    // further down to move on.
    settings.nextMatchMs = 10000;
    // Times for single slides go by file name and override slideMs. Only the second slide has one,
    // so the first still lasts 60 ms.
    settings.slideTimesMs = {{u"b.jpg"_s, 10000}};
    runner.setSettings(settings);
    runner.setEvent(schedule(), {{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s}});
    runner.setSlides(twoSlides(9));
    // Before any publish, the next match is the first of the schedule not yet published.
    clock.advanceUntil([&] { return steps.seen.value(0) == u"next 2"_s; }, 5000);
    // This is the first message of all, so setting the settings alone, with nothing yet to show,
    // must not have sent one.
    QCOMPARE(steps.seen.value(0), u"next 2"_s);
    QCOMPARE(runner.currentKind(), tallivo::ShowStepKind::NextMatch);
    QCOMPARE(runner.currentDescription(), u"Next match: 2"_s);
    const QJsonObject next = steps.last.value("next"_L1).toObject();
    QCOMPARE(next.value("planned"_L1).toString(), u"10:10"_s);
    // Names come from the schedule's team list, in the order the match gives its teams.
    QCOMPARE(QJsonDocument(next.value("red"_L1).toArray()).toJson(QJsonDocument::Compact),
             R"([{"name":"Thirteen","team":"13"},{"name":"Robo Eleven","team":"11"}])"_ba);
    QCOMPARE(QJsonDocument(next.value("blue"_L1).toArray()).toJson(QJsonDocument::Compact),
             R"([{"name":"","team":"12"},{"name":"Fourteen","team":"14"}])"_ba);
    QCOMPARE(steps.last.value("durationMs"_L1).toInt(), 10000);
    QCOMPARE(steps.last.value("held"_L1).toBool(), false);

    // Changes a copy, so settings itself keeps the long time. The slide's own time is carried over
    // with the rest.
    runner.setSettings([&] {
        ShowSettings s = settings;
        s.nextMatchMs = 60;
        return s;
    }());
    QCOMPARE(runTo(clock, steps, u"slide 1"_s), u"slide 1"_s);
    QCOMPARE(runner.currentKind(), tallivo::ShowStepKind::Slide);
    // The description counts slides from 1 for people, while the message's index counts from 0.
    QCOMPARE(runner.currentDescription(), u"Slide 2 of 2: b.jpg"_s);
    const QJsonObject slide = steps.last.value("slide"_L1).toObject();
    QCOMPARE(QJsonDocument(slide).toJson(QJsonDocument::Compact),
             R"({"generation":9,"height":600,"index":1,"url":"/show/slides/9/1","width":800})"_ba);
    // A slide's own time.
    QCOMPARE(steps.last.value("durationMs"_L1).toInt(), 10000);
    // Every message says what comes next, whatever it shows.
    QCOMPARE(steps.last.value("next"_L1).toObject().value("matchNo"_L1).toString(), u"2"_s);

    // The time elapsed is that of the step's message when it is asked for.
    clock.advance(150);
    // Asking for the current step works out the elapsed time afresh but is not a new message: the
    // seq stays that of the last one sent.
    const QJsonObject now = QJsonDocument::fromJson(runner.currentStepJson()).object();
    QVERIFY2(now.value("elapsedMs"_L1).toInteger() >= 150, runner.currentStepJson().constData());
    QCOMPARE(now.value("seq"_L1).toInteger(), steps.lastSeq);

    // The last match published: no next match any more, in every message.
    runner.publish(secondMatch());
    // After the publish alone, match 3 would still be next. Once all three are played, the runner
    // must send the result again with next as null, which is what the checks below read from the
    // last message.
    runner.setEvent(schedule(), {{u"1"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s},
                                 {u"2"_s, u"13"_s, u"11"_s, u"12"_s, u"14"_s},
                                 {u"3"_s, u"14"_s, u"13"_s, u"12"_s, u"11"_s}});
    QCOMPARE(steps.last.value("next"_L1).type(), QJsonValue::Null);
    QCOMPARE(steps.last.value("kind"_L1).toString(), u"result"_s);
    QCOMPARE(steps.last.value("publication"_L1).toObject(), tallivo::toJson(secondMatch()));
    QCOMPARE(steps.faults, QStringList());
}

// Each entry gives the clock's time when the message was sent. A hold adds two messages for the
// same step, one marked held and one at the release, and moves everything after it by the length
// of the hold.
void TestShow::eachStepLastsItsTime_data()
{
    QTest::addColumn<qint64>("holdAt"); // when Hold is pressed; -1: never
    QTest::addColumn<qint64>("holdFor");
    QTest::addColumn<QStringList>("expected"); // each message, "step@ms" by the clock

    // The result 120 ms, a standings page, the next match and a slide 60 ms, slide 1 90 ms.
    QTest::newRow("not held") << qint64(-1) << qint64(0)
                              << QStringList{u"result 1@0"_s,        u"standings 1/2@120"_s,
                                             u"standings 2/2@180"_s, u"next 2@240"_s,
                                             u"slide 0@300"_s,       u"slide 1@360"_s,
                                             u"result 1@450"_s,      u"standings 1/2@570"_s};
    // Page 2 starts at 180 and is held at 200, with 20 of its 60 ms used. Released at 1200, it has
    // 40 ms left and ends at 1240; from there the usual times apply.
    QTest::newRow("held mid-step, the rest of its time after")
        << qint64(200) << qint64(1000)
        << QStringList{u"result 1@0"_s,         u"standings 1/2@120"_s,
                       u"standings 2/2@180"_s,  u"standings 2/2 held@200"_s,
                       u"standings 2/2@1200"_s, u"next 2@1240"_s,
                       u"slide 0@1300"_s,       u"slide 1@1360"_s,
                       u"result 1@1450"_s};
    // Held at 239, page 2 has 1 ms left, which it gets after the release: 739 + 1 = 740.
    QTest::newRow("held a moment before its end")
        << qint64(239) << qint64(500)
        << QStringList{u"result 1@0"_s,        u"standings 1/2@120"_s,
                       u"standings 2/2@180"_s, u"standings 2/2 held@239"_s,
                       u"standings 2/2@739"_s, u"next 2@740"_s,
                       u"slide 0@800"_s};
    // Advancing to 120 already brings up page 1, so the hold falls on it with nothing used. After
    // the release at 180 it has its full 60 ms and ends at 240.
    QTest::newRow("held as the step comes up")
        << qint64(120) << qint64(60)
        << QStringList{u"result 1@0"_s,        u"standings 1/2@120"_s, u"standings 1/2 held@120"_s,
                       u"standings 1/2@180"_s, u"standings 2/2@240"_s, u"next 2@300"_s};
}

void TestShow::eachStepLastsItsTime()
{
    QFETCH(qint64, holdAt);
    QFETCH(qint64, holdFor);
    QFETCH(QStringList, expected);

    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    ShowSettings settings = quick();
    // Makes the last slide differ from the first, so the round takes 450 ms and the result is back
    // at 450.
    settings.slideTimesMs = {{u"b.jpg"_s, 90}};
    runner.setSettings(settings);
    runner.setEvent(schedule(), {});
    runner.setSlides(twoSlides());
    publishFirst(runner);
    QStringList timed;
    // Adds "held" and the clock's time to the text, so order, hold and timing are compared in one
    // list.
    const auto note = [&](const QByteArray &json) {
        const QJsonObject step = QJsonDocument::fromJson(json).object();
        timed << Steps::text(step) + (step.value("held"_L1).toBool() ? u" held"_s : QString()) +
                     u'@' + QString::number(clock.nowMs());
    };
    // The listener is connected only after the setup, so the setup's own messages stay out of the
    // list. The step now up is noted by hand as its first entry, at 0 because the clock hasn't
    // moved yet.
    note(runner.currentStepJson());
    connect(&runner, &ShowRunner::stepChanged, this,
            [&](const QString &, const QByteArray &json) { note(json); });

    if (holdAt >= 0) {
        clock.advance(holdAt);
        runner.setHeld(true);
        clock.advance(holdFor);
        runner.setHeld(false);
    }
    QVERIFY(clock.advanceUntil([&] { return timed.size() >= expected.size(); }, 10000));
    QCOMPARE(timed.mid(0, expected.size()), expected);
}

void TestShow::standingsPages()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    // Keeps page 1 up while its rows are read.
    settings.standingsPageMs = 10000;
    runner.setSettings(settings);
    runner.setEvent(schedule(), {});
    publishFirst(runner);
    QCOMPARE(runTo(clock, steps, u"standings 1/2"_s), u"standings 1/2"_s);
    QCOMPARE(runner.currentDescription(), u"Standings, page 1 of 2"_s);
    // Reads the latest message each time it is called, so the same lambda serves both pages. Team
    // 12 has no name, so its row ends in the space after the number.
    const auto page = [&] {
        const QJsonObject standings = steps.last.value("standings"_L1).toObject();
        QStringList rows;
        for (const QJsonValue row : standings.value("rows"_L1).toArray())
            rows << row["rankText"_L1].toString() + u' ' + row["team"_L1].toString() + u' ' +
                        row["name"_L1].toString();
        return u"%1 of %2, %3 a page: %4"_s.arg(standings.value("page"_L1).toInt())
            .arg(standings.value("pages"_L1).toInt())
            .arg(standings.value("rowsPerPage"_L1).toInt())
            .arg(rows.join(u" | "_s));
    };
    // Names from the team list, the winners first.
    QCOMPARE(page(), u"1 of 2, 2 a page: 1= 11 Robo Eleven | 1= 12 "_s);
    // Shortening the time of the page already shown lets the show go on to page 2.
    settings.standingsPageMs = 60;
    runner.setSettings(settings);
    QCOMPARE(runTo(clock, steps, u"standings 2/2"_s), u"standings 2/2"_s);
    QCOMPARE(page(), u"2 of 2, 2 a page: 3= 13 Thirteen | 3= 14 Fourteen"_s);
    QCOMPARE(steps.faults, QStringList());
}

void TestShow::publishInterruptsSlide()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    // A slide this long could not end by itself in the short time the test takes, so only the
    // publish can bring the new result.
    settings.slideMs = 10000;
    runner.setSettings(settings);
    runner.setEvent(schedule(), {});
    runner.setSlides(twoSlides());
    runner.publish(firstMatch());
    QCOMPARE(runTo(clock, steps, u"slide 0"_s), u"slide 0"_s);

    // Everything from this index on belongs to the second publish.
    const qsizetype before = steps.seen.size();
    runner.publish(secondMatch());
    // At once, not at the slide's end: within the publish itself.
    QCOMPARE(steps.seen.mid(before), QStringList{u"result 2"_s});
    // The match just published is no longer the next one, though the schedule has not
    // been told yet.
    QCOMPARE(steps.last.value("next"_L1).toObject().value("matchNo"_L1).toString(), u"3"_s);
    // A fresh step, not the slide's time so far.
    QVERIFY(steps.last.value("elapsedMs"_L1).toInteger() < 100);
    // No standings were ever set, so the round goes from the result straight to the next match and
    // then the slides.
    QCOMPARE(runTo(clock, steps, u"slide 0"_s), u"slide 0"_s);
    QCOMPARE(steps.seen.mid(before), (QStringList{u"result 2"_s, u"next 3"_s, u"slide 0"_s}));
    QCOMPARE(steps.faults, QStringList());
}

// While held, neither the step nor its elapsed time moves; the release sends one message and the
// step carries on with the time it had left.
void TestShow::hold()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    settings.standingsPageMs = 400;
    runner.setSettings(settings);
    publishFirst(runner);
    QCOMPARE(runTo(clock, steps, u"standings 1/2"_s), u"standings 1/2"_s);

    runner.setHeld(true);
    QVERIFY(runner.isHeld());
    QCOMPARE(steps.seen.last(), u"standings 1/2"_s);
    QCOMPARE(steps.last.value("held"_L1).toBool(), true);
    const qsizetype held = steps.seen.size();
    // Twice the page's 400 ms: without the hold the show would have moved on.
    clock.advance(800);
    QCOMPARE(steps.seen.size(), held);
    QCOMPARE(runner.currentDescription(), u"Standings, page 1 of 2"_s);
    // Asked for after the 800 ms, so a value below 400 shows that the held time isn't counted.
    const qint64 elapsedHeld = QJsonDocument::fromJson(runner.currentStepJson())
                                   .object()
                                   .value("elapsedMs"_L1)
                                   .toInteger();
    QVERIFY2(elapsedHeld < 400, runner.currentStepJson().constData());

    runner.setHeld(false);
    QCOMPARE(steps.seen.size(), held + 1);
    QCOMPARE(steps.last.value("held"_L1).toBool(), false);
    QCOMPARE(runTo(clock, steps, u"standings 2/2"_s), u"standings 2/2"_s);
    QCOMPARE(steps.faults, QStringList());
}

// Publishing during a hold does change the step, to the new result, but doesn't lift the hold: the
// result then stays up until the release.
void TestShow::holdKeepsAPublishedResult()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    settings.standingsPageMs = 10000;
    runner.setSettings(settings);
    publishFirst(runner);
    QCOMPARE(runTo(clock, steps, u"standings 1/2"_s), u"standings 1/2"_s);
    runner.setHeld(true);
    runner.publish(secondMatch());
    QCOMPARE(steps.seen.last(), u"result 2"_s);
    QCOMPARE(steps.last.value("held"_L1).toBool(), true);
    const qsizetype held = steps.seen.size();
    // Well past the result's 120 ms, and still no further message may come.
    clock.advance(400);
    QCOMPARE(steps.seen.size(), held);
    runner.setHeld(false);
    QCOMPARE(runTo(clock, steps, u"standings 1/2"_s), u"standings 1/2"_s);
    QCOMPARE(steps.faults, QStringList());
}

// Goes back to the latest result from the middle of another step, and does nothing as long as
// there is none.
void TestShow::showResultNow()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    // The next match can't end by itself here, so the result seen after the call must come from
    // the call.
    settings.nextMatchMs = 10000;
    runner.setSettings(settings);
    runner.setEvent(schedule(), {});
    QCOMPARE(runTo(clock, steps, u"next 1"_s), u"next 1"_s);
    // Nothing published: nothing to go back to.
    runner.showResultNow();
    QCOMPARE(steps.seen, QStringList{u"next 1"_s});

    runner.publish(firstMatch());
    QCOMPARE(runTo(clock, steps, u"next 2"_s), u"next 2"_s);
    runner.showResultNow();
    QCOMPARE(steps.seen.last(), u"result 1"_s);
    QCOMPARE(runner.currentKind(), tallivo::ShowStepKind::Result);
    QCOMPARE(runner.currentDescription(), u"Result: Match 1"_s);
    QCOMPARE(steps.faults, QStringList());
}

// A change is written as "name=value" and taken apart in the test. Each row changes one setting
// 100 ms into a step and names the step that follows.
void TestShow::settingsChangedMidStep_data()
{
    QTest::addColumn<QString>("waitFor");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("atOnce"); // the step the change brings at once, or "" for none
    QTest::addColumn<QString>("then");   // the step after that

    // The step waited for lasts 10 s unless the change makes it shorter.
    QTest::newRow("standings turned off")
        << u"standings 1/2"_s << u"standingsOn=0"_s << u"next 2"_s << u"slide 0"_s;
    QTest::newRow("next match turned off")
        << u"next 2"_s << u"nextMatchOn=0"_s << u"slide 0"_s << u"slide 1"_s;
    QTest::newRow("slides turned off")
        << u"slide 0"_s << u"slidesOn=0"_s << u"result 1"_s << u"standings 1/2"_s;
    // Four rows fit all four teams on one page, so page 2 no longer exists and the show moves on
    // to the next match.
    QTest::newRow("page gone with more rows a page")
        << u"standings 2/2"_s << u"rows=4"_s << u"next 2"_s << u"slide 0"_s;
    // At one row a page there are four pages. Page 1 still exists, so it is sent again as 1/4 and
    // not restarted elsewhere.
    QTest::newRow("fewer rows a page, same page stays")
        << u"standings 1/2"_s << u"rows=1"_s << u"standings 1/4"_s << u"standings 2/4"_s;
    // 100 ms have passed when the time becomes 1 ms, so the step is already over and ends at once.
    QTest::newRow("time shortened past the elapsed")
        << u"next 2"_s << u"next=1"_s << u"slide 0"_s << u"slide 1"_s;
    // 900 ms is still more than the 100 passed: the step stays, is sent once more with its new
    // duration, and the slide follows when that time is up.
    QTest::newRow("time shortened, not yet past")
        << u"next 2"_s << u"next=900"_s << u""_s << u"slide 0"_s;
}

void TestShow::settingsChangedMidStep()
{
    QFETCH(QString, waitFor);
    QFETCH(QString, change);
    QFETCH(QString, atOnce);
    QFETCH(QString, then);

    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    // The first word of the awaited step decides which step gets the 10 s.
    const QString kind = waitFor.section(u' ', 0, 0);
    if (kind == u"standings"_s)
        settings.standingsPageMs = 10000;
    else if (kind == u"next"_s)
        settings.nextMatchMs = 10000;
    else
        settings.slideTimesMs.insert(u"a.png"_s, 10000);
    runner.setSettings(settings);
    runner.setEvent(schedule(), {});
    runner.setSlides(twoSlides());
    publishFirst(runner);
    // Starts from the runner's present settings, so nothing but the page time changes.
    const auto pageTime = [&](int ms) {
        ShowSettings s = runner.settings();
        s.standingsPageMs = ms;
        runner.setSettings(s);
    };
    if (waitFor == u"standings 2/2"_s) {
        // Past the first page at once, then the second for long.
        QCOMPARE(runTo(clock, steps, u"standings 1/2"_s), u"standings 1/2"_s);
        // Both pages share one time, so page 1 would also take 10 s. With 100 ms used, a page time
        // of 1 ms ends it at once; the time is then set back to 10 s before the clock moves again,
        // which leaves page 2 up for long.
        clock.advance(100);
        pageTime(1);
        pageTime(10000);
    }
    QCOMPARE(runTo(clock, steps, waitFor, 10000), waitFor);
    // The elapsed time that the rows' new durations, 1 ms and 900 ms, are measured against.
    clock.advance(100);

    const QString what = change.section(u'=', 0, 0);
    const int value = change.section(u'=', 1).toInt();
    ShowSettings changed = runner.settings();
    if (what == u"standingsOn"_s)
        changed.standingsOn = value != 0;
    else if (what == u"nextMatchOn"_s)
        changed.nextMatchOn = value != 0;
    else if (what == u"slidesOn"_s)
        changed.slidesOn = value != 0;
    else if (what == u"rows"_s)
        changed.standingsRowsPerPage = value;
    else if (what == u"next"_s)
        changed.nextMatchMs = value;
    // Brings a 10 s page back to 200 ms, so that the following step comes soon. It must stay above
    // the 100 ms already used: otherwise "fewer rows a page" would leave page 1 because of the
    // time and not show 1/4.
    changed.standingsPageMs = std::min(changed.standingsPageMs, 200);
    changed.slideTimesMs.clear();
    const qsizetype before = steps.seen.size();
    runner.setSettings(changed);
    QCOMPARE(runner.settings(), changed);
    const QStringList expectedAtOnce = atOnce.isEmpty() ? QStringList{} : QStringList{atOnce};
    // Only one message, when the step changes: a shorter time alone is a new duration.
    if (atOnce.isEmpty()) {
        // The same step, sent a single time, with only its duration changed.
        QCOMPARE(steps.seen.size(), before + 1);
        QCOMPARE(steps.seen.last(), waitFor);
        QCOMPARE(steps.last.value("durationMs"_L1).toInt(), value);
    } else {
        QCOMPARE(steps.seen.mid(before), expectedAtOnce);
    }
    // Stops at the first message after the change, so the step compared below is the very next
    // one.
    clock.advanceUntil([&] { return steps.seen.size() == before + 2; }, 5000);
    QCOMPARE(steps.seen.size(), before + 2);
    QCOMPARE(steps.seen.last(), then);
    QCOMPARE(steps.faults, QStringList());
}

// The slides are the only content at first, so replacing, removing and adding content each decide
// by themselves what is shown. The clock isn't moved after the first slide is up: each change must
// take effect within its own call.
void TestShow::contentChangedMidStep()
{
    ManualShowClock clock;
    ShowRunner runner(u"north"_s, clock);
    Steps steps(runner);
    ShowSettings settings = quick();
    settings.slideMs = 10000;
    settings.standingsOn = false;
    runner.setSettings(settings);
    runner.setSlides(twoSlides(7));
    QCOMPARE(runTo(clock, steps, u"slide 0"_s), u"slide 0"_s);
    // A new reading of the folder: the same place, the new set's slide.
    runner.setSlides(twoSlides(8));
    QCOMPARE(steps.seen.last(), u"slide 0"_s);
    // The index is the same in both sets, so the generation is what proves that the message now
    // speaks of the new one.
    QCOMPARE(steps.last.value("slide"_L1).toObject().value("generation"_L1).toInt(), 8);
    // The folder emptied: nothing left to show.
    runner.setSlides(nullptr);
    QCOMPARE(steps.seen.last(), u"none"_s);
    // A schedule arrives: the next match, at once.
    runner.setEvent(schedule(), {});
    QCOMPARE(steps.seen.last(), u"next 1"_s);
    QCOMPARE(steps.faults, QStringList());
}

// Runs on a QCoreApplication, without a display. The moc output is included after it because
// TestShow, with its Q_OBJECT, is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestShow)
#include "tst_show.moc"
