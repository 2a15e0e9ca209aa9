#pragma once

// What the results store's threads share: the publications not yet in the store, and the
// reads another thread waits for. The threads hold these, not the store, so that one still
// inside a call when the store is gone finds them intact.

#include "Publication.h"
#include "ResultsStore.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <QWaitCondition>

#include <atomic>

namespace tallivo {

class JournalWorker;
class ResultsWorker;

struct Pending
{
    QUuid uid; // tells a publication already stored from a replayed one apart
    Publication publication;
    bool journaled = false;
    bool durable = false; // durable() was sent (or, replayed, needs no sending)
    qint64 keptAt = 0;
    bool replayed = false; // left in the journal by an earlier run
};

// Shared by the GUI thread, which appends, the journal's thread, which writes each new
// publication to the journal, and the store's thread, which writes the front to the store
// and takes it off.
struct PendingQueue
{
    QMutex mutex;
    QWaitCondition changed;
    QList<Pending> items;
    bool gaveUp = false;    // finishing, and the store keeps failing
    bool finished = false;  // the journal is no longer emptied: what is left is in it
    bool recovered = false; // what earlier runs left is in items
    QString journalFolder;  // where the journal writes now
    QString journalError;   // why it could not take the last publication
    // Not saving: the failure the operator was last told of (its reason and the store's
    // words), so that another one is told too rather than the first left standing.
    QString toldFailure;
    JournalWorker *journal = nullptr; // the journal's job now; null once it stops

    // What the operator was last told: -1 nothing yet, 0 not saving, 1 saving, 2 only that
    // publications are held in memory.
    std::atomic<int> toldSaving{-1};

    // Under mutex: marks the publication durable; true when durable() must be sent.
    bool makeDurable(const QUuid &uid);
    // Whether the operator must hear that saving stopped or resumed: once per change, and
    // nothing for the first "saving".
    bool savingChanged(bool saving);
    // Publications held in memory were told of. The store's own trouble is still news, if
    // not told already (its call may start hanging after the journal's did, on the same
    // disk), and so is the store taking them.
    void heldInMemoryTold();
};

// What tells one failure from another for the operator.
[[nodiscard]] QString failureKey(StoreStatus::Reason reason, const QString &detail);

// Reads for a thread that waits for them. The worker is set while it runs and cleared
// before it stops, under the mutex, so a read is only ever posted to a living worker.
struct ReadChannel
{
    QMutex mutex;
    ResultsWorker *worker = nullptr;
    bool waiting = false; // a read went unanswered: the store is slow, refuse the next
};

struct PageAnswer
{
    QMutex mutex;
    QWaitCondition done;
    bool answered = false;
    ResultsStore::LatestPage page;
};

} // namespace tallivo
