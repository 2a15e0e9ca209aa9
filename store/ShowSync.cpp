#include "ShowSync.h"

namespace tallivo {

namespace {

// One time of the settings and the same time given for this run.
struct TimeField
{
    int ShowSettings::*settings;
    std::optional<int> ShowTimesThisRun::*thisRun;
};

constexpr TimeField Times[] = {
    {&ShowSettings::resultMs, &ShowTimesThisRun::resultMs},
    {&ShowSettings::standingsPageMs, &ShowTimesThisRun::standingsPageMs},
    {&ShowSettings::nextMatchMs, &ShowTimesThisRun::nextMatchMs},
    {&ShowSettings::slideMs, &ShowTimesThisRun::slideMs},
};

template <typename T> void keepIfChanged(T &kept, const T &before, const T &after)
{
    if (after != before)
        kept = after;
}

} // namespace

ShowSettingsSync::ShowSettingsSync(ShowTimesThisRun thisRun, QObject *parent)
    : QObject(parent), m_thisRun(thisRun)
{
}

ShowSettings ShowSettingsSync::effective() const
{
    ShowSettings s = m_stored;
    for (const TimeField &t : Times)
        if (const std::optional<int> &given = m_thisRun.*t.thisRun)
            s.*t.settings = *given;
    return s;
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
    for (const TimeField &t : Times) {
        if (after.*t.settings == before.*t.settings)
            continue;
        m_stored.*t.settings = after.*t.settings;
        m_thisRun.*t.thisRun = std::nullopt;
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
