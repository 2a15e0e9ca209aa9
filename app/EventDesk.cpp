#include "EventDesk.h"

#include "FindingText.h"

#include "Services.h"

#include <QDir>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace tallivo {

EventDesk::EventDesk(const StoreLocation &location, FrmEntry &entry, ResultsWindow &results,
                     QObject *parent)
    : QObject(parent), m_store(location), m_entry(entry), m_nextMatch(u"&Next match"_s),
      m_loadSchedule(u"Load &schedule..."_s), m_loadTeams(u"Load &team list..."_s),
      m_notice(&entry, u"msgEvent"_s), m_view(new ScheduleView)
{
    results.addPage(m_view, u"Sched&ule"_s);
    connect(this, &EventDesk::changed, m_view, [this, &results] {
        m_view->setEvent(m_event, playedMatches());
        results.setEvent(m_event);
    });
    connect(m_view, &ScheduleView::matchChosen, this, &EventDesk::choose);
    m_loadSchedule.setObjectName(u"actLoadSchedule"_s);
    m_loadTeams.setObjectName(u"actLoadTeamList"_s);
    for (QAction *load : {&m_loadSchedule, &m_loadTeams})
        load->setShortcutContext(Qt::WindowShortcut);
    m_loadSchedule.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_loadTeams.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(&m_loadSchedule, &QAction::triggered, this, [this] { ask(true); });
    connect(&m_loadTeams, &QAction::triggered, this, [this] { ask(false); });
    connect(&m_store, &EventStore::importFinished, this, &EventDesk::imported);

    connect(&m_store, &EventStore::eventChanged, this, [this](const EventSchedule &event) {
        m_event = event;
        m_index = EventIndex(m_event);
        Q_EMIT changed();
    });
    connect(&m_store, &EventStore::playedMatchesChanged, this,
            [this](const QList<PlayedMatch> &played) {
                m_storedPlayed = played;
                // What the store now shows as published here no longer needs holding; a
                // withdrawal of it later must make the match unplayed again.
                m_playedHere.removeIf(
                    [&](const PlayedMatch &here) { return played.contains(here); });
                Q_EMIT changed();
            });
    m_entry.setPublicationCheck([this](Publication &publication) {
        publication.findings = checkPublication(publication, m_event, m_index);
    });
    connect(&m_entry, &FrmEntry::published, this, [this](const Publication &publication) {
        // Only the newest publish of a match is held: an earlier one the store never showed
        // (a correction made within one look) would otherwise stay held and outrank it.
        const QString key = identityKey(publication.matchNo);
        m_playedHere.removeIf(
            [&](const PlayedMatch &here) { return identityKey(here.matchNo) == key; });
        m_playedHere.append(playedMatch(publication));
        // The notice speaks of the latest publish only: one as scheduled takes it down.
        if (!publication.findings.isEmpty()) {
            m_notice.show(u"Tallivo: match differs from the schedule"_s,
                          findingTexts(publication.findings).join(u'\n') +
                              u"\n\nIt is published as typed. Correct it and publish again; "
                              "a match number published again makes its next revision."_s);
            m_differencesShown = true;
        } else if (std::exchange(m_differencesShown, false)) {
            m_notice.close();
        }
        m_viewsLater.start();
    });
    m_viewsLater.setSingleShot(true);
    m_viewsLater.setInterval(300);
    connect(&m_viewsLater, &QTimer::timeout, this, &EventDesk::changed);

    m_nextMatch.setObjectName(u"actNextMatch"_s);
    m_nextMatch.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_nextMatch.setShortcutContext(Qt::WindowShortcut);
    connect(&m_nextMatch, &QAction::triggered, this, &EventDesk::nextMatch);
}

void EventDesk::open()
{
    // Added last, so the entry window's context menu reads in the order it was built.
    m_entry.addActions({&m_nextMatch, &m_loadSchedule, &m_loadTeams});
    m_store.open();
}

QList<PlayedMatch> EventDesk::playedMatches() const
{
    // Later entries of one match number win: what was published here is the newest.
    return m_storedPlayed + m_playedHere;
}

void EventDesk::ask(bool schedule)
{
    const QString path =
        platform::askOpenFileName(&m_entry, schedule ? u"Load schedule"_s : u"Load team list"_s,
                                  u"CSV files (*.csv *.txt);;All files (*)"_s);
    // A cancelled dialog gives an empty path, and nothing happens.
    if (!path.isEmpty())
        load(schedule, path);
}

// The outcome is not known here; it arrives through importFinished at imported().
void EventDesk::load(bool schedule, const QString &path)
{
    m_store.importFile(schedule, path);
}

// An empty error list means success, and only then is count used. The path is rewritten with
// native separators just for the message.
void EventDesk::imported(bool schedule, const QString &path, const QStringList &errors, int count)
{
    const QString file = QDir::toNativeSeparators(path);
    if (errors.isEmpty()) {
        const QString what = schedule ? (count == 1 ? u"match"_s : u"matches"_s)
                                      : (count == 1 ? u"team"_s : u"teams"_s);
        m_notice.show(schedule ? u"Tallivo: schedule loaded"_s : u"Tallivo: team list loaded"_s,
                      u"%1 %2 loaded from %3."_s.arg(QString::number(count), what, file),
                      QMessageBox::Information);
        return;
    }
    m_notice.show(schedule ? u"Tallivo: schedule not loaded"_s : u"Tallivo: team list not loaded"_s,
                  u"%1:\n%2\n\nNothing was changed."_s.arg(file, errors.join(u'\n')));
}

void EventDesk::choose(const ScheduledMatch &match)
{
    const QString key = identityKey(match.matchNo);
    const QList<PlayedMatch> played = playedMatches();
    const auto kept = std::find_if(played.cbegin(), played.cend(), [&](const PlayedMatch &p) {
        return identityKey(p.matchNo) == key;
    });
    if (kept == played.cend()) {
        m_correcting.reset();
        m_entry.startMatch(match);
        m_entry.activateWindow();
        return;
    }
    // Played: corrected from what was kept, once the store has answered.
    m_correcting = match;
    m_correctingKept = kept->matchNo;
    Q_EMIT keptWanted(kept->matchNo);
}

void EventDesk::keptRead(const QString &matchNo, const QList<StoredPublication> &revisions)
{
    if (!m_correcting || matchNo != m_correctingKept)
        return;
    const ScheduledMatch match = *std::exchange(m_correcting, std::nullopt);
    // The latest revision that counts; a withdrawn one is never started from.
    const auto latest = std::find_if(revisions.crbegin(), revisions.crend(),
                                     [](const StoredPublication &r) { return r.counts(); });
    // Published here a moment ago and not in the store yet: nothing kept to start from.
    if (latest == revisions.crend())
        m_entry.startMatch(match);
    else
        m_entry.correct(latest->publication);
    m_entry.activateWindow();
}

void EventDesk::nextMatch()
{
    m_differencesShown = false;
    m_notice.close();
    if (!m_event.hasSchedule()) {
        m_entry.startMatch(std::nullopt);
        return;
    }
    if (const std::optional<ScheduledMatch> next =
            tallivo::nextMatch(m_event.matches, playedMatches())) {
        m_entry.startMatch(next);
        return;
    }
    // Not a match number made up past the schedule's end: the operator decides.
    m_notice.show(u"Tallivo: schedule done"_s,
                  u"Every match of the schedule is published. Type the next match by "
                  "hand, or load a longer schedule."_s,
                  QMessageBox::Information);
}

} // namespace tallivo
