#pragma once

#include "ShowStore.h"
#include "ShowSync.h"
#include "ShowView.h"

#include <QObject>

namespace tallivo {

class ResultsWindow;
class ShowRunner;

// The show at this station and in the store: the Show tab in the Results window, the
// settings every station shares (this run's own times laid over them), this station's
// step kept for the screens that follow it from elsewhere, and other stations' steps read
// for this station's web view.
class ShowDesk : public QObject
{
    Q_OBJECT

public:
    ShowDesk(const StoreLocation &location, ShowRunner &runner, ResultsWindow &results,
             ShowTimes thisRun, QObject *parent = nullptr);

    // Starts reading and writing the store. Once the results store is loaded: this
    // connection may bring the schema up to date, never beside that store's first opening.
    void open(std::chrono::milliseconds settingsInterval = std::chrono::seconds(1),
              std::chrono::milliseconds followInterval = std::chrono::milliseconds(500));

    [[nodiscard]] ShowView &view() { return *m_view; }
    [[nodiscard]] ShowStore &store() { return m_store; }
    [[nodiscard]] ShowSettingsSync &settings() { return m_settings; }

private:
    ShowStore m_store;
    ShowSettingsSync m_settings;
    ShowView *m_view; // a page of the Results window, which owns it
};

} // namespace tallivo
