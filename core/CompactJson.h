#pragma once

#include "Publication.h"

#include <QByteArray>

#include <optional>

namespace tallivo {

// Reads a publication straight from the bytes that QJsonDocument::toJson(Compact) writes
// for toJson(publication), as the store keeps it, without building a QJsonObject: the
// export and the feeds read every kept row this way, many times faster. RapidJSON reads
// the bytes; each of its tokens must also be spelled as Qt's writer spells it, keys in the
// writer's order. Nothing when the bytes are anything else, however slightly (another key
// order, a blank, another escape, findings, a mark of another release): the caller then
// reads them with QJsonDocument and publicationFromJson, which decide what they mean. What
// it does read is what those give, and toJson(publication) written compact is again exactly
// these bytes, which the JSON export copies for that reason.
[[nodiscard]] std::optional<Publication> publicationFromCompactJson(const QByteArray &json);

} // namespace tallivo
