/*
 * Keeps published matches in a database from a thread of its own, so that publishing does not wait
 * for it. keep appends to a mutex-guarded queue and wakes the worker, whose attempt opens the
 * database, stores from the front and reports through the signals of ResultsStore. A failure
 * closes the database and starts a timer for the next attempt, with the unsaved items still
 * queued. open must come before the requests; finish waits for the queue to empty, stops the
 * worker and writes what is left to a recovery file, which the worker of the next run imports.
 */
#include "ResultsStore.h"

#include "Database.h"
#include "StoreExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace tallivo {

struct Pending
{
    QUuid uid; // tells a publication already stored from a recovery file apart
    Publication publication;
};

// Shared by the GUI thread, which appends, and the worker, which writes the front and
// takes it off once stored. At finish the GUI thread takes what is left.
struct PendingQueue
{
    QMutex mutex;
    QWaitCondition changed;
    // Oldest first. An item leaves this list when the database has taken it or when finish takes
    // over the rest, so a failed insert leaves it in place.
    QList<Pending> items;
    bool gaveUp = false; // finishing, and the store keeps failing
};

// Reads for a thread that waits for them. The worker is set while it runs and cleared
// before it stops, under the mutex, so a read is only ever posted to a living worker.
struct ReadChannel
{
    QMutex mutex;
    StoreWorker *worker = nullptr;
    bool waiting = false; // a read went unanswered: the store is slow, refuse the next
};

// Held by both sides through a shared_ptr: when the asker has stopped waiting, the worker still
// has somewhere to write its late answer.
struct PageAnswer
{
    QMutex mutex;
    QWaitCondition done;
    bool answered = false;
    ResultsStore::LatestPage page;
};

namespace {

QByteArray recoveryLine(const Pending &pending)
{
    // One compact object per line; JSON escapes line breaks inside texts, so importRecovery can
    // split the file at line ends.
    QJsonObject json = toJson(pending.publication);
    json.insert("uid"_L1, pending.uid.toString(QUuid::WithoutBraces));
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

std::atomic<int> connectionCounter{0};

} // namespace

class StoreWorker : public QObject
{
public:
    StoreWorker(ResultsStore *store, const StoreLocation &location,
                std::shared_ptr<PendingQueue> queue, std::shared_ptr<ReadChannel> reads)
        : m_store(store), m_location(location), m_queue(std::move(queue)),
          m_reads(std::move(reads)), m_db(location, u"tallivo-store-%1"_s.arg(++connectionCounter)),
          m_retry(this)
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, [this] { attempt(); });
    }

    void start()
    {
        importRecovery();
        attempt();
    }

    // A new publication is queued. While the store is failing the retry pause is kept,
    // so a dead server is not hammered once per publish.
    void wake()
    {
        if (!m_retry.isActive())
            attempt();
    }

    void finishing()
    {
        m_finishing = true;
        // Cuts a running pause short, as up to 15 seconds of waiting would eat up the time finish
        // has for the queue.
        m_retry.stop();
        attempt();
    }

    void stop(QThread *home)
    {
        // The timer is stopped and the database closed here, in the thread that used them. After
        // moveToThread the worker belongs to the home thread, where finish deletes it; an object
        // can only be pushed away from the thread it lives in, so this cannot be done from
        // outside.
        m_retry.stop();
        m_db.close();
        moveToThread(home);
        // Quit from here: a quit from outside could end the loop before this ran.
        QThread::currentThread()->quit();
    }

    void readRevisions(const QString &matchNo)
    {
        QList<StoredPublication> revisions;
        QString error;
        // Unlike readPage, this stays silent when the store is closed or cannot be read: no signal
        // comes and the retry timer is not touched.
        if (m_db.isOpen() && m_db.readRevisions(matchNo, revisions, error))
            Q_EMIT m_store->revisionsRead(matchNo, revisions);
    }

    void readPage(qint64 offset, int limit)
    {
        QList<KeptRow> rows;
        QString error;
        // Always answered, empty when nothing can be read now, so the asker may ask again.
        if (!m_loaded || !m_db.isOpen()) {
            Q_EMIT m_store->pageRead(offset, {});
            return;
        }
        if (!m_db.readLatestAt(m_upTo, offset, limit, rows, error)) {
            Q_EMIT m_store->pageRead(offset, {});
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return;
        }
        QList<StoredPublication> page;
        page.reserve(rows.size());
        for (const KeptRow &row : std::as_const(rows))
            page << row.stored;
        Q_EMIT m_store->pageRead(offset, page);
    }

    void wantAllMatches()
    {
        // Before the first load the wish is only noted; announce serves it once the store has been
        // read.
        m_allWanted = true;
        if (m_loaded && m_db.isOpen())
            sendAllMatches();
    }

    void answerPage(const std::shared_ptr<PageAnswer> &answer, qint64 before, int limit)
    {
        ResultsStore::LatestPage page;
        QString error;
        page.available = m_loaded && m_db.isOpen() &&
                         m_db.readLatestBefore(m_upTo, before, limit, page.rows, error);
        {
            // The answer's mutex is released before the channel's is taken, and pageReader takes
            // them one after the other too, so no thread holds both and they cannot deadlock.
            QMutexLocker lock(&answer->mutex);
            answer->page = std::move(page);
            answer->answered = true;
            answer->done.wakeAll();
        }
        QMutexLocker lock(&m_reads->mutex);
        m_reads->waiting = false;
    }

    void exportTo(const QString &path, ExportWriter::Format format,
                  ExportWriter::ByteOrderMark mark)
    {
        QString error;
        if (!m_db.isOpen()) {
            error = u"the results store cannot be read now"_s;
        } else {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                error = file.errorString();
            } else {
                const auto writer = ExportWriter::make(format, &file, mark);
                // QSaveFile writes to a temporary file and replaces path in commit. After
                // cancelWriting, commit returns false and path stays as it was; the test for an
                // empty error then keeps the reason exportStore gave.
                if (!exportStore(m_db, *writer, false, error))
                    file.cancelWriting();
                if (!file.commit() && error.isEmpty())
                    error = file.errorString();
            }
        }
        Q_EMIT m_store->exported(path, error);
    }

private:
    // Opens the database if need be, then stores the queue from its front until it is empty. A
    // failure on the way ends in fail, which closes the database and, unless the worker gives up
    // while finishing, sets the timer that calls this again; the next pass starts at the first
    // item not yet stored.
    void attempt()
    {
        if (!m_db.isOpen()) {
            const Database::Opened opened = m_db.open(Database::Mode::Keep);
            if (!opened.error.isEmpty()) {
                fail(opened.error);
                return;
            }
            if (!opened.setAside.isEmpty())
                tell(u"The results file %1 is damaged or not a Tallivo store. It is kept, "
                     "unchanged, as %2; a new one was started at %1."_s.arg(
                         m_location.displayName(), QDir::toNativeSeparators(opened.setAside)));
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
                // A copy is taken and the lock dropped before the insert, so keep is not held up
                // by a slow database. The item stays queued until the insert has gone through.
                front = m_queue->items.first();
            }
            const Database::Inserted inserted = m_db.insert(front.uid, front.publication);
            if (inserted.outcome == Database::Inserted::Outcome::Failed) {
                fail(u"cannot write to %1: %2"_s.arg(m_location.displayName(), inserted.error));
                return;
            }
            {
                QMutexLocker lock(&m_queue->mutex);
                // finish may have taken the list while the insert ran; then there is nothing to
                // remove here. That publication also goes into the recovery file, and its uid
                // marks it as the same one when it is imported.
                if (!m_queue->items.isEmpty() && m_queue->items.first().uid == front.uid)
                    m_queue->items.removeFirst();
                m_queue->changed.wakeAll();
            }
            if (inserted.outcome == Database::Inserted::Outcome::Stored) {
                storedAny = true;
                Q_EMIT m_store->stored({front.publication, inserted.revision});
            }
            // Recovered publications sit at the front, so the first ones through are theirs. With
            // 3 recovered and 2 new ones, the third brings the count to 0 and the recovery files
            // are dealt with; the other two leave it at 0.
            if (m_recoveryLeft > 0 && --m_recoveryLeft == 0)
                recoveryStored();
        }
        m_backoff = 0ms;
        // An empty m_saving means nothing was told yet: the first success sets it without a
        // message. Only after false does the operator hear that saving has resumed.
        if (m_saving != true) {
            const bool resumed = m_saving.has_value();
            m_saving = true;
            if (resumed)
                tell(u"Results are being saved again to %1; nothing published meanwhile was "
                     "lost."_s.arg(m_location.displayName()));
        }
        if (storedAny)
            (void)announce();
    }

    // Tells the readers what the store now holds: at the first load a reset with the
    // count, afterwards what the rows stored since did.
    bool announce()
    {
        KeptMatchesChange change;
        QString error;
        bool read = true;
        if (!m_loaded) {
            change.reset = true;
            read = m_db.lastRowId(m_upTo, error) && m_db.countLatest(m_upTo, change.count, error);
        } else {
            read = m_db.readChange(m_upTo, m_upTo, change, error);
        }
        if (!read) {
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return false;
        }
        const bool first = !m_loaded;
        m_loaded = true;
        if (first || change.reset || !change.latestFirst.isEmpty()) {
            Q_EMIT m_store->matchesChanged(change);
            if (m_store->isSignalConnected(
                    QMetaMethod::fromSignal(&ResultsStore::keptMatchesChanged)) &&
                !readLatest())
                return false;
        }
        if (first && m_allWanted)
            sendAllMatches();
        return true;
    }

    void sendAllMatches()
    {
        QByteArray json;
        QBuffer buffer(&json);
        buffer.open(QIODevice::WriteOnly);
        const auto writer = ExportWriter::make(ExportWriter::Format::Json, &buffer,
                                               ExportWriter::ByteOrderMark::Without);
        QString error;
        if (!exportStore(m_db, *writer, false, error)) {
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return;
        }
        m_allWanted = false;
        Q_EMIT m_store->allMatchesRead(json);
    }

    bool readLatest()
    {
        QList<StoredPublication> latest;
        QString error;
        if (!m_db.readLatest(m_cache, latest, error)) {
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return false;
        }
        Q_EMIT m_store->keptMatchesChanged(latest);
        return true;
    }

    void fail(const QString &reason)
    {
        m_db.close();
        if (m_saving != false) {
            m_saving = false;
            Q_EMIT m_store->statusChanged(
                {false, u"Results are not being saved: %1. The scoreboard works as before; "
                        "publications are kept and saved when the store is back."_s.arg(reason)});
        }
        if (m_finishing && ++m_finishingFailures >= 4) {
            // A store that is still failing now will not come back within the close wait.
            QMutexLocker lock(&m_queue->mutex);
            m_queue->gaveUp = true;
            m_queue->changed.wakeAll();
            return;
        }
        // While running, the pause doubles within its bounds: 500 ms, 1 s, 2 s, 4 s, 8 s, then 15
        // s for each further failure; attempt sets it back to 0 on success. While finishing it is
        // a flat 250 ms, so the fourth failure comes after three pauses, about 750 ms plus the
        // attempts themselves.
        m_backoff = m_finishing ? 250ms : std::clamp(m_backoff * 2, 500ms, 15000ms);
        m_retry.start(m_backoff);
    }

    void tell(const QString &message) { Q_EMIT m_store->statusChanged({true, message}); }

    // A recovery file from an earlier run goes first, before anything published now.
    void importRecovery()
    {
        QList<Pending> found;
        for (const QString &path : {m_location.recoveryPath(), m_location.fallbackRecoveryPath()}) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            int unreadable = 0;
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                if (line.isEmpty())
                    continue;
                const QJsonObject json = QJsonDocument::fromJson(line).object();
                const QUuid uid(json.value("uid"_L1).toString());
                auto publication = publicationFromJson(json);
                // A line needs both a uid and a readable publication. A bad one is counted and
                // skipped, so the lines after it are still imported.
                if (uid.isNull() || !publication) {
                    ++unreadable;
                    continue;
                }
                found << Pending{uid, std::move(*publication)};
            }
            file.close();
            m_recoveryFiles << path;
            m_recoveryUnreadable += unreadable;
        }
        if (m_recoveryFiles.isEmpty())
            return;
        m_recoveryLeft = int(found.size());
        {
            QMutexLocker lock(&m_queue->mutex);
            // Put ahead of what keep queued before this ran; the lock matters because keep may be
            // appending at the same time.
            m_queue->items = found + m_queue->items;
        }
        if (m_recoveryLeft == 0)
            recoveryStored();
    }

    // Runs when nothing from the files is pending any more. Removing them earlier would lose the
    // publications if the program ended before they were stored.
    void recoveryStored()
    {
        for (const QString &path : std::as_const(m_recoveryFiles)) {
            // A file with lines that could not be read is kept for a person to look at.
            if (m_recoveryUnreadable > 0)
                (void)QFile::rename(
                    path, path + u".unreadable-"_s +
                              QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s));
            else
                (void)QFile::remove(path);
        }
        if (m_recoveryUnreadable > 0)
            tell(u"%1 lines of the recovery file could not be read; it is kept as %2.unreadable-*"_s
                     .arg(QString::number(m_recoveryUnreadable), m_recoveryFiles.first()));
        m_recoveryFiles.clear();
    }

    ResultsStore *m_store;
    StoreLocation m_location;
    std::shared_ptr<PendingQueue> m_queue;
    std::shared_ptr<ReadChannel> m_reads;
    Database m_db;
    QTimer m_retry;
    std::chrono::milliseconds m_backoff{0};
    std::optional<bool> m_saving; // what the operator was last told
    bool m_finishing = false;
    int m_finishingFailures = 0;
    QHash<qint64, StoredPublication> m_cache;
    QStringList m_recoveryFiles;
    int m_recoveryLeft = 0;
    int m_recoveryUnreadable = 0;
    bool m_loaded = false; // the readers were told what is kept
    qint64 m_upTo = 0;     // the last row id the readers were told about
    bool m_allWanted = false;
};

ResultsStore::ResultsStore(StoreLocation location, QObject *parent)
    : QObject(parent), m_location(std::move(location)), m_queue(std::make_shared<PendingQueue>()),
      m_reads(std::make_shared<ReadChannel>())
{
    qRegisterMetaType<KeptMatchesChange>();
    qRegisterMetaType<StoreStatus>();
    qRegisterMetaType<Publication>();
    qRegisterMetaType<StoredPublication>();
    qRegisterMetaType<QList<StoredPublication>>();
}

ResultsStore::~ResultsStore()
{
    (void)finish();
}

void ResultsStore::open()
{
    if (m_thread || m_finished)
        return;
    Database::loadDriver(m_location);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(u"results store"_s);
    // SQLite's and libpq's deepest calls need far less than the default reservation
    // (8 MiB on Linux); Windows gives a thread 1 MiB.
    m_thread->setStackSize(1024 * 1024);
    m_worker = new StoreWorker(this, m_location, m_queue, m_reads);
    m_worker->moveToThread(m_thread.get());
    {
        QMutexLocker lock(&m_reads->mutex);
        m_reads->worker = m_worker;
    }
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->start(); });
}

void ResultsStore::keep(const Publication &publication)
{
    if (m_finished)
        return;
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->items.append({QUuid::createUuid(), publication});
    }
    // Before open there is no worker; the publication waits in the queue and the first attempt
    // picks it up.
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->wake(); });
}

void ResultsStore::requestRevisions(const QString &matchNo)
{
    if (m_worker && !m_finished)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, matchNo] { w->readRevisions(matchNo); });
}

void ResultsStore::requestPage(qint64 offset, int limit)
{
    if (m_worker && !m_finished)
        QMetaObject::invokeMethod(m_worker,
                                  [w = m_worker, offset, limit] { w->readPage(offset, limit); });
}

void ResultsStore::requestAllMatches()
{
    if (m_worker && !m_finished)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->wantAllMatches(); });
}

void ResultsStore::exportTo(const QString &path, ExportWriter::Format format,
                            ExportWriter::ByteOrderMark mark)
{
    if (m_worker && !m_finished)
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker, path, format, mark] { w->exportTo(path, format, mark); });
    else
        Q_EMIT exported(path, u"the results store is closed"_s);
}

ResultsStore::PageReader ResultsStore::pageReader(std::chrono::milliseconds timeout) const
{
    // The returned function holds the channel by shared_ptr and does not touch the store itself.
    // It blocks until the worker answers or the timeout passes, and gives a default LatestPage in
    // the second case, as it does at once when the worker is gone or an earlier read is still
    // unanswered.
    return [reads = m_reads, timeout](qint64 before, int limit) {
        auto answer = std::make_shared<PageAnswer>();
        {
            QMutexLocker lock(&reads->mutex);
            if (!reads->worker || reads->waiting)
                return LatestPage{};
            reads->waiting = true;
            QMetaObject::invokeMethod(reads->worker, [w = reads->worker, answer, before, limit] {
                w->answerPage(answer, before, limit);
            });
        }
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

ResultsStore::Finished ResultsStore::finish(std::chrono::milliseconds timeout)
{
    Finished finished;
    if (m_finished)
        return finished;
    // Set first, so that keep and the requests turn new work away and a second finish, such as the
    // destructor's, returns at once.
    m_finished = true;

    QList<Pending> left;
    {
        const QDeadlineTimer deadline(timeout);
        if (m_worker)
            QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->finishing(); });
        QMutexLocker lock(&m_queue->mutex);
        // wait lets go of the mutex while it sleeps, so the worker can take items off. The loop
        // ends on an empty queue, on gaveUp or at the deadline, and the swap under the same lock
        // hands the rest to this thread. Without a worker the whole queue is taken at once.
        while (m_worker && !m_queue->items.isEmpty() && !m_queue->gaveUp && !deadline.hasExpired())
            m_queue->changed.wait(&m_queue->mutex, deadline);
        left.swap(m_queue->items);
    }

    {
        QMutexLocker lock(&m_reads->mutex);
        // From here on pageReader refuses. Reads posted before this are ahead of stop in the
        // worker's event queue, so they still get their turn.
        m_reads->worker = nullptr;
    }
    if (m_thread) {
        QThread *home = thread();
        QMetaObject::invokeMethod(m_worker, [w = m_worker, home] { w->stop(home); });
        if (m_thread->wait(QDeadlineTimer(5s))) {
            delete m_worker;
        } else {
            // Still inside a database call: ending the process ends it. Destroying a
            // running thread would abort the program before the recovery file is written.
            (void)m_thread.release();
        }
        m_worker = nullptr;
    }

    finished.leftOver = int(left.size());
    if (left.isEmpty())
        return finished;
    QByteArray lines;
    for (const Pending &pending : std::as_const(left))
        lines += recoveryLine(pending);
    for (const QString &path : {m_location.recoveryPath(), m_location.fallbackRecoveryPath()}) {
        (void)QDir().mkpath(QFileInfo(path).absolutePath());
        // The second path is tried when the first cannot be opened, written or committed. The
        // result then holds either the path that worked or the error of the last try, and
        // QSaveFile leaves no half-written file under either name.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size() && file.commit()) {
            finished.recoveryPath = QDir::toNativeSeparators(path);
            finished.error.clear();
            return finished;
        }
        finished.error = file.errorString();
    }
    return finished;
}

} // namespace tallivo
