#pragma once

#include "CommandLine.h"
#include "FrmEntry.h"
#include "ReportButtons.h"
#include "ResultsStore.h"
#include "ResultsWindow.h"
#include "StandingsFeed.h"
#include "StandingsView.h"
#include "StoreNotice.h"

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

    void show();

    [[nodiscard]] FrmEntry &entry() { return m_entry; }
    [[nodiscard]] ResultsStore &store() { return m_store; }
    [[nodiscard]] ResultsWindow &resultsWindow() { return m_results; }
    [[nodiscard]] StoreNotice &notice() { return m_notice; }
    [[nodiscard]] QAction &showResultsAction() { return m_showResults; }
    [[nodiscard]] ReportButtons &reportButtons() { return *m_reports; }
    [[nodiscard]] StandingsView &standingsView() { return *m_standingsView; }
#ifdef TALLIVO_WEB
    [[nodiscard]] web::WebHost &webHost()
    {
        return m_web;
    }
#endif

    // What the close does before the program ends; public for the close test.
    void finishStore();

private:
    ResultsStore m_store;
    FrmEntry m_entry;
    ResultsWindow m_results;
    StoreNotice m_notice;
    QAction m_showResults;
    ReportButtons *m_reports = nullptr; // in the Results window, which owns it
    StandingsFeed m_standings;
    StandingsView *m_standingsView = nullptr; // a page of the Results window
#ifdef TALLIVO_WEB
    web::WebHost m_web;
#endif
};

// `tallivo export`: writes the kept matches to standard output. 0 on success, 1 when the
// store cannot be read.
[[nodiscard]] int runExport(const Options &options);

} // namespace tallivo
