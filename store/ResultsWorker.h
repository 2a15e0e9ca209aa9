#pragma once

// The results store's own thread and connection: writes the queue's front to the store,
// retrying with a growing pause while the store fails, tells the readers what the store
// holds, and answers their pages and exports.

#include "Export.h"
#include "KeptMatches.h"
#include "ResultsStore.h"
#include "StoreWorker.h"

#include <QHash>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tallivo {

struct PendingQueue;
struct ReadChannel;
struct PageAnswer;

class ResultsWorker : public StoreJob
{
public:
    ResultsWorker(const StoreLocation &location, std::shared_ptr<PendingQueue> queue,
                  std::shared_ptr<ReadChannel> reads);

    void start();
    // A new publication is queued. While the store is failing the retry pause is kept,
    // so a dead server is not hammered once per publish.
    void wake();
    // The store closes: what is left is tried at once, and again at a short pause.
    void finishing();

    void readRevisions(const QString &matchNo);
    void withdraw(const QString &matchNo, int revision, const Withdrawal &withdrawal);
    // Another station may have withdrawn something: tells the readers when it did.
    void recheck();
    void readPage(qint64 offset, int limit);
    void wantFirstMatches(int count);
    void answerPage(const std::shared_ptr<PageAnswer> &answer, qint64 before, int limit);
    void exportTo(const QString &path, ExportWriter::Format format,
                  ExportWriter::ByteOrderMark mark);
    void exportWith(const QString &path, const ResultsStore::FileWriter &write);

private:
    void stopping() override { m_retry.stop(); }
    void attempt();
    // Tells the readers what the store now holds: at the first load a reset with the
    // count, afterwards what the rows stored since did.
    bool announce();
    void sendFirstMatches();
    bool readLatest();
    void fail(StoreStatus::Reason reason, const QString &detail);
    void tell(const StoreStatus &status);

    StoreLocation m_location;
    std::shared_ptr<PendingQueue> m_queue;
    std::shared_ptr<ReadChannel> m_reads;
    QTimer m_retry;
    std::chrono::milliseconds m_backoff{0};
    // Publications an earlier run left in the journal, stored by this run and not yet told.
    qint64 m_replayedStored = 0;
    bool m_started = false;
    bool m_finishing = false;
    int m_finishingFailures = 0;
    QHash<qint64, StoredPublication> m_cache;
    bool m_loaded = false;      // the readers were told what is kept
    qint64 m_upTo = 0;          // the last row id the readers were told about
    qint64 m_withdrawnUpTo = 0; // and the last withdrawal's
    int m_firstWanted = 0;      // how many of the newest kept matches were asked for
};

} // namespace tallivo
