#pragma once

// The results store seen from the program: a publication handed to keep() is written on a
// worker thread with its own connection, in the order given, and the GUI thread never
// waits for it. What could not be written yet waits in memory, in order, and is retried
// with a growing pause; on finish() it goes to a recovery file, which the next start
// stores first.

#include "Publication.h"
#include "StoreLocation.h"
#include "StoreStatus.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QThread;

namespace tallivo {

class StoreWorker;
struct PendingQueue;

class ResultsStore : public QObject
{
    Q_OBJECT

public:
    explicit ResultsStore(StoreLocation location, QObject *parent = nullptr);
    // Finishes (see finish) with the default wait when finish was not called.
    ~ResultsStore() override;

    // Starts the worker: it stores a recovery file left by an earlier run, then sends
    // keptMatchesChanged once with what is already stored.
    void open();
    [[nodiscard]] bool isOpen() const { return m_thread != nullptr; }

    [[nodiscard]] const StoreLocation &location() const { return m_location; }

    // Queues the publication for writing; returns at once.
    void keep(const tallivo::Publication &publication);

    // Asks for every revision of a match; revisionsRead answers.
    void requestRevisions(const QString &matchNo);

    struct Finished
    {
        int leftOver = 0;     // publications not in the store...
        QString recoveryPath; // ...written here instead (empty when that failed too)
        QString error;        // why the recovery file could not be written
    };
    // Waits at most timeout for every kept publication to be written, then stops the
    // worker. What is left is written to the recovery file. Only the first call waits.
    Finished finish(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Publications queued and not yet written.
    [[nodiscard]] int pendingCount() const;

Q_SIGNALS:
    // The latest revision of every kept match, newest first: after opening and after every
    // write that stored something.
    void keptMatchesChanged(const QList<tallivo::StoredPublication> &latestFirst);
    // Every revision of a match, oldest first, as asked for with requestRevisions.
    void revisionsRead(const QString &matchNo, const QList<tallivo::StoredPublication> &revisions);
    // One publication written (from the worker thread; connect queued unless timing it).
    void stored(const tallivo::StoredPublication &stored);
    void statusChanged(const tallivo::StoreStatus &status);

private:
    StoreLocation m_location;
    std::shared_ptr<PendingQueue> m_queue;
    std::unique_ptr<QThread> m_thread;
    StoreWorker *m_worker = nullptr;
    bool m_finished = false;
};

} // namespace tallivo
