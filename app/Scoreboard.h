#pragma once

#include "CommandLine.h"
#include "FrmEntry.h"
#include "ResultsStore.h"
#include "ResultsWindow.h"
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

    // What the close does before the program ends; public for the close test.
    void finishStore();

    // The store could not be stopped in time (a disk or server that hangs): the process must
    // end without the destructors that would wait for it.
    [[nodiscard]] bool mustEndAtOnce() const { return m_store.stuck(); }

private:
    ResultsStore m_store;
    FrmEntry m_entry;
    ResultsWindow m_results;
    StoreNotice m_notice;
    QAction m_showResults;
    bool m_endRequested = false; // by a signal or the session, not the operator
#ifdef TALLIVO_WEB
    web::WebHost m_web;
#endif
};

// `tallivo export`: writes the kept matches to standard output. 0 on success, 1 when the
// store cannot be read.
[[nodiscard]] int runExport(const Options &options);

} // namespace tallivo
