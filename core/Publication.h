#pragma once

// The core room: what every other room is handed. The numbers as typed and their guarded
// arithmetic (Numeric.h), the step discipline (Steps.h), a side's recompute
// (SideRecompute.h), the publication that one click of "Update Secondary Screen" makes
// and the kept revisions of it (this file, KeptMatches.h), and the store's status as data
// (StoreStatus.h). Qt Core only: no widget, SQL or socket reaches it.

#include "Numeric.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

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

// One thing a publish got wrong against the event's schedule and team list: a value, put
// into words only where it is shown.
struct Finding
{
    enum class Kind {
        NotInSchedule,  // a schedule is loaded and matchNo (as published) is not in it
        NotAsScheduled, // matchNo (as the schedule has it) is played by other teams
        TeamTwice,      // team (as typed the second time) is entered twice
        NotOnTeamList,  // a team list is loaded and team (as typed) is not on it
        EmptyTeam,      // a team number is left empty
        // A mark that a release before findings were kept as values wrote, and that reads as
        // none of the above; its words are kept in text as they were.
        Unread,
    };

    Kind kind = Kind::NotInSchedule;
    QString matchNo;
    QString team;
    // NotAsScheduled: Red's two teams then Blue's, as the schedule has them and as they were
    // published, without surrounding blanks.
    QStringList scheduled, published;
    QString text; // Unread only

    // What the publish found against the schedule itself (a match it does not have, other
    // teams than the scheduled ones), as opposed to the teams typed.
    [[nodiscard]] bool aboutSchedule() const;

    friend bool operator==(const Finding &, const Finding &) = default;
};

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
    // What the publish found wrong against the event's schedule and team list, in the order
    // found; empty when it matched or none was loaded.
    QList<Finding> findings;
    QDateTime publishedAt; // UTC, to the millisecond
    QString station;

    // The side that took the winning bonus of 10; a tie when both took 5.
    [[nodiscard]] Winner winner() const;

    friend bool operator==(const Publication &, const Publication &) = default;
};

// A kept publication taken back: it stays kept and shown, and counts nowhere.
struct Withdrawal
{
    QDateTime at; // UTC, to the millisecond
    QString station;
    QString by; // the operator's account on that station
    QString reason;

    friend bool operator==(const Withdrawal &, const Withdrawal &) = default;
};

// A publication as kept: the revision of its match number it became (1 for the first
// publish of a match number, across every station sharing the store), and its withdrawal
// when it was withdrawn.
struct StoredPublication
{
    StoredPublication() = default;
    StoredPublication(Publication kept, int keptRevision,
                      std::optional<Withdrawal> keptWithdrawal = std::nullopt)
        : publication(std::move(kept)), revision(keptRevision),
          withdrawal(std::move(keptWithdrawal))
    {
    }

    Publication publication;
    int revision = 1;
    std::optional<Withdrawal> withdrawal;

    [[nodiscard]] bool counts() const { return !withdrawal.has_value(); }

    friend bool operator==(const StoredPublication &, const StoredPublication &) = default;
};

[[nodiscard]] QString winnerName(Winner winner); // "red", "blue" or "tie"

// The stable JSON form, shared by every place a publication leaves the program; its findings
// as kinds under "findings", present only when there are some.
[[nodiscard]] QJsonObject toJson(const Publication &publication);
// The same with its "revision", and its "withdrawn" ({"at", "station", "by", "reason"})
// only when it was withdrawn.
[[nodiscard]] QJsonObject toJson(const StoredPublication &stored);
[[nodiscard]] QJsonObject toJson(const Withdrawal &withdrawal);
// The inverse; nothing for an object that is not a publication's JSON form. The sentences
// that releases before kept under "scheduleCheck" (stores, journals) are read as findings.
[[nodiscard]] std::optional<Publication> publicationFromJson(const QJsonObject &object);

[[nodiscard]] QString kindName(Finding::Kind kind); // "notInSchedule", "notAsScheduled", ...
[[nodiscard]] QJsonObject toJson(const Finding &finding);
[[nodiscard]] std::optional<Finding> findingFromJson(const QJsonValue &value);

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::Publication)
Q_DECLARE_METATYPE(tallivo::StoredPublication)
