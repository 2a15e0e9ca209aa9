#include "ShowStore.h"

#include "Database.h"
#include "ShowTable.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The step as it stands now: a step that runs on has run on for as long as the row is old.
// A held step stands still, and nothing runs past its own end.
std::optional<QByteArray> aged(const QByteArray &json, qint64 ageMs)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    QJsonObject step = doc.object();
    const QJsonValue elapsed = step.value(u"elapsedMs"_s);
    const QJsonValue duration = step.value(u"durationMs"_s);
    if (!step.value(u"held"_s).toBool() && elapsed.isDouble() && duration.isDouble() && ageMs > 0) {
        const double later = std::min(elapsed.toDouble() + double(ageMs), duration.toDouble());
        step.insert(u"elapsedMs"_s, std::max(later, elapsed.toDouble()));
    }
    return QJsonDocument(step).toJson(QJsonDocument::Compact);
}

} // namespace

class ShowWorker : public QObject
{
    Q_OBJECT

public:
    ShowWorker(StoreLocation location, ShowStore *owner)
        : m_db(std::move(location), connectionName()), m_owner(owner)
    {
    }

    void start(std::chrono::milliseconds settingsInterval, std::chrono::milliseconds followInterval)
    {
        if (m_started)
            return;
        m_started = true;
        m_settingsTimer = new QTimer(this);
        m_settingsTimer->setInterval(settingsInterval);
        connect(m_settingsTimer, &QTimer::timeout, this, &ShowWorker::lookAtSettings);
        m_settingsTimer->start();
        m_followTimer = new QTimer(this);
        m_followTimer->setInterval(followInterval);
        connect(m_followTimer, &QTimer::timeout, this, &ShowWorker::lookAtSteps);
        lookAtSettings();
        if (!m_followed.isEmpty()) {
            m_followTimer->start();
            lookAtSteps();
        }
    }

    void stop()
    {
        if (m_settingsTimer)
            m_settingsTimer->stop();
        if (m_followTimer)
            m_followTimer->stop();
        m_db.close();
    }

    void save(const ShowSettings &settings)
    {
        m_pendingSettings = show_table::settingsToJson(settings);
        flush();
    }

    void step(const QString &station, const QByteArray &json)
    {
        if (station.size() > ShowStore::LongestStationName)
            return;
        m_pendingSteps.insert(station, json);
        flush();
    }

    void follow(const QString &station)
    {
        if (station.isEmpty() || station.size() > ShowStore::LongestStationName)
            return;
        m_followed.removeAll(station);
        m_followed.prepend(station);
        while (m_followed.size() > ShowStore::MostFollowed)
            m_delivered.remove(m_followed.takeLast());
        // Asked again: the web view has no step for it, so the one it had is told again.
        m_delivered.remove(station);
        if (!m_started)
            return;
        if (!m_followTimer->isActive())
            m_followTimer->start();
        lookAtSteps();
    }

private:
    // Qt's connections are named per process, and a test runs two stations in one.
    static QString connectionName()
    {
        static std::atomic<int> made{0};
        return u"show-%1"_s.arg(++made);
    }

    bool ensureOpen() { return m_db.isOpen() || m_db.open(Database::Mode::Keep).error.isEmpty(); }

    // Failures wait for the next look; the results store's own notice tells the operator
    // about the store.
    void flush()
    {
        if (!m_started || (!m_pendingSettings && m_pendingSteps.isEmpty()) || !ensureOpen())
            return;
        QString error;
        if (m_pendingSettings) {
            if (!show_table::writeSettings(m_db, *m_pendingSettings, error)) {
                m_db.close();
                return;
            }
            m_seenSettings = *std::exchange(m_pendingSettings, std::nullopt);
        }
        while (!m_pendingSteps.isEmpty()) {
            const auto first = m_pendingSteps.cbegin();
            if (!show_table::writeStep(m_db, first.key(), first.value(), error)) {
                m_db.close();
                return;
            }
            m_pendingSteps.erase(first);
        }
    }

    void lookAtSettings()
    {
        flush();
        // A save not yet taken is newer than whatever the store holds.
        if (m_pendingSettings || !ensureOpen())
            return;
        std::optional<QByteArray> json;
        QString error;
        if (!show_table::readSettings(m_db, json, error)) {
            m_db.close();
            return;
        }
        if (!json || json == m_seenSettings)
            return;
        m_seenSettings = *json;
        if (const auto settings = show_table::settingsFromJson(*json))
            Q_EMIT m_owner->settingsChanged(*settings);
    }

    void lookAtSteps()
    {
        if (m_followed.isEmpty()) {
            m_followTimer->stop();
            return;
        }
        if (!ensureOpen())
            return;
        QList<show_table::StoredStep> steps;
        QString error;
        if (!show_table::readSteps(m_db, steps, error)) {
            m_db.close();
            return;
        }
        for (const show_table::StoredStep &stored : std::as_const(steps)) {
            if (!m_followed.contains(stored.station))
                continue;
            const auto delivered = m_delivered.constFind(stored.station);
            if (delivered != m_delivered.cend() && *delivered == stored.json)
                continue;
            m_delivered.insert(stored.station, stored.json);
            if (const auto now = aged(stored.json, stored.ageMs))
                Q_EMIT m_owner->stepRead(stored.station, *now);
        }
    }

    Database m_db;
    ShowStore *m_owner;
    bool m_started = false;
    QTimer *m_settingsTimer = nullptr;
    QTimer *m_followTimer = nullptr;
    std::optional<QByteArray> m_pendingSettings;
    QByteArray m_seenSettings;
    QMap<QString, QByteArray> m_pendingSteps;
    QStringList m_followed; // the most recently wanted first
    QHash<QString, QByteArray> m_delivered;
};

ShowStore::ShowStore(StoreLocation location, QObject *parent)
    : QObject(parent), m_thread(std::make_unique<QThread>())
{
    qRegisterMetaType<tallivo::ShowSettings>();
    Database::loadDriver(location);
    m_worker = new ShowWorker(std::move(location), this);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->setObjectName(u"show store"_s);
    m_thread->start();
}

ShowStore::~ShowStore()
{
    QMetaObject::invokeMethod(m_worker, &ShowWorker::stop, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void ShowStore::open(std::chrono::milliseconds settingsInterval,
                     std::chrono::milliseconds followInterval)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, settingsInterval, followInterval] {
        worker->start(settingsInterval, followInterval);
    });
}

void ShowStore::saveSettings(const ShowSettings &settings)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, settings] { worker->save(settings); });
}

void ShowStore::writeStep(const QString &station, const QByteArray &stepJson)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, station, stepJson] { worker->step(station, stepJson); });
}

void ShowStore::follow(const QString &station)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, station] { worker->follow(station); });
}

} // namespace tallivo

#include "ShowStore.moc"
