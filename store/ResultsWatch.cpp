// The results store's watch, on the GUI thread: a store call that does not come back, a
// journal whose disk hangs, and publications that neither has taken.

#include "JournalWorker.h"
#include "ResultsQueue.h"
#include "ResultsStore.h"
#include "StoreWorker.h"

namespace tallivo {

void ResultsStore::storeHung(qint64 busyMs)
{
    // Only news while saving: a call that hangs after a failure was told is most likely
    // waiting out the same failure (a lock, a connection timing out), and when it comes
    // back the failure it ends in is told if it is another.
    if (!m_queue->savingChanged(false))
        return;
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->toldFailure = failureKey(StoreStatus::Reason::NotAnswering, {});
    }
    StoreStatus status(StoreStatus::State::NotSaving, StoreStatus::Reason::NotAnswering,
                       m_location.displayName());
    status.count = busyMs / 1000;
    Q_EMIT statusChanged(status);
}

void ResultsStore::replaceJournal()
{
    if (m_hungJournal || !m_journal)
        return;
    // The hung thread is left to finish its call; ending the process ends it.
    m_journal->abandon();
    m_hungJournal = std::move(m_journal);
    m_stuck = true;
    startJournal(true);
    m_journal->post<JournalWorker>([](JournalWorker *j) { j->appendNew(); });
}

void ResultsStore::watchMemory()
{
    const qint64 now = StoreJob::nowMs();
    int inMemory = 0;
    qint64 oldest = now;
    QString why;
    {
        QMutexLocker lock(&m_queue->mutex);
        for (const Pending &p : std::as_const(m_queue->items))
            if (!p.durable) {
                ++inMemory;
                oldest = std::min(oldest, p.keptAt);
            }
        why = m_queue->journalError;
    }
    if (inMemory == 0) {
        m_toldInMemory = false;
    } else if (now - oldest > m_times.hangAfter.count() && !m_toldInMemory) {
        m_toldInMemory = true;
        m_queue->heldInMemoryTold();
        StoreStatus status(StoreStatus::State::NotSaving, StoreStatus::Reason::HeldInMemory,
                           m_location.displayName());
        status.detail = why;
        status.count = inMemory;
        Q_EMIT statusChanged(status);
    }
}

} // namespace tallivo
