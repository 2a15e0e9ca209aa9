/*
 * Keeps one current step and moves it round the groups that have something to show. The setters
 * store new content and call revalidate(), which keeps the step or replaces it; a publish and the
 * end of a step's time go through enter(). Both paths set the alarm with arm() and end in
 * announce(), which builds the message and emits it. The step's time is m_elapsedSoFar plus
 * whatever has run since m_since, so these two and the alarm have to change together.
 */
#include "ShowRunner.h"

#include "StandingsFormat.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Applied in both count() and message(), which have to cut the rows into the same pages.
constexpr int MostRowsPerPage = 1000;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

ShowRunner::ShowRunner(QString station, QObject *parent)
    : ShowRunner(std::move(station), steadyShowClock(), parent)
{
}

ShowRunner::ShowRunner(QString station, ShowClock &clock, QObject *parent)
    : QObject(parent), m_station(std::move(station)), m_clock(clock),
      m_alarm(clock.alarm(this, [this] { timeUp(); }))
{
    // Gives currentStepJson() an object to start from before anything is announced, and announce()
    // something to compare with.
    m_announced = message();
}

void ShowRunner::setSettings(const ShowSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    revalidate();
}

void ShowRunner::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (held) {
        // Read before m_since is reset, or the stretch now running would be lost. A step started
        // at 1000 and held at 4000 keeps 3000; released at 9000 with 15000 to run, it ends at
        // 21000.
        m_elapsedSoFar = elapsedMs();
        m_since.reset();
        m_alarm->cancel();
    } else {
        m_since = m_clock.nowMs();
        arm();
    }
    announce();
}

void ShowRunner::showResultNow()
{
    if (m_latest)
        enter({Group::Result, 0});
}

ShowStepKind ShowRunner::currentKind() const
{
    switch (m_step.group) {
    case Group::Standings:
        return ShowStepKind::Standings;
    case Group::NextMatch:
        return ShowStepKind::NextMatch;
    case Group::Slide:
        return ShowStepKind::Slide;
    case Group::None:
    case Group::Result:
        break;
    }
    return ShowStepKind::Result;
}

QString ShowRunner::currentDescription() const
{
    switch (m_step.group) {
    case Group::None:
        return u"Nothing to show"_s;
    case Group::Result:
        // This step is entered only once m_latest is set, and nothing clears it afterwards.
        return u"Result: %1"_s.arg(m_latest->matchNum);
    case Group::Standings:
        return u"Standings, page %1 of %2"_s.arg(QString::number(m_step.index + 1),
                                                 QString::number(count(Group::Standings)));
    case Group::NextMatch:
        return u"Next match: %1"_s.arg(m_next->matchNo);
    case Group::Slide:
        return u"Slide %1 of %2: %3"_s.arg(QString::number(m_step.index + 1),
                                           QString::number(count(Group::Slide)),
                                           m_slides->slides.at(m_step.index).name);
    }
    return {};
}

void ShowRunner::publish(const Publication &publication)
{
    m_latest = publication;
    m_publishedHere.append(playedMatch(publication));
    // Before enter(), whose message carries the next match and would otherwise still hold the one
    // reckoned before this publication.
    reckonNext();
    enter({Group::Result, 0});
}

void ShowRunner::restoreLatest(const Publication &publication)
{
    if (m_latest)
        return;
    // Already among the played matches the schedule's next is reckoned from.
    m_latest = publication;
    enter({Group::Result, 0});
}

void ShowRunner::setStandings(const StandingsReport &report)
{
    (void)setStandingsRows(showStandings(report));
}

ShowStandings ShowRunner::setStandingsRows(const ShowStandings &standings)
{
    // The same rows as /api/standings serves, made by the one function that makes them.
    ShowStandings former = std::exchange(m_standingsRows, standings);
    revalidate();
    return former;
}

void ShowRunner::setEvent(const EventSchedule &event, const QList<PlayedMatch> &played)
{
    m_event = event;
    m_published = played;
    // Before revalidate(), which asks count() and so m_next whether there is still a next match to
    // show.
    reckonNext();
    revalidate();
}

void ShowRunner::setSlides(SlideSetPtr slides)
{
    m_slides = std::move(slides);
    // The step keeps its index, not its picture: on the third slide, the new set's third slide
    // comes up with the time already run, if there is one. A null set counts as no slides.
    revalidate();
}

// A count of 0 takes the group out of the round; following() skips it and revalidate() leaves it.
int ShowRunner::count(Group group) const
{
    switch (group) {
    case Group::None:
        return 0;
    case Group::Result:
        return m_latest ? 1 : 0;
    case Group::Standings: {
        if (!m_settings.standingsOn || m_standingsRows.isEmpty())
            return 0;
        const qsizetype perPage = std::clamp(m_settings.standingsRowsPerPage, 1, MostRowsPerPage);
        // Rounded up, so that a part page counts: 17 rows at 8 a page are (17 + 7) / 8 = 3 pages.
        return int((m_standingsRows.size() + perPage - 1) / perPage);
    }
    case Group::NextMatch:
        return m_settings.nextMatchOn && m_next ? 1 : 0;
    case Group::Slide:
        return m_settings.slidesOn && m_slides ? int(m_slides->slides.size()) : 0;
    }
    return 0;
}

int ShowRunner::durationOf(const Step &step) const
{
    int ms = 0;
    switch (step.group) {
    case Group::None:
        return 0;
    case Group::Result:
        ms = m_settings.resultMs;
        break;
    case Group::Standings:
        ms = m_settings.standingsPageMs;
        break;
    case Group::NextMatch:
        ms = m_settings.nextMatchMs;
        break;
    case Group::Slide:
        // The index must lie within the current set, which is why revalidate() checks it against
        // count() before asking for a time.
        ms =
            m_settings.slideTimesMs.value(m_slides->slides.at(step.index).name, m_settings.slideMs);
        break;
    }
    return std::clamp(ms, ShortestStepMs, LongestStepMs);
}

// Goes on within the group first, then to the first step of the next group with content. If the
// standings shrink from 3 pages to 2 while page 3 is up, the next group follows, not page 1.
ShowRunner::Step ShowRunner::following(const Step &step) const
{
    if (step.group != Group::None && step.index + 1 < count(step.group))
        return {step.group, step.index + 1};
    static constexpr std::array<Group, 4> Order = {Group::Result, Group::Standings,
                                                   Group::NextMatch, Group::Slide};
    // -1 makes the search begin at Result: (-1 + 1 + 4) % 4 is 0. From Slide, at 3, it wraps round
    // to Result as well: (3 + 1 + 4) % 4 is 0.
    const auto at = step.group == Group::None
                        ? -1
                        : int(std::find(Order.begin(), Order.end(), step.group) - Order.begin());
    // Last of all the step's own group from its start: a show of one kind of step runs on.
    for (int k = 1; k <= int(Order.size()); ++k) {
        const Group group = Order.at(std::size_t((at + k + int(Order.size())) % int(Order.size())));
        if (count(group) > 0)
            return {group, 0};
    }
    return {};
}

qint64 ShowRunner::elapsedMs() const
{
    // While held, m_since is empty and the sum stands still.
    return m_elapsedSoFar + (m_since ? m_clock.nowMs() - *m_since : 0);
}

void ShowRunner::reckonNext()
{
    const QList<ScheduledMatch> upcoming =
        upcomingMatches(m_event.matches, m_published + m_publishedHere, 2);
    m_next = upcoming.isEmpty() ? std::nullopt : std::optional(upcoming.first());
    // Set only when m_next is set too, so nextJson() need not look at it when there is no next
    // match.
    m_then = upcoming.size() < 2 ? std::nullopt : std::optional(upcoming.at(1));
}

QJsonValue ShowRunner::nextJson() const
{
    if (!m_next)
        return QJsonValue();
    // An empty team is left out, so a side with only one team gives a list of one.
    const auto side = [this](const QString &first, const QString &second) {
        QJsonArray teams;
        for (const QString &team : {first, second})
            if (!team.isEmpty())
                teams.append(QJsonObject{{"team"_L1, team}, {"name"_L1, m_event.teamName(team)}});
        return teams;
    };
    const auto match = [&side](const ScheduledMatch &m) {
        return QJsonObject{{"matchNo"_L1, m.matchNo},
                           {"planned"_L1, m.time},
                           {"red"_L1, side(m.red1, m.red2)},
                           {"blue"_L1, side(m.blue1, m.blue2)}};
    };
    QJsonObject next = match(*m_next);
    next.insert("then"_L1, m_then ? QJsonValue(match(*m_then)) : QJsonValue());
    return next;
}

QByteArray ShowRunner::currentStepJson() const
{
    // Built on the last message sent, so that contents and seq belong together; only the elapsed
    // time is read now.
    QJsonObject step = QJsonDocument::fromJson(m_announced).object();
    step.insert("seq"_L1, m_seq);
    step.insert("elapsedMs"_L1, m_step.group == Group::None ? 0 : elapsedMs());
    return compact(step);
}

void ShowRunner::enter(const Step &step)
{
    m_step = step;
    m_elapsedSoFar = 0;
    // A step entered during a hold starts with no time running and gets its full time on release.
    if (m_held)
        m_since.reset();
    else
        m_since = m_clock.nowMs();
    arm();
    // Sent even when the message is the same as before, as when one result is shown again, because
    // the step's time has started over.
    announce(true);
}

void ShowRunner::revalidate()
{
    if (m_step.group == Group::None || m_step.index >= count(m_step.group)) {
        const Step next = following(m_step);
        if (next.group != Group::None) {
            enter(next);
            return;
        }
        m_step = {};
        // With 12 s gone, a time cut from 15 s to 10 s ends the step now, while one raised to 20 s
        // leaves 8 s through arm(). A held step is not ended here.
        m_alarm->cancel();
    } else if (!m_held && elapsedMs() >= durationOf(m_step)) {
        // Its new time is over already.
        timeUp();
        return;
    } else {
        arm();
    }
    announce();
}

void ShowRunner::arm()
{
    if (m_held || m_step.group == Group::None) {
        m_alarm->cancel();
        return;
    }
    // Reckoned from the time already used, so calling this again for the same step does not
    // lengthen it.
    m_alarm->setAt(m_clock.nowMs() + std::max<qint64>(0, durationOf(m_step) - elapsedMs()));
}

void ShowRunner::timeUp()
{
    // The same conditions as in arm(), so that a wake-up during a hold moves nothing on.
    if (m_held || m_step.group == Group::None)
        return;
    const Step next = following(m_step);
    // Happens only when this group has a single step and no other group has content, such as a
    // result alone.
    if (next == m_step) {
        // The only step there is: it stays, and nobody needs to hear of it.
        m_elapsedSoFar = 0;
        m_since = m_clock.nowMs();
        arm();
        // Silent if nothing in the message changed; after a cut in the step's time, durationMs
        // differs and the screens are told.
        announce();
        return;
    }
    enter(next);
}

// Leaves out seq and elapsed time because announce() compares whole messages, and with those two
// in it hardly any would match the last.
QByteArray ShowRunner::message() const
{
    // Indexed by the value of Group, so the names must stay in the order of that enum.
    static constexpr std::array<QLatin1StringView, 5> Kinds = {
        "none"_L1, "result"_L1, "standings"_L1, "next"_L1, "slide"_L1};
    QJsonObject step{{"station"_L1, m_station},
                     {"kind"_L1, Kinds.at(std::size_t(m_step.group))},
                     {"held"_L1, m_held},
                     {"durationMs"_L1, durationOf(m_step)},
                     {"next"_L1, nextJson()}};
    switch (m_step.group) {
    case Group::None:
        break;
    case Group::Result:
        step.insert("publication"_L1, toJson(*m_latest));
        break;
    case Group::Standings: {
        const qsizetype perPage = std::clamp(m_settings.standingsRowsPerPage, 1, MostRowsPerPage);
        QJsonArray rows;
        // The last page stops at the end of the rows: with 17 rows at 8 a page, index 2 covers
        // only row 16.
        for (qsizetype i = m_step.index * perPage;
             i < std::min(m_standingsRows.size(), (m_step.index + 1) * perPage); ++i) {
            // Named from the team list where the standings had no name to give.
            QJsonObject row = QJsonDocument::fromJson(m_standingsRows.row(i)).object();
            if (row.value("name"_L1).toString().isEmpty())
                row.insert("name"_L1, m_event.teamName(row.value("team"_L1).toString()));
            rows.append(row);
        }
        step.insert("standings"_L1, QJsonObject{{"page"_L1, m_step.index + 1},
                                                {"pages"_L1, count(Group::Standings)},
                                                {"rowsPerPage"_L1, int(perPage)},
                                                {"rows"_L1, rows}});
        break;
    }
    // Nothing to add: every message already carries the match under "next".
    case Group::NextMatch:
        break;
    case Group::Slide: {
        const Slide &slide = m_slides->slides.at(m_step.index);
        // Counted from 0 as in the address, unlike the standings' page, which counts from 1. With
        // the generation in it, the same place in a new set has a new address: index 1 of
        // generation 42 is /show/slides/42/1.
        step.insert("slide"_L1, QJsonObject{{"index"_L1, m_step.index},
                                            {"generation"_L1, qint64(m_slides->generation)},
                                            {"url"_L1, u"/show/slides/%1/%2"_s.arg(
                                                           QString::number(m_slides->generation),
                                                           QString::number(m_step.index))},
                                            {"width"_L1, slide.size.width()},
                                            {"height"_L1, slide.size.height()}});
        break;
    }
    }
    return compact(step);
}

void ShowRunner::announce(bool always)
{
    QByteArray made = message();
    if (!always && made == m_announced)
        return;
    // Stored and numbered before the signal, since currentStepJson() reads both. A message that is
    // not sent uses up no number.
    m_announced = std::move(made);
    ++m_seq;
    Q_EMIT stepChanged(m_station, currentStepJson());
}

} // namespace tallivo
