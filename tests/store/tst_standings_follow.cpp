/*
 * Checks that standings which a feed keeps up to date equal those worked out by reading the whole
 * store. A test writes publications, withdrawals and imports through one database connection, asks
 * the feed to refresh, and compares its answer with a read made over a second connection. The
 * named events also fix how many times the feed may go through the whole store, while the random
 * run bounds that number. Each comparison must wait for the feed's answer, because the results
 * arrive by signal.
 */
#include "Database.h"
#include "ScheduleTable.h"
#include "StandingsFeed.h"
#include "StandingsFormat.h"
#include "StandingsRead.h"
#include "StoreFixture.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QUuid>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// An upper limit only: a wait ends as soon as its condition holds, so a passing run does not take
// longer for it.
constexpr int WaitMs = 60000;

// Fixed, so that the seconds in the steps give the same publish times on every run. Second 20 is
// 09:00:20, and a negative second lies before Start.
const QDateTime Start(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);

// A publication as the entry window makes it: the higher total took the bonus of 10.
tallivo::Publication match(const QString &no, const QStringList &teams, int red, int blue,
                           qint64 atSecond, const QString &station = u"field A"_s)
{
    tallivo::Publication p = scoredPublication(no, teams, red, blue, station);
    // Publish time and order of arrival are separate: a publication written later with a smaller
    // atSecond is an older one to the store.
    p.publishedAt = Start.addSecs(atSecond);
    return p;
}

// Rows and report are both written at Screen detail, so the result can be compared byte for byte
// with what jsonChanged delivers.
QByteArray screenJson(const tallivo::StandingsReport &report)
{
    using tallivo::StandingsDetail;
    return tallivo::toStandingsJson(report,
                                    tallivo::toStandingsRowsJson(report, StandingsDetail::Screen),
                                    nullptr, StandingsDetail::Screen);
}

// A store written to directly, a station's standings feed following it, and a whole read of
// the store to hold the feed's standings against after every step.
class Followed
{
public:
    // The && stops at the first failure, so the reader is opened only once the writer has the
    // store open. The feed's handlers capture this, so the object must stay where it was built.
    explicit Followed(bool postgres)
        : m_fixture(postgres), m_writer(m_fixture.location(), u"writer"_s),
          m_reader(m_fixture.location(), u"reader"_s)
    {
        m_opened = m_writer.open(tallivo::Database::Mode::Keep).error.isEmpty() &&
                   m_reader.open(tallivo::Database::Mode::ReadOnly).error.isEmpty();
        m_feed = std::make_unique<tallivo::StandingsFeed>(m_fixture.location());
        QObject::connect(m_feed.get(), &tallivo::StandingsFeed::standingsChanged,
                         [this](const tallivo::StandingsReport &r) { m_report = r; });
        QObject::connect(m_feed.get(), &tallivo::StandingsFeed::jsonChanged,
                         [this](const QByteArray &json) {
                             m_json = json;
                             ++m_answers;
                         });
        // Each read counts once in m_reads, and once more in m_wholeStore when it went through
        // everything, so m_wholeStore is never the larger.
        QObject::connect(m_feed.get(), &tallivo::StandingsFeed::computed,
                         [this](qint64, bool everything) {
                             ++m_reads;
                             m_wholeStore += everything;
                         });
    }

    [[nodiscard]] bool opened() const { return m_opened; }
    [[nodiscard]] tallivo::Database &writer() { return m_writer; }
    [[nodiscard]] int reads() const { return m_reads; }
    [[nodiscard]] int wholeStoreReads() const { return m_wholeStore; }

    // A new id for each call makes a second publish of a match another revision of it. Any outcome
    // but Stored is a failure.
    bool publish(const tallivo::Publication &p)
    {
        return m_writer.insert(QUuid::createUuid(), p).outcome ==
               tallivo::Database::Inserted::Outcome::Stored;
    }

    // AlreadyWithdrawn passes too, since randomStore may pick the same revision twice. The
    // withdrawal is dated 86400 s after Start, later than any publish here: 260 steps of 3 changes
    // at 30 s each reach 23400 s at most.
    bool withdraw(const QString &matchNo, int revision)
    {
        const tallivo::WithdrawResult done = m_writer.withdraw(
            matchNo, revision, {Start.addDays(1), u"field B"_s, u"referee"_s, u"scored twice"_s});
        return done.outcome == tallivo::WithdrawResult::Outcome::Withdrawn ||
               done.outcome == tallivo::WithdrawResult::Outcome::AlreadyWithdrawn;
    }

    bool import(tallivo::schedule_table::Kind kind, const QByteArray &file)
    {
        return tallivo::schedule_table::importFile(m_writer, kind, file).errors.isEmpty();
    }

    // The feed's standings against a whole read of the store: every field a screen shows,
    // the newest publish's movement and the matches left out.
    void check(const char *when)
    {
        // Taken before the refresh, so that an answer to an earlier step cannot end the wait.
        // Answers are counted and not reads, because a refresh that finds nothing changed still
        // has to answer.
        const int answered = m_answers;
        m_feed->refresh();
        QVERIFY2(QTest::qWaitFor([&] { return m_answers > answered; }, WaitMs), when);
        tallivo::StandingsReport whole;
        QString error;
        // Read through the test's own connection, so that nothing the feed holds can slip into the
        // standard it is measured by.
        QVERIFY2(tallivo::readStandings(m_reader, whole, error, tallivo::Corrections::Skipped),
                 qPrintable(error));
        QVERIFY2(m_json == screenJson(whole),
                 qPrintable(u"%1:\n%2\nagainst\n%3"_s.arg(QString::fromUtf8(when),
                                                          QString::fromUtf8(m_json),
                                                          QString::fromUtf8(screenJson(whole)))));
        // The wait above is for jsonChanged alone, so this relies on standingsChanged having
        // brought m_report no later than the JSON.
        QVERIFY2(m_report.lastMovement == whole.lastMovement, when);
        QVERIFY2(m_report.standings.notCounted == whole.standings.notCounted, when);
        QVERIFY2(m_report.standings.separatedBy == whole.standings.separatedBy, when);
        // Only the number of rows is compared here. Their content was compared through the JSON,
        // and the feed's rows must come without their list of matches.
        QVERIFY2(m_report.standings.rows.size() == whole.standings.rows.size(), when);
        for (const tallivo::standings::Row &row : std::as_const(m_report.standings.rows))
            QVERIFY2(row.matches.isEmpty(), when);
    }

private:
    // Declared first and so destroyed last: the feed and both connections are gone before the
    // fixture is.
    StoreFixture m_fixture;
    tallivo::Database m_writer, m_reader;
    bool m_opened = false;
    std::unique_ptr<tallivo::StandingsFeed> m_feed;
    tallivo::StandingsReport m_report;
    QByteArray m_json;
    int m_answers = 0, m_reads = 0, m_wholeStore = 0;
};

// The five numbers are those randomStore gives its first five teams. 3333 and 5555 have no name,
// so teams without one are covered as well.
const QByteArray TeamList = "team,name\n1111,Robots\n2222,Owls\n3333,\n4444,Bees\n5555,\n";
const QByteArray Schedule = "match,red1,red2,blue1,blue2\n1,1111,2222,3333,4444\n"
                            "2,1111,3333,2222,4444\n3,5555,1111,2222,3333\n";

} // namespace

// smallEvents takes one kind of event at a time and fixes its number of whole reads. randomStore
// mixes the events and lets several pile up between two reads.
class TestStandingsFollow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points the standard paths at folders of their own, away from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void smallEvents_data();
    void smallEvents();
    void randomStore_data();
    void randomStore();
};

void TestStandingsFollow::smallEvents_data()
{
    QTest::addColumn<bool>("postgres");
    // One step a line: "p MATCH TEAM TEAM TEAM TEAM RED BLUE SECOND [STATION|warned]" publishes,
    // "w MATCH REVISION" withdraws, "teams" and "schedule" import.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("wholeStoreReads"); // the first read among them
    const QStringList one{u"p 1 1111 2222 3333 4444 40 20 10"_s};
    const QStringList two = one + QStringList{u"p 2 1111 3333 2222 4444 30 25 20"_s};
    // Match 2 again, ten seconds later: 30 to 25 becomes 30 to 35, so the other side wins and
    // teams change places. It is stored as revision 2.
    const QString correction = u"p 2 1111 3333 2222 4444 30 35 30"_s;
    // A count of 1 is the first read alone: all later steps were taken in one by one. The two
    // imports each cost a whole read, hence 1 + 2 = 3. A revision at second 25 falls between those
    // at 20 and 30, which costs one more, hence 2. A different match at second 5 costs nothing
    // extra, although it is older than both others.
    const QList<std::tuple<const char *, QStringList, int>> rows{
        {"a first publish, then another", two, 1},
        {"a correction that moves teams", two + QStringList{correction}, 1},
        {"a correction withdrawn: the revision before counts again",
         two + QStringList{u"p 3 5555 2222 3333 1111 10 12 25"_s, correction, u"w 2 2"_s}, 2},
        {"the newest publish withdrawn", two + QStringList{u"w 2 1"_s}, 1},
        {"an earlier revision withdrawn", two + QStringList{correction, u"w 2 1"_s}, 1},
        {"every revision of a match withdrawn",
         two + QStringList{correction, u"w 2 1"_s, u"w 2 2"_s, u"p 3 1111 2222 3333 4444 9 9 40"_s},
         1},
        {"a revision published before the latest slots in below it",
         two + QStringList{correction, u"p 2 1111 3333 2222 4444 0 50 25 field B"_s}, 2},
        {"a station whose clock is behind: the newest publish stays the newest",
         two + QStringList{u"p 3 2222 4444 1111 3333 50 10 5 field B"_s}, 1},
        {"a warned match and a match with a team twice",
         one + QStringList{u"p 2 1111 1111 2222 4444 30 25 20"_s,
                           u"p 3 2222 3333 1111 4444 9 5 30 warned"_s},
         1},
        {"a team typed two ways: read whole while it is",
         two + QStringList{u"p 3 01111 2222 3333 4444 20 10 40"_s, u"w 3 1"_s,
                           u"p 4 1111 2222 3333 4444 20 10 50"_s},
         2},
        {"a team list and a schedule imported",
         two + QStringList{u"teams"_s, u"p 3 5555 1111 2222 6666 20 10 40"_s, u"schedule"_s,
                           u"p 4 1111 2222 3333 4444 20 10 50"_s},
         3},
    };
    // Every event runs on SQLite, and again on PostgreSQL where a server can be reached. Without
    // one the rows are left out and not failed.
    for (const bool postgres : {false, true}) {
        if (postgres && !postgresAvailable())
            continue;
        for (const auto &[name, steps, whole] : rows)
            QTest::addRow("%s%s", name, postgres ? " (postgresql)" : "")
                << postgres << steps << whole;
    }
}

// Small events step by step: after every publish, withdrawal and import the feed's standings
// are those of a whole read, and only what it cannot take in step by step makes it go
// through the whole store again.
void TestStandingsFollow::smallEvents()
{
    QFETCH(bool, postgres);
    QFETCH(QStringList, steps);
    QFETCH(int, wholeStoreReads);
    Followed followed(postgres);
    QVERIFY(followed.opened());
    for (const QString &step : std::as_const(steps)) {
        // In "p 1 1111 2222 3333 4444 40 20 10" word 1 is the match, 2 to 5 the teams, 6 and 7 the
        // red and blue totals and 8 the second. A tenth word is optional.
        const QStringList w = step.split(u' ');
        if (w.first() == u"p"_s) {
            const bool warned = w.last() == u"warned"_s;
            tallivo::Publication p =
                match(w.at(1), w.mid(2, 4), w.at(6).toInt(), w.at(7).toInt(), w.at(8).toInt(),
                      w.size() > 9 && !warned ? w.at(9) : u"field A"_s);
            p.warned = warned;
            QVERIFY(followed.publish(p));
        } else if (w.first() == u"w"_s) {
            QVERIFY(followed.withdraw(w.at(1), w.at(2).toInt()));
        } else {
            using tallivo::schedule_table::Kind;
            // Any first word other than p, w and teams ends up here as a schedule import.
            QVERIFY(w.first() == u"teams"_s ? followed.import(Kind::TeamList, TeamList)
                                            : followed.import(Kind::Schedule, Schedule));
        }
        followed.check(qPrintable(step));
        // A failed QVERIFY inside check returns from check alone, so the loop has to stop itself
        // or later steps would bury the first failure.
        if (QTest::currentTestFailed())
            return;
    }
    // Every step in these rows changes the store, so each refresh must read exactly once.
    QCOMPARE(followed.reads(), steps.size());
    QCOMPARE(followed.wholeStoreReads(), wholeStoreReads);
}

void TestStandingsFollow::randomStore_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("teams");
    // The seed fixes the whole run, so a failing row can be repeated. The PostgreSQL row shares
    // seed and teams with this one and so goes through its first 160 steps.
    QTest::newRow("sqlite, 24 teams") << false << 4021u << 260 << 24;
    QTest::newRow("sqlite, 8 teams: many ties") << false << 77u << 200 << 8;
    if (postgresAvailable())
        QTest::newRow("postgresql, 24 teams") << true << 4021u << 160 << 24;
}

// Random publishes, corrections, revisions that slot in below others, publishes from a
// station whose clock is behind, withdrawals and imports, one to three between reads: after
// each read the feed's standings are those of a whole read, and most reads took in only
// what changed.
void TestStandingsFollow::randomStore()
{
    QFETCH(bool, postgres);
    QFETCH(uint, seed);
    QFETCH(int, steps);
    QFETCH(int, teams);
    std::mt19937 generator(seed);
    // A plain remainder, because the standard fixes the numbers mt19937 gives but not what its
    // distributions make of them. The result runs from 0 to n - 1, and n must not be 0.
    const auto pick = [&](int n) { return static_cast<int>(generator() % static_cast<uint>(n)); };
    Followed followed(postgres);
    QVERIFY(followed.opened());
    // The first five as the team list has them; now and then one typed with a leading zero.
    const auto team = [&] {
        // With t = 0 the number is 1111, with t = 4 it is 5555, and from t = 5 on it is 105, 106
        // and so forth. A leading zero makes the same team typed two ways.
        const int t = pick(teams);
        const QString number = QString::number(t < 5 ? 1111 * (t + 1) : 100 + t);
        return pick(150) == 0 ? u'0' + number : number;
    };
    // Counts withdrawn revisions too and never goes down, so every number from 1 to the count
    // belongs to a stored revision.
    QHash<QString, int> revisions; // by match number
    QStringList numbers;
    qint64 clock = 0;
    int withdrawn = 0, slotted = 0, imported = 0;
    for (int step = 0; step < steps; ++step) {
        const int changes = 1 + pick(3);
        for (int c = 0; c < changes; ++c) {
            // The first change must be a new match: the other kinds but imports pick from numbers,
            // and pick(0) would divide by zero.
            const int kind = numbers.isEmpty() ? 0 : pick(100);
            clock += 1 + pick(30);
            // Braces evaluate their calls from left to right, which keeps the sequence the same
            // with every compiler.
            QStringList four{team(), team(), team(), team()};
            if (pick(40) == 0)
                four[pick(4)].clear();
            const int red = pick(40), blue = pick(40);
            // Of 100 draws 47 make a new match, 27 correct one, 5 slot a revision in below, 18
            // withdraw and 3 import.
            if (kind < 45 || kind >= 98) {
                const QString no = QString::number(numbers.size() + 1);
                // Now and then from a station whose clock is behind.
                const qint64 at = kind >= 98 || pick(12) == 0 ? clock - pick(300) : clock;
                tallivo::Publication p = match(no, four, red, blue, at, u"field A"_s);
                p.warned = pick(25) == 0;
                QVERIFY(followed.publish(p));
                numbers.append(no);
                revisions[no] = 1;
            } else if (kind < 72) {
                const QString no = numbers.at(pick(numbers.size()));
                // The clock moves on by at least a second with each change, so this revision is
                // the latest of its match.
                QVERIFY(followed.publish(match(no, four, red, blue, clock, u"field B"_s)));
                ++revisions[no];
            } else if (kind < 77) {
                // A revision published before the others of its match reaches the store.
                const QString no = numbers.at(pick(numbers.size()));
                // The seconds run from -1000 to -1099, while a clock that is behind gives -298 at
                // the earliest (1 - 299). So this always lands below the match's ordinary
                // revisions.
                QVERIFY(
                    followed.publish(match(no, four, red, blue, -1000 - pick(100), u"field C"_s)));
                ++revisions[no];
                ++slotted;
            } else if (kind < 95) {
                const QString no = numbers.at(pick(numbers.size()));
                QVERIFY(followed.withdraw(no, 1 + pick(revisions.value(no))));
                ++withdrawn;
            } else {
                using tallivo::schedule_table::Kind;
                const bool teamList = pick(2) == 0;
                QVERIFY(followed.import(teamList ? Kind::TeamList : Kind::Schedule,
                                        teamList ? TeamList : Schedule));
                ++imported;
            }
        }
        followed.check(qPrintable(u"step %1"_s.arg(step)));
        if (QTest::currentTestFailed())
            return;
    }
    // These fail if a changed seed or share of the draws leaves a kind of event hardly tried.
    QVERIFY(withdrawn > 5);
    QVERIFY(slotted > 2);
    QVERIFY(imported > 0);
    // Taken in step by step, mostly (a step that changed nothing, such as a revision
    // withdrawn again, reads nothing).
    QVERIFY(followed.reads() > steps * 9 / 10);
    qInfo("%d reads, %d through the whole store", followed.reads(), followed.wholeStoreReads());
    // With 240 reads at most 59 may go through the whole store. A feed that read everything each
    // time would pass every comparison and fail only here.
    QVERIFY(followed.wholeStoreReads() < followed.reads() / 4);
}

QTEST_GUILESS_MAIN(TestStandingsFollow)
#include "tst_standings_follow.moc"
