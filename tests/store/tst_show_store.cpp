// The show's settings and steps in the store: shared by stations on one store, followed by
// another station, and kept within bounds whatever the store holds.

#include "Database.h"
#include "ScheduleTable.h"
#include "ShowStore.h"
#include "ShowSync.h"
#include "ShowTable.h"
#include "StoreFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

#include <algorithm>
#include <initializer_list>
#include <vector>

using namespace Qt::StringLiterals;
using tallivo::ShowSettings;
using tallivo::ShowStore;

namespace {

constexpr int WaitMs = 20000;

// Short looks, so that a test takes a fraction of a second.
void openFast(ShowStore &store)
{
    store.open(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
}

QByteArray step(const QString &station, int seq, int elapsedMs = 0, bool held = false)
{
    return QJsonDocument(QJsonObject{{u"seq"_s, seq},
                                     {u"station"_s, station},
                                     {u"kind"_s, u"standings"_s},
                                     {u"held"_s, held},
                                     {u"durationMs"_s, 10000},
                                     {u"elapsedMs"_s, elapsedMs},
                                     {u"next"_s, QJsonValue::Null}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The last step the spy heard of the station, once one with the sequence number came.
QJsonObject stepOnce(QSignalSpy &spy, const QString &station, int seq)
{
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QList<QVariant> &args : std::as_const(spy))
                if (args.at(0).toString() == station) {
                    found = object(args.at(1).toByteArray());
                    if (found.value(u"seq"_s).toInt() == seq)
                        return true;
                }
            return false;
        },
        WaitMs);
    return found;
}

// Each store has looked `times` more at its own interval (looked: settingsLooked or
// stepsLooked), and whatever those looks found has been told: what "nothing more comes"
// waits for, rather than a guess at time.
bool looksGoBy(std::initializer_list<ShowStore *> stores, void (ShowStore::*looked)(), int times)
{
    QObject here;
    std::vector<int> counts(stores.size(), 0);
    std::size_t i = 0;
    for (ShowStore *store : stores)
        QObject::connect(store, looked, &here, [&counts, at = i++] { ++counts[at]; });
    return QTest::qWaitFor(
        [&] {
            return std::all_of(counts.cbegin(), counts.cend(),
                               [times](int n) { return n >= times; });
        },
        WaitMs);
}

ShowSettings edited()
{
    ShowSettings s;
    s.resultMs = 3000;
    s.standingsPageMs = 2000;
    s.nextMatchMs = 4000;
    s.slideMs = 5000;
    s.standingsOn = false;
    s.nextMatchOn = true;
    s.slidesOn = false;
    s.standingsRowsPerPage = 12;
    s.slideTimesMs = {{u"sponsor é.png"_s, 7000}, {u"b.gif"_s, 1000}};
    return s;
}

} // namespace

class TestShowStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void settingsFromTheStoreStayInBounds_data();
    void settingsFromTheStoreStayInBounds();
    void twoStationsShareTheSettings_data() { addBackendRows(); }
    void twoStationsShareTheSettings();
    void oneStationFollowsAnothersStep_data() { addBackendRows(); }
    void oneStationFollowsAnothersStep();
    void madeUpStationNamesFollowABoundedFew();
    void upgradesAStoreOfTheEarlierSchema();
    void timesForThisRunAreNeverKept_data() { addBackendRows(); }
    void timesForThisRunAreNeverKept();
};

void TestShowStore::settingsFromTheStoreStayInBounds_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("resultMs");
    QTest::addColumn<int>("slideMs");
    QTest::addColumn<bool>("standingsOn");
    QTest::addColumn<int>("rowsPerPage");

    const ShowSettings d;
    QTest::newRow("not json") << QByteArray("not json") << false << 0 << 0 << false << 0;
    QTest::newRow("an array") << QByteArray("[1,2]") << false << 0 << 0 << false << 0;
    QTest::newRow("empty object") << QByteArray("{}") << true << d.resultMs << d.slideMs
                                  << d.standingsOn << d.standingsRowsPerPage;
    QTest::newRow("in bounds") << QByteArray(R"({"resultMs":2000,"slideMs":60000,)"
                                             R"("standingsOn":false,"standingsRowsPerPage":5})")
                               << true << 2000 << 60000 << false << 5;
    QTest::newRow("below bounds") << QByteArray(
                                         R"({"resultMs":-5,"slideMs":0,"standingsRowsPerPage":-1})")
                                  << true << 1000 << 1000 << d.standingsOn << 1;
    QTest::newRow("beyond an int")
        << QByteArray(R"({"resultMs":1e300,"slideMs":9999999999,"standingsRowsPerPage":1e20})")
        << true << 3600000 << 3600000 << d.standingsOn << 100;
    QTest::newRow("wrong types") << QByteArray(
                                        R"({"resultMs":"3000","slideMs":null,"standingsOn":"no",)"
                                        R"("standingsRowsPerPage":true,"slideTimesMs":[1]})")
                                 << true << d.resultMs << d.slideMs << d.standingsOn
                                 << d.standingsRowsPerPage;
}

void TestShowStore::settingsFromTheStoreStayInBounds()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    const auto settings = tallivo::show_table::settingsFromJson(json);
    QCOMPARE(settings.has_value(), read);
    if (!read)
        return;
    QFETCH(int, resultMs);
    QFETCH(int, slideMs);
    QFETCH(bool, standingsOn);
    QFETCH(int, rowsPerPage);
    QCOMPARE(settings->resultMs, resultMs);
    QCOMPARE(settings->slideMs, slideMs);
    QCOMPARE(settings->standingsOn, standingsOn);
    QCOMPARE(settings->standingsRowsPerPage, rowsPerPage);
    // What was read goes back to the store as it was read.
    QCOMPARE(tallivo::show_table::settingsFromJson(tallivo::show_table::settingsToJson(*settings)),
             settings);
}

void TestShowStore::twoStationsShareTheSettings()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    ShowStore north(fixture.location());
    ShowStore south(fixture.location());
    QSignalSpy northHeard(&north, &ShowStore::settingsChanged);
    QSignalSpy southHeard(&south, &ShowStore::settingsChanged);
    openFast(north);
    openFast(south);

    north.saveSettings(edited());
    QVERIFY(waitForSignal(southHeard, WaitMs));
    QCOMPARE(southHeard.takeFirst().first().value<ShowSettings>(), edited());

    ShowSettings again = edited();
    again.resultMs = 9000;
    again.slideTimesMs.remove(u"b.gif"_s);
    south.saveSettings(again);
    QVERIFY(waitForSignal(northHeard, WaitMs));
    QCOMPARE(northHeard.takeFirst().first().value<ShowSettings>(), again);
    // A station is not told of its own save: the operator's next edit would be undone by it.
    QVERIFY(looksGoBy({&north, &south}, &ShowStore::settingsLooked, 3));
    QVERIFY(southHeard.isEmpty());
    QVERIFY(northHeard.isEmpty());

    // A station started later begins with what the others saved.
    ShowStore later(fixture.location());
    QSignalSpy laterHeard(&later, &ShowStore::settingsChanged);
    openFast(later);
    QVERIFY(waitForSignal(laterHeard, WaitMs));
    QCOMPARE(laterHeard.takeFirst().first().value<ShowSettings>(), again);
}

void TestShowStore::oneStationFollowsAnothersStep()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    ShowStore north(fixture.location());
    ShowStore south(fixture.location());
    QSignalSpy followed(&south, &ShowStore::stepRead);
    openFast(north);
    openFast(south);

    north.writeStep(u"north"_s, step(u"north"_s, 1));
    north.writeStep(u"north"_s, step(u"north"_s, 2));
    // Written (a third station has read it), then read a while later: the step has run on
    // for that long meanwhile (the row aged in the store rather than by waiting).
    {
        ShowStore probe(fixture.location());
        QSignalSpy probed(&probe, &ShowStore::stepRead);
        openFast(probe);
        probe.follow(u"north"_s);
        QCOMPARE(stepOnce(probed, u"north"_s, 2).value(u"seq"_s).toInt(), 2);
    }
    QVERIFY(fixture.exec(u"UPDATE show_step SET written_ms = written_ms - 4000"_s));
    south.follow(u"north"_s);
    const QJsonObject first = stepOnce(followed, u"north"_s, 2);
    QCOMPARE(first.value(u"seq"_s).toInt(), 2);
    QCOMPARE(first.value(u"station"_s).toString(), u"north"_s);
    QVERIFY2(first.value(u"elapsedMs"_s).toInt() >= 4000,
             qPrintable(QString::number(first.value(u"elapsedMs"_s).toInt())));
    QVERIFY(first.value(u"elapsedMs"_s).toInt() <= 14000);

    // Every later step follows; a held one stands still.
    followed.clear();
    north.writeStep(u"north"_s, step(u"north"_s, 3, 1500, true));
    const QJsonObject held = stepOnce(followed, u"north"_s, 3);
    QCOMPARE(held.value(u"seq"_s).toInt(), 3);
    QCOMPARE(held.value(u"elapsedMs"_s).toInt(), 1500);
    QCOMPARE(held.value(u"held"_s).toBool(), true);
    // The same step is told once.
    QVERIFY(looksGoBy({&south}, &ShowStore::stepsLooked, 3));
    QCOMPARE(followed.size(), 1);

    // Another station's steps are not sent to a web view that did not ask for them.
    north.writeStep(u"east"_s, step(u"east"_s, 1));
    north.writeStep(u"north"_s, step(u"north"_s, 4));
    QCOMPARE(stepOnce(followed, u"north"_s, 4).value(u"seq"_s).toInt(), 4);
    for (const QList<QVariant> &args : std::as_const(followed))
        QCOMPARE(args.at(0).toString(), u"north"_s);
}

void TestShowStore::madeUpStationNamesFollowABoundedFew()
{
    StoreFixture fixture(false);
    ShowStore writer(fixture.location());
    ShowStore reader(fixture.location());
    QSignalSpy followed(&reader, &ShowStore::stepRead);
    openFast(writer);
    openFast(reader);
    constexpr int Asked = ShowStore::MostFollowed + 24;
    for (int i = 0; i < Asked; ++i)
        reader.follow(u"s%1"_s.arg(i));
    reader.follow(QString(ShowStore::LongestStationName + 1, u'x'));
    reader.follow(QString());
    // Asked for last: once its step is heard, the reader has taken every name before it.
    reader.follow(u"last"_s);
    writer.writeStep(u"last"_s, step(u"last"_s, 1));
    QCOMPARE(stepOnce(followed, u"last"_s, 1).value(u"seq"_s).toInt(), 1);
    followed.clear();

    for (int i = 0; i < Asked; ++i)
        writer.writeStep(u"s%1"_s.arg(i), step(u"s%1"_s.arg(i), 1));
    writer.writeStep(QString(ShowStore::LongestStationName + 1, u'x'), step(u"x"_s, 1));
    writer.writeStep(u"last"_s, step(u"last"_s, 2));
    QVERIFY(QTest::qWaitFor([&] { return followed.size() >= ShowStore::MostFollowed; }, WaitMs));
    QVERIFY(looksGoBy({&reader}, &ShowStore::stepsLooked, 3));
    QSet<QString> heard;
    for (const QList<QVariant> &args : std::as_const(followed))
        heard.insert(args.at(0).toString());
    QSet<QString> latest{u"last"_s};
    for (int i = Asked - ShowStore::MostFollowed + 1; i < Asked; ++i)
        latest.insert(u"s%1"_s.arg(i));
    QCOMPARE(heard, latest);
}

// A store kept by the previous Tallivo, with a publication and a schedule, takes the show's
// tables and keeps what it had.
void TestShowStore::upgradesAStoreOfTheEarlierSchema()
{
    StoreFixture fixture(false);
    QVERIFY(writeFirstSchemaStore(fixture.location().path));
    {
        // And then as the Tallivo that added the event's tables left it.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"earlier"_s);
        db.setDatabaseName(fixture.location().path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &sql : tallivo::schedule_table::migrationSqlite())
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(u"INSERT INTO tallivo_schema (version) VALUES (2)"_s));
        QVERIFY(q.exec(u"INSERT INTO event_team (position, team_no, name) VALUES (1, '58', "
                       "'Robo')"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"earlier"_s);

    {
        ShowStore store(fixture.location());
        QSignalSpy heard(&store, &ShowStore::settingsChanged);
        openFast(store);
        store.saveSettings(edited());
        ShowStore other(fixture.location());
        QSignalSpy otherHeard(&other, &ShowStore::settingsChanged);
        openFast(other);
        QVERIFY(waitForSignal(otherHeard, WaitMs));
        QCOMPARE(otherHeard.first().first().value<ShowSettings>(), edited());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"after"_s);
    db.setDatabaseName(fixture.location().path);
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(u"SELECT MAX(version) FROM tallivo_schema"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), tallivo::Database::SchemaVersion);
        QCOMPARE(q.value(0).toInt(), 5);
        QVERIFY(q.exec(u"SELECT COUNT(*) FROM publication"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.exec(u"SELECT name FROM event_team"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"Robo"_s);
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(u"after"_s);
}

// A station started with times of its own for this run (the command line's) runs with them,
// keeps the operator's edits for every station, and never the times it was given.
void TestShowStore::timesForThisRunAreNeverKept()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    tallivo::ShowTimes thisRun;
    thisRun.resultMs = 3000;
    thisRun.slideMs = 2000;
    tallivo::ShowSettingsSync north(thisRun);
    ShowStore northStore(fixture.location());
    QObject::connect(&north, &tallivo::ShowSettingsSync::saveWanted, &northStore,
                     &ShowStore::saveSettings);
    QObject::connect(&northStore, &ShowStore::settingsChanged, &north,
                     &tallivo::ShowSettingsSync::storeRead);
    QSignalSpy runWith(&north, &tallivo::ShowSettingsSync::effectiveChanged);
    ShowStore south(fixture.location());
    QSignalSpy southHeard(&south, &ShowStore::settingsChanged);
    openFast(northStore);
    openFast(south);
    QCOMPARE(north.effective().resultMs, 3000);
    QCOMPARE(north.effective().slideMs, 2000);

    // An edit of something else: the store gets the kept times, not this run's.
    ShowSettings before = north.effective();
    ShowSettings after = before;
    after.standingsOn = false;
    after.slideTimesMs.insert(u"a.png"_s, 4000);
    north.edited(before, after);
    QVERIFY(waitForSignal(southHeard, WaitMs));
    ShowSettings kept = southHeard.takeFirst().first().value<ShowSettings>();
    QCOMPARE(kept.resultMs, ShowSettings().resultMs);
    QCOMPARE(kept.slideMs, ShowSettings().slideMs);
    QCOMPARE(kept.standingsOn, false);
    QCOMPARE(kept.slideTimesMs, (QHash<QString, int>{{u"a.png"_s, 4000}}));
    QCOMPARE(north.effective(), after);

    // Another station's change comes through, under this run's times.
    ShowSettings southEdit = kept;
    southEdit.resultMs = 20000;
    southEdit.nextMatchMs = 6000;
    south.saveSettings(southEdit);
    QVERIFY(QTest::qWaitFor([&] { return north.stored() == southEdit; }, WaitMs));
    QVERIFY(!runWith.isEmpty());
    QCOMPARE(runWith.last().first().value<ShowSettings>(), north.effective());
    QCOMPARE(north.effective().nextMatchMs, 6000);
    QCOMPARE(north.effective().resultMs, 3000);

    // The operator's own edit of a time given for this run replaces it, and is kept.
    before = north.effective();
    after = before;
    after.resultMs = 5000;
    north.edited(before, after);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !southHeard.isEmpty() &&
                   southHeard.last().first().value<ShowSettings>().resultMs == 5000;
        },
        WaitMs));
    kept = southHeard.last().first().value<ShowSettings>();
    QCOMPARE(kept.slideMs, ShowSettings().slideMs);
    QCOMPARE(kept.nextMatchMs, 6000);
    QCOMPARE(north.effective().resultMs, 5000);
    QCOMPARE(north.effective().slideMs, 2000);
}

QTEST_GUILESS_MAIN(TestShowStore)
#include "tst_show_store.moc"
