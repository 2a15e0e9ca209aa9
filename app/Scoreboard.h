#pragma once

// The app room: Tallivo put together. Nothing else knows of more than its own neighbours:
//
//   entry window --Publication--> audience window (display/)
//               \-------------> results store (store/) --durable--> web view (web/),
//                                 |                                 Results window,
//                                 |                                 standings feed
//                                 \--> show runner (show/) --steps--> web view
//   Results window (resultswindow/) <--lists, statuses-- store/, standings/, show/
//
// The windows know nothing of SQL or HTTP; the store and the web view know nothing of
// widgets. The command line's subcommands (CommandLine.h) run without any window.

#include "CommandLine.h"
#include "EventDesk.h"
#include "FrmEntry.h"
#include "KeptPlace.h"
#include "Notice.h"
#include "ReportButtons.h"
#include "ResultsStore.h"
#include "ResultsWindow.h"
#include "ShowDesk.h"
#include "ShowRunner.h"
#include "SlideDeck.h"
#include "StandingsFeed.h"
#include "StandingsView.h"

#include <QAction>

#include <memory>

#ifdef TALLIVO_WEB
#include "WebServer.h"
#endif

namespace tallivo {

// Sets the names that QStandardPaths and --version use; before any application object.
void setApplicationIdentity();

// The running program: the entry window, whose publications go to the results store and
// the web view, the Results window (Ctrl+R, or the entry window's context menu) and the operator's
// notice. A close of the entry window first waits, bounded, for the store to write everything.
class Scoreboard
{
public:
    explicit Scoreboard(const Options &options);
    ~Scoreboard();
    Scoreboard(const Scoreboard &) = delete;
    Scoreboard &operator=(const Scoreboard &) = delete;

    // Shows the entry window. The store and the web view start once it has painted: the
    // operator needs neither before the first publish, and what is published before then
    // waits in the store's queue and in the web view's latest publication.
    void show();

    [[nodiscard]] FrmEntry &entry() { return m_entry; }
    [[nodiscard]] ResultsStore &store() { return m_store; }
    [[nodiscard]] StandingsFeed &standings() { return m_standings; }
    // Made when first needed (at the latest when the store starts), not before the entry
    // window's first paint.
    [[nodiscard]] ResultsWindow &resultsWindow();
    [[nodiscard]] Notice &notice() { return m_notice; }
    [[nodiscard]] QAction &showResultsAction() { return m_showResults; }
    [[nodiscard]] ReportButtons &reportButtons()
    {
        (void)resultsWindow();
        return *m_reports;
    }
    [[nodiscard]] StandingsView &standingsView()
    {
        (void)resultsWindow();
        return *m_standingsView;
    }
#ifdef TALLIVO_WEB
    [[nodiscard]] web::WebHost &web()
    {
        return m_web;
    }
#endif
    // The show on the screens between matches.
    [[nodiscard]] ShowRunner &showRunner()
    {
        return m_show;
    }
    // Made with the Results window, whose Schedule tab it fills.
    [[nodiscard]] EventDesk &eventDesk();
    // Made with the services: the Show tab, and the show's settings and steps in the store.
    [[nodiscard]] ShowDesk &showDesk();
    // The show's slides; made when the services start, nothing before.
    [[nodiscard]] SlideDeck *slideDeck() const
    {
        return m_slideDeck.get();
    }

    // What the close does before the program ends; public for the close test. Every store's
    // thread is asked to stop first, so that they all stop while the results store writes
    // what is left, and none is waited for long.
    void finishStore();

    // A store could not be stopped in time (a disk or server that hangs): the process must
    // end without the destructors that would wait for it.
    [[nodiscard]] bool mustEndAtOnce() const;

private:
    void startServices();
    void startSlides();

    ResultsStore m_store;
    QString m_station;
    FrmEntry m_entry;
    StandingsFeed m_standings;
    ShowRunner m_show;
    std::unique_ptr<ResultsWindow> m_results;
    Notice m_notice;
    QAction m_showResults;
    std::unique_ptr<QObject> m_firstPaint;
    bool m_resultsPlaced = false;
    QString m_places;                    // the settings file of the windows' places, or none
    KeptPlace *m_resultsPlace = nullptr; // the Results window's, which owns it
    // Published here and not yet heard back from the store as kept.
    QList<Publication> m_awaitingKept;
    bool m_servicesStarted = false;
    std::unique_ptr<EventDesk> m_eventDesk;
    // The show's times given for this run, laid over the stored settings by the show desk.
    ShowTimes m_showTimesThisRun;
    std::unique_ptr<ShowDesk> m_showDesk;
    bool m_endRequested = false;              // by a signal or the session, not the operator
    ReportButtons *m_reports = nullptr;       // in the Results window, which owns it
    StandingsView *m_standingsView = nullptr; // a page of the Results window
#ifdef TALLIVO_WEB
    web::ListenSetting m_listen;
    web::WebHost m_web;
#endif
    // The show's slides: the folder from the command line, read once the services start.
    QString m_slideFolder;
    std::unique_ptr<SlideDeck> m_slideDeck;
};

// The scoreboard itself: the entry window and everything it starts, until it closes; the
// exit code.
[[nodiscard]] int runScoreboard(int &argc, char **argv, const Options &options);

} // namespace tallivo
