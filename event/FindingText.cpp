/*
 * Turns findings into sentences and publications into the JSON that people read. findingText
 * chooses the sentence by kind, findingTexts does so for a list, and shownJson puts those
 * sentences in place of the raw findings. The form for a stored publication builds on the plain
 * one.
 */
#include "FindingText.h"

#include "Schedule.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString teams(const QString &first, const QString &second)
{
    return first + u" & "_s + second;
}

QString notAsScheduledText(const Finding &f)
{
    // The lists are read by position: Red's two teams, then Blue's two, as checkAgainst fills
    // them. value gives an empty string for a missing entry, so a short list still makes a
    // sentence.
    const QString &r1 = f.scheduled.value(0), &r2 = f.scheduled.value(1);
    const QString &b1 = f.scheduled.value(2), &b2 = f.scheduled.value(3);
    const QString &pr1 = f.published.value(0), &pr2 = f.published.value(1);
    const QString &pb1 = f.published.value(2), &pb2 = f.published.value(3);
    const bool redRight = sameTeams(pr1, pr2, r1, r2);
    const bool blueRight = sameTeams(pb1, pb2, b1, b2);
    // With Red 1 & 2, Blue 3 & 4 scheduled and Red 4 & 3, Blue 2 & 1 published this holds, since
    // order within a side does not count.
    const bool swapped = sameTeams(pr1, pr2, b1, b2) && sameTeams(pb1, pb2, r1, r2);
    QStringList published;
    if (!redRight)
        published << u"Red "_s + teams(pr1, pr2);
    if (!blueRight)
        published << u"Blue "_s + teams(pb1, pb2);
    return u"Match %1 in the schedule: Red %2, Blue %3; published: %4%5"_s.arg(
        f.matchNo, teams(r1, r2), teams(b1, b2), published.join(u", "_s),
        swapped ? u" (sides swapped)"_s : QString());
}

} // namespace

QString findingText(const Finding &finding)
{
    switch (finding.kind) {
    case Finding::Kind::NotInSchedule:
        return u"Match %1 is not in the schedule"_s.arg(finding.matchNo);
    case Finding::Kind::NotAsScheduled:
        return notAsScheduledText(finding);
    case Finding::Kind::TeamTwice:
        return u"Team %1 is entered twice"_s.arg(finding.team);
    case Finding::Kind::NotOnTeamList:
        return u"Team %1 is not on the team list"_s.arg(finding.team);
    case Finding::Kind::EmptyTeam:
        return u"A team number is left empty"_s;
    case Finding::Kind::Unread:
        break;
    }
    // A finding of kind Unread is shown by the text it carries.
    return finding.text;
}

QJsonObject shownJson(const Publication &publication)
{
    QJsonObject json = toJson(publication);
    // Removed even when there are no findings, so readers never see the raw form.
    json.remove("findings"_L1);
    if (!publication.findings.isEmpty())
        json.insert("scheduleCheck"_L1,
                    QJsonArray::fromStringList(findingTexts(publication.findings)));
    return json;
}

QJsonObject shownJson(const StoredPublication &stored)
{
    QJsonObject json = shownJson(stored.publication);
    json.insert("revision"_L1, stored.revision);
    if (stored.withdrawal)
        json.insert("withdrawn"_L1, toJson(*stored.withdrawal));
    return json;
}

QStringList findingTexts(const QList<Finding> &findings)
{
    QStringList texts;
    texts.reserve(findings.size());
    for (const Finding &f : findings)
        texts << findingText(f);
    return texts;
}

} // namespace tallivo
