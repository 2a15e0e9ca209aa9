/*
 * Moves queued publications into the results store one at a time and keeps the readers' picture of
 * the store in step. attempt() opens the database if needed, drains the queue shared with other
 * threads, then has announce() tell what changed since m_upTo and m_withdrawnUpTo. A failure on
 * that path ends in fail(), which closes the connection and arms m_retry, so the next attempt()
 * starts again from opening. Page, export and withdrawal requests use the same connection and
 * answer through signals of ResultsStore, or through a PageAnswer that another thread waits on.
 * start() has to come first: before it, wake() and finishing() attempt nothing.
 */
#include "ResultsWorker.h"

#include "Database.h"
#include "JournalWorker.h"
#include "ResultsQueue.h"
#include "StoreExport.h"

#include <QBuffer>
#include <QMetaMethod>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace tallivo {

ResultsWorker::ResultsWorker(const StoreLocation &location, std::shared_ptr<PendingQueue> queue,
                             std::shared_ptr<ReadChannel> reads)
    : StoreJob(location, u"tallivo-store"_s), m_location(location), m_queue(std::move(queue)),
      m_reads(std::move(reads)), m_retry(this)
{
    // One pause gives one attempt(); fail() arms the timer again if that one fails too. As a child
    // of the worker the timer follows it through moveToThread(), so the timeout is handled on the
    // worker's thread.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { attempt(); });
}

void ResultsWorker::start()
{
    m_started = true;
    attempt();
}

void ResultsWorker::wake()
{
    // Before start() the item just stays queued. With a retry pending it waits for the timer,
    // whose attempt() takes whatever the queue holds by then.
    if (m_started && !m_retry.isActive())
        attempt();
}

void ResultsWorker::finishing()
{
    // Set before attempt(), because fail() reads it to choose the short pause and to count towards
    // giving up. The pending pause can be as long as 15 seconds, so it is dropped rather than
    // waited out.
    m_finishing = true;
    m_retry.stop();
    if (m_started)
        attempt();
}

void ResultsWorker::readRevisions(const QString &matchNo)
{
    QList<StoredPublication> revisions;
    QString error;
    // A closed store or a failed read sends no signal here and starts no retry, unlike readPage(),
    // which answers with an empty page.
    if (db().isOpen() && busy([&] { return db().readRevisions(matchNo, revisions, error); }))
        toOwner<ResultsStore>(
            [&](ResultsStore *s) { Q_EMIT s->revisionsRead(matchNo, revisions); });
}

void ResultsWorker::withdraw(const QString &matchNo, int revision, const Withdrawal &withdrawal)
{
    WithdrawResult result;
    result.matchNo = matchNo;
    result.revision = revision;
    // A withdrawal is not queued for later as a publication is: with the store closed it is
    // answered with an error at once.
    if (!db().isOpen())
        result.error = u"the results store cannot be written now"_s;
    else
        result = busy([&] { return db().withdraw(matchNo, revision, withdrawal); });
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->withdrawn(result); });
    // announce() sees that the last withdrawal id has moved and sends a reset, so the readers drop
    // the rows they hold. Before the first load they have been told of no list that would need
    // correcting.
    if (result.outcome == WithdrawResult::Outcome::Withdrawn && m_loaded)
        (void)announce();
}

void ResultsWorker::recheck()
{
    // Skipping a closed store loses nothing: the attempt() that reopens it runs announce(), which
    // compares the withdrawal ids itself.
    if (!db().isOpen() || !m_loaded)
        return;
    qint64 withdrawnUpTo = 0;
    QString error;
    if (!busy([&] { return db().lastWithdrawalId(withdrawnUpTo, error); })) {
        fail(StoreStatus::Reason::CannotRead, error);
        return;
    }
    if (withdrawnUpTo != m_withdrawnUpTo)
        (void)announce();
}

void ResultsWorker::readPage(qint64 offset, int limit)
{
    QList<KeptRow> rows;
    QString error;
    const auto answer = [&](const QList<StoredPublication> &page) {
        toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->pageRead(offset, page); });
    };
    // Always answered, empty when nothing can be read now, so the asker may ask again.
    if (!m_loaded || !db().isOpen()) {
        answer({});
        return;
    }
    // Bounded by m_upTo, so that offsets count over the list as the readers were last told of it.
    // A row stored since then would otherwise shift the pages under them.
    if (!busy([&] { return db().readLatestAt(m_upTo, offset, limit, rows, error); })) {
        answer({});
        fail(StoreStatus::Reason::CannotRead, error);
        return;
    }
    QList<StoredPublication> page;
    page.reserve(rows.size());
    for (const KeptRow &row : std::as_const(rows))
        page << row.stored;
    answer(page);
}

void ResultsWorker::wantFirstMatches(int count)
{
    // The largest request wins: after 20 and then 50, one answer of 50 serves both. Before the
    // first load the number is only noted, and announce() sends the matches once it has loaded.
    m_firstWanted = std::max(m_firstWanted, count);
    if (m_loaded && db().isOpen())
        sendFirstMatches();
}

void ResultsWorker::answerPage(const std::shared_ptr<PageAnswer> &answer, qint64 before, int limit)
{
    ResultsStore::LatestPage page;
    QString error;
    // The && chain leaves available false when nothing was loaded, the store is closed or the read
    // fails. A failed read here does not go through fail(), so the connection stays open and no
    // retry is armed.
    page.available = m_loaded && db().isOpen() && busy([&] {
                         return db().readLatestBefore(m_upTo, before, limit, page.rows, error);
                     });
    {
        // The page and the flag change under the mutex the waiter uses, so it cannot see answered
        // without the page or miss the wake-up. This lock is released before the one on m_reads is
        // taken; the two are not held together.
        QMutexLocker lock(&answer->mutex);
        answer->page = std::move(page);
        answer->answered = true;
        answer->done.wakeAll();
    }
    QMutexLocker lock(&m_reads->mutex);
    m_reads->waiting = false;
}

void ResultsWorker::exportTo(const QString &path, ExportWriter::Format format,
                             ExportWriter::ByteOrderMark mark)
{
    QString error;
    if (!db().isOpen()) {
        error = u"the results store cannot be read now"_s;
    } else {
        // QSaveFile writes to a temporary file and replaces the target in commit(), so an export
        // that breaks off leaves an earlier file at this path as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
        } else {
            const auto writer = ExportWriter::make(format, &file, mark);
            if (!busy([&] { return exportStore(db(), *writer, false, error); }))
                file.cancelWriting();
            // commit() also returns false after cancelWriting(). The test for an empty error keeps
            // the reason exportStore() gave from being replaced by the file's.
            if (!file.commit() && error.isEmpty())
                error = file.errorString();
        }
    }
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->exported(path, error); });
}

void ResultsWorker::exportWith(const QString &path, const ResultsStore::FileWriter &write)
{
    QString error;
    QList<StoredPublication> rows;
    if (!db().isOpen()) {
        error = u"the results store cannot be read now"_s;
    } else {
        // A cache of its own: the pages' cache stays as the windows left it.
        QHash<qint64, StoredPublication> cache;
        // write() gets the rows only after a successful read, and its return value becomes the
        // error reported. It runs on this thread but outside busy(), which covers just the
        // database call.
        if (busy([&] { return db().readLatest(cache, rows, error); }))
            error = write(rows, path);
    }
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->exported(path, error); });
}

// Runs until the queue is empty or something fails. A failure returns at once with the item still
// at the front, so the next attempt() tries the same one again and the order is kept.
void ResultsWorker::attempt()
{
    if (!db().isOpen()) {
        const Database::Opened opened = busy([&] { return db().open(Database::Mode::Keep); });
        if (!opened.error.isEmpty()) {
            fail(StoreStatus::Reason::CannotOpen, opened.error);
            return;
        }
        if (!opened.setAside.isEmpty()) {
            StoreStatus status(StoreStatus::State::Saving, StoreStatus::Reason::DamagedFileSetAside,
                               m_location.displayName());
            status.path = opened.setAside;
            tell(status);
        }
        // Runs after each opening, not just the first. If an earlier attempt() stored rows and
        // then failed, its storedAny was lost with it, and this call is what tells the readers of
        // those rows.
        if (!announce())
            return;
    }
    bool storedAny = false;
    for (;;) {
        Pending front;
        {
            QMutexLocker lock(&m_queue->mutex);
            if (m_queue->items.isEmpty())
                break;
            // Copied under the lock and inserted without it, so a slow store does not hold up the
            // threads that publish.
            front = m_queue->items.first();
        }
        const Database::Inserted inserted =
            busy([&] { return db().insert(front.uid, front.publication); });
        if (inserted.outcome == Database::Inserted::Outcome::Failed) {
            fail(StoreStatus::Reason::CannotWrite, inserted.error);
            return;
        }
        bool send = false;
        {
            QMutexLocker lock(&m_queue->mutex);
            send = m_queue->makeDurable(front.uid);
            // The queue was unlocked during the insert, so the front is compared by uid before it
            // is removed. An outcome that is neither Failed nor Stored also removes the item, but
            // it is not reported as stored below.
            if (!m_queue->items.isEmpty() && m_queue->items.first().uid == front.uid)
                m_queue->items.removeFirst();
            m_queue->changed.wakeAll();
        }
        if (send)
            toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->durable(front.publication); });
        if (inserted.outcome == Database::Inserted::Outcome::Stored) {
            storedAny = true;
            if (front.replayed)
                ++m_replayedStored;
            toOwner<ResultsStore>([&](ResultsStore *s) {
                Q_EMIT s->stored({front.publication, inserted.revision});
            });
        }
    }
    {
        // The journal pointer is read and the call posted under one lock, because the GUI thread
        // may put a new journal in place of a hung one.
        QMutexLocker lock(&m_queue->mutex);
        if (JournalWorker *journal = m_queue->journal)
            QMetaObject::invokeMethod(journal, [journal] { journal->clearIfDone(); });
    }
    // Reaching this point means the queue was drained, so the next failure starts again at the
    // shortest pause.
    m_backoff = 0ms;
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->toldFailure.clear();
    }
    if (m_queue->savingChanged(true))
        tell({StoreStatus::State::Saving, StoreStatus::Reason::SavingAgain,
              m_location.displayName()});
    // Told once the queue is empty, so the earlier run's publications are all in: the
    // operator learns that what that run could not store has reached the store, and how
    // much (those it had stored before it ended are not counted again).
    if (m_replayedStored > 0) {
        StoreStatus status(StoreStatus::State::Saving, StoreStatus::Reason::JournalReplayed,
                           m_location.displayName());
        status.count = m_replayedStored;
        m_replayedStored = 0;
        tell(status);
    }
    if (storedAny)
        (void)announce();
}

bool ResultsWorker::announce()
{
    KeptMatchesChange change;
    QString error;
    bool read = true;
    if (!m_loaded) {
        change.reset = true;
        // The last row id is read first and the count is bounded by it, so a row that another
        // station adds in between is left for the next change instead of being counted twice.
        read = busy([&] {
            return db().lastRowId(m_upTo, error) && db().lastWithdrawalId(m_withdrawnUpTo, error) &&
                   db().countLatest(m_upTo, change.count, error);
        });
    } else {
        qint64 withdrawnUpTo = 0;
        read = busy([&] {
            return db().readChange(m_upTo, m_upTo, change, error) &&
                   db().lastWithdrawalId(withdrawnUpTo, error);
        });
        // A withdrawal moves a match down the list, or out of it: not told row by row.
        if (read && withdrawnUpTo != m_withdrawnUpTo) {
            m_withdrawnUpTo = withdrawnUpTo;
            change.reset = true;
            change.latestFirst.clear();
            change.formerRows.clear();
        }
    }
    if (!read) {
        fail(StoreStatus::Reason::CannotRead, error);
        return false;
    }
    const bool first = !m_loaded;
    m_loaded = true;
    // After the first load, a change with neither a reset nor new rows is not sent.
    if (first || change.reset || !change.latestFirst.isEmpty()) {
        bool wantsLatest = false;
        toOwner<ResultsStore>([&](ResultsStore *s) {
            Q_EMIT s->matchesChanged(change);
            // wantsLatest is written inside the lambda and read right after it, so this relies on
            // toOwner() running the lambda before it returns. The full list is read only if
            // something is connected to the signal that carries it.
            wantsLatest =
                s->isSignalConnected(QMetaMethod::fromSignal(&ResultsStore::keptMatchesChanged));
        });
        if (wantsLatest && !readLatest())
            return false;
    }
    if (first && m_firstWanted > 0)
        sendFirstMatches();
    return true;
}

void ResultsWorker::sendFirstMatches()
{
    // The list as the readers were last told of it, so that the changes they are sent next
    // follow on from it; one more row than asked tells whether older ones are left.
    const int count = m_firstWanted;
    QList<KeptRow> rows;
    QString error;
    if (!busy([&] {
            return db().readLatestBefore(m_upTo, Database::Everything, count + 1, rows, error);
        })) {
        fail(StoreStatus::Reason::CannotRead, error);
        return;
    }
    // Zero means nothing older is left. Asked for 20, the read fetches up to 21 rows: if 21 come
    // back, rows.at(19), the last one sent, gives the id to continue before; with 20 or fewer it
    // is 0.
    const qint64 olderBefore = rows.size() > count ? rows.at(count - 1).id : 0;
    QByteArray json;
    QBuffer buffer(&json);
    buffer.open(QIODevice::WriteOnly);
    const auto writer = ExportWriter::make(ExportWriter::Format::Json, &buffer,
                                           ExportWriter::ByteOrderMark::Without);
    // A buffer in memory takes every byte.
    (void)writer->begin();
    for (qsizetype i = 0; i < rows.size() && i < count; ++i)
        (void)writer->write(rows.at(i));
    (void)writer->end();
    m_firstWanted = 0;
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->firstMatchesRead(json, olderBefore); });
}

bool ResultsWorker::readLatest()
{
    QList<StoredPublication> latest;
    QString error;
    if (!busy([&] { return db().readLatest(m_cache, latest, error); })) {
        fail(StoreStatus::Reason::CannotRead, error);
        return false;
    }
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->keptMatchesChanged(latest); });
    return true;
}

void ResultsWorker::fail(StoreStatus::Reason reason, const QString &detail)
{
    // Closing makes the next attempt() open a fresh connection instead of going on with one that
    // has just failed.
    db().close();
    toOwner<ResultsStore>([](ResultsStore *s) { Q_EMIT s->attemptFailed(); });
    QString kept;
    bool another = false;
    {
        QMutexLocker lock(&m_queue->mutex);
        kept = m_queue->journalFolder;
        const QString failure = failureKey(reason, detail);
        // Compared and replaced under one lock, as storeHung() writes the same key from the GUI
        // thread. The same failure repeated at each retry is thus told once.
        another = m_queue->toldFailure != failure;
        m_queue->toldFailure = failure;
    }
    // A failure of another kind than the one told (the server now refuses what it earlier
    // did not answer) is told as well: the notice always says what is wrong now.
    if (m_queue->savingChanged(false) || another) {
        StoreStatus status(StoreStatus::State::NotSaving, reason, m_location.displayName());
        status.journal = kept;
        status.detail = detail;
        tell(status);
    }
    // While closing, the first three failures each lead to another try after 250 ms; the fourth
    // sets gaveUp, wakes whoever waits on the queue and arms no timer.
    if (m_finishing && ++m_finishingFailures >= 4) {
        // A store that is still failing now will not come back within the close wait.
        QMutexLocker lock(&m_queue->mutex);
        m_queue->gaveUp = true;
        m_queue->changed.wakeAll();
        return;
    }
    // From zero the pause goes 500, 1000, 2000, 4000, 8000 and then 15000 ms, where 16000 is cut
    // to the upper bound. The lower bound matters, since doubling zero would retry without any
    // pause.
    m_backoff = m_finishing ? 250ms : std::clamp(m_backoff * 2, 500ms, 15000ms);
    m_retry.start(m_backoff);
}

void ResultsWorker::tell(const StoreStatus &status)
{
    toOwner<ResultsStore>([&](ResultsStore *s) { Q_EMIT s->statusChanged(status); });
}

} // namespace tallivo
