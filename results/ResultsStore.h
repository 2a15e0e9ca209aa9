#pragma once

// The results store seen from the program: a publication handed to keep() is written on a
// worker thread with its own connection, in the order given, and the GUI thread never
// waits for it. What could not be written yet waits in memory, in order, and is retried
// with a growing pause; on finish() it goes to a recovery file, which the next start
// stores first.

#include "Export.h"
#include "KeptMatches.h"
#include "Publication.h"
#include "StoreLocation.h"
#include "StoreStatus.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace tallivo {

class StoreWorker;
struct PendingQueue;
struct ReadChannel;

class ResultsStore : public QObject
{
    Q_OBJECT

public:
    explicit ResultsStore(StoreLocation location, QObject *parent = nullptr);
    // Finishes (see finish) with the default wait when finish was not called.
    ~ResultsStore() override;

    // Starts the worker: it stores a recovery file left by an earlier run, then sends
    // matchesChanged (a reset with the count) once the store is loaded.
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

    // Reading the kept matches without holding them: each answer comes by signal from the
    // store's thread, and only once the store is loaded (nothing is answered before).
    // Asks for limit kept matches from the offset-th; pageRead answers (with no rows when
    // the store cannot be read now).
    void requestPage(qint64 offset, int limit);
    // Asks for every kept match as one JSON array; allMatchesRead answers.
    void requestAllMatches();
    // Writes the kept matches to a file, as `tallivo export` writes them; exported answers.
    void exportTo(const QString &path, tallivo::ExportWriter::Format format,
                  tallivo::ExportWriter::ByteOrderMark mark);

    // A page of the kept matches below a row id, read for another thread that may wait for
    // it: the reader waits at most timeout and is refused at once while an earlier read is
    // still unanswered. Safe to call from any thread but the GUI thread, for as long as the
    // store exists.
    struct LatestPage
    {
        bool available = false; // false: not loaded, failing or too slow
        QList<KeptRow> rows;
    };
    using PageReader = std::function<LatestPage(qint64 before, int limit)>;
    [[nodiscard]] PageReader
    pageReader(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const;

Q_SIGNALS:
    // What a write did to the kept matches, or a reset (after loading, or when the change
    // cannot be told row by row).
    void matchesChanged(const tallivo::KeptMatchesChange &change);
    void pageRead(qint64 offset, const QList<tallivo::StoredPublication> &rows);
    void allMatchesRead(const QByteArray &jsonArray);
    // The export written to path, or the reason it could not be.
    void exported(const QString &path, const QString &error);
    // The latest revision of every kept match, newest first: after opening and after every
    // write that stored something. For small stores and tests: the whole list is read for
    // it each time, and only while something is connected to it.
    void keptMatchesChanged(const QList<tallivo::StoredPublication> &latestFirst);
    // Every revision of a match, oldest first, as asked for with requestRevisions.
    void revisionsRead(const QString &matchNo, const QList<tallivo::StoredPublication> &revisions);
    // One publication written (from the worker thread; connect queued unless timing it).
    void stored(const tallivo::StoredPublication &stored);
    void statusChanged(const tallivo::StoreStatus &status);

private:
    friend class StoreWorker;

    StoreLocation m_location;
    std::shared_ptr<PendingQueue> m_queue;
    std::shared_ptr<ReadChannel> m_reads;
    std::unique_ptr<QThread> m_thread;
    StoreWorker *m_worker = nullptr;
    bool m_finished = false;
};

} // namespace tallivo
