/*
 * Moves publications from the shared pending queue into the recovery journal and passes the
 * outcome on to the store's owner side. start() puts what earlier runs left at the head of the
 * queue, starts the store and begins appending; from then on appendNew() takes the items not yet
 * journaled one at a time, and a timer calls it again after a failure. Queue fields are touched
 * only under the queue's mutex, while the disk work runs with it released.
 */
#include "JournalWorker.h"

#include "ResultsQueue.h"
#include "ResultsStore.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace tallivo {

JournalWorker::JournalWorker(const StoreLocation &location, std::shared_ptr<PendingQueue> queue,
                             bool fallbackOnly)
    : m_queue(std::move(queue)),
      m_journal(fallbackOnly
                    ? QList<Journal::Folder>{{location.fallbackJournalFolder(), true}}
                    : QList<Journal::Folder>{{location.journalFolder(),
                                              location.kind != StoreLocation::Kind::Sqlite},
                                             {location.fallbackJournalFolder(), true}}),
      m_retry(this)
{
    // Each failed append arms the timer anew, so there is one attempt per interval and none once
    // an append pass has gone through.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { appendNew(); });
}

void JournalWorker::start(const std::function<void()> &startStore)
{
    const Journal::Recovered recovered = m_journal.recover();
    {
        QMutexLocker lock(&m_queue->mutex);
        QList<Pending> replayed;
        for (const JournalEntry &entry : recovered.entries)
            replayed << Pending{entry.uid, entry.publication, true, true, nowMs(), true};
        // Items may have been queued while recover() was reading; the replayed ones go in front of
        // them because they are older.
        m_queue->items = replayed + m_queue->items;
        m_queue->recovered = true;
        m_queue->changed.wakeAll();
    }
    using State = StoreStatus::State;
    using Reason = StoreStatus::Reason;
    for (const QString &file : recovered.untrusted) {
        StoreStatus status(State::NotSaving, Reason::JournalNotTrusted);
        status.path = file;
        tell(status);
    }
    if (recovered.unreadableLines > 0) {
        StoreStatus status(State::Saving, Reason::JournalLinesUnread);
        status.paths = recovered.unreadableKeptIn;
        status.count = recovered.unreadableLines;
        tell(status);
    }
    for (const QString &problem : recovered.problems) {
        StoreStatus status(State::NotSaving, Reason::JournalUnreadable);
        status.detail = problem;
        tell(status);
    }
    // Only now, with the replayed items in the queue, may the store start: earlier it could write
    // new publications before the old ones.
    startStore();
    appendNew();
}

void JournalWorker::appendNew()
{
    for (;;) {
        JournalEntry entry;
        {
            QMutexLocker lock(&m_queue->mutex);
            const auto next = std::find_if(m_queue->items.cbegin(), m_queue->items.cend(),
                                           [](const Pending &p) { return !p.journaled; });
            if (next == m_queue->items.cend())
                return;
            // Copied out, because the iterator is no longer valid once the lock is released and
            // the queue can change during the append.
            entry = {next->uid, next->publication};
        }
        const QString folder = busy([&] { return m_journal.append(entry); });
        bool send = false;
        {
            QMutexLocker lock(&m_queue->mutex);
            m_queue->journalFolder = folder;
            m_queue->journalError = m_journal.error();
            if (!folder.isEmpty()) {
                // Looked up again by uid: the item may have moved or left the queue while the
                // append ran unlocked.
                for (Pending &p : m_queue->items)
                    if (p.uid == entry.uid)
                        p.journaled = true;
                send = m_queue->makeDurable(entry.uid);
            }
            m_queue->changed.wakeAll();
        }
        // The entry stays unjournaled, so the next pass finds the same one first and the journal
        // keeps the queue's order.
        if (folder.isEmpty()) {
            // Neither folder takes it now; a folder may come back (a drive remounted).
            m_retry.start(2s);
            return;
        }
        if (send)
            toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->durable(entry.publication); });
    }
}

void JournalWorker::clearIfDone()
{
    {
        QMutexLocker lock(&m_queue->mutex);
        if (!m_queue->items.isEmpty() || m_queue->finished)
            return;
    }
    // Runs without the lock: an item queued in between is appended later on this same thread, so
    // its line cannot be among those cleared.
    m_journal.clear();
}

void JournalWorker::tell(const StoreStatus &status)
{
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->statusChanged(status); });
}

} // namespace tallivo
