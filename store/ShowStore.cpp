/*
 * Carries settings and steps between the program and the store by posting each call as a job to
 * one ShowWorker. The worker holds unwritten data in memory, writes it in flush once start has
 * run, and uses two timers to look for what other stations wrote. Jobs and timers share the
 * worker's thread, so its fields need no lock. A failed read or write closes the connection, and a
 * later look or call opens it again. News goes back as ShowStore signals through toOwner, after a
 * comparison with what was last seen or delivered.
 */
#include "ShowStore.h"

#include "Database.h"
#include "ShowTable.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <algorithm>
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
        // With 4000 ms elapsed of 10000, an age of 2500 gives 6500, and an age of 9000 stops at
        // 10000.
        const double later = std::min(elapsed.toDouble() + double(ageMs), duration.toDouble());
        // A step stored with more elapsed time than its duration keeps that value: the age never
        // moves it backwards.
        step.insert(u"elapsedMs"_s, std::max(later, elapsed.toDouble()));
    }
    return QJsonDocument(step).toJson(QJsonDocument::Compact);
}

class ShowWorker : public StoreJob
{
public:
    explicit ShowWorker(const StoreLocation &location) : StoreJob(location, u"show"_s) {}

    void start(std::chrono::milliseconds settingsInterval, std::chrono::milliseconds followInterval)
    {
        if (m_started)
            return;
        // Set before the first look, because flush does nothing until it is true; that look then
        // writes what was saved before the start.
        m_started = true;
        // The timers are made here and not in the constructor, since a QTimer must be started on
        // the thread it belongs to.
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

    void save(const ShowSettings &settings)
    {
        // A newer save replaces one still waiting, so only the latest settings are written.
        m_pendingSettings = show_table::settingsToJson(settings);
        flush();
    }

    void step(const QString &station, const QByteArray &json)
    {
        if (station.size() > ShowStore::LongestStationName)
            return;
        // The map holds one entry per station, so a newer step overwrites the waiting one. Before
        // start it simply stays here.
        m_pendingSteps.insert(station, json);
        flush();
    }

    void follow(const QString &station)
    {
        if (station.isEmpty() || station.size() > ShowStore::LongestStationName)
            return;
        // Taking the name out and putting it in front keeps it unique and marks it as the latest
        // wanted. With the list full, a new name pushes out the last one together with its
        // delivered step.
        m_followed.removeAll(station);
        m_followed.prepend(station);
        while (m_followed.size() > ShowStore::MostFollowed)
            m_delivered.remove(m_followed.takeLast());
        // Asked again: the web view has no step for it, so the one it had is told again.
        m_delivered.remove(station);
        // The timers do not exist before start, which begins the following itself when names are
        // already listed.
        if (!m_started)
            return;
        if (!m_followTimer->isActive())
            m_followTimer->start();
        lookAtSteps();
    }

private:
    void stopping() override
    {
        if (m_settingsTimer)
            m_settingsTimer->stop();
        if (m_followTimer)
            m_followTimer->stop();
    }

    bool ensureOpen()
    {
        // An open connection is used as it is. On a failed opening the callers return early, and
        // what is pending stays for another try.
        return db().isOpen() ||
               busy([&] { return db().open(Database::Mode::Keep).error.isEmpty(); });
    }

    // Failures wait for the next look; the results store's own notice tells the operator
    // about the store.
    void flush()
    {
        if (!m_started || (!m_pendingSettings && m_pendingSteps.isEmpty()) || !ensureOpen())
            return;
        QString error;
        if (m_pendingSettings) {
            if (!busy([&] { return show_table::writeSettings(db(), *m_pendingSettings, error); })) {
                // Closing makes the next ensureOpen connect afresh; the settings are still
                // pending, as they are cleared only after a successful write.
                db().close();
                return;
            }
            // Remembering the written text as seen keeps readSettings from announcing this store's
            // own save as a change.
            m_seenSettings = *std::exchange(m_pendingSettings, std::nullopt);
        }
        while (!m_pendingSteps.isEmpty()) {
            const auto first = m_pendingSteps.cbegin();
            if (!busy([&] {
                    return show_table::writeStep(db(), first.key(), first.value(), error);
                })) {
                db().close();
                return;
            }
            // Removed only once written: if the second of three steps fails, that one and the
            // third remain for the next flush.
            m_pendingSteps.erase(first);
        }
    }

    void lookAtSettings()
    {
        readSettings();
        toOwner<ShowStore>([](ShowStore *owner) { Q_EMIT owner->settingsLooked(); });
    }

    void readSettings()
    {
        // Every look at the settings first retries what could not be written before, steps
        // included.
        flush();
        // A save not yet taken is newer than whatever the store holds.
        if (m_pendingSettings || !ensureOpen())
            return;
        std::optional<QByteArray> json;
        QString error;
        if (!busy([&] { return show_table::readSettings(db(), json, error); })) {
            db().close();
            return;
        }
        // The comparison is between JSON texts, so nothing is parsed or sent while the row stays
        // the same.
        if (!json || json == m_seenSettings)
            return;
        // Recorded before parsing, so a text that settingsFromJson refuses is not tried again at
        // every look.
        m_seenSettings = *json;
        if (const auto settings = show_table::settingsFromJson(*json))
            toOwner<ShowStore>([&](ShowStore *owner) { Q_EMIT owner->settingsChanged(*settings); });
    }

    void lookAtSteps()
    {
        if (m_followed.isEmpty()) {
            m_followTimer->stop();
            return;
        }
        readSteps();
        toOwner<ShowStore>([](ShowStore *owner) { Q_EMIT owner->stepsLooked(); });
    }

    void readSteps()
    {
        if (!ensureOpen())
            return;
        QList<show_table::StoredStep> steps;
        QString error;
        if (!busy([&] { return show_table::readSteps(db(), steps, error); })) {
            db().close();
            return;
        }
        // The query returns the rows of all stations; those not followed are dropped here.
        for (const show_table::StoredStep &stored : std::as_const(steps)) {
            if (!m_followed.contains(stored.station))
                continue;
            const auto delivered = m_delivered.constFind(stored.station);
            // Compares the text as stored, not the aged one, whose elapsed time would differ at
            // each look and make every step seem new.
            if (delivered != m_delivered.cend() && *delivered == stored.json)
                continue;
            m_delivered.insert(stored.station, stored.json);
            if (const auto now = aged(stored.json, stored.ageMs))
                toOwner<ShowStore>(
                    [&](ShowStore *owner) { Q_EMIT owner->stepRead(stored.station, *now); });
        }
    }

    bool m_started = false;
    QTimer *m_settingsTimer = nullptr;
    QTimer *m_followTimer = nullptr;
    std::optional<QByteArray> m_pendingSettings;
    QByteArray m_seenSettings;
    QMap<QString, QByteArray> m_pendingSteps;
    QStringList m_followed; // the most recently wanted first
    QHash<QString, QByteArray> m_delivered;
};

} // namespace

ShowStore::ShowStore(StoreLocation location, QObject *parent)
    : ShowStore(std::move(location), StoreWorker::Times{}, parent)
{
}

ShowStore::ShowStore(StoreLocation location, StoreWorker::Times times, QObject *parent)
    : QObject(parent), m_worker(this, u"show store"_s, times, 0)
{
    // Registered so that the settings can travel as an argument of queued signals between threads.
    qRegisterMetaType<tallivo::ShowSettings>();
    Database::loadDriver(location);
    connect(&m_worker, &StoreWorker::hung, this, &ShowStore::hung);
    m_worker.start(new ShowWorker(location));
}

ShowStore::~ShowStore()
{
    // Before the members go: a late answer must find the owner whole, or not at all.
    (void)m_worker.close();
}

void ShowStore::open(std::chrono::milliseconds settingsInterval,
                     std::chrono::milliseconds followInterval)
{
    // The intervals are captured by value because the job may run after this call has returned.
    m_worker.post<ShowWorker>([settingsInterval, followInterval](ShowWorker *worker) {
        worker->start(settingsInterval, followInterval);
    });
}

void ShowStore::saveSettings(const ShowSettings &settings)
{
    m_worker.post<ShowWorker>([settings](ShowWorker *worker) { worker->save(settings); });
}

void ShowStore::writeStep(const QString &station, const QByteArray &stepJson)
{
    m_worker.post<ShowWorker>(
        [station, stepJson](ShowWorker *worker) { worker->step(station, stepJson); });
}

void ShowStore::follow(const QString &station)
{
    m_worker.post<ShowWorker>([station](ShowWorker *worker) { worker->follow(station); });
}

} // namespace tallivo
