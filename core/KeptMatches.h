#pragma once

#include "Publication.h"

#include <QList>
#include <QMetaType>

namespace tallivo {

// The kept matches are the latest revision of every match number, newest first (by the
// order they were stored in). Readers see them a page at a time and follow them by changes,
// so that nothing holds the whole list.

// One kept row with its place in the store, which is what a reader pages by.
struct KeptRow
{
    qint64 id = 0;
    StoredPublication stored;
    // The row as the store keeps it when that is exactly toJson(stored.publication) written
    // compact (CompactJson.h); empty when it is not. An export copies it rather than write
    // the publication again.
    QByteArray compactJson;
};

// What one or more stored publications did to the list: each of the matches here went to
// the top. Applied from the last to the first, each one moves from formerRows' place (in
// the list as it stood before that step) to row 0; -1 is a match new to the list.
struct KeptMatchesChange
{
    QList<StoredPublication> latestFirst;
    QList<qint64> formerRows;
    qint64 count = 0;   // kept matches after the change
    bool reset = false; // the list changed in a way not described here: read it again

    friend bool operator==(const KeptMatchesChange &, const KeptMatchesChange &) = default;
};

// What asking to withdraw a kept revision came to: the revision as it now stands, or why it
// was refused.
struct WithdrawResult
{
    enum class Outcome {
        Withdrawn,
        NoSuchMatch,      // no publication of the match number is kept
        NoSuchRevision,   // the match has no revision of that number
        AlreadyWithdrawn, // stored.withdrawal says when and why
        Failed,           // the store could not be read or written: error
    };
    Outcome outcome = Outcome::Failed;
    QString matchNo;
    int revision = 0;
    StoredPublication stored;
    int revisions = 0; // the match's kept revisions (NoSuchRevision)
    QString error;
};

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::KeptRow)
Q_DECLARE_METATYPE(tallivo::WithdrawResult)
Q_DECLARE_METATYPE(tallivo::KeptMatchesChange)
