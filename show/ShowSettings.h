#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tallivo {

// How the show on the screens runs between matches: how long each step stays up and which
// steps are on. Shared by every station on one store, so that screens following any of them
// run the same show.
struct ShowSettings
{
    int resultMs = 15000;        // the result, after each publish
    int standingsPageMs = 10000; // each page of the standings
    int nextMatchMs = 10000;     // the next match from the schedule
    int slideMs = 8000;          // a slide with no time of its own
    bool standingsOn = true;
    bool nextMatchOn = true;
    bool slidesOn = true;
    int standingsRowsPerPage = 8;
    // A slide's own time, by its file name; a slide not listed takes slideMs.
    QHash<QString, int> slideTimesMs;

    friend bool operator==(const ShowSettings &, const ShowSettings &) = default;
};

// Step times given for one run alone (on the command line), in ms: each one given replaces
// the settings' own, the others stay as the settings have them. Never kept in the store.
struct ShowTimes
{
    std::optional<int> resultMs, standingsPageMs, nextMatchMs, slideMs;

    [[nodiscard]] ShowSettings appliedTo(ShowSettings settings) const;
};

// The steps whose time the operator sets: the time in the settings, the same time given for
// one run, and the step's name where a time is typed for it.
struct ShowStepTime
{
    int ShowSettings::*settings;
    std::optional<int> ShowTimes::*given;
    const char *name;
};

inline constexpr ShowStepTime ShowStepTimes[] = {
    {&ShowSettings::resultMs, &ShowTimes::resultMs, "result"},
    {&ShowSettings::standingsPageMs, &ShowTimes::standingsPageMs, "standings"},
    {&ShowSettings::nextMatchMs, &ShowTimes::nextMatchMs, "next"},
    {&ShowSettings::slideMs, &ShowTimes::slideMs, "slide"},
};

inline ShowSettings ShowTimes::appliedTo(ShowSettings settings) const
{
    for (const ShowStepTime &step : ShowStepTimes)
        if (const std::optional<int> &given = this->*step.given)
            settings.*step.settings = *given;
    return settings;
}

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::ShowSettings)
