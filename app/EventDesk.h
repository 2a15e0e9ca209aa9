#pragma once

#include "EventStore.h"
#include "FrmEntry.h"
#include "Notice.h"
#include "ResultsWindow.h"
#include "ScheduleView.h"

#include <QAction>
#include <QSet>
#include <QTimer>

namespace tallivo {

// The event around the match, at the entry window: the schedule and team list the store
// holds reach the window as values, and "Next match" (Ctrl+N) readies it for the first
// scheduled match not yet published.
class EventDesk : public QObject
{
    Q_OBJECT

public:
    EventDesk(const StoreLocation &location, FrmEntry &entry, ResultsWindow &results,
              QObject *parent = nullptr);

    // Starts reading the store.
    void open();

    [[nodiscard]] EventStore &store() { return m_store; }
    [[nodiscard]] const EventSchedule &event() const { return m_event; }
    [[nodiscard]] QAction &nextMatchAction() { return m_nextMatch; }
    [[nodiscard]] Notice &notice() { return m_notice; }
    [[nodiscard]] QAction &loadScheduleAction() { return m_loadSchedule; }
    [[nodiscard]] QAction &loadTeamListAction() { return m_loadTeams; }
    [[nodiscard]] ScheduleView &scheduleView() { return *m_view; }

    // What "Load schedule..." and "Load team list..." do once a file is chosen.
    void load(bool schedule, const QString &path);

    // What Ctrl+N does; the schedule's notice goes down first.
    void nextMatch();
    // Every match number's counted teams, published here or at any station sharing the store.
    [[nodiscard]] QList<PlayedMatch> playedMatches() const;
    // The revisions of a match asked for with keptWanted, oldest first.
    void keptRead(const QString &matchNo, const QList<tallivo::StoredPublication> &revisions);

Q_SIGNALS:
    // The stored event changed, or the set of published matches did.
    void changed();
    // A played match was chosen in the Schedule tab: its kept revisions are wanted, and the
    // latest of them goes into the entry window when keptRead brings them.
    void keptWanted(const QString &matchNo);

private:
    void ask(bool schedule);
    void choose(const ScheduledMatch &match);
    void imported(bool schedule, const QString &path, const QStringList &errors, int count);

    EventStore m_store;
    FrmEntry &m_entry;
    EventSchedule m_event;
    EventIndex m_index;
    // A publish here updates the views a moment later, once for a burst: with a long
    // schedule they cost more than the publish itself.
    QTimer m_viewsLater;
    QList<PlayedMatch> m_storedPlayed;
    // Published here and perhaps not yet in the store: a quick Ctrl+N after a publish
    // must not offer the same match again.
    QList<PlayedMatch> m_playedHere;
    QAction m_nextMatch;
    QAction m_loadSchedule;
    QAction m_loadTeams;
    Notice m_notice;
    // The notice is up about the last publish's differences from the schedule.
    bool m_differencesShown = false;
    // The played match chosen, until its kept revisions come.
    std::optional<ScheduledMatch> m_correcting;
    QString m_correctingKept;
    ScheduleView *m_view; // owned by the Results window
};

} // namespace tallivo
