#pragma once

// The core room: what every other room is handed. The numbers as typed and their guarded
// arithmetic (Numeric.h), the step discipline (Steps.h), a side's recompute
// (SideRecompute.h), the publication that one click of "Update Secondary Screen" makes
// and the kept revisions of it (this file, KeptMatches.h), and the store's status as data
// (StoreStatus.h). Qt Core only: no widget, SQL or socket reaches it.

#include "Numeric.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tallivo {

// One side of a publication.
struct PublishedSide
{
    // The audience window's captions on this side, as shown (access-key markers resolved,
    // so team numbers read "58 & 59").
    QString teamNo;
    QString hang, hangSubT;
    QString red, redSubT;
    QString yellow, yellowSubT;
    QString penalties, penaltiesSubT;
    bool penaltiesVisible = false;
    QString winningBonusSubT;
    QString total;

    // The entry window's inputs, exactly as typed.
    QString teamNo1, teamNo2;
    QString yellowCount, redCount, penaltiesCount;
    bool hang1 = false, hang2 = false;

    // The numbers behind the totals: the stored subtotal, the bonus set against it, and
    // their sum, which is absent when it would overflow.
    Integer subtotal = 0;
    Integer winningBonus = 0;
    MaybeInteger totalPoints;

    friend bool operator==(const PublishedSide &, const PublishedSide &) = default;
};

enum class Winner { Red, Blue, Tie };

// What one click of "Update Secondary Screen" published: what the audience window shows
// after it, what the operator had typed, and when and where it happened. Produced once by
// the publish itself; whoever keeps or serves results consumes this value and nothing else.
struct Publication
{
    QString matchNum; // the audience caption, "Match 12"
    QString matchNo;  // the match number as typed, "12"
    PublishedSide red;
    PublishedSide blue;
    bool warned = false; // the warning box was shown for this publish
    // What the publish found wrong against the event's schedule and team list, one
    // sentence each; empty when it matched or none was loaded.
    QStringList scheduleCheck;
    QDateTime publishedAt; // UTC, to the millisecond
    QString station;

    // The side that took the winning bonus of 10; a tie when both took 5.
    [[nodiscard]] Winner winner() const;

    friend bool operator==(const Publication &, const Publication &) = default;
};

// A publication as kept: the revision of its match number it became (1 for the first
// publish of a match number, across every station sharing the store).
struct StoredPublication
{
    Publication publication;
    int revision = 1;

    friend bool operator==(const StoredPublication &, const StoredPublication &) = default;
};

[[nodiscard]] QString winnerName(Winner winner); // "red", "blue" or "tie"

// The stable JSON form, shared by every place a publication leaves the program.
[[nodiscard]] QJsonObject toJson(const Publication &publication);
// The same with its "revision".
[[nodiscard]] QJsonObject toJson(const StoredPublication &stored);
// The inverse; nothing for an object that is not a publication's JSON form.
[[nodiscard]] std::optional<Publication> publicationFromJson(const QJsonObject &object);

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::Publication)
Q_DECLARE_METATYPE(tallivo::StoredPublication)
