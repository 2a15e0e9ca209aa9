#include "ResultsStore.h"

#include "Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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
    QList<Pending> items;
    bool gaveUp = false; // finishing, and the store keeps failing
};

namespace {

QByteArray recoveryLine(const Pending &pending)
{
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
                std::shared_ptr<PendingQueue> queue)
        : m_store(store), m_location(location), m_queue(std::move(queue)),
          m_db(location, u"tallivo-store-%1"_s.arg(++connectionCounter)), m_retry(this)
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
        m_retry.stop();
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
        if (m_db.isOpen() && m_db.readRevisions(matchNo, revisions, error))
            Q_EMIT m_store->revisionsRead(matchNo, revisions);
    }

private:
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
            if (!readLatest())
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
            const Database::Inserted inserted = m_db.insert(front.uid, front.publication);
            if (inserted.outcome == Database::Inserted::Outcome::Failed) {
                fail(u"cannot write to %1: %2"_s.arg(m_location.displayName(), inserted.error));
                return;
            }
            {
                QMutexLocker lock(&m_queue->mutex);
                if (!m_queue->items.isEmpty() && m_queue->items.first().uid == front.uid)
                    m_queue->items.removeFirst();
                m_queue->changed.wakeAll();
            }
            if (inserted.outcome == Database::Inserted::Outcome::Stored) {
                storedAny = true;
                Q_EMIT m_store->stored({front.publication, inserted.revision});
            }
            if (m_recoveryLeft > 0 && --m_recoveryLeft == 0)
                recoveryStored();
        }
        m_backoff = 0ms;
        if (m_saving != true) {
            const bool resumed = m_saving.has_value();
            m_saving = true;
            if (resumed)
                tell(u"Results are being saved again to %1; nothing published meanwhile was "
                     "lost."_s.arg(m_location.displayName()));
        }
        if (storedAny)
            (void)readLatest();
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
            m_queue->items = found + m_queue->items;
        }
        if (m_recoveryLeft == 0)
            recoveryStored();
    }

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
};

ResultsStore::ResultsStore(StoreLocation location, QObject *parent)
    : QObject(parent), m_location(std::move(location)), m_queue(std::make_shared<PendingQueue>())
{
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
    m_worker = new StoreWorker(this, m_location, m_queue);
    m_worker->moveToThread(m_thread.get());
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
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->wake(); });
}

void ResultsStore::requestRevisions(const QString &matchNo)
{
    if (m_worker && !m_finished)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, matchNo] { w->readRevisions(matchNo); });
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
    m_finished = true;

    QList<Pending> left;
    {
        const QDeadlineTimer deadline(timeout);
        if (m_worker)
            QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->finishing(); });
        QMutexLocker lock(&m_queue->mutex);
        while (m_worker && !m_queue->items.isEmpty() && !m_queue->gaveUp && !deadline.hasExpired())
            m_queue->changed.wait(&m_queue->mutex, deadline);
        left.swap(m_queue->items);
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
