#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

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

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::ShowSettings)
