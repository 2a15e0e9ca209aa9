#pragma once

// The show's settings and steps in the store, seen from the running program: written and
// read on a worker thread with its own connection, so the GUI thread never waits for the
// store. The settings are looked at again every second, so that a change saved at any
// station reaches every other; a station whose screens follow another station's show looks
// at that station's step twice a second for as long as it runs. Its close waits for the
// thread no longer than it is given.

#include "ShowSettings.h"
#include "StoreLocation.h"
#include "StoreWorker.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

namespace tallivo {

class ShowStore : public QObject
{
    Q_OBJECT

public:
    // Stations followed at once, at most: a viewer's address names the station, and a run
    // of made-up names must not grow the reads without end. The longest unwanted goes first.
    static constexpr int MostFollowed = 100;
    static constexpr int LongestStationName = 200;

    explicit ShowStore(StoreLocation location, QObject *parent = nullptr);
    ShowStore(StoreLocation location, StoreWorker::Times times, QObject *parent = nullptr);
    // Closes (see close) within the times' closeWithin, when close was not called.
    ~ShowStore() override;

    // Starts reading and writing; settingsChanged follows once the store is read (when it
    // holds settings). What was saved or written before is kept until then. The connection
    // may bring the schema up to date, so the program opens it once the results store is
    // loaded, never beside that store's own first opening.
    void open(std::chrono::milliseconds settingsInterval = std::chrono::seconds(1),
              std::chrono::milliseconds followInterval = std::chrono::milliseconds(500));

    // Asks the thread to stop once what was asked before is written; returns at once.
    void stop() { m_worker.stop(); }
    // Stops and waits for the thread at most within; false when it is left inside a call.
    bool close(std::chrono::milliseconds within) { return m_worker.close(within); }
    // The thread was left inside a call: the process must end without the destructors.
    [[nodiscard]] bool stuck() const { return m_worker.stuck(); }

public Q_SLOTS:
    // Saves the settings for every station; a failed save is tried again at the next look.
    void saveSettings(const tallivo::ShowSettings &settings);
    // Keeps the station's current step for the stations that follow it; only the latest
    // step waiting to be written is written.
    void writeStep(const QString &station, const QByteArray &stepJson);
    // Follows the station's step from now on: stepRead with every new one.
    void follow(const QString &station);

Q_SIGNALS:
    // The settings as another station (or an earlier run) saved them; not sent for this
    // store's own saves.
    void settingsChanged(const tallivo::ShowSettings &settings);
    // After each look at the saved settings, whatever it found (and after settingsChanged when
    // that came of it): what lets a watcher know that a look has gone by without waiting.
    void settingsLooked();
    // A followed station's step, its elapsed time brought up to the moment it was read.
    void stepRead(const QString &station, const QByteArray &stepJson);
    // After each look at the steps of the followed stations, whatever it found (and after
    // the stepRead that came of it); none while nothing is followed.
    void stepsLooked();
    // A call on the store's thread has not come back for busyMs.
    void hung(qint64 busyMs);

private:
    StoreWorker m_worker;
};

} // namespace tallivo
