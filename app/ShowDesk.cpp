#include "ShowDesk.h"

#include "ResultsWindow.h"
#include "ShowRunner.h"

using namespace Qt::StringLiterals;

namespace tallivo {

ShowDesk::ShowDesk(const StoreLocation &location, ShowRunner &runner, ResultsWindow &results,
                   ShowTimes thisRun, QObject *parent)
    : QObject(parent), m_store(location), m_settings(thisRun), m_view(new ShowView(runner))
{
    // Until the store is read, the defaults with this run's times.
    runner.setSettings(m_settings.effective());
    results.addPage(m_view, u"Sho&w"_s);

    // An edit in the tab: the runner has it already; what changed is kept for everyone.
    connect(m_view, &ShowView::settingsEdited, &m_settings, &ShowSettingsSync::edited);
    connect(&m_settings, &ShowSettingsSync::saveWanted, &m_store, &ShowStore::saveSettings);
    // Saved at another station (or before this start): the show runs with it.
    connect(&m_store, &ShowStore::settingsChanged, &m_settings, &ShowSettingsSync::storeRead);
    connect(&m_settings, &ShowSettingsSync::effectiveChanged, &runner,
            [&runner, view = m_view](const ShowSettings &settings) {
                runner.setSettings(settings);
                view->showSettings();
            });
    // Every step kept, written on the store's thread, for the screens following this station.
    connect(&runner, &ShowRunner::stepChanged, &m_store, &ShowStore::writeStep);
}

void ShowDesk::open(std::chrono::milliseconds settingsInterval,
                    std::chrono::milliseconds followInterval)
{
    m_store.open(settingsInterval, followInterval);
}

} // namespace tallivo
