#include "ShowSync.h"

namespace tallivo {

namespace {

template <typename T> void keepIfChanged(T &kept, const T &before, const T &after)
{
    if (after != before)
        kept = after;
}

} // namespace

ShowSettingsSync::ShowSettingsSync(ShowTimes thisRun, QObject *parent)
    : QObject(parent), m_thisRun(thisRun)
{
}

ShowSettings ShowSettingsSync::effective() const
{
    return m_thisRun.appliedTo(m_stored);
}

void ShowSettingsSync::storeRead(const ShowSettings &stored)
{
    const ShowSettings before = effective();
    m_stored = stored;
    if (effective() != before)
        Q_EMIT effectiveChanged(effective());
}

void ShowSettingsSync::edited(const ShowSettings &before, const ShowSettings &after)
{
    // Field by field: what the operator did not touch stays as the store has it, so a time
    // given for this run never reaches the store by riding along with another edit.
    for (const ShowStepTime &step : ShowStepTimes) {
        if (after.*step.settings == before.*step.settings)
            continue;
        m_stored.*step.settings = after.*step.settings;
        m_thisRun.*step.given = std::nullopt;
    }
    keepIfChanged(m_stored.standingsOn, before.standingsOn, after.standingsOn);
    keepIfChanged(m_stored.nextMatchOn, before.nextMatchOn, after.nextMatchOn);
    keepIfChanged(m_stored.slidesOn, before.slidesOn, after.slidesOn);
    keepIfChanged(m_stored.standingsRowsPerPage, before.standingsRowsPerPage,
                  after.standingsRowsPerPage);
    for (auto it = before.slideTimesMs.cbegin(); it != before.slideTimesMs.cend(); ++it)
        if (!after.slideTimesMs.contains(it.key()))
            m_stored.slideTimesMs.remove(it.key());
    for (auto it = after.slideTimesMs.cbegin(); it != after.slideTimesMs.cend(); ++it)
        if (before.slideTimesMs.value(it.key(), -1) != it.value())
            m_stored.slideTimesMs.insert(it.key(), it.value());
    Q_EMIT saveWanted(m_stored);
}

} // namespace tallivo
