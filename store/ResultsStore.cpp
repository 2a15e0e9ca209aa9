/*
 * Hands work to two workers, one for the journal and one for the store, without writing anything
 * itself. open() starts both, but the store's job begins only when the journal's calls back.
 * keep() puts an item in the mutex-guarded queue and then prompts both; the other requests are
 * posted to the store's worker and answered by signal. Queue and read channel are held by shared
 * pointers, so jobs and page readers can use them without this object. Once m_finished is set, new
 * work is dropped or, for withdrawals and exports, refused with an error.
 */
#include "ResultsStore.h"

#include "Database.h"
#include "JournalWorker.h"
#include "ResultsQueue.h"
#include "ResultsWorker.h"
#include "StoreWorker.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tallivo {

ResultsStore::ResultsStore(StoreLocation location, QObject *parent)
    : ResultsStore(std::move(location), Times{}, parent)
{
}

ResultsStore::ResultsStore(StoreLocation location, Times times, QObject *parent)
    : QObject(parent), m_location(std::move(location)), m_times(times),
      m_queue(std::make_shared<PendingQueue>()), m_reads(std::make_shared<ReadChannel>())
{
    // Queued signals carry these types between threads, which needs them known to the meta-type
    // system.
    qRegisterMetaType<KeptMatchesChange>();
    qRegisterMetaType<StoreStatus>();
    qRegisterMetaType<Publication>();
    qRegisterMetaType<StoredPublication>();
    qRegisterMetaType<QList<StoredPublication>>();
    qRegisterMetaType<WithdrawResult>();
}

ResultsStore::~ResultsStore()
{
    (void)finish();
}

void ResultsStore::startJournal(bool fallbackOnly)
{
    // Assigning destroys the worker m_journal still holds, so one that must live on has to be
    // moved out first.
    m_journal = std::make_unique<StoreWorker>(
        this, fallbackOnly ? u"results journal (fallback)"_s : u"results journal"_s,
        StoreWorker::Times{m_times.journalHangAfter, m_times.watchEvery},
        // It only appends lines to a file.
        512 * 1024);
    auto *job = new JournalWorker(m_location, m_queue, fallbackOnly);
    {
        // Set before the thread starts, under the mutex because other threads read it; a fallback
        // job replaces the earlier one here.
        QMutexLocker lock(&m_queue->mutex);
        m_queue->journal = job;
    }
    // Only the first journal's thread is watched: the fallback folder is the last resort.
    if (!fallbackOnly)
        connect(m_journal.get(), &StoreWorker::hung, this, &ResultsStore::replaceJournal);
    m_journal->start(job);
}

void ResultsStore::open()
{
    if (m_opened || m_finished)
        return;
    m_opened = true;
    Database::loadDriver(m_location);
    startJournal(false);
    m_writer = std::make_unique<StoreWorker>(
        this, u"results store"_s, StoreWorker::Times{m_times.hangAfter, m_times.watchEvery});
    connect(m_writer.get(), &StoreWorker::hung, this, &ResultsStore::storeHung);
    auto *worker = new ResultsWorker(m_location, m_queue, m_reads);
    {
        QMutexLocker lock(&m_reads->mutex);
        m_reads->worker = worker;
    }
    m_writer->start(worker);
    // The store starts writing once the journal has read back what earlier runs left, and
    // only while it still runs.
    m_journal->post<JournalWorker>([reads = m_reads](JournalWorker *journal) {
        // The callback holds the channel's mutex while it checks and posts, so finish() cannot
        // clear the worker between the two. If it was cleared already, the store's job is never
        // started.
        journal->start([reads] {
            QMutexLocker lock(&reads->mutex);
            if (ResultsWorker *w = reads->worker)
                QMetaObject::invokeMethod(w, [w] { w->start(); });
        });
    });

    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(m_times.watchEvery);
    connect(m_watchdog, &QTimer::timeout, this, &ResultsStore::watchMemory);
    m_watchdog->start();
}

void ResultsStore::keep(const Publication &publication)
{
    if (m_finished)
        return;
    {
        QMutexLocker lock(&m_queue->mutex);
        // Appended before either worker is prompted, so both find it. The two flags are journaled
        // and durable, both still false. Before open() there is no worker to prompt and the item
        // just waits in the queue.
        m_queue->items.append({QUuid::createUuid(), publication, false, false, StoreJob::nowMs()});
    }
    if (m_journal)
        m_journal->post<JournalWorker>([](JournalWorker *j) { j->appendNew(); });
    if (m_writer)
        m_writer->post<ResultsWorker>([](ResultsWorker *w) { w->wake(); });
}

void ResultsStore::requestRevisions(const QString &matchNo)
{
    // Without a running writer the request is dropped and no signal follows.
    if (m_writer && !m_finished)
        m_writer->post<ResultsWorker>([matchNo](ResultsWorker *w) { w->readRevisions(matchNo); });
}

void ResultsStore::withdraw(const QString &matchNo, int revision, const Withdrawal &withdrawal)
{
    if (m_writer && !m_finished) {
        m_writer->post<ResultsWorker>([matchNo, revision, withdrawal](ResultsWorker *w) {
            w->withdraw(matchNo, revision, withdrawal);
        });
        return;
    }
    // The refusal is emitted from inside this call, so a directly connected slot runs before
    // withdraw() returns.
    WithdrawResult result;
    result.matchNo = matchNo;
    result.revision = revision;
    result.error = u"the results store is closed"_s;
    Q_EMIT withdrawn(result);
}

void ResultsStore::recheck()
{
    if (m_writer && !m_finished)
        m_writer->post<ResultsWorker>([](ResultsWorker *w) { w->recheck(); });
}

void ResultsStore::requestPage(qint64 offset, int limit)
{
    if (m_writer && !m_finished)
        m_writer->post<ResultsWorker>(
            [offset, limit](ResultsWorker *w) { w->readPage(offset, limit); });
}

void ResultsStore::requestFirstMatches(int count)
{
    if (m_writer && !m_finished)
        m_writer->post<ResultsWorker>([count](ResultsWorker *w) { w->wantFirstMatches(count); });
}

void ResultsStore::exportTo(const QString &path, ExportWriter::Format format,
                            ExportWriter::ByteOrderMark mark)
{
    if (m_writer && !m_finished)
        m_writer->post<ResultsWorker>(
            [path, format, mark](ResultsWorker *w) { w->exportTo(path, format, mark); });
    else
        Q_EMIT exported(path, u"the results store is closed"_s);
}

void ResultsStore::exportWith(const QString &path, FileWriter write)
{
    // write is called later on the store's thread, so whatever it captures must still be valid
    // then and usable from there.
    if (m_writer && !m_finished)
        m_writer->post<ResultsWorker>(
            [path, write = std::move(write)](ResultsWorker *w) { w->exportWith(path, write); });
    else
        Q_EMIT exported(path, u"the results store is closed"_s);
}

ResultsStore::PageReader ResultsStore::pageReader(std::chrono::milliseconds timeout) const
{
    return [reads = m_reads, timeout](qint64 before, int limit) {
        auto answer = std::make_shared<PageAnswer>();
        {
            QMutexLocker lock(&reads->mutex);
            // After finish() the worker is null and each read gets an empty page with available
            // false.
            if (!reads->worker || reads->waiting)
                return LatestPage{};
            // Not reset here, even on a timeout. With a 2000 ms limit, a second read 500 ms into
            // an unanswered one is refused at once instead of queueing behind it.
            reads->waiting = true;
            QMetaObject::invokeMethod(reads->worker, [w = reads->worker, answer, before, limit] {
                w->answerPage(answer, before, limit);
            });
        }
        // The channel's mutex is released by now, so other readers are not blocked during the
        // wait. The posted call shares answer, so a reply after the deadline still writes to a
        // living object.
        QMutexLocker lock(&answer->mutex);
        const QDeadlineTimer deadline(timeout);
        while (!answer->answered && !deadline.hasExpired())
            answer->done.wait(&answer->mutex, deadline);
        return answer->answered ? answer->page : LatestPage{};
    };
}

int ResultsStore::pendingCount() const
{
    QMutexLocker lock(&m_queue->mutex);
    return int(m_queue->items.size());
}

} // namespace tallivo
