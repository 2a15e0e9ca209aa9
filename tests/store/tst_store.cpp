/*
 * Drives the results store as a station does, by opening it, keeping publications and listening to
 * its signals, and checks what it stores, what it journals and what it tells the operator. Most
 * tests prepare the disk first: a folder in the way, a journal left by an earlier run, a damaged
 * or newer database, a held lock. The spies are connected before open, since the store answers by
 * signal. Tests of starting again build a second ResultsStore on the same location, after the
 * first has been destroyed.
 */
#include "Database.h"
#include "Journal.h"
#include "ResultsStore.h"
#include "StoreFixture.h"
#include "StoreStatusText.h"

#include <QHash>
#include <QProcess>
#include <QSqlError>

#include <QSignalSpy>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using tallivo::Journal;
using tallivo::JournalEntry;
using tallivo::Publication;
using tallivo::ResultsStore;
using tallivo::StoredPublication;
using tallivo::StoreStatus;
using tallivo::storeStatusText;

namespace {

// The limit for a failing run. Waits return as soon as what they wait for has come.
constexpr int WaitMs = 60000;

// The list the store sent last, once it has sent one with the given number of matches.
QList<StoredPublication> keptOnce(QSignalSpy &spy, qsizetype matches)
{
    // Only the newest list counts, and only by its length. A correction leaves the length as it
    // is, so a caller that needs one in the list must first wait for it in another way. On a
    // timeout the last list is returned all the same, so that the caller's comparison shows what
    // did arrive.
    QList<StoredPublication> last;
    QDeadlineTimer deadline(WaitMs);
    while (!deadline.hasExpired()) {
        if (!spy.isEmpty()) {
            last = spy.last().first().value<QList<StoredPublication>>();
            if (last.size() == matches)
                return last;
        }
        // Returns at the next signal or after 100 ms, whichever is first, so the deadline is
        // looked at regularly.
        spy.wait(100);
    }
    return last;
}

QList<StoredPublication> revisionsOf(ResultsStore &store, const QString &matchNo)
{
    // The spy is connected before the request, so the answer cannot be missed. The list is the
    // signal's second argument. A timeout gives an empty list, as a match without revisions does.
    QSignalSpy spy(&store, &ResultsStore::revisionsRead);
    store.requestRevisions(matchNo);
    if (!waitForSignal(spy, WaitMs))
        return {};
    return spy.first().at(1).value<QList<StoredPublication>>();
}

QStringList stations(const QList<StoredPublication> &list)
{
    // One name for each revision, repeats included, so that a caller can count how many a station
    // got in.
    QStringList names;
    for (const StoredPublication &s : list)
        names << s.publication.station;
    return names;
}

// The journal's own files, as a run leaves them.
QStringList journalFiles(const tallivo::StoreLocation &location)
{
    // The pattern must fit the whole name, so files set aside as unreadable-* or with .untrusted-
    // after .jsonl are not counted. QDir::System also lists links that lead nowhere.
    QStringList files;
    for (const QString &folder : {location.journalFolder(), location.fallbackJournalFolder()})
        files << QDir(folder).entryList({u"journal-*.jsonl"_s}, QDir::Files | QDir::System);
    return files;
}

// A journal file as a run that ended without emptying it leaves it.
QString writeJournal(const tallivo::StoreLocation &location, const QString &name,
                     const QByteArray &bytes)
{
    const QString folder = location.journalFolder();
    // A helper that returns a value cannot use QVERIFY, so a failed preparation ends the whole run
    // through qFatal.
    if (!QDir().mkpath(folder))
        qFatal("cannot make %s", qPrintable(folder));
    // Owner only, whatever the umask gave, so that a test which expects its journal to be read
    // does not depend on the machine's settings.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(folder).filePath(name);
    // The file is closed when the function returns, so its bytes are written out before a store
    // looks for them. The name must fit journal-*.jsonl to be counted by journalFiles.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

// Tests whose rows come from addBackendRows take the kind of store from the postgres column. Most
// others use SQLite because they move, damage or lock the store's file or prepare its journal by
// hand.
class TestStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keeps the standard paths, and what is written below them, out of the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void republishAddsRevisionAndKeepsTheFirst_data() { addBackendRows(); }
    void republishAddsRevisionAndKeepsTheFirst();
    void reopenedStoreSendsWhatIsKept_data() { addBackendRows(); }
    void reopenedStoreSendsWhatIsKept();
    void firstMatchesAreTheNewest_data() { addBackendRows(); }
    void firstMatchesAreTheNewest();
    void twoStationsAtOnceGetEveryRevision_data() { addBackendRows(); }
    void twoStationsAtOnceGetEveryRevision();
    void unopenableStoreKeepsPublicationsForTheNextStart();
    void nowhereToWriteIsToldPlainly();
    void journalIsReplayedWithoutDuplicates();
    void unreadableJournalLinesAreKeptAside_data();
    void unreadableJournalLinesAreKeptAside();
    void untrustedJournalFileIsNeverRead_data();
    void untrustedJournalFileIsNeverRead();
    void journalFolderOfAnotherUserIsNotUsed();
    void revisionsFollowPublishTime_data();
    void revisionsFollowPublishTime();
    void vanishedFolderStartsNoNewStore();
    void damagedFileIsSetAsideAndANewOneStarted_data();
    void damagedFileIsSetAsideAndANewOneStarted();
    void newerSchemaIsLeftAlone();
    void theNoticeFollowsTheCurrentFailure();
    void sqlErrorsAreNeverWordless_data();
    void sqlErrorsAreNeverWordless();
    void serverEndsSessionsOfAStationThatIsGone_data() { addBackendRows(); }
    void serverEndsSessionsOfAStationThatIsGone();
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
    // Revisions are numbered by publish time, so the later time is what makes this one revision 2.
    corrected.publishedAt = first.publishedAt.addSecs(20);
    store.keep(first);
    store.keep(second);
    store.keep(corrected);

    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 3, WaitMs);
    QCOMPARE(stored.at(0).first().value<StoredPublication>(), (StoredPublication{first, 1}));
    QCOMPARE(stored.at(1).first().value<StoredPublication>(), (StoredPublication{second, 1}));
    QCOMPARE(stored.at(2).first().value<StoredPublication>(), (StoredPublication{corrected, 2}));

    const QList<StoredPublication> latest = keptOnce(kept, 2);
    // The match list runs from the newest publish down and holds only the latest revision of each
    // match, so match 1 is back on top. The revisions of one match run the other way, oldest
    // first.
    QCOMPARE(latest, (QList<StoredPublication>{{corrected, 2}, {second, 1}}));
    QCOMPARE(revisionsOf(store, u"1"_s), (QList<StoredPublication>{{first, 1}, {corrected, 2}}));
    QCOMPARE(store.finish().leftOver, 0);
}

void TestStore::reopenedStoreSendsWhatIsKept()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    const Publication p = samplePublication(u"Q1"_s, u"field A"_s);
    {
        // The block destroys the first store before the second opens, so what is read back comes
        // from the store itself and not from memory.
        ResultsStore store(fixture.location());
        store.open();
        store.keep(p);
        // The close wait writes it, however quickly the store is closed.
        QCOMPARE(store.finish().leftOver, 0);
    }
    ResultsStore reopened(fixture.location());
    QSignalSpy kept(&reopened, &ResultsStore::keptMatchesChanged);
    reopened.open();
    QVERIFY(waitForSignal(kept, WaitMs));
    // The very first list after opening must already hold the match, with no request made for it.
    QCOMPARE(kept.first().first().value<QList<StoredPublication>>(),
             (QList<StoredPublication>{{p, 1}}));
}

void TestStore::firstMatchesAreTheNewest()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    QSignalSpy first(&store, &ResultsStore::firstMatchesRead);
    store.open();
    for (const QString &matchNo : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s})
        store.keep(samplePublication(matchNo, u"field A"_s));
    // A correction moves its match to the top.
    store.keep(samplePublication(u"2"_s, u"field B"_s));
    QList<StoredPublication> latest;
    // Five matches are there before the correction is, so the wait also asks for revision 2 at the
    // top. Otherwise latest could be taken too early and the comparisons below would use an old
    // order.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!kept.isEmpty())
                latest = kept.last().first().value<QList<StoredPublication>>();
            return latest.size() == 5 && latest.first().revision == 2;
        },
        WaitMs));

    struct Case
    {
        int count;
        bool older;
    };
    // Five matches are kept: the first 3 or 4 leave older ones, 5 leave none, and 50 asks for more
    // than there are and gets all five.
    for (const Case &c : {Case{3, true}, Case{4, true}, Case{5, false}, Case{50, false}}) {
        // Without this, first.first() would be the answer to the case before.
        first.clear();
        store.requestFirstMatches(c.count);
        QVERIFY(waitForSignal(first, WaitMs));
        // The bytes of an export of the same rows.
        QCOMPARE(first.first().at(0).toByteArray(), tallivo::toJsonArray(latest.mid(0, c.count)));
        // The second argument is above zero exactly when older matches remain beyond those sent.
        QCOMPARE(first.first().at(1).toLongLong() > 0, c.older);
    }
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
    // Both stations publish the same match, so they compete for every revision number.
    for (int i = 0; i < Each; ++i) {
        a.keep(samplePublication(u"7"_s, u"field A"_s));
        b.keep(samplePublication(u"7"_s, u"field B"_s));
    }
    // Each store reports its own publications, so the two are added up: 25 and 25 must make 50.
    QTRY_COMPARE_WITH_TIMEOUT(storedA.size() + storedB.size(), 2 * Each, WaitMs);

    const QList<StoredPublication> revisions = revisionsOf(a, u"7"_s);
    QCOMPARE(revisions.size(), 2 * Each);
    // The numbers must be 1 to 50 in order: a number given out twice or skipped would show here.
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
    // Published in this order, so the next start must list p2 above p1.
    const Publication p1 = samplePublication(u"1"_s, u"field A"_s);
    const Publication p2 = samplePublication(u"2"_s, u"field A"_s);
    {
        ResultsStore store(fixture.location());
        QSignalSpy status(&store, &ResultsStore::statusChanged);
        QSignalSpy durable(&store, &ResultsStore::durable);
        store.open();
        // Kept before the store has said that it cannot open: a publication may be handed over at
        // any time after open.
        store.keep(p1);
        store.keep(p2);
        QVERIFY(waitForSignal(status, WaitMs));
        const auto told = status.first().first().value<StoreStatus>();
        QVERIFY(!told.saving());
        // The operator reads the path as the system writes it (backslashes on Windows).
        QVERIFY2(storeStatusText(told).contains(QDir::toNativeSeparators(fixture.location().path)),
                 qPrintable(storeStatusText(told)));
        // Safe in the journal although the store has neither.
        QTRY_COMPARE_WITH_TIMEOUT(durable.size(), 2, WaitMs);
        // The store cannot be written, so the wait for it is held to two seconds. Both
        // publications are left over, but none is lost, because the journal has them.
        const ResultsStore::Finished finished = store.finish(std::chrono::seconds(2));
        QCOMPARE(finished.leftOver, 2);
        QCOMPARE(finished.lost, 0);
        QCOMPARE(finished.recoveryPath,
                 QDir::toNativeSeparators(fixture.location().journalFolder()));
    }
#ifndef Q_OS_WIN // Windows keeps who may open a folder in access lists, not mode bits
    const QFileInfo folder(fixture.location().journalFolder());
    QCOMPARE(int(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)),
             0);
#endif
    // Frees the path, so that the next start can make its database there.
    QVERIFY(QDir(fixture.location().path).removeRecursively());

    ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    store.open();
    // Nobody calls keep on this store: both matches come from the journal. Its files may go only
    // once the store has what they held.
    QCOMPARE(keptOnce(kept, 2), (QList<StoredPublication>{{p2, 1}, {p1, 1}}));
    QTRY_VERIFY_WITH_TIMEOUT(journalFiles(fixture.location()).isEmpty(), WaitMs);
}

void TestStore::nowhereToWriteIsToldPlainly()
{
    StoreFixture fixture(false);
    // Neither the store nor either of the journal's folders can be made: files in the way.
    QVERIFY(QDir().mkpath(fixture.location().path));
    for (const QString &folder :
         {fixture.location().journalFolder(), fixture.location().fallbackJournalFolder()}) {
        // The parent folder is made and then a plain file is put under the folder's own name, so
        // that mkpath fails there for any user.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile inTheWay(folder);
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    }
    ResultsStore store(fixture.location());
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    QSignalSpy durable(&store, &ResultsStore::durable);
    store.open();
    store.keep(samplePublication(u"1"_s, u"field A"_s));
    store.keep(samplePublication(u"2"_s, u"field A"_s));
    // An earlier notice may speak of fewer results, so all notices are searched for the one that
    // counts both.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::any_of(status.cbegin(), status.cend(), [](const QList<QVariant> &s) {
                return storeStatusText(s.first().value<StoreStatus>())
                    .contains(u"2 published results are held in memory only"_s);
            });
        },
        WaitMs));
    // With no store and no journal, nothing may be reported as durable.
    QCOMPARE(durable.size(), 0);
    const ResultsStore::Finished finished = store.finish(std::chrono::seconds(2));
    QCOMPARE(finished.leftOver, 2);
    // Here left over and lost are the same two, whereas a working journal brings lost down to 0.
    QCOMPARE(finished.lost, 2);
}

void TestStore::journalIsReplayedWithoutDuplicates()
{
    StoreFixture fixture(false);
    // The id is part of the entry and is written with it, so each copy of the line carries the
    // same id and can be recognised as the same publication.
    const JournalEntry a{QUuid::createUuid(), samplePublication(u"1"_s, u"field A"_s)};
    const JournalEntry b{QUuid::createUuid(), samplePublication(u"2"_s, u"field A"_s)};
    // A run that stored a and was killed before it emptied its journal, and one that wrote
    // b twice.
    {
        // This run keeps nothing. It only makes the store, so that the journals below meet an
        // existing one.
        ResultsStore store(fixture.location());
        QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
        store.open();
        QVERIFY(waitForSignal(kept, WaitMs));
    }
    writeJournal(fixture.location(), u"journal-run1.jsonl"_s, Journal::format(a));
    // Together the two files hold four lines, a twice and b twice.
    writeJournal(fixture.location(), u"journal-run2.jsonl"_s,
                 Journal::format(b) + Journal::format(a) + Journal::format(b));
    // The first start replays the two files above. The second replays run3, which holds only what
    // is stored by then.
    for (int start = 0; start < 2; ++start) {
        ResultsStore store(fixture.location());
        QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
        QSignalSpy status(&store, &ResultsStore::statusChanged);
        store.open();
        QCOMPARE(keptOnce(kept, 2),
                 (QList<StoredPublication>{{b.publication, 1}, {a.publication, 1}}));
        // The operator hears of what only the journal had, the first time; the second replay
        // stores nothing new and tells nothing.
        QStringList told;
        for (const QList<QVariant> &s : status)
            if (const auto one = s.first().value<StoreStatus>();
                one.reason == StoreStatus::Reason::JournalReplayed)
                told << storeStatusText(one);
        // The notice counts what was newly stored: 2 for the four lines of the first start. The
        // second start adds nothing and must stay silent.
        QCOMPARE(told, start == 0
                           ? QStringList{u"2 publications kept during the last run were "
                                         "stored in %1."_s.arg(fixture.location().displayName())}
                           : QStringList{});
        // A line taken for a new publication would show as a second revision of its match, which
        // the list of matches alone would show only by its number.
        QCOMPARE(revisionsOf(store, u"1"_s).size(), 1);
        QCOMPARE(revisionsOf(store, u"2"_s).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(journalFiles(fixture.location()).isEmpty(), WaitMs);
        // Replayed again (a kill before the files went): still once each.
        if (start == 0)
            writeJournal(fixture.location(), u"journal-run3.jsonl"_s,
                         Journal::format(a) + Journal::format(b));
    }
}

void TestStore::unreadableJournalLinesAreKeptAside_data()
{
    // The first row breaks off inside a string, the second is no JSON at all, and the third parses
    // but lacks the fields of a publication.
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("line torn by a crash") << QByteArray(R"({"uid":"0b5e","matchNo":"1)");
    QTest::newRow("not JSON") << QByteArray("\x01\x02 not json \xff");
    QTest::newRow("JSON but not a publication") << QByteArray(R"({"uid":"x","hello":1})");
}

void TestStore::unreadableJournalLinesAreKeptAside()
{
    QFETCH(QByteArray, bad);
    StoreFixture fixture(false);
    const JournalEntry good{QUuid::createUuid(), samplePublication(u"5"_s, u"field A"_s)};
    // The good line stands in the same file, so the test shows that one bad line does not cost the
    // others.
    writeJournal(fixture.location(), u"journal-crashed.jsonl"_s,
                 Journal::format(good) + bad + '\n');

    ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    store.open();
    QCOMPARE(keptOnce(kept, 1), (QList<StoredPublication>{{good.publication, 1}}));
    // The journal file itself must go once its good line is stored and its bad one is put aside,
    // or it would be replayed at every start.
    QTRY_VERIFY_WITH_TIMEOUT(journalFiles(fixture.location()).isEmpty(), WaitMs);

    const QDir folder(fixture.location().journalFolder());
    const QStringList aside = folder.entryList({u"unreadable-*"_s});
    QCOMPARE(aside.size(), 1);
    QFile file(folder.filePath(aside.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the bad line, byte for byte: the good one is in the store and must not be copied here.
    QCOMPARE(file.readAll(), bad + '\n');
    QVERIFY(waitForSignal(status, WaitMs));
    const auto told = status.first().first().value<StoreStatus>();
    // The operator is told the name of the file, so that the line can be looked at by hand.
    QVERIFY2(storeStatusText(told).contains(aside.first()), qPrintable(storeStatusText(told)));
}

void TestStore::untrustedJournalFileIsNeverRead_data()
{
    // Picks the branch of the test that changes the file's rights, its place or its owner.
    QTest::addColumn<QString>("how");
    QTest::newRow("writable by others") << u"chmod"_s;
    QTest::newRow("a link to a file elsewhere") << u"link"_s;
    QTest::newRow("owned by another user") << u"chown"_s;
}

void TestStore::untrustedJournalFileIsNeverRead()
{
    QFETCH(QString, how);
#ifdef Q_OS_WIN
    QSKIP("Windows keeps ownership and write rights in access lists, which the user's profile "
          "folder already limits to the user; links there are shortcut files");
#endif
    StoreFixture fixture(false);
    // The entry itself is well formed, so only the state of the file can keep it out of the store.
    const JournalEntry planted{QUuid::createUuid(), samplePublication(u"666"_s, u"intruder"_s)};
    const QByteArray line = Journal::format(planted);
    const QString path = writeJournal(fixture.location(), u"journal-planted.jsonl"_s, line);
    if (how == "chmod"_L1) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::WriteGroup | QFile::WriteOther));
    } else if (how == "link"_L1) {
        // The file moves out of the journal's folder and a link takes its old name, so the name
        // still fits while the content lies elsewhere.
        const QString elsewhere = QDir(fixture.folder()).filePath(u"elsewhere.jsonl"_s);
        QVERIFY(QFile::rename(path, elsewhere));
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        // The owner is looked at as well as the exit code, since a chown that reports success may
        // leave the file with the same user.
        const int changed = QProcess::execute(u"chown"_s, {u"nobody"_s, path});
        if (changed != 0 || QFileInfo(path).ownerId() == QFileInfo(fixture.folder()).ownerId())
            QSKIP("needs root to give a file to another user");
    }

    ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    store.open();
    // The list of matches shows that the store opened, so the notice below is about the journal
    // file and not about a failed open.
    QVERIFY(waitForSignal(kept, WaitMs));
    QVERIFY(waitForSignal(status, WaitMs));
    const auto told = status.first().first().value<StoreStatus>();
    QVERIFY(!told.saving());
    // The notice carries the new name, so the operator can find the file that was set aside.
    QVERIFY2(storeStatusText(told).contains(u"journal-planted.jsonl.untrusted-"_s),
             qPrintable(storeStatusText(told)));
    // Nothing of it stored, and nothing of it deleted.
    QCOMPARE(revisionsOf(store, u"666"_s).size(), 0);
    QCOMPARE(kept.last().first().value<QList<StoredPublication>>().size(), 0);
    const QStringList aside =
        QDir(fixture.location().journalFolder())
            .entryList({u"journal-planted.jsonl.untrusted-*"_s}, QDir::Files | QDir::System);
    // One file set aside, and still there: its content may be the only copy of something.
    QCOMPARE(aside.size(), 1);
}

void TestStore::journalFolderOfAnotherUserIsNotUsed()
{
    StoreFixture fixture(false);
    const JournalEntry planted{QUuid::createUuid(), samplePublication(u"666"_s, u"intruder"_s)};
    const QString path =
        writeJournal(fixture.location(), u"journal-planted.jsonl"_s, Journal::format(planted));
    const QString folder = fixture.location().journalFolder();
    // With -R the folder and the file in it both change owner. The check of the folder's owner
    // catches a chown that succeeded without changing anything.
    if (QProcess::execute(u"chown"_s, {u"-R"_s, u"nobody"_s, folder}) != 0 ||
        QFileInfo(folder).ownerId() == QFileInfo(fixture.folder()).ownerId())
        QSKIP("needs root to give a folder to another user");

    ResultsStore store(fixture.location());
    QSignalSpy stored(&store, &ResultsStore::stored);
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    store.open();
    store.keep(samplePublication(u"1"_s, u"field A"_s));
    // The database does not depend on this folder, so a new publication is stored as usual.
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, WaitMs);
    QVERIFY(waitForSignal(status, WaitMs));
    const auto told = status.first().first().value<StoreStatus>();
    // The store works, and yet the notice does not count as saving, because the journal behind it
    // cannot be used. It names the folder to put right.
    QVERIFY2(!told.saving() && storeStatusText(told).contains(QDir::toNativeSeparators(folder)),
             qPrintable(storeStatusText(told)));
    QCOMPARE(revisionsOf(store, u"666"_s).size(), 0);
    // Left as it was: neither read, nor renamed, nor written to.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System),
             QStringList{u"journal-planted.jsonl"_s});
    QVERIFY(QFileInfo::exists(path));
}

void TestStore::revisionsFollowPublishTime_data()
{
    addBackendRows();
}

void TestStore::revisionsFollowPublishTime()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    const QDateTime t = QDateTime(QDate(2024, 5, 4), QTime(14, 0), Qt::UTC);
    // The team marks the two publications that share station B and 9000 ms, as nothing else would
    // tell them apart in the comparison.
    const auto at = [&](const QString &station, int ms, const QString &team = u"58"_s) {
        Publication p = samplePublication(u"77"_s, station, team);
        p.publishedAt = t.addMSecs(ms);
        return p;
    };
    // Reaching the store in another order than they were published: a station back from
    // an outage brings the older ones late. Equal times go by station, and one station's
    // own in the same millisecond in the order it made them.
    const QList<Publication> arriving = {at(u"B"_s, 5000), at(u"B"_s, 9000, u"1"_s),
                                         at(u"A"_s, 0),    at(u"C"_s, 5000),
                                         at(u"A"_s, 5000), at(u"B"_s, 9000, u"2"_s)};
    // Sorted by time and then station: A at 0, then A, B and C at 5000, then the two of B at 9000,
    // 1 before 2 as they were made.
    const QList<Publication> expected = {arriving[2], arriving[4], arriving[0],
                                         arriving[3], arriving[1], arriving[5]};
    ResultsStore store(fixture.location());
    QSignalSpy stored(&store, &ResultsStore::stored);
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    store.open();
    for (const Publication &p : arriving)
        store.keep(p);
    // A number given at storing time can still move when an older publication arrives, so the
    // revisions are asked for only after all six are stored.
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), int(arriving.size()), WaitMs);
    QList<StoredPublication> wanted;
    for (int i = 0; i < expected.size(); ++i)
        wanted << StoredPublication{expected[i], i + 1};
    QCOMPARE(revisionsOf(store, u"77"_s), wanted);
    // The match list shows the latest by publish time, revision 6, which here is also the last to
    // arrive.
    QCOMPARE(keptOnce(kept, 1).first(), wanted.last());
}

void TestStore::vanishedFolderStartsNoNewStore()
{
    StoreFixture fixture(false);
    tallivo::StoreLocation location;
    // The store gets a folder of its own below the fixture's, so that the folder can be renamed as
    // a whole to play a drive that is unplugged.
    const QString drive = QDir(fixture.folder()).filePath(u"drive"_s);
    QVERIFY(QDir().mkpath(drive));
    location.path = QDir(drive).filePath(u"results.sqlite"_s);
    const Publication before = samplePublication(u"1"_s, u"field A"_s);
    const Publication during = samplePublication(u"2"_s, u"field A"_s);

    ResultsStore store(location);
    QSignalSpy stored(&store, &ResultsStore::stored);
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    QSignalSpy durable(&store, &ResultsStore::durable);
    store.open();
    store.keep(before);
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, WaitMs);
    // The drive goes: its path no longer leads to the folder the store opened.
    const QString away = drive + u"-away"_s;
    // Renamed and not deleted, so the database survives and can come back with its content.
    QVERIFY(QDir().rename(drive, away));
    store.keep(during);
    QVERIFY(waitForSignal(status, WaitMs));
    const auto told = status.first().first().value<StoreStatus>();
    QVERIFY(!told.saving());
    QVERIFY2(storeStatusText(told).contains(u"is gone"_s), qPrintable(storeStatusText(told)));
    // Connected after the first failure has been told, so it counts later attempts.
    QSignalSpy attempts(&store, &ResultsStore::attemptFailed);
    // One is durable because it was stored, the other because it waits in the journal.
    QTRY_COMPARE_WITH_TIMEOUT(durable.size(), 2, WaitMs);
    // Two more tries, at the store's own pace, find the drive still gone.
    const qsizetype triedBefore = attempts.size();
    // Counted from triedBefore, so that an attempt made before this point does not pass for one of
    // the two.
    QTRY_VERIFY_WITH_TIMEOUT(attempts.size() >= triedBefore + 2, WaitMs);
    // A store that made its folder again would start an empty database in the drive's place and
    // split the results over two files.
    QVERIFY(!QFileInfo::exists(drive));
    QCOMPARE(stored.size(), 1);
    // Back again: what waited is stored in the same store.
    QVERIFY(QDir().rename(away, drive));
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 2, WaitMs);
    // Revision 1 of match 2, stored once the path leads back. The retries in between must not have
    // left a copy.
    QCOMPARE(stored.at(1).first().value<StoredPublication>(), (StoredPublication{during, 1}));
    QCOMPARE(store.finish().leftOver, 0);
}

void TestStore::damagedFileIsSetAsideAndANewOneStarted_data()
{
    // The first row brings its bytes along. The second makes a database with the given SQL and
    // reads its bytes from the file afterwards.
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
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    } else {
        {
            // The inner block ends the connection object's life before removeDatabase, which must
            // not be called while a connection of that name is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(otherSql));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"other"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read after the connection is closed, so that these are the final bytes to compare the
        // set-aside file with.
        contents = file.readAll();
    }

    ResultsStore store(fixture.location());
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    QSignalSpy stored(&store, &ResultsStore::stored);
    store.open();
    store.keep(samplePublication(u"1"_s, u"field A"_s));
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, WaitMs);

    // One notice in all, and it counts as saving: the new store works, and the operator only has
    // to hear where the old file went.
    QCOMPARE(status.size(), 1);
    const auto told = status.first().first().value<StoreStatus>();
    QVERIFY(told.saving());
    const QStringList aside = QDir(fixture.folder()).entryList({u"results.sqlite.damaged-*"_s});
    QCOMPARE(aside.size(), 1);
    // Both names are needed: the file that was found damaged and the one it was renamed to.
    QVERIFY2(storeStatusText(told).contains(QDir::toNativeSeparators(path)) &&
                 storeStatusText(told).contains(aside.first()),
             qPrintable(storeStatusText(told)));
    QFile kept(QDir(fixture.folder()).filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Setting aside must not change a byte, since the file may belong to another program or still
    // be of use for a rescue.
    QCOMPARE(kept.readAll(), contents);
}

void TestStore::newerSchemaIsLeftAlone()
{
    StoreFixture fixture(false);
    {
        // The first start makes the store and its schema table, which the insert below needs.
        ResultsStore store(fixture.location());
        QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
        store.open();
        QVERIFY(waitForSignal(kept, WaitMs));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
        db.setDatabaseName(fixture.location().path);
        QVERIFY(db.open());
        // Adds a version far above the store's own, as a later release would leave it.
        QVERIFY(QSqlQuery(db).exec(u"INSERT INTO tallivo_schema (version) VALUES (99)"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"newer"_s);

    ResultsStore store(fixture.location());
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    store.open();
    QVERIFY(waitForSignal(status, WaitMs));
    const auto told = status.first().first().value<StoreStatus>();
    QVERIFY(!told.saving());
    // Told apart from a damaged file: the notice speaks of a newer release, and the last check
    // makes sure that the database was not renamed to start an empty one.
    QVERIFY2(storeStatusText(told).contains(u"newer Tallivo"_s), qPrintable(storeStatusText(told)));
    QVERIFY(QDir(fixture.folder()).entryList({u"*.damaged-*"_s}).isEmpty());
}

void TestStore::theNoticeFollowsTheCurrentFailure()
{
    StoreFixture fixture(false);
    ResultsStore::Times times;
    // Much shorter than a write waits for the lock, and checked every 50 ms, so that the notice of
    // a store that does not answer comes before the write gives up.
    times.hangAfter = std::chrono::milliseconds(200);
    times.watchEvery = std::chrono::milliseconds(50);
    ResultsStore store(fixture.location(), times);
    QSignalSpy kept(&store, &ResultsStore::keptMatchesChanged);
    QSignalSpy status(&store, &ResultsStore::statusChanged);
    store.open();
    // The store must be open before the lock is taken, or the opening would meet the lock in place
    // of the write.
    QVERIFY(waitForSignal(kept, WaitMs));

    // Another process holds the file's write lock: the store's write waits for it (not
    // answering), then gives up (locked), and is saved once the lock goes.
    const QString holder = u"lock holder"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, holder);
        db.setDatabaseName(fixture.location().path);
        QVERIFY(db.open());
        // Takes SQLite's write lock at once, without a change to the data, and holds it until the
        // rollback.
        QVERIFY(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s));
        store.keep(samplePublication(u"1"_s, u"field A"_s));
        // Searches every notice so far, because the one looked for may already have been followed
        // by another.
        const auto told = [&](const QString &words) {
            return std::any_of(status.cbegin(), status.cend(), [&](const QList<QVariant> &s) {
                return storeStatusText(s.first().value<StoreStatus>()).contains(words);
            });
        };
        QVERIFY(QTest::qWaitFor([&] { return told(u"has not answered for"_s); }, WaitMs));
        QVERIFY(QTest::qWaitFor([&] { return told(u"database is locked"_s); }, WaitMs));
        // Only after both notices have come. Released earlier, the write would succeed and the
        // second failure would never be told.
        QVERIFY(QSqlQuery(db).exec(u"ROLLBACK"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(holder);
    QVERIFY(QTest::qWaitFor(
        [&] { return !status.isEmpty() && status.last().first().value<StoreStatus>().saving(); },
        WaitMs));
    // Each failure as it happened (never the same twice in a row), with the store's own
    // words, then saving again. Reopening may meet the lock once more before it goes.
    QList<StoreStatus> told;
    for (const QList<QVariant> &s : status)
        told << s.first().value<StoreStatus>();
    using Reason = StoreStatus::Reason;
    // The shortest run is not answering, cannot write, saving again. A reopening that meets the
    // lock can add more in between, so only the first two and the last are fixed.
    QVERIFY(told.size() >= 3);
    QCOMPARE(told.first().reason, Reason::NotAnswering);
    QCOMPARE(told.at(1).reason, Reason::CannotWrite);
    QCOMPARE(told.at(1).detail, u"database is locked"_s);
    QCOMPARE(told.last().reason, Reason::SavingAgain);
    // Neighbours must differ, so a failure that goes on is told once and not at every retry.
    for (qsizetype i = 1; i < told.size(); ++i)
        QVERIFY2(told.at(i) != told.at(i - 1), qPrintable(storeStatusText(told.at(i))));
}

void TestStore::sqlErrorsAreNeverWordless_data()
{
    QTest::addColumn<QSqlError>("error");
    QTest::addColumn<QString>("described");
    // QSqlError takes the driver's text, then the database's, then the type. The line break and
    // space in the server's words must come out as a single space.
    QTest::newRow("the server's words first")
        << QSqlError(u"driver"_s, u"too many\n clients"_s, QSqlError::ConnectionError)
        << u"too many clients"_s;
    QTest::newRow("the driver's without the server's")
        << QSqlError(u"could not connect"_s, {}, QSqlError::ConnectionError)
        << u"could not connect"_s;
    QTest::newRow("a lost connection without words")
        << QSqlError({}, {}, QSqlError::ConnectionError)
        << u"the connection to the database failed without a reason"_s;
    // A text of nothing but a space counts as no words, so the type of error has to supply the
    // sentence.
    QTest::newRow("a commit without words") << QSqlError(u" "_s, {}, QSqlError::TransactionError)
                                            << u"a transaction failed without a reason"_s;
    QTest::newRow("a statement without words") << QSqlError({}, {}, QSqlError::StatementError)
                                               << u"the database failed without a reason"_s;
}

void TestStore::sqlErrorsAreNeverWordless()
{
    QFETCH(QSqlError, error);
    // Compares with the row's described column and names that column when it fails.
    QTEST(tallivo::describeSqlError(error), "described");
}

void TestStore::serverEndsSessionsOfAStationThatIsGone()
{
    QFETCH(bool, postgres);
    if (!postgres)
        QSKIP("an SQLite store has no server sessions");
    StoreFixture fixture(true);
    // The settings are looked at through the program's own Database, since a connection opened by
    // hand would show the server's defaults and not what the store asks for.
    tallivo::Database db(fixture.location(), u"sessions"_s);
    QVERIFY2(db.open(tallivo::Database::Mode::ReadOnly).error.isEmpty(), "the store must open");
    // As the server holds them for this session: a station whose link is gone is reaped by
    // the server's own keepalives (or unacknowledged data) within 30 s, and a transaction a
    // break left open lets go of its match's lock within 10 s.
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    // The address is null over a local socket, where the TCP settings do not apply, so that case
    // is told apart from a wrong setting.
    QVERIFY(q.exec(u"SELECT inet_client_addr() IS NOT NULL"_s) && q.next());
    QVERIFY2(q.value(0).toBool(), "the test's server must be reached over TCP");
    QHash<QString, double> seconds;
    QVERIFY(q.exec(u"SELECT name, setting, unit FROM pg_settings WHERE name IN "
                   "('tcp_keepalives_idle', 'tcp_keepalives_interval', 'tcp_keepalives_count', "
                   "'tcp_user_timeout', 'idle_in_transaction_session_timeout')"_s));
    // Brings all values to seconds: a setting of 10000 with unit ms becomes 10. The count of
    // probes has no unit and stays as it is.
    while (q.next())
        seconds.insert(q.value(0).toString(),
                       q.value(1).toDouble() / (q.value(2).toString() == u"ms"_s ? 1000 : 1));
    // A name the server does not know would be missing from the result and read as 0 below, so all
    // five are required first.
    QCOMPARE(seconds.size(), 5);
    // The silence before the first probe plus all the probes that go unanswered: 10 s idle and 3
    // probes 5 s apart would make 25 s.
    const double keepalive =
        seconds[u"tcp_keepalives_idle"_s] +
        seconds[u"tcp_keepalives_interval"_s] * seconds[u"tcp_keepalives_count"_s];
    QVERIFY2(keepalive > 0 && keepalive <= 30, qPrintable(QString::number(keepalive)));
    const double unacknowledged = seconds[u"tcp_user_timeout"_s];
    // Above zero matters as much as the limit: 0 leaves this timeout to the operating system, and
    // for the idle transaction below it means no timeout at all.
    QVERIFY2(unacknowledged > 0 && unacknowledged <= 30,
             qPrintable(QString::number(unacknowledged)));
    const double idle = seconds[u"idle_in_transaction_session_timeout"_s];
    QVERIFY2(idle > 0 && idle <= 10, qPrintable(QString::number(idle)));
}

// A main without a GUI still has the event loop that the waits need for delivering signals.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
