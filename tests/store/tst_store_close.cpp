// Every store and feed closes within a few seconds while its thread hangs inside a call:
// on a PostgreSQL backend stopped with SIGSTOP (the rest of the server goes on), and on a
// frozen file system (fsfreeze on a loop-mounted ext4 image, which needs root). Each row
// makes its store busy on the fault, waits for its hang watch to report the call, closes it
// with the program's own bounds and prints how long the close took. The server, the mount
// and every stopped process are given back when the row ends, however it ends.
//
// The standings feed only reads, and a frozen file system still serves reads: that row
// shows the feed answering through the freeze and closing at once.

#include "Database.h"
#include "EventStore.h"
#include "ResultsQueue.h"
#include "ResultsStore.h"
#include "ShowStore.h"
#include "StandingsFeed.h"
#include "StoreFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using tallivo::StoreLocation;
using tallivo::StoreStatus;

namespace {

// Every wait of the test is bounded; a store that has not hung by then never will.
constexpr int WaitMs = 15000;
// What the program promises the operator: the close is over within this.
constexpr qint64 CloseLimitMs = 5000;
// The hang watch, quick so that a row takes a moment: the call is reported after this.
const tallivo::StoreWorker::Times QuickWatch{200ms, 50ms,
                                             tallivo::StoreWorker::Times{}.closeWithin};

const QString PgBin = u"/usr/lib/postgresql/15/bin"_s;

struct Ran
{
    bool ok = false;
    QString output;
};

// Runs a tool and waits for it, at most the bound.
Ran run(const QString &program, const QStringList &arguments, int timeoutMs = WaitMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server's tools run as its own user, who may not enter the folder the test runs in
    // (a checkout under root's home): psql then says so in its answer, which is read as pids.
    process.setWorkingDirectory(QDir::rootPath());
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    Ran ran;
    ran.output = QString::fromLocal8Bit(process.readAll());
    ran.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return ran;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

// initdb refuses to run as root; the server's files then belong to the postgres user.
Ran asServerUser(const QString &program, const QStringList &arguments)
{
    if (isRoot())
        return run(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    return run(program, arguments);
}

QString missingTool(const QStringList &paths)
{
    for (const QString &path : paths)
        if (!QFileInfo(path).isExecutable())
            return path;
    return {};
}

// A throwaway PostgreSQL 15 server: a unix socket in a temporary folder and 127.0.0.1 on a
// free port, a role with a password. Stopped, and every process stopped in it given back,
// when it goes.
class PostgresServer
{
public:
    static constexpr auto Password = "s3cret-close-test";

    PostgresServer()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        m_socket = m_dir.filePath(u"socket"_s);
        QDir().mkpath(m_socket);
        if (isRoot())
            for (const QString &path : {m_dir.path(), m_socket})
                (void)run(u"chown"_s, {u"postgres:postgres"_s, path});
    }

    ~PostgresServer()
    {
        resumeAll();
        if (m_running)
            (void)asServerUser(PgBin + u"/pg_ctl"_s,
                               {u"-D"_s, data(), u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s});
    }

    // The error, or nothing once the server answers.
    QString start()
    {
        Ran ran = asServerUser(PgBin + u"/initdb"_s,
                               {u"-D"_s, data(), u"-U"_s, u"postgres"_s, u"--auth-local=trust"_s,
                                u"--auth-host=scram-sha-256"_s, u"--no-sync"_s, u"-E"_s, u"UTF8"_s,
                                u"--locale=C.UTF-8"_s});
        if (!ran.ok)
            return u"initdb: "_s + ran.output;
        ran = asServerUser(
            PgBin + u"/pg_ctl"_s,
            {u"-D"_s, data(), u"-l"_s, m_dir.filePath(u"server.log"_s), u"-w"_s, u"-o"_s,
             u"-k %1 -p %2 -c listen_addresses=127.0.0.1"_s.arg(m_socket, QString::number(m_port)),
             u"start"_s});
        if (!ran.ok)
            return u"pg_ctl start: "_s + ran.output;
        m_running = true;
        for (const QString &sql :
             {u"CREATE ROLE tallivo LOGIN PASSWORD '%1'"_s.arg(QString::fromLatin1(Password)),
              u"CREATE DATABASE tallivo OWNER tallivo"_s}) {
            ran = psql(sql, u"postgres"_s);
            if (!ran.ok)
                return u"psql: "_s + ran.output;
        }
        return {};
    }

    [[nodiscard]] StoreLocation location() const
    {
        return std::get<StoreLocation>(
            StoreLocation::parse(u"postgresql://tallivo:%1@127.0.0.1:%2/tallivo"_s.arg(
                QString::fromLatin1(Password), QString::number(m_port))));
    }

    // The server processes serving Tallivo's connections now.
    [[nodiscard]] QList<qint64> tallivoBackends()
    {
        const Ran ran = psql(u"SELECT pid FROM pg_stat_activity WHERE application_name = "
                             "'tallivo' AND datname = 'tallivo'"_s,
                             u"tallivo"_s);
        QList<qint64> pids;
        for (const QString &line : ran.output.split(u'\n', Qt::SkipEmptyParts))
            pids << line.trimmed().toLongLong();
        return pids;
    }

    void stopProcess(qint64 pid)
    {
        if (::kill(pid_t(pid), SIGSTOP) == 0)
            m_stopped << pid;
    }

    void resumeAll()
    {
        for (const qint64 pid : std::as_const(m_stopped))
            ::kill(pid_t(pid), SIGCONT);
        m_stopped.clear();
    }

private:
    [[nodiscard]] QString data() const { return m_dir.filePath(u"data"_s); }

    Ran psql(const QString &sql, const QString &database)
    {
        return asServerUser(PgBin + u"/psql"_s,
                            {u"-h"_s, m_socket, u"-p"_s, QString::number(m_port), u"-U"_s,
                             u"postgres"_s, u"-d"_s, database, u"-v"_s, u"ON_ERROR_STOP=1"_s,
                             u"-qAtc"_s, sql});
    }

    QTemporaryDir m_dir{QDir::tempPath() + u"/tallivo-close-pg-XXXXXX"_s};
    quint16 m_port = 0;
    QString m_socket;
    bool m_running = false;
    QList<qint64> m_stopped;
};

// A folder on an ext4 image of its own, loop-mounted, that the test can freeze. Thawed and
// unmounted when it goes.
class FreezableFolder
{
public:
    ~FreezableFolder()
    {
        thaw();
        if (m_mounted)
            (void)run(u"umount"_s, {u"--lazy"_s, path()});
    }

    QString mount()
    {
        QFile image(m_dir.filePath(u"folder.img"_s));
        if (!image.open(QIODevice::WriteOnly) || !image.resize(32 * 1024 * 1024))
            return u"cannot make the image: "_s + image.errorString();
        image.close();
        QDir().mkpath(path());
        Ran ran = run(u"mkfs.ext4"_s, {u"-q"_s, u"-F"_s, image.fileName()});
        if (!ran.ok)
            return u"mkfs.ext4: "_s + ran.output;
        ran = run(u"mount"_s, {u"-o"_s, u"loop"_s, image.fileName(), path()});
        if (!ran.ok)
            return u"mount: "_s + ran.output;
        m_mounted = true;
        return {};
    }

    [[nodiscard]] QString path() const { return m_dir.filePath(u"mounted"_s); }

    bool freeze()
    {
        m_frozen = run(u"fsfreeze"_s, {u"-f"_s, path()}).ok;
        return m_frozen;
    }

    void thaw()
    {
        if (std::exchange(m_frozen, false))
            (void)run(u"fsfreeze"_s, {u"-u"_s, path()});
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + u"/tallivo-close-fs-XXXXXX"_s};
    bool m_mounted = false;
    bool m_frozen = false;
};

enum class Store { Results, Event, Show, Standings };
enum class Fault { StoppedBackend, FrozenFolder };

// What the close of one store took, and whether its thread was left inside the call.
struct Closed
{
    qint64 ms = -1;
    bool stuck = false;
};

// Closes the store with the program's own bound, timed.
template <typename S> Closed closeTimed(S &store)
{
    QElapsedTimer clock;
    clock.start();
    (void)store.close(tallivo::StoreWorker::Times{}.closeWithin);
    return {clock.elapsed(), store.stuck()};
}

} // namespace

Q_DECLARE_METATYPE(Store)
Q_DECLARE_METATYPE(Fault)

class TestStoreClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void closesWhileHung_data();
    void closesWhileHung();
    void hangIsToldInEitherOrder_data();
    void hangIsToldInEitherOrder();

private:
    // A store of tables and one kept match, as an earlier run leaves it.
    static bool prepare(const StoreLocation &location);
};

void TestStoreClose::initTestCase()
{
    // The journal's fallback folder is the user's state folder: one of the test's own.
    static QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QStandardPaths::setTestModeEnabled(true);
}

bool TestStoreClose::prepare(const StoreLocation &location)
{
    tallivo::ResultsStore store(location);
    QSignalSpy stored(&store, &tallivo::ResultsStore::stored);
    store.open();
    store.keep(samplePublication(u"1"_s, u"field A"_s));
    const bool kept = waitForSignal(stored, WaitMs);
    return store.finish(5s).leftOver == 0 && kept;
}

void TestStoreClose::closesWhileHung_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<Fault>("fault");
    // false: the fault does not stop this store's calls.
    QTest::addColumn<bool>("hangs");
    const std::pair<const char *, Store> stores[] = {{"results store", Store::Results},
                                                     {"event store", Store::Event},
                                                     {"show store", Store::Show},
                                                     {"standings feed", Store::Standings}};
    const std::pair<const char *, Fault> faults[] = {{"stopped backend", Fault::StoppedBackend},
                                                     {"frozen folder", Fault::FrozenFolder}};
    for (const auto &[faultName, fault] : faults)
        for (const auto &[storeName, store] : stores)
            QTest::addRow("%s, %s", storeName, faultName)
                << store << fault << !(store == Store::Standings && fault == Fault::FrozenFolder);
}

void TestStoreClose::closesWhileHung()
{
    QFETCH(Store, store);
    QFETCH(Fault, fault);
    QFETCH(bool, hangs);

    std::optional<PostgresServer> server;
    std::optional<FreezableFolder> folder;
    StoreLocation location;
    if (fault == Fault::StoppedBackend) {
        const QString missing =
            missingTool({PgBin + u"/initdb"_s, PgBin + u"/pg_ctl"_s, PgBin + u"/psql"_s});
        if (!missing.isEmpty())
            QFAIL(qPrintable(u"this row cannot run, missing: %1 (postgresql)"_s.arg(missing)));
        server.emplace();
        const QString error = server->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        location = server->location();
    } else {
        if (!isRoot())
            QSKIP("freezing a file system needs root");
        for (const QString &tool : {u"mkfs.ext4"_s, u"fsfreeze"_s, u"mount"_s})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {u"/usr/sbin"_s, u"/sbin"_s}).isEmpty())
                QFAIL(qPrintable(u"this row cannot run, missing: %1"_s.arg(tool)));
        folder.emplace();
        const QString error = folder->mount();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        location.path = folder->path() + u"/results.sqlite"_s;
    }
    QVERIFY2(prepare(location), "the store could not be made before the fault");
    // Only the store under test is to have a server process once it starts.
    if (server)
        QVERIFY2(QTest::qWaitFor([&] { return server->tallivoBackends().isEmpty(); }, WaitMs),
                 "the first store's server process stayed");

    // The fault, once the store under test has made its connection: its server process
    // stopped, or its folder frozen.
    const auto breakIt = [&] {
        if (!server)
            return folder->freeze();
        QList<qint64> pids;
        if (!QTest::qWaitFor([&] { return !(pids = server->tallivoBackends()).isEmpty(); }, WaitMs))
            return false;
        for (const qint64 pid : std::as_const(pids))
            server->stopProcess(pid);
        return true;
    };

    Closed closed;
    switch (store) {
    case Store::Results: {
        QElapsedTimer clock;
        tallivo::ResultsStore results(location, {200ms, 200ms, 50ms});
        QSignalSpy status(&results, &tallivo::ResultsStore::statusChanged);
        QSignalSpy loaded(&results, &tallivo::ResultsStore::matchesChanged);
        results.open();
        QVERIFY(waitForSignal(loaded, WaitMs));
        QVERIFY2(breakIt(), "the fault could not be made");
        results.keep(samplePublication(u"2"_s, u"field A"_s));
        // The journal hangs on the same folder: that the publication is held in memory
        // only may be told before or after the store's call is, and hides neither.
        const auto told = [&] {
            QStringList reasons;
            for (const auto &s : std::as_const(status))
                reasons << QString::number(int(s.first().value<StoreStatus>().reason));
            return reasons.join(u", "_s);
        };
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return std::any_of(status.cbegin(), status.cend(), [](const auto &s) {
                             return s.first().template value<StoreStatus>().reason ==
                                    StoreStatus::Reason::NotAnswering;
                         });
                     },
                     WaitMs),
                 qPrintable(
                     u"the store's call never hung on the fault (reasons told: %1)"_s.arg(told())));
        clock.start();
        (void)results.finish();
        closed = {clock.elapsed(), results.stuck()};
        break;
    }
    case Store::Event: {
        tallivo::EventStore event(location, QuickWatch);
        QSignalSpy read(&event, &tallivo::EventStore::eventChanged);
        QSignalSpy hung(&event, &tallivo::EventStore::hung);
        event.open(50ms);
        QVERIFY(waitForSignal(read, WaitMs));
        QVERIFY2(breakIt(), "the fault could not be made");
        // Its looks go on every 50 ms; a file system that is frozen stops the import's writes.
        const QString schedule = QDir::temp().filePath(u"tallivo-close-schedule.csv"_s);
        event.importFile(true, schedule);
        QVERIFY2(waitForSignal(hung, WaitMs), "the store's call never hung on the fault");
        closed = closeTimed(event);
        break;
    }
    case Store::Show: {
        tallivo::ShowStore show(location, QuickWatch);
        QSignalSpy hung(&show, &tallivo::ShowStore::hung);
        show.open(50ms, 50ms);
        show.follow(u"field B"_s);
        QVERIFY2(breakIt(), "the fault could not be made");
        tallivo::ShowSettings settings;
        settings.resultMs = 4321;
        show.saveSettings(settings);
        QVERIFY2(waitForSignal(hung, WaitMs), "the store's call never hung on the fault");
        closed = closeTimed(show);
        break;
    }
    case Store::Standings: {
        tallivo::StandingsFeed feed(location, QuickWatch);
        QSignalSpy computed(&feed, &tallivo::StandingsFeed::standingsChanged);
        QSignalSpy hung(&feed, &tallivo::StandingsFeed::hung);
        feed.refresh();
        QVERIFY(waitForSignal(computed, WaitMs));
        QVERIFY2(breakIt(), "the fault could not be made");
        computed.clear();
        feed.refresh();
        if (hangs)
            QVERIFY2(waitForSignal(hung, WaitMs), "the feed's call never hung on the fault");
        else
            QVERIFY2(waitForSignal(computed, WaitMs), "the feed stopped answering");
        closed = closeTimed(feed);
        break;
    }
    }
    qInfo("close took %lld ms%s", closed.ms,
          closed.stuck ? ", its thread left inside the call" : "");
    QVERIFY2(closed.ms < CloseLimitMs, qPrintable(u"the close took %1 ms"_s.arg(closed.ms)));
    // Still inside the call when the close gave up on it: the close did not wait for it.
    QCOMPARE(closed.stuck, hangs);
}

// The journal and the store hang on the same frozen folder, and their watches look on ticks
// of their own: on a busy machine the publications held in memory are told first, before the
// store's call has run long enough. Each step is what the watch or the store's thread does.
enum class Step { HeldInMemory, StoreHangs, StoreTakesThem };
Q_DECLARE_METATYPE(QList<Step>)

void TestStoreClose::hangIsToldInEitherOrder_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // Whether the operator hears each step that reports on saving (held in memory is always
    // told: its own watch decides that).
    QTest::addColumn<QList<bool>>("told");
    QTest::newRow("held in memory, then the store hangs")
        << QList<Step>{Step::HeldInMemory, Step::StoreHangs} << QList<bool>{true};
    // The store's watch reports the call again on every look while it hangs.
    QTest::newRow("the store hangs, then held in memory")
        << QList<Step>{Step::StoreHangs, Step::HeldInMemory, Step::StoreHangs}
        << QList<bool>{true, false};
    QTest::newRow("held in memory, the store hangs, then takes them")
        << QList<Step>{Step::HeldInMemory, Step::StoreHangs, Step::StoreTakesThem}
        << QList<bool>{true, true};
    QTest::newRow("held in memory, then the store takes them")
        << QList<Step>{Step::HeldInMemory, Step::StoreTakesThem} << QList<bool>{true};
    QTest::newRow("held in memory, then the store hangs on")
        << QList<Step>{Step::HeldInMemory, Step::StoreHangs, Step::StoreHangs}
        << QList<bool>{true, false};
}

void TestStoreClose::hangIsToldInEitherOrder()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<bool>, told);
    tallivo::PendingQueue queue;
    QList<bool> heard;
    for (const Step step : std::as_const(steps)) {
        if (step == Step::HeldInMemory)
            queue.heldInMemoryTold();
        else
            heard << queue.savingChanged(step == Step::StoreTakesThem);
    }
    QCOMPARE(heard, told);
}

QTEST_GUILESS_MAIN(TestStoreClose)
#include "tst_store_close.moc"
