#pragma once

#include "Publication.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a publish found against the event, in words: every sentence a window, an export, the
// web view or the command line shows about a finding is made here.
namespace tallivo {

// "Match 12 in the schedule: Red 4321 & 1234, Blue 5555 & 6666; published: Red 4312 & 1234",
// "Match 99 is not in the schedule", "Team 4312 is not on the team list", ...
[[nodiscard]] QString findingText(const Finding &finding);
// One sentence for each finding, in their order.
[[nodiscard]] QStringList findingTexts(const QList<Finding> &findings);

// A publication's JSON form as people read it (exports, the web view): its findings as their
// sentences under "scheduleCheck", present only when there are some.
[[nodiscard]] QJsonObject shownJson(const Publication &publication);
// The same with its "revision".
[[nodiscard]] QJsonObject shownJson(const StoredPublication &stored);

} // namespace tallivo
