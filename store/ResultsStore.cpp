#include "ResultsStore.h"

#include "Database.h"
#include "Journal.h"
#include "StoreExport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaMethod>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace tallivo {

namespace {

// How long a disk or server call may take before the operator hears of it.
constexpr qint64 HangMs = 3000;
// How long a journal write may take before the journal moves to the fallback folder.
constexpr qint64 JournalHangMs = 2000;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<int> connectionCounter{0};

} // namespace

struct Pending
{
    QUuid uid; // tells a publication already stored from a replayed one apart
    Publication publication;
    bool journaled = false;
    bool durable = false; // durable() was sent (or, replayed, needs no sending)
    qint64 keptAt = 0;
};

// Shared by the GUI thread, which appends, the journal's thread, which writes each new
// publication to the journal, and the store's thread, which writes the front to the store
// and takes it off. The threads hold it, not the store, so that one still inside a call
// when the store is gone finds it intact.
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

    std::atomic<qint64> storeBusySince{0}; // in a store call since (steady ms), 0 when not
    std::atomic<qint64> journalBusySince{0};
    JournalWorker *journal = nullptr; // the journal's worker now (under mutex)
    std::atomic<int> toldSaving{-1};  // what the operator was last told: -1 nothing yet

    // Every signal to the store goes through here: once finish() has returned, a thread
    // that is late sends nothing to an object that may be gone.
    QMutex emitting;
    bool detached = false;
    template <typename F> void toStore(ResultsStore *store, F &&send)
    {
        QMutexLocker lock(&emitting);
        if (!detached)
            send(store);
    }

    // Under mutex: marks the publication durable; true when durable() must be sent.
    bool makeDurable(const QUuid &uid)
    {
        for (Pending &p : items)
            if (p.uid == uid) {
                const bool news = !p.durable;
                p.durable = true;
                return news;
            }
        return false;
    }

    // Tells the operator that saving stopped or resumed, once per change.
    void tellSaving(ResultsStore *store, bool saving, const QString &message)
    {
        const int before = toldSaving.exchange(saving ? 1 : 0);
        if (before == (saving ? 1 : 0))
            return;
        if (saving && before == -1)
            return;
        toStore(store, [&](ResultsStore *s) { Q_EMIT s->statusChanged({saving, message}); });
    }
};

// Reads for a thread that waits for them. The worker is set while it runs and cleared
// before it stops, under the mutex, so a read is only ever posted to a living worker.
struct ReadChannel
{
    QMutex mutex;
    StoreWorker *worker = nullptr;
    bool waiting = false; // a read went unanswered: the store is slow, refuse the next
};

struct PageAnswer
{
    QMutex mutex;
    QWaitCondition done;
    bool answered = false;
    ResultsStore::LatestPage page;
};

class JournalWorker : public QObject
{
public:
    // fallbackOnly: the one that takes over from a worker whose disk hangs.
    JournalWorker(ResultsStore *store, const StoreLocation &location,
                  std::shared_ptr<PendingQueue> queue, bool fallbackOnly = false)
        : m_store(store), m_queue(std::move(queue)),
          m_journal(fallbackOnly
                        ? QList<Journal::Folder>{{location.fallbackJournalFolder(), true}}
                        : QList<Journal::Folder>{{location.journalFolder(),
                                                  location.kind != StoreLocation::Kind::Sqlite},
                                                 {location.fallbackJournalFolder(), true}}),
          m_retry(this)
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, [this] { appendNew(); });
    }

    // What earlier runs left goes first, before anything published now; then the store
    // starts writing.
    void start(const std::function<void()> &startStore)
    {
        const Journal::Recovered recovered = m_journal.recover();
        {
            QMutexLocker lock(&m_queue->mutex);
            QList<Pending> replayed;
            for (const JournalEntry &entry : recovered.entries)
                replayed << Pending{entry.uid, entry.publication, true, true, nowMs()};
            m_queue->items = replayed + m_queue->items;
            m_queue->recovered = true;
            m_queue->changed.wakeAll();
        }
        for (const QString &file : recovered.untrusted)
            tell(false, u"The recovery file %1 is not the user's own, or others may change it: "
                        "it was set aside unread. Look at it before moving it back."_s.arg(file));
        if (recovered.unreadableLines > 0)
            tell(true, u"%1 lines of the recovery journal could not be read; they are kept in "
                       "%2."_s.arg(QString::number(recovered.unreadableLines),
                                   recovered.unreadableKeptIn.join(u", "_s)));
        for (const QString &problem : recovered.problems)
            tell(false, u"The recovery journal could not be read: %1."_s.arg(problem));
        startStore();
        appendNew();
    }

    void appendNew()
    {
        for (;;) {
            JournalEntry entry;
            {
                QMutexLocker lock(&m_queue->mutex);
                const auto next = std::find_if(m_queue->items.cbegin(), m_queue->items.cend(),
                                               [](const Pending &p) { return !p.journaled; });
                if (next == m_queue->items.cend())
                    return;
                entry = {next->uid, next->publication};
            }
            m_queue->journalBusySince = nowMs();
            const QString folder = m_journal.append(entry);
            m_queue->journalBusySince = 0;
            bool send = false;
            {
                QMutexLocker lock(&m_queue->mutex);
                m_queue->journalFolder = folder;
                m_queue->journalError = m_journal.error();
                if (!folder.isEmpty()) {
                    for (Pending &p : m_queue->items)
                        if (p.uid == entry.uid)
                            p.journaled = true;
                    send = m_queue->makeDurable(entry.uid);
                }
                m_queue->changed.wakeAll();
            }
            if (folder.isEmpty()) {
                // Neither folder takes it now; a folder may come back (a drive remounted).
                m_retry.start(2s);
                return;
            }
            if (send)
                m_queue->toStore(m_store,
                                 [&](ResultsStore *s) { Q_EMIT s->durable(entry.publication); });
        }
    }

    // The store has everything: the journal's lines are no longer needed.
    void clearIfDone()
    {
        {
            QMutexLocker lock(&m_queue->mutex);
            if (!m_queue->items.isEmpty() || m_queue->finished)
                return;
        }
        m_journal.clear();
    }

    void stop(QThread *home)
    {
        m_retry.stop();
        moveToThread(home);
        QThread::currentThread()->quit();
    }

private:
    void tell(bool saving, const QString &message)
    {
        m_queue->toStore(m_store, [&](ResultsStore *s) {
            Q_EMIT s->statusChanged({saving, message});
        });
    }

    ResultsStore *m_store;
    std::shared_ptr<PendingQueue> m_queue;
    Journal m_journal;
    QTimer m_retry;
};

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
        m_started = true;
        attempt();
    }

    // A new publication is queued. While the store is failing the retry pause is kept,
    // so a dead server is not hammered once per publish.
    void wake()
    {
        if (m_started && !m_retry.isActive())
            attempt();
    }

    void finishing()
    {
        m_finishing = true;
        m_retry.stop();
        if (m_started)
            attempt();
    }

    void stop(QThread *home)
    {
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
        if (m_db.isOpen() && busy([&] { return m_db.readRevisions(matchNo, revisions, error); }))
            m_queue->toStore(m_store,
                             [&](ResultsStore *s) { Q_EMIT s->revisionsRead(matchNo, revisions); });
    }

    void readPage(qint64 offset, int limit)
    {
        QList<KeptRow> rows;
        QString error;
        const auto answer = [&](const QList<StoredPublication> &page) {
            m_queue->toStore(m_store, [&](ResultsStore *s) { Q_EMIT s->pageRead(offset, page); });
        };
        // Always answered, empty when nothing can be read now, so the asker may ask again.
        if (!m_loaded || !m_db.isOpen()) {
            answer({});
            return;
        }
        if (!busy([&] { return m_db.readLatestAt(m_upTo, offset, limit, rows, error); })) {
            answer({});
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return;
        }
        QList<StoredPublication> page;
        page.reserve(rows.size());
        for (const KeptRow &row : std::as_const(rows))
            page << row.stored;
        answer(page);
    }

    void wantAllMatches()
    {
        m_allWanted = true;
        if (m_loaded && m_db.isOpen())
            sendAllMatches();
    }

    void answerPage(const std::shared_ptr<PageAnswer> &answer, qint64 before, int limit)
    {
        ResultsStore::LatestPage page;
        QString error;
        page.available = m_loaded && m_db.isOpen() && busy([&] {
                             return m_db.readLatestBefore(m_upTo, before, limit, page.rows, error);
                         });
        {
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
                if (!busy([&] { return exportStore(m_db, *writer, false, error); }))
                    file.cancelWriting();
                if (!file.commit() && error.isEmpty())
                    error = file.errorString();
            }
        }
        m_queue->toStore(m_store, [&](ResultsStore *s) { Q_EMIT s->exported(path, error); });
    }

    void exportWith(const QString &path, const ResultsStore::FileWriter &write)
    {
        QString error;
        QList<StoredPublication> rows;
        if (!m_db.isOpen()) {
            error = u"the results store cannot be read now"_s;
        } else {
            // A cache of its own: the pages' cache stays as the windows left it.
            QHash<qint64, StoredPublication> cache;
            if (busy([&] { return m_db.readLatest(cache, rows, error); }))
                error = write(rows, path);
        }
        m_queue->toStore(m_store, [&](ResultsStore *s) { Q_EMIT s->exported(path, error); });
    }

private:
    // Every call that may wait on a disk or a server runs under this, so that the GUI
    // thread's watch can tell the operator when one does not come back.
    template <typename F> std::invoke_result_t<F> busy(F &&call)
    {
        m_queue->storeBusySince = nowMs();
        auto result = call();
        m_queue->storeBusySince = 0;
        return result;
    }

    void attempt()
    {
        if (!m_db.isOpen()) {
            const Database::Opened opened = busy([&] { return m_db.open(Database::Mode::Keep); });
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
                front = m_queue->items.first();
            }
            const Database::Inserted inserted =
                busy([&] { return m_db.insert(front.uid, front.publication); });
            if (inserted.outcome == Database::Inserted::Outcome::Failed) {
                fail(u"cannot write to %1: %2"_s.arg(m_location.displayName(), inserted.error));
                return;
            }
            bool send = false;
            {
                QMutexLocker lock(&m_queue->mutex);
                send = m_queue->makeDurable(front.uid);
                if (!m_queue->items.isEmpty() && m_queue->items.first().uid == front.uid)
                    m_queue->items.removeFirst();
                m_queue->changed.wakeAll();
            }
            if (send)
                m_queue->toStore(m_store,
                                 [&](ResultsStore *s) { Q_EMIT s->durable(front.publication); });
            if (inserted.outcome == Database::Inserted::Outcome::Stored) {
                storedAny = true;
                m_queue->toStore(m_store, [&](ResultsStore *s) {
                    Q_EMIT s->stored({front.publication, inserted.revision});
                });
            }
        }
        {
            QMutexLocker lock(&m_queue->mutex);
            if (JournalWorker *journal = m_queue->journal)
                QMetaObject::invokeMethod(journal, [journal] { journal->clearIfDone(); });
        }
        m_backoff = 0ms;
        m_queue->tellSaving(m_store, true,
                            u"Results are being saved again to %1; nothing published meanwhile "
                            "was lost."_s.arg(m_location.displayName()));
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
            read = busy([&] {
                return m_db.lastRowId(m_upTo, error) &&
                       m_db.countLatest(m_upTo, change.count, error);
            });
        } else {
            read = busy([&] { return m_db.readChange(m_upTo, m_upTo, change, error); });
        }
        if (!read) {
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return false;
        }
        const bool first = !m_loaded;
        m_loaded = true;
        if (first || change.reset || !change.latestFirst.isEmpty()) {
            m_queue->toStore(m_store, [&](ResultsStore *s) { Q_EMIT s->matchesChanged(change); });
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
        if (!busy([&] { return exportStore(m_db, *writer, false, error); })) {
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return;
        }
        m_allWanted = false;
        m_queue->toStore(m_store, [&](ResultsStore *s) { Q_EMIT s->allMatchesRead(json); });
    }

    bool readLatest()
    {
        QList<StoredPublication> latest;
        QString error;
        if (!busy([&] { return m_db.readLatest(m_cache, latest, error); })) {
            fail(u"cannot read %1: %2"_s.arg(m_location.displayName(), error));
            return false;
        }
        m_queue->toStore(m_store, [&](ResultsStore *s) { Q_EMIT s->keptMatchesChanged(latest); });
        return true;
    }

    void fail(const QString &reason)
    {
        m_db.close();
        QString kept;
        {
            QMutexLocker lock(&m_queue->mutex);
            kept = m_queue->journalFolder;
        }
        m_queue->tellSaving(
            m_store, false,
            kept.isEmpty()
                ? u"Results are not being saved: %1. The scoreboard works as before; "
                  "publications are kept and saved when the store is back."_s.arg(reason)
                : u"Results are not being saved: %1. The scoreboard works as before; "
                  "publications are kept in the recovery journal (%2) and saved when the "
                  "store is back."_s.arg(reason, QDir::toNativeSeparators(kept)));
        if (m_finishing && ++m_finishingFailures >= 4) {
            // A store that is still failing now will not come back within the close wait.
            QMutexLocker lock(&m_queue->mutex);
            m_queue->gaveUp = true;
            m_queue->changed.wakeAll();
            return;
        }
        m_backoff = m_finishing ? 250ms : std::clamp(m_backoff * 2, 500ms, 15000ms);
        m_retry.start(m_backoff);
    }

    void tell(const QString &message)
    {
        m_queue->toStore(m_store, [&](ResultsStore *s) {
            Q_EMIT s->statusChanged({true, message});
        });
    }

    ResultsStore *m_store;
    StoreLocation m_location;
    std::shared_ptr<PendingQueue> m_queue;
    std::shared_ptr<ReadChannel> m_reads;
    Database m_db;
    QTimer m_retry;
    std::chrono::milliseconds m_backoff{0};
    bool m_started = false;
    bool m_finishing = false;
    int m_finishingFailures = 0;
    QHash<qint64, StoredPublication> m_cache;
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
    m_journalThread = std::make_unique<QThread>();
    m_journalThread->setObjectName(u"results journal"_s);
    // It only appends lines to a file.
    m_journalThread->setStackSize(512 * 1024);
    m_journal = new JournalWorker(this, m_location, m_queue);
    m_journal->moveToThread(m_journalThread.get());
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(u"results store"_s);
    // SQLite's and libpq's deepest calls need far less than the default reservation
    // (8 MiB on Linux); Windows gives a thread 1 MiB.
    m_thread->setStackSize(1024 * 1024);
    m_worker = new StoreWorker(this, m_location, m_queue, m_reads);
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->journal = m_journal;
    }
    m_worker->moveToThread(m_thread.get());
    {
        QMutexLocker lock(&m_reads->mutex);
        m_reads->worker = m_worker;
    }
    m_thread->start();
    m_journalThread->start();
    QMetaObject::invokeMethod(m_journal, [j = m_journal, w = m_worker] {
        j->start([w] { QMetaObject::invokeMethod(w, [w] { w->start(); }); });
    });

    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(500);
    connect(m_watchdog, &QTimer::timeout, this, &ResultsStore::watch);
    m_watchdog->start();
}

void ResultsStore::replaceJournal()
{
    // The hung thread is left to finish its call; ending the process ends it.
    (void)m_journalThread.release();
    m_stuck = true;
    m_journalThread = std::make_unique<QThread>();
    m_journalThread->setObjectName(u"results journal (fallback)"_s);
    m_journal = new JournalWorker(this, m_location, m_queue, true);
    m_journal->moveToThread(m_journalThread.get());
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->journal = m_journal;
    }
    m_journalThread->start();
    QMetaObject::invokeMethod(m_journal, [j = m_journal] { j->appendNew(); });
}

void ResultsStore::watch()
{
    const qint64 now = nowMs();
    const qint64 journalSince = m_queue->journalBusySince;
    if (journalSince != 0 && now - journalSince > JournalHangMs && !m_journalReplaced) {
        m_journalReplaced = true;
        replaceJournal();
    }
    const qint64 since = m_queue->storeBusySince;
    if (since != 0 && now - since > HangMs)
        m_queue->tellSaving(
            this, false,
            u"Results are not being saved: %1 has not answered for %2 seconds. The scoreboard "
            "works as before; publications are kept and saved when the store answers."_s.arg(
                m_location.displayName(), QString::number((now - since) / 1000)));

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
    } else if (now - oldest > HangMs && !m_toldInMemory) {
        m_toldInMemory = true;
        m_queue->toldSaving = 0;
        Q_EMIT statusChanged(
            {false,
             u"%1 published results are held in memory only: neither %2 nor the recovery "
             "journal has taken them (%3). They are lost if Tallivo or the computer stops "
             "before either is back."_s.arg(QString::number(inMemory), m_location.displayName(),
                                            why.isEmpty() ? u"the disk does not answer"_s : why)});
    }
}

void ResultsStore::keep(const Publication &publication)
{
    if (m_finished)
        return;
    {
        QMutexLocker lock(&m_queue->mutex);
        m_queue->items.append({QUuid::createUuid(), publication, false, false, nowMs()});
    }
    if (m_journal)
        QMetaObject::invokeMethod(m_journal, [j = m_journal] { j->appendNew(); });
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

void ResultsStore::exportWith(const QString &path, FileWriter write)
{
    if (m_worker && !m_finished)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, path, write = std::move(write)] {
            w->exportWith(path, write);
        });
    else
        Q_EMIT exported(path, u"the results store is closed"_s);
}

ResultsStore::PageReader ResultsStore::pageReader(std::chrono::milliseconds timeout) const
{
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
        if (m_worker)
            QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->finishing(); });
        QMutexLocker lock(&m_queue->mutex);
        const auto allJournaled = [&] {
            return std::all_of(m_queue->items.cbegin(), m_queue->items.cend(),
                               [](const Pending &p) { return p.journaled; });
        };
        // A close right after the start waits for the journal's replay too.
        while (m_worker && (!m_queue->recovered || !m_queue->items.isEmpty()) &&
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

    const auto stopThread = [&](std::unique_ptr<QThread> &thread, auto *&worker) {
        if (!thread)
            return;
        QThread *home = this->thread();
        QMetaObject::invokeMethod(worker, [w = worker, home] { w->stop(home); });
        const qint64 wait = std::max<qint64>(200, deadline.remainingTime());
        if (thread->wait(QDeadlineTimer(wait))) {
            if (!m_stuck)
                delete worker;
        } else {
            // Still inside a disk or server call: ending the process ends it. Destroying a
            // running thread would abort the program.
            (void)thread.release();
            m_stuck = true;
        }
        worker = nullptr;
    };
    {
        QMutexLocker lock(&m_reads->mutex);
        m_reads->worker = nullptr;
    }
    if (m_journal)
        QMetaObject::invokeMethod(m_journal, [j = m_journal] { j->clearIfDone(); });
    stopThread(m_thread, m_worker);
    // Once a thread is stuck its workers stay: a late store call still reaches the journal's.
    stopThread(m_journalThread, m_journal);
    {
        QMutexLocker lock(&m_queue->emitting);
        m_queue->detached = true;
    }
    finished.leftOver = int(left.size());
    return finished;
}

} // namespace tallivo
