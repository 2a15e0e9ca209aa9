#include "EventStore.h"

#include "Database.h"
#include "ScheduleTable.h"

#include <QFile>
#include <QSet>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

class EventWorker : public StoreJob
{
public:
    explicit EventWorker(const StoreLocation &location)
        : StoreJob(location, u"event"_s), m_location(location)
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

    void import(bool schedule, const QString &path)
    {
        QStringList errors;
        int count = 0;
        busy([&] {
            QFile file(path);
            // A connection of its own that may bring the schema up to date; the one that
            // looks only reads, and so never sets a file aside that the results store is
            // handling.
            Database writer(m_location, uniqueConnectionName(u"event"_s));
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
        });
        toOwner<EventStore>([&](EventStore *owner) {
            Q_EMIT owner->importFinished(schedule, path, errors, count);
        });
        look();
    }

private:
    void stopping() override
    {
        if (m_timer)
            m_timer->stop();
    }

    bool ensureOpen()
    {
        return db().isOpen() ||
               busy([&] { return db().open(Database::Mode::ReadOnly).error.isEmpty(); });
    }

    // Cheap when nothing changed: one number and the kept match numbers. Failures wait for
    // the next look; the results store's own notice tells the operator about the store.
    void look()
    {
        if (!ensureOpen())
            return;
        QString error;
        qint64 generation = 0;
        if (!busy([&] { return schedule_table::readGeneration(db(), generation, error); })) {
            db().close();
            return;
        }
        if (!m_read || generation != m_generation) {
            EventSchedule event;
            if (!busy([&] { return schedule_table::read(db(), event, error); })) {
                db().close();
                return;
            }
            m_read = true;
            m_generation = generation;
            m_scheduleKeys.clear();
            for (const ScheduledMatch &m : std::as_const(event.matches))
                m_scheduleKeys.insert(identityKey(m.matchNo));
            m_scheduleChanged = true;
            m_cache = {}; // its rows were kept for the schedule before
            toOwner<EventStore>([&](EventStore *owner) { Q_EMIT owner->eventChanged(event); });
        }
        // The kept matches are read again only when something was stored or withdrawn
        // since: two numbers per look on a store of any size.
        qint64 lastRow = 0, lastWithdrawal = 0;
        if (!busy([&] {
                return db().lastRowId(lastRow, error) &&
                       db().lastWithdrawalId(lastWithdrawal, error);
            })) {
            db().close();
            return;
        }
        if (m_playedRead && !m_scheduleChanged && lastRow == m_lastRow &&
            lastWithdrawal == m_lastWithdrawal)
            return;
        // Only the schedule's matches are marked by being played: without a schedule nothing
        // is read, and of the rest of the kept list, which grows with the event, only the row
        // ids are kept, so that they are not read again.
        QList<PlayedMatch> played;
        if (m_scheduleKeys.isEmpty()) {
            m_cache = {};
        } else if (!busy([&] { return db().readPlayed(m_cache, played, error); })) {
            db().close();
            return;
        }
        for (PlayedMatch &m : m_cache)
            if (!m.matchNo.isEmpty() && !m_scheduleKeys.contains(identityKey(m.matchNo)))
                m = {};
        played.removeIf([&](const PlayedMatch &m) {
            return m.matchNo.isEmpty() || !m_scheduleKeys.contains(identityKey(m.matchNo));
        });
        m_scheduleChanged = false;
        m_lastRow = lastRow;
        const bool withdrawn = m_playedRead && lastWithdrawal != m_lastWithdrawal;
        m_lastWithdrawal = lastWithdrawal;
        if (withdrawn)
            toOwner<EventStore>([&](EventStore *owner) { Q_EMIT owner->withdrawalsChanged(); });
        if (!m_playedRead || played != m_played) {
            m_playedRead = true;
            m_played = played;
            toOwner<EventStore>(
                [&](EventStore *owner) { Q_EMIT owner->playedMatchesChanged(played); });
        }
    }

    StoreLocation m_location;
    QTimer *m_timer = nullptr;
    bool m_read = false;
    qint64 m_generation = 0;
    bool m_playedRead = false;
    QList<PlayedMatch> m_played;
    qint64 m_lastRow = 0, m_lastWithdrawal = 0;
    // The counted rows' teams by row id; empty for a match the schedule does not have.
    QHash<qint64, PlayedMatch> m_cache;
    bool m_scheduleChanged = false; // played is sent again against the new schedule
    QSet<QString> m_scheduleKeys;   // identityKey of every match in the schedule
};

} // namespace

EventStore::EventStore(StoreLocation location, QObject *parent)
    : EventStore(std::move(location), StoreWorker::Times{}, parent)
{
}

EventStore::EventStore(StoreLocation location, StoreWorker::Times times, QObject *parent)
    : QObject(parent), m_worker(this, u"event store"_s, times, 0)
{
    qRegisterMetaType<tallivo::EventSchedule>();
    qRegisterMetaType<QList<tallivo::PlayedMatch>>();
    Database::loadDriver(location);
    connect(&m_worker, &StoreWorker::hung, this, &EventStore::hung);
    m_worker.start(new EventWorker(location));
}

EventStore::~EventStore()
{
    // Before the members go: a late answer must find the owner whole, or not at all.
    (void)m_worker.close();
}

void EventStore::open(std::chrono::milliseconds interval)
{
    m_worker.post<EventWorker>([interval](EventWorker *worker) { worker->start(interval); });
}

void EventStore::importFile(bool schedule, const QString &path)
{
    m_worker.post<EventWorker>(
        [schedule, path](EventWorker *worker) { worker->import(schedule, path); });
}

} // namespace tallivo
