#include "EventStore.h"

#include "Database.h"
#include "ScheduleTable.h"

#include <QFile>

#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>

using namespace Qt::StringLiterals;

namespace tallivo {

class EventWorker : public QObject
{
    Q_OBJECT

public:
    EventWorker(StoreLocation location, EventStore *owner)
        : m_location(location), m_db(std::move(location), connectionName()), m_owner(owner)
    {
    }

    void start(std::chrono::milliseconds interval)
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(interval);
        connect(m_timer, &QTimer::timeout, this, &EventWorker::look);
        m_timer->start();
        look();
    }

    void stop()
    {
        if (m_timer)
            m_timer->stop();
        m_db.close();
    }

    void import(bool schedule, const QString &path)
    {
        QStringList errors;
        int count = 0;
        QFile file(path);
        // A connection of its own that may bring the schema up to date; the one that looks
        // only reads, and so never sets a file aside that the results store is handling.
        Database writer(m_location, connectionName());
        const QString opened = writer.open(Database::Mode::Keep).error;
        if (!opened.isEmpty()) {
            errors << opened;
        } else if (!file.open(QIODevice::ReadOnly)) {
            errors << u"cannot read %1: %2"_s.arg(path, file.errorString());
        } else {
            const QByteArray bytes = file.read(MaxCsvFileBytes + 1);
            if (file.error() != QFileDevice::NoError) {
                errors << u"cannot read %1: %2"_s.arg(path, file.errorString());
            } else {
                const auto imported = schedule_table::importFile(
                    writer,
                    schedule ? schedule_table::Kind::Schedule : schedule_table::Kind::TeamList,
                    bytes);
                errors = imported.errors;
                count = imported.count;
            }
        }
        Q_EMIT m_owner->importFinished(schedule, path, errors, count);
        look();
    }

private:
    // Qt's connections are named per process, and a test runs two stations in one.
    static QString connectionName()
    {
        static std::atomic<int> made{0};
        return u"event-%1"_s.arg(++made);
    }

    bool ensureOpen(QStringList &errors)
    {
        if (m_db.isOpen())
            return true;
        const QString error = m_db.open(Database::Mode::ReadOnly).error;
        if (error.isEmpty())
            return true;
        errors << error;
        return false;
    }

    // Cheap when nothing changed: one number and the kept match numbers. Failures wait for
    // the next look; the results store's own notice tells the operator about the store.
    void look()
    {
        QStringList errors;
        if (!ensureOpen(errors))
            return;
        QString error;
        qint64 generation = 0;
        if (!schedule_table::readGeneration(m_db, generation, error)) {
            m_db.close();
            return;
        }
        if (!m_read || generation != m_generation) {
            EventSchedule event;
            if (!schedule_table::read(m_db, event, error)) {
                m_db.close();
                return;
            }
            m_read = true;
            m_generation = generation;
            Q_EMIT m_owner->eventChanged(event);
        }
        QStringList matchNos;
        if (!schedule_table::readPublishedMatchNos(m_db, matchNos, error)) {
            m_db.close();
            return;
        }
        const QSet<QString> now(matchNos.cbegin(), matchNos.cend());
        if (!m_publishedRead || now != m_published) {
            m_publishedRead = true;
            m_published = now;
            Q_EMIT m_owner->publishedMatchesChanged(matchNos);
        }
    }

    StoreLocation m_location;
    Database m_db;
    EventStore *m_owner;
    QTimer *m_timer = nullptr;
    bool m_read = false;
    qint64 m_generation = 0;
    bool m_publishedRead = false;
    QSet<QString> m_published;
};

EventStore::EventStore(StoreLocation location, QObject *parent)
    : QObject(parent), m_thread(std::make_unique<QThread>())
{
    qRegisterMetaType<tallivo::EventSchedule>();
    Database::loadDriver(location);
    m_worker = new EventWorker(std::move(location), this);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->setObjectName(u"event store"_s);
    m_thread->start();
}

EventStore::~EventStore()
{
    QMetaObject::invokeMethod(m_worker, &EventWorker::stop, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void EventStore::open(std::chrono::milliseconds interval)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, interval] { worker->start(interval); });
}

void EventStore::importFile(bool schedule, const QString &path)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, schedule, path] { worker->import(schedule, path); });
}

} // namespace tallivo

#include "EventStore.moc"
