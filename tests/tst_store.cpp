/*
 * Runs ResultsStore on real databases and checks what it reports through its signals: how
 * revisions are numbered, which matches it lists, and what becomes of publications when the file
 * cannot be used. Each test makes its own StoreFixture, so no state passes from one to the next.
 * Spies for the lists and the status go on before open(), because the store works on its own
 * thread and may answer at once. The first three tests also run on PostgreSQL when it is
 * available; the others concern files and use SQLite only.
 */
#include "ResultsStore.h"
#include "StoreFixture.h"

#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;
using tallivo::Publication;
using tallivo::ResultsStore;
using tallivo::StoredPublication;
using tallivo::StoreStatus;

namespace {

// An upper limit, not a delay: the waits return as soon as their condition holds, so only a
// failing test takes this long.
constexpr int WaitMs = 60000;

// The list the store sent last, once it has sent one with the given number of matches.
QList<StoredPublication> keptOnce(QSignalSpy &spy, qsizetype matches)
{
    // Kept outside the loop so that a timeout returns the latest list seen, and the caller's
    // comparison then shows how it differs.
    QList<StoredPublication> last;
    QDeadlineTimer deadline(WaitMs);
    while (!deadline.hasExpired()) {
        if (!spy.isEmpty()) {
            last = spy.last().first().value<QList<StoredPublication>>();
            if (last.size() == matches)
                return last;
        }
        // A short wait, because a signal that lands between the check above and this call would
        // not end it; the loop then looks again after 100 ms at most.
        spy.wait(100);
    }
    return last;
}

QList<StoredPublication> revisionsOf(ResultsStore &store, const QString &matchNo)
{
    // The spy must exist before the request, or a quick answer would be missed. A timeout gives an
    // empty list, which fails the caller's comparison.
    QSignalSpy spy(&store, &ResultsStore::revisionsRead);
    store.requestRevisions(matchNo);
    if (!waitForSignal(spy, WaitMs))
        return {};
    return spy.first().at(1).value<QList<StoredPublication>>();
}

QStringList stations(const QList<StoredPublication> &list)
{
    QStringList names;
    for (const StoredPublication &s : list)
        names << s.publication.station;
    return names;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at test folders, away from the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void republishAddsRevisionAndKeepsTheFirst_data() { addBackendRows(); }
    void republishAddsRevisionAndKeepsTheFirst();
    void reopenedStoreSendsWhatIsKept_data() { addBackendRows(); }
    void reopenedStoreSendsWhatIsKept();
    void twoStationsAtOnceGetEveryRevision_data() { addBackendRows(); }
    void twoStationsAtOnceGetEveryRevision();
    void unopenableStoreKeepsPublicationsForTheNextStart();
    void damagedFileIsSetAsideAndANewOneStarted_data();
    void damagedFileIsSetAsideAndANewOneStarted();
    void newerSchemaIsLeftAlone();
};

void TestStore::republishAddsRevisionAndKeepsTheFirst()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    QSignalSpy stored(&store, &ResultsStore::stored);
    store.open();

    Publication first = samplePublication(u"1"_s, u"field A"_s);
    Publication second = samplePublication(u"2"_s, u"field A"_s);
    Publication corrected = samplePublication(u"1"_s, u"field A"_s, u"158"_s);
    corrected.warned = true;
    store.keep(first);
    store.keep(second);
    store.keep(corrected);

    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 3, WaitMs);
    QCOMPARE(stored.at(0).first().value<StoredPublication>(), (StoredPublication{first, 1}));
    QCOMPARE(stored.at(1).first().value<StoredPublication>(), (StoredPublication{second, 1}));
    // Revisions count per match: match 1 was kept first and third, so its correction is revision
    // 2, while match 2 has its own revision 1.
    QCOMPARE(stored.at(2).first().value<StoredPublication>(), (StoredPublication{corrected, 2}));

    const QList<StoredPublication> latest = keptOnce(kept, 2);
    // One entry for each match, its latest revision, with the newest publication first: correcting
    // match 1 moves it ahead of match 2.
    QCOMPARE(latest, (QList<StoredPublication>{{corrected, 2}, {second, 1}}));
    // The history runs the other way, oldest first, and still holds the publication that was
    // corrected.
    QCOMPARE(revisionsOf(store, u"1"_s), (QList<StoredPublication>{{first, 1}, {corrected, 2}}));
    QCOMPARE(store.finish().leftOver, 0);
}

void TestStore::reopenedStoreSendsWhatIsKept()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    const Publication p = samplePublication(u"Q1"_s, u"field A"_s);
    {
        ResultsStore store(fixture.location());
        store.open();
        store.keep(p);
        // The close wait writes it, however quickly the store is closed.
        QCOMPARE(store.finish().leftOver, 0);
    }
    // The first store is destroyed by now, so what this one sends can only come from the database;
    // nothing is kept through it.
    ResultsStore reopened(fixture.location());
    QSignalSpy kept(&reopened, &ResultsStore::keptMatchesChanged);
    reopened.open();
    QVERIFY(waitForSignal(kept, WaitMs));
    QCOMPARE(kept.first().first().value<QList<StoredPublication>>(),
             (QList<StoredPublication>{{p, 1}}));
}

void TestStore::twoStationsAtOnceGetEveryRevision()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    constexpr int Each = 25;
    // Both open at once too, so that their migrations meet.
    ResultsStore a(fixture.location());
    ResultsStore b(fixture.location());
    QSignalSpy storedA(&a, &ResultsStore::stored);
    QSignalSpy storedB(&b, &ResultsStore::stored);
    a.open();
    b.open();
    // Both stations publish the same match in turn, so they compete for the same revision numbers.
    for (int i = 0; i < Each; ++i) {
        a.keep(samplePublication(u"7"_s, u"field A"_s));
        b.keep(samplePublication(u"7"_s, u"field B"_s));
    }
    QTRY_COMPARE_WITH_TIMEOUT(storedA.size() + storedB.size(), 2 * Each, WaitMs);

    // Read through station A alone, which must see station B's revisions as well.
    const QList<StoredPublication> revisions = revisionsOf(a, u"7"_s);
    QCOMPARE(revisions.size(), 2 * Each);
    // The 50 publications must hold revisions 1 to 50 in order, so a number given twice or skipped
    // fails here.
    for (int i = 0; i < revisions.size(); ++i)
        QCOMPARE(revisions.at(i).revision, i + 1);
    const QStringList names = stations(revisions);
    QCOMPARE(names.count(u"field A"_s), Each);
    QCOMPARE(names.count(u"field B"_s), Each);
}

void TestStore::unopenableStoreKeepsPublicationsForTheNextStart()
{
    StoreFixture fixture(false);
    // A folder where the file should be: SQLite cannot open it, even as root.
    QVERIFY(QDir().mkpath(fixture.location().path));
    const Publication p1 = samplePublication(u"1"_s, u"field A"_s);
    const Publication p2 = samplePublication(u"2"_s, u"field A"_s);
    {
        ResultsStore store(fixture.location());
        QSignalSpy status(&store, &ResultsStore::statusChanged);
        store.open();
        store.keep(p1);
        store.keep(p2);
        QVERIFY(waitForSignal(status, WaitMs));
        const auto told = status.first().first().value<StoreStatus>();
        QVERIFY(!told.saving);
        // The operator reads the path as the system writes it (backslashes on Windows).
        QVERIFY2(told.message.contains(QDir::toNativeSeparators(fixture.location().path)),
                 qPrintable(told.message));
        // Nothing can be written while the folder is in the way, so a short limit is given. Both
        // publications must be counted as left over and the recovery file named.
        const ResultsStore::Finished finished = store.finish(std::chrono::seconds(2));
        QCOMPARE(finished.leftOver, 2);
        QCOMPARE(finished.recoveryPath,
                 QDir::toNativeSeparators(fixture.location().recoveryPath()));
    }
    // Clears the path, so that the next store can create its file there.
    QVERIFY(QDir(fixture.location().path).removeRecursively());

    ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    store.open();
    // Nothing is kept through this store: both publications come from the recovery file, in the
    // order they were made, so p2 is listed first.
    QCOMPARE(keptOnce(kept, 2), (QList<StoredPublication>{{p2, 1}, {p1, 1}}));
    // Polled, since the recovery file may go slightly later than the list arrives.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(fixture.location().recoveryPath()), WaitMs);
}

void TestStore::damagedFileIsSetAsideAndANewOneStarted_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("otherSql");
    QTest::newRow("garbage bytes") << QByteArray("not a database\n").repeated(300) << QString();
    QTest::newRow("another program's database") << QByteArray() << u"CREATE TABLE t (x)"_s;
}

void TestStore::damagedFileIsSetAsideAndANewOneStarted()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, otherSql);
    StoreFixture fixture(false);
    const QString path = fixture.location().path;
    if (otherSql.isEmpty()) {
        // The block's end closes the file and so flushes the bytes before the store opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    } else {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(otherSql));
            db.close();
        }
        // Called after the block so that no QSqlDatabase or query still uses the connection, which
        // Qt would warn about.
        QSqlDatabase::removeDatabase(u"other"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Replaces the row's empty contents with the bytes SQLite wrote, so that the last
        // comparison serves both rows.
        contents = file.readAll();
    }

    ResultsStore store(fixture.location());
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    QSignalSpy stored(&store, &ResultsStore::stored);
    store.open();
    store.keep(samplePublication(u"1"_s, u"field A"_s));
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, WaitMs);

    // One report only, and with saving on: the store carries on in a new file and tells the
    // operator both names.
    QCOMPARE(status.size(), 1);
    const auto told = status.first().first().value<StoreStatus>();
    QVERIFY(told.saving);
    const QStringList aside = QDir(fixture.folder()).entryList({u"results.sqlite.damaged-*"_s});
    QCOMPARE(aside.size(), 1);
    QVERIFY2(told.message.contains(QDir::toNativeSeparators(path)) &&
                 told.message.contains(aside.first()),
             qPrintable(told.message));
    QFile kept(QDir(fixture.folder()).filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The old file must be moved aside unchanged, byte for byte.
    QCOMPARE(kept.readAll(), contents);
}

void TestStore::newerSchemaIsLeftAlone()
{
    StoreFixture fixture(false);
    {
        ResultsStore store(fixture.location());
        QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
        store.open();
        // Waits until the store is up, so that its schema table exists for the insert below.
        QVERIFY(waitForSignal(kept, WaitMs));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
        db.setDatabaseName(fixture.location().path);
        QVERIFY(db.open());
        // Adds a row instead of changing one: the store has to notice version 99 beside what it
        // recorded itself.
        QVERIFY(QSqlQuery(db).exec(u"INSERT INTO tallivo_schema (version) VALUES (99)"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"newer"_s);

    ResultsStore store(fixture.location());
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    store.open();
    QVERIFY(waitForSignal(status, WaitMs));
    const auto told = status.first().first().value<StoreStatus>();
    QVERIFY(!told.saving);
    QVERIFY2(told.message.contains(u"newer Tallivo"_s), qPrintable(told.message));
    // Unlike a damaged file, a newer store must not be renamed, so no file set aside may appear.
    QVERIFY(QDir(fixture.folder()).entryList({u"*.damaged-*"_s}).isEmpty());
}

// Needs an application object for the event loop that the waits run, but no windows.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
