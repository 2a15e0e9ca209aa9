#pragma once

// The event's schedule and team list as the running program sees them: read on a worker
// thread with its own connection, looked at again every few seconds so that an import on
// any station (or from the command line) shows without a restart, and imported from a
// file chosen in the program. The GUI thread never waits for the store.

#include "Schedule.h"
#include "StoreLocation.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class QThread;

namespace tallivo {

class EventWorker;

class EventStore : public QObject
{
    Q_OBJECT

public:
    explicit EventStore(StoreLocation location, QObject *parent = nullptr);
    ~EventStore() override;

    // Starts reading; eventChanged and publishedMatchesChanged follow once the store is read.
    void open(std::chrono::milliseconds interval = std::chrono::seconds(2));

    // Imports the file (a schedule, or a team list) in the worker; importFinished answers.
    void importFile(bool schedule, const QString &path);

Q_SIGNALS:
    // The event as stored: at the first read and after every import anywhere.
    void eventChanged(const tallivo::EventSchedule &event);
    // Every match number with a kept publication, whenever that set changes.
    void publishedMatchesChanged(const QStringList &matchNos);
    // errors empty: count matches or teams now stored, and eventChanged follows.
    void importFinished(bool schedule, const QString &path, const QStringList &errors, int count);

private:
    std::unique_ptr<QThread> m_thread;
    EventWorker *m_worker = nullptr;
};

} // namespace tallivo
