#pragma once

// The store room: everything kept, and the threads that keep it. The location and the
// connection (StoreLocation.h, Database.h), the tables (ScheduleTable.h, ShowTable.h), the
// recovery journal (Journal.h), this results store, the event's and the show's stores
// (EventStore.h, ShowStore.h, ShowSync.h), export streaming (StoreExport.h), the one
// worker pattern every store and feed runs on (StoreWorker.h) and the
// standings read from the store (StandingsRead.h, StandingsFeed.h). Nothing outside this
// room sees SQL.
//

// The results store seen from the program. A publication handed to keep() is first
// appended to the recovery journal and flushed to the disk (on the journal's thread), then
// written to the store (on the store's thread, with its own connection), in the order
// given; the GUI thread never waits for either. What the store has not taken yet stays in
// the journal, and in memory, and is retried with a growing pause; the next start replays
// what a run left in the journal, however it ended. A write that does not finish within a
// few seconds is reported like a failure, and so is a publication that neither the store
// nor the journal has taken (held in memory only).
//
// Its units, in files beside this one: the queue the threads share (ResultsQueue), the
// journal's thread (JournalWorker), the store's thread with its pages and exports
// (ResultsWorker), the watch (ResultsWatch.cpp) and the close with its last chance for the
// journal (ResultsFinish.cpp). Both threads are StoreWorkers.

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

class QTimer;

namespace tallivo {

class StoreWorker;
class JournalWorker;
class ResultsWorker;
struct PendingQueue;
struct ReadChannel;

class ResultsStore : public QObject
{
    Q_OBJECT

public:
    struct Times
    {
        // A store call running longer is reported, and so is a publication neither the
        // store nor the journal has taken by then.
        std::chrono::milliseconds hangAfter{3000};
        // A journal write running longer moves the journal to the fallback folder.
        std::chrono::milliseconds journalHangAfter{2000};
        // How often the watch looks.
        std::chrono::milliseconds watchEvery{500};
    };

    explicit ResultsStore(StoreLocation location, QObject *parent = nullptr);
    ResultsStore(StoreLocation location, Times times, QObject *parent = nullptr);
    // Finishes (see finish) with the default wait when finish was not called.
    ~ResultsStore() override;

    // Starts the threads: what an earlier run left in the journal is stored first, then
    // matchesChanged (a reset with the count) is sent once the store is loaded.
    void open();
    [[nodiscard]] bool isOpen() const { return m_opened; }

    [[nodiscard]] const StoreLocation &location() const { return m_location; }

    // Queues the publication for writing; returns at once.
    void keep(const tallivo::Publication &publication);

    // Asks for every revision of a match; revisionsRead answers.
    void requestRevisions(const QString &matchNo);

    // Withdraws a kept revision (matchNo as kept); withdrawn answers, and matchesChanged
    // follows when it was withdrawn.
    void withdraw(const QString &matchNo, int revision, const tallivo::Withdrawal &withdrawal);
    // Looks whether another station withdrew a revision since; matchesChanged tells it.
    void recheck();

    struct Finished
    {
        int leftOver = 0;     // publications not in the store...
        QString recoveryPath; // ...in the journal's folder, for the next start
        int lost = 0;         // of them, held in memory only: neither store nor journal took them
        QString error;        // why the journal could not take them
    };
    // Waits at most timeout in all for every kept publication to be written, then stops the
    // threads; what is left is in the journal. Only the first call waits.
    Finished finish(std::chrono::milliseconds timeout = std::chrono::milliseconds(3500));

    // A thread of the store was still inside a disk or server call when finish gave up on
    // it: the process must end without running the destructors that call would need.
    [[nodiscard]] bool stuck() const { return m_stuck; }

    // Publications queued and not yet written.
    [[nodiscard]] int pendingCount() const;

    // Reading the kept matches without holding them: each answer comes by signal from the
    // store's thread, and only once the store is loaded (nothing is answered before).
    // Asks for limit kept matches from the offset-th; pageRead answers (with no rows when
    // the store cannot be read now).
    void requestPage(qint64 offset, int limit);
    // Asks for the newest count kept matches as one JSON array; firstMatchesRead answers.
    void requestFirstMatches(int count);
    // Writes the kept matches to a file, as `tallivo export` writes them; exported answers.
    void exportTo(const QString &path, tallivo::ExportWriter::Format format,
                  tallivo::ExportWriter::ByteOrderMark mark);
    // Writes the kept matches (their latest revisions, newest first) with write, on the
    // store's thread: a file format the store itself knows nothing of, such as a workbook.
    // write returns an empty string or the reason it failed; exported answers.
    using FileWriter =
        std::function<QString(const QList<tallivo::StoredPublication> &rows, const QString &path)>;
    void exportWith(const QString &path, FileWriter write);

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
    // olderBefore: the row id the page of the matches older than these starts below (see
    // pageReader), or 0 when these are all.
    void firstMatchesRead(const QByteArray &jsonArray, qint64 olderBefore);
    // The export written to path, or the reason it could not be.
    void exported(const QString &path, const QString &error);
    // The latest revision of every kept match, newest first: after opening and after every
    // write that stored something. For small stores and tests: the whole list is read for
    // it each time, and only while something is connected to it.
    void keptMatchesChanged(const QList<tallivo::StoredPublication> &latestFirst);
    // Every revision of a match, oldest first, as asked for with requestRevisions.
    void revisionsRead(const QString &matchNo, const QList<tallivo::StoredPublication> &revisions);
    void withdrawn(const tallivo::WithdrawResult &result);
    // One publication written (from the worker thread; connect queued unless timing it).
    void stored(const tallivo::StoredPublication &stored);
    // A publication kept is safe from a crash: in the journal on the disk, or in the store.
    // What leaves the machine (the web view) waits for this.
    void durable(const tallivo::Publication &publication);
    void statusChanged(const tallivo::StoreStatus &status);
    // An attempt to open the store or write to it failed; another follows after a while. Told
    // whether or not the status changed, so that a watcher can count the tries.
    void attemptFailed();

private:
    // It asks whether the whole list is wanted (keptMatchesChanged connected).
    friend class ResultsWorker;

    StoreLocation m_location;
    Times m_times;
    std::shared_ptr<PendingQueue> m_queue;
    std::shared_ptr<ReadChannel> m_reads;
    std::unique_ptr<StoreWorker> m_writer;  // the store's thread and connection
    std::unique_ptr<StoreWorker> m_journal; // the journal's thread
    // The journal's thread given up on while its disk hangs: its late answers still count.
    std::unique_ptr<StoreWorker> m_hungJournal;
    QTimer *m_watchdog = nullptr;
    bool m_opened = false;
    bool m_finished = false;
    bool m_stuck = false;
    bool m_toldInMemory = false;

    void startJournal(bool fallbackOnly);
    // A store call has not come back for busyMs.
    void storeHung(qint64 busyMs);
    // The journal's disk hangs: a new thread writes the journal to the fallback folder.
    void replaceJournal();
    // Publications neither the store nor the journal has taken.
    void watchMemory();
};

} // namespace tallivo
