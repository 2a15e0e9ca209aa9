// The results store's close: most of its time for the store to write what is queued, a
// last chance in the fallback folder for what the journal never took, then the threads
// stopped, each waited for no longer than what is left.

#include "JournalWorker.h"
#include "ResultsQueue.h"
#include "ResultsStore.h"
#include "ResultsWorker.h"
#include "StoreWorker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tallivo {

namespace {

// Writes what the journal's thread never took (its disk hangs, or fails) to the fallback
// folder from a thread of its own, waiting for it at most until the deadline.
QString journalLastChance(const StoreLocation &location, const QList<JournalEntry> &entries,
                          const QDeadlineTimer &deadline)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        QString folder;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, location, entries] {
        Journal journal({{location.fallbackJournalFolder(), true}});
        QString folder;
        for (const JournalEntry &entry : entries)
            folder = journal.append(entry);
        const std::lock_guard lock(shared->mutex);
        shared->folder = folder;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(
        lock, std::chrono::milliseconds(std::max<qint64>(300, deadline.remainingTime())),
        [&] { return shared->finished; });
    return shared->finished ? shared->folder : QString();
}

} // namespace

ResultsStore::Finished ResultsStore::finish(std::chrono::milliseconds timeout)
{
    Finished finished;
    if (m_finished)
        return finished;
    m_finished = true;
    if (m_watchdog)
        m_watchdog->stop();

    // Most of the time for the store; what is left is for the journal and the threads.
    const QDeadlineTimer deadline(timeout);
    const QDeadlineTimer storeDeadline(timeout * 3 / 4);
    QList<Pending> left;
    {
        if (m_writer)
            m_writer->post<ResultsWorker>([](ResultsWorker *w) { w->finishing(); });
        QMutexLocker lock(&m_queue->mutex);
        const auto allJournaled = [&] {
            return std::all_of(m_queue->items.cbegin(), m_queue->items.cend(),
                               [](const Pending &p) { return p.journaled; });
        };
        // A close right after the start waits for the journal's replay too.
        while (m_writer && (!m_queue->recovered || !m_queue->items.isEmpty()) &&
               !(m_queue->recovered && m_queue->gaveUp && allJournaled()) &&
               !storeDeadline.hasExpired())
            m_queue->changed.wait(&m_queue->mutex, storeDeadline);
        // Emptied by the journal's thread before it stops, when the store has everything.
        m_queue->finished = !m_queue->items.isEmpty();
        left = m_queue->items;
        finished.recoveryPath = QDir::toNativeSeparators(m_queue->journalFolder);
        finished.error = m_queue->journalError;
    }

    QList<JournalEntry> notJournaled;
    for (const Pending &p : std::as_const(left))
        if (!p.journaled)
            notJournaled << JournalEntry{p.uid, p.publication};
    if (!notJournaled.isEmpty()) {
        const QString folder = journalLastChance(m_location, notJournaled, deadline);
        if (folder.isEmpty())
            finished.lost = int(notJournaled.size());
        else
            finished.recoveryPath = QDir::toNativeSeparators(folder);
    }

    const auto stopThread = [&](std::unique_ptr<StoreWorker> &worker) {
        if (worker && !worker->close(std::chrono::milliseconds(
                          std::max<qint64>(200, deadline.remainingTime()))))
            m_stuck = true;
    };
    {
        QMutexLocker lock(&m_reads->mutex);
        m_reads->worker = nullptr;
    }
    if (m_journal)
        m_journal->post<JournalWorker>([](JournalWorker *j) { j->clearIfDone(); });
    stopThread(m_writer);
    // A late store call finds no journal to hand its news to: what is left is in it.
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->journal = nullptr;
    }
    stopThread(m_journal);
    // Given up on already: nothing to wait for, it only stops answering.
    if (m_hungJournal)
        (void)m_hungJournal->wait(QDeadlineTimer(0));
    finished.leftOver = int(left.size());
    return finished;
}

} // namespace tallivo
