#include "Publication.h"

#include <QJsonArray>

#include <QJsonValue>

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
    json.insert("total"_L1, side.totalPoints ? QJsonValue(*side.totalPoints) : QJsonValue());
    return json;
}

std::optional<Integer> integerFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d < std::numeric_limits<Integer>::min() || d > std::numeric_limits<Integer>::max() ||
        d != static_cast<double>(static_cast<Integer>(d)))
        return std::nullopt;
    return static_cast<Integer>(d);
}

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
    if (!total.isNull()) {
        side.totalPoints = integerFrom(total);
        if (!side.totalPoints)
            return std::nullopt;
    }
    return side;
}

} // namespace

Winner Publication::winner() const
{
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
    json.insert("publishedAt"_L1, publication.publishedAt.toUTC().toString(Qt::ISODateWithMs));
    json.insert("warned"_L1, publication.warned);
    json.insert("winner"_L1, winnerName(publication.winner()));
    json.insert("red"_L1, sideToJson(publication.red));
    json.insert("blue"_L1, sideToJson(publication.blue));
    // Only where there is something to say, so a match that agrees reads as it always did.
    if (!publication.scheduleCheck.isEmpty())
        json.insert("scheduleCheck"_L1, QJsonArray::fromStringList(publication.scheduleCheck));
    return json;
}

QJsonObject toJson(const StoredPublication &stored)
{
    QJsonObject json = toJson(stored.publication);
    json.insert("revision"_L1, stored.revision);
    return json;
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
    if (const QJsonValue check = object.value("scheduleCheck"_L1); !check.isUndefined()) {
        if (!check.isArray())
            return std::nullopt;
        for (const QJsonValue &finding : check.toArray()) {
            if (!finding.isString())
                return std::nullopt;
            p.scheduleCheck << finding.toString();
        }
    }
    return p;
}

} // namespace tallivo
