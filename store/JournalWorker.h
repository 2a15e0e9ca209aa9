#pragma once

// The results store's journal thread: each publication kept goes to the recovery journal
// (and is flushed to the disk) before anyone is told it is safe; what earlier runs left is
// read back first. The journal itself owns the format; this only queues and retries.

#include "Journal.h"
#include "StoreLocation.h"
#include "StoreStatus.h"
#include "StoreWorker.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace tallivo {

struct PendingQueue;

class JournalWorker : public StoreJob
{
public:
    // fallbackOnly: the one that takes over from a worker whose disk hangs.
    JournalWorker(const StoreLocation &location, std::shared_ptr<PendingQueue> queue,
                  bool fallbackOnly = false);

    // What earlier runs left goes first, before anything published now; then startStore
    // lets the store start writing.
    void start(const std::function<void()> &startStore);
    // Writes every publication not yet in the journal.
    void appendNew();
    // The store has everything: the journal's lines are no longer needed.
    void clearIfDone();

private:
    void stopping() override { m_retry.stop(); }
    void tell(const StoreStatus &status);

    std::shared_ptr<PendingQueue> m_queue;
    Journal m_journal;
    QTimer m_retry;
};

} // namespace tallivo
