/*
 * Converts publications, their findings and withdrawals to JSON, and reads publications and
 * findings back. Writing has no failure result; reading is strict and gives nothing as soon as a
 * required value is missing or has the wrong type. Key tables shared by both directions cover the
 * text members of a side and the finding kinds, while flags and numbers are handled by name in
 * each direction. publicationFromJson fills the two sides before the findings, since findings kept
 * as sentences take the published teams from them.
 */
#include "Publication.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The side's keys, in one table so that writing and reading cannot drift apart.
struct TextKey
{
    QLatin1StringView key;
    QString PublishedSide::*member;
};

// The keys are the stored form, and reading demands each one: renaming or adding an entry makes
// publicationFromJson reject objects written before.
constexpr TextKey CaptionKeys[] = {
    {"teamNo"_L1, &PublishedSide::teamNo},
    {"hang"_L1, &PublishedSide::hang},
    {"hangSubT"_L1, &PublishedSide::hangSubT},
    {"red"_L1, &PublishedSide::red},
    {"redSubT"_L1, &PublishedSide::redSubT},
    {"yellow"_L1, &PublishedSide::yellow},
    {"yellowSubT"_L1, &PublishedSide::yellowSubT},
    {"penalties"_L1, &PublishedSide::penalties},
    {"penaltiesSubT"_L1, &PublishedSide::penaltiesSubT},
    {"winningBonusSubT"_L1, &PublishedSide::winningBonusSubT},
    {"total"_L1, &PublishedSide::total},
};

// The keys yellow, red and penalties appear in both tables but name different members, such as
// yellow and yellowCount. The separate "captions" and "inputs" objects keep them apart.
constexpr TextKey InputKeys[] = {
    {"teamNo1"_L1, &PublishedSide::teamNo1},          {"teamNo2"_L1, &PublishedSide::teamNo2},
    {"yellow"_L1, &PublishedSide::yellowCount},       {"red"_L1, &PublishedSide::redCount},
    {"penalties"_L1, &PublishedSide::penaltiesCount},
};

QJsonObject sideToJson(const PublishedSide &side)
{
    QJsonObject captions;
    for (const TextKey &k : CaptionKeys)
        captions.insert(k.key, side.*k.member);
    // The tables hold QString members only, so each flag is written by hand here and needs its
    // matching readBool in sideFromJson.
    captions.insert("penaltiesVisible"_L1, side.penaltiesVisible);

    QJsonObject inputs;
    for (const TextKey &k : InputKeys)
        inputs.insert(k.key, side.*k.member);
    inputs.insert("hang1"_L1, side.hang1);
    inputs.insert("hang2"_L1, side.hang2);

    QJsonObject json;
    json.insert("captions"_L1, captions);
    json.insert("inputs"_L1, inputs);
    json.insert("subtotal"_L1, side.subtotal);
    json.insert("winningBonus"_L1, side.winningBonus);
    // An absent total is written as null, not left out; sideFromJson accepts null but rejects a
    // missing key.
    json.insert("total"_L1, side.totalPoints ? QJsonValue(*side.totalPoints) : QJsonValue());
    return json;
}

std::optional<Integer> integerFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is tested first because casting an out-of-range double to Integer is undefined.
    // The round trip then refuses fractions: 2.5 casts to 2, and 2.0 differs from 2.5.
    if (d < std::numeric_limits<Integer>::min() || d > std::numeric_limits<Integer>::max() ||
        d != static_cast<double>(static_cast<Integer>(d)))
        return std::nullopt;
    return static_cast<Integer>(d);
}

// N is deduced, so one function serves both tables despite their different lengths. On failure
// side may be partly filled; sideFromJson then drops it.
template <std::size_t N>
bool readTexts(const QJsonObject &from, const TextKey (&keys)[N], PublishedSide &side)
{
    for (const TextKey &k : keys) {
        const QJsonValue value = from.value(k.key);
        if (!value.isString())
            return false;
        side.*k.member = value.toString();
    }
    return true;
}

bool readBool(const QJsonObject &from, QLatin1StringView key, bool &target)
{
    const QJsonValue value = from.value(key);
    if (!value.isBool())
        return false;
    target = value.toBool();
    return true;
}

std::optional<PublishedSide> sideFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    // toObject gives an empty object when the value is missing or not an object, so the first key
    // looked up in readTexts fails and the side is rejected.
    const QJsonObject captions = json.value("captions"_L1).toObject();
    const QJsonObject inputs = json.value("inputs"_L1).toObject();
    PublishedSide side;
    if (!readTexts(captions, CaptionKeys, side) || !readTexts(inputs, InputKeys, side) ||
        !readBool(captions, "penaltiesVisible"_L1, side.penaltiesVisible) ||
        !readBool(inputs, "hang1"_L1, side.hang1) || !readBool(inputs, "hang2"_L1, side.hang2))
        return std::nullopt;
    const auto subtotal = integerFrom(json.value("subtotal"_L1));
    const auto bonus = integerFrom(json.value("winningBonus"_L1));
    if (!subtotal || !bonus)
        return std::nullopt;
    side.subtotal = *subtotal;
    side.winningBonus = *bonus;
    const QJsonValue total = json.value("total"_L1);
    // Null means the sum was absent and leaves totalPoints empty. A missing key is undefined, not
    // null, so it goes on to integerFrom and fails.
    if (!total.isNull()) {
        side.totalPoints = integerFrom(total);
        if (!side.totalPoints)
            return std::nullopt;
    }
    return side;
}

// Used in both directions: kindName looks up the name, findingFromJson the kind. A kind without an
// entry would be written with an empty name and refused on reading.
constexpr std::pair<Finding::Kind, QLatin1StringView> KindNames[] = {
    {Finding::Kind::NotInSchedule, "notInSchedule"_L1},
    {Finding::Kind::NotAsScheduled, "notAsScheduled"_L1},
    {Finding::Kind::TeamTwice, "teamTwice"_L1},
    {Finding::Kind::NotOnTeamList, "notOnTeamList"_L1},
    {Finding::Kind::EmptyTeam, "emptyTeam"_L1},
    {Finding::Kind::Unread, "unread"_L1},
};

// A missing key counts as an empty list, since toJson leaves empty lists out. Null, another type
// or one item that is not a string fails the whole list.
std::optional<QStringList> stringsFrom(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        strings << item.toString();
    }
    return strings;
}

// The sentences that releases before findings were values kept for each publish, read back
// into the findings they said. Each pattern is a sentence those releases made; one of none of
// them keeps its words.
QList<Finding> findingsFromSentences(const QStringList &sentences, const Publication &p)
{
    // There is no end anchor: the match stops at "published: " and what follows is ignored. "Match
    // 12 in the schedule: Red 1 & 2, Blue 3 & 4; published: " yields match 12 and teams 1, 2, 3
    // and 4.
    static const QRegularExpression notAsScheduled(
        u"^Match (.*) in the schedule: Red (.*?) & (.*?), Blue (.*?) & (.*?); published: "_s);
    static const QRegularExpression notInSchedule(u"^Match (.*) is not in the schedule$"_s);
    static const QRegularExpression twice(u"^Team (.*) is entered twice$"_s);
    static const QRegularExpression notListed(u"^Team (.*) is not on the team list$"_s);
    QList<Finding> findings;
    for (const QString &sentence : sentences) {
        Finding f;
        if (const auto m = notAsScheduled.match(sentence); m.hasMatch()) {
            f.kind = Finding::Kind::NotAsScheduled;
            f.matchNo = m.captured(1);
            f.scheduled = {m.captured(2), m.captured(3), m.captured(4), m.captured(5)};
            // The published teams come from the sides already read into p, trimmed, rather than
            // from the rest of the sentence.
            f.published = {p.red.teamNo1.trimmed(), p.red.teamNo2.trimmed(),
                           p.blue.teamNo1.trimmed(), p.blue.teamNo2.trimmed()};
        } else if (const auto n = notInSchedule.match(sentence); n.hasMatch()) {
            f.matchNo = n.captured(1);
        } else if (const auto t = twice.match(sentence); t.hasMatch()) {
            f.kind = Finding::Kind::TeamTwice;
            f.team = t.captured(1);
        } else if (const auto l = notListed.match(sentence); l.hasMatch()) {
            f.kind = Finding::Kind::NotOnTeamList;
            f.team = l.captured(1);
        } else if (sentence == "A team number is left empty"_L1) {
            f.kind = Finding::Kind::EmptyTeam;
        } else {
            // Keeping the whole sentence lets aboutSchedule still sort it by its opening word.
            f.kind = Finding::Kind::Unread;
            f.text = sentence;
        }
        findings << f;
    }
    return findings;
}

} // namespace

// A new kind not placed in the switch counts as not about the schedule.
bool Finding::aboutSchedule() const
{
    switch (kind) {
    case Kind::NotInSchedule:
    case Kind::NotAsScheduled:
        return true;
    case Kind::Unread:
        // What releases before went by: their sentences about the schedule named the match.
        return text.startsWith("Match "_L1);
    case Kind::TeamTwice:
    case Kind::NotOnTeamList:
    case Kind::EmptyTeam:
        break;
    }
    return false;
}

QString kindName(Finding::Kind kind)
{
    for (const auto &[k, name] : KindNames)
        if (k == kind)
            return name;
    return {};
}

QJsonObject toJson(const Finding &finding)
{
    // The kind is always present; the other members are written only when filled, and
    // findingFromJson reads a missing one as empty, so a finding survives the round trip.
    QJsonObject json{{"kind"_L1, kindName(finding.kind)}};
    if (!finding.matchNo.isEmpty())
        json.insert("match"_L1, finding.matchNo);
    if (!finding.team.isEmpty())
        json.insert("team"_L1, finding.team);
    if (!finding.scheduled.isEmpty())
        json.insert("scheduled"_L1, QJsonArray::fromStringList(finding.scheduled));
    if (!finding.published.isEmpty())
        json.insert("published"_L1, QJsonArray::fromStringList(finding.published));
    if (!finding.text.isEmpty())
        json.insert("text"_L1, finding.text);
    return json;
}

std::optional<Finding> findingFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    const QString kind = json.value("kind"_L1).toString();
    const auto known = std::find_if(std::cbegin(KindNames), std::cend(KindNames),
                                    [&](const auto &k) { return k.second == kind; });
    if (known == std::cend(KindNames))
        return std::nullopt;
    Finding f;
    f.kind = known->first;
    for (const auto &[key, into] : {std::pair{"match"_L1, &f.matchNo},
                                    std::pair{"team"_L1, &f.team}, std::pair{"text"_L1, &f.text}}) {
        const QJsonValue text = json.value(key);
        // Missing is fine and becomes an empty string, but a present value of another type, null
        // included, is refused.
        if (!text.isUndefined() && !text.isString())
            return std::nullopt;
        *into = text.toString();
    }
    auto scheduled = stringsFrom(json.value("scheduled"_L1));
    auto published = stringsFrom(json.value("published"_L1));
    if (!scheduled || !published)
        return std::nullopt;
    f.scheduled = std::move(*scheduled);
    f.published = std::move(*published);
    return f;
}

Winner Publication::winner() const
{
    // The bonuses decide, not the totals: 10 against 0 gives Red, and equal bonuses give a tie
    // whatever their size.
    if (red.winningBonus > blue.winningBonus)
        return Winner::Red;
    if (blue.winningBonus > red.winningBonus)
        return Winner::Blue;
    return Winner::Tie;
}

QString winnerName(Winner winner)
{
    switch (winner) {
    case Winner::Red:
        return u"red"_s;
    case Winner::Blue:
        return u"blue"_s;
    case Winner::Tie:
        break;
    }
    return u"tie"_s;
}

QJsonObject toJson(const Publication &publication)
{
    QJsonObject json;
    json.insert("matchNo"_L1, publication.matchNo);
    json.insert("matchNum"_L1, publication.matchNum);
    json.insert("station"_L1, publication.station);
    // Converted to UTC so the text does not depend on the station's time zone.
    json.insert("publishedAt"_L1, publication.publishedAt.toUTC().toString(Qt::ISODateWithMs));
    json.insert("warned"_L1, publication.warned);
    // Derived for readers of the JSON; publicationFromJson ignores it and winner() works it out
    // again from the bonuses.
    json.insert("winner"_L1, winnerName(publication.winner()));
    json.insert("red"_L1, sideToJson(publication.red));
    json.insert("blue"_L1, sideToJson(publication.blue));
    // Only where there is something to say, so a match that agrees reads as it always did.
    if (!publication.findings.isEmpty()) {
        QJsonArray findings;
        for (const Finding &f : publication.findings)
            findings.append(toJson(f));
        json.insert("findings"_L1, findings);
    }
    return json;
}

QJsonObject toJson(const StoredPublication &stored)
{
    QJsonObject json = toJson(stored.publication);
    // Added beside the publication's own keys, so publicationFromJson can read this object too; it
    // skips revision and withdrawal.
    json.insert("revision"_L1, stored.revision);
    if (stored.withdrawal)
        json.insert("withdrawn"_L1, toJson(*stored.withdrawal));
    return json;
}

QJsonObject toJson(const Withdrawal &withdrawal)
{
    return {{"at"_L1, withdrawal.at.toUTC().toString(Qt::ISODateWithMs)},
            {"station"_L1, withdrawal.station},
            {"by"_L1, withdrawal.by},
            {"reason"_L1, withdrawal.reason}};
}

std::optional<Publication> publicationFromJson(const QJsonObject &object)
{
    Publication p;
    const QJsonValue matchNo = object.value("matchNo"_L1);
    const QJsonValue matchNum = object.value("matchNum"_L1);
    const QJsonValue station = object.value("station"_L1);
    const QJsonValue at = object.value("publishedAt"_L1);
    if (!matchNo.isString() || !matchNum.isString() || !station.isString() || !at.isString() ||
        !readBool(object, "warned"_L1, p.warned))
        return std::nullopt;
    p.matchNo = matchNo.toString();
    p.matchNum = matchNum.toString();
    p.station = station.toString();
    p.publishedAt = QDateTime::fromString(at.toString(), Qt::ISODateWithMs);
    if (!p.publishedAt.isValid())
        return std::nullopt;
    p.publishedAt = p.publishedAt.toUTC();
    auto red = sideFromJson(object.value("red"_L1));
    auto blue = sideFromJson(object.value("blue"_L1));
    if (!red || !blue)
        return std::nullopt;
    p.red = std::move(*red);
    p.blue = std::move(*blue);
    // A present findings key wins, even with an empty array, and scheduleCheck is then not looked
    // at. One unreadable finding fails the whole publication.
    if (const QJsonValue findings = object.value("findings"_L1); !findings.isUndefined()) {
        if (!findings.isArray())
            return std::nullopt;
        for (const QJsonValue &value : findings.toArray()) {
            std::optional<Finding> f = findingFromJson(value);
            if (!f)
                return std::nullopt;
            p.findings << std::move(*f);
        }
    } else {
        const std::optional<QStringList> sentences = stringsFrom(object.value("scheduleCheck"_L1));
        if (!sentences)
            return std::nullopt;
        // Must stay after p.red and p.blue are set, because findingsFromSentences copies the team
        // numbers from them.
        p.findings = findingsFromSentences(*sentences, p);
    }
    return p;
}

} // namespace tallivo
