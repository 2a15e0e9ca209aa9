#include "Database.h"
#include "Dialogs.h"
#include "Operator.h"
#include "ScheduleTable.h"
#include "Scoreboard.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;
using tallivo::Scoreboard;

namespace {

constexpr int WaitMs = 60000;

QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

const QByteArray ScheduleFile = "match,red1,red2,blue1,blue2,time,field\n"
                                "1,4321,1234,5555,6666,09:00,A\n"
                                "2,11,12,13,14,09:10,B\n";
const QByteArray TeamFile = "team,name\n4321,Gear Grinders\n1234,Bolts\n5555,Sparks\n"
                            "6666,Cogs\n11,K\n12,L\n13,M\n14,N\n";

} // namespace

class TestEventDesk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void loadFromTheContextMenu();
    void doubleClickReadiesTheMatch();
    void namesInTheResultsWindow();
    void twoStationsSeeOneSchedule_data();
    void twoStationsSeeOneSchedule();

private:
    std::unique_ptr<Scoreboard> board(const QString &station);
    QTableView *scheduleTable(Scoreboard &board);

    std::unique_ptr<StoreFixture> m_fixture;
    std::vector<std::unique_ptr<Scoreboard>> m_boards;
};

void TestEventDesk::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
}

void TestEventDesk::cleanup()
{
    m_boards.clear();
    m_fixture.reset();
}

std::unique_ptr<Scoreboard> TestEventDesk::board(const QString &station)
{
    tallivo::Options options;
#ifdef TALLIVO_WEB
    options.listen.enabled = false;
#endif
    options.database = m_fixture->location();
    options.station = station;
    auto made = std::make_unique<Scoreboard>(options);
    QSignalSpy changed(&made->eventDesk(), &tallivo::EventDesk::changed);
    made->show();
    if (!QTest::qWaitForWindowExposed(&made->entry()) ||
        !QTest::qWaitFor([&] { return changed.size() >= 2; }, WaitMs))
        qFatal("the scoreboard did not read its store");
    return made;
}

QTableView *TestEventDesk::scheduleTable(Scoreboard &board)
{
    return find<QTableView>(&board.resultsWindow(), u"tblSchedule"_s);
}

void TestEventDesk::loadFromTheContextMenu()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    m_boards.push_back(board(u"A"_s));
    Scoreboard &b = *m_boards.front();

    QStringList menu;
    for (const QAction *action : b.entry().actions())
        menu << action->text();
    QCOMPARE(menu, (QStringList{u"&Results..."_s, u"&Next match"_s, u"Load &schedule..."_s,
                                u"Load &team list..."_s}));

    QTableView *table = scheduleTable(b);
    QCOMPARE(table->model()->rowCount(), 0);
    auto *tabs = find<QTabWidget>(&b.resultsWindow(), u"tabResults"_s);
    QStringList pages;
    for (int i = 0; i < tabs->count(); ++i)
        pages << tabs->tabText(i);
    QVERIFY2(pages.indexOf(u"Sched&ule"_s) > 0, qPrintable(pages.join(u", "_s)));

    const QString good = writeFile(m_fixture->folder(), u"schedule.csv"_s, ScheduleFile);
    {
        OpenDialogAnswer answer(good);
        b.eventDesk().loadScheduleAction().trigger();
    }
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, WaitMs));
    QMessageBox *box = b.eventDesk().notice().box();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->windowTitle(), u"Tallivo: schedule loaded"_s);
    QCOMPARE(box->text(), u"2 matches loaded from %1."_s.arg(QDir::toNativeSeparators(good)));
    QCOMPARE(cells(table, 0), (QStringList{u"1"_s, u"2"_s}));
    QCOMPARE(cells(table, 1), (QStringList{u"4321 & 1234"_s, u"11 & 12"_s}));
    QCOMPARE(cells(table, 5), (QStringList{u"next"_s, QString()}));

    // A bad file: the operator is told where, and the schedule stays.
    const QString bad = writeFile(m_fixture->folder(), u"bad.csv"_s,
                                  "match,red1,red2,blue1,blue2\n1,1,2,3,4\n1,5,6,7,8\n");
    QSignalSpy finished(&b.eventDesk().store(), &tallivo::EventStore::importFinished);
    // The box already up is the one that tells it, once the import's answer is back.
    QSignalSpy retitled(box, &QWidget::windowTitleChanged);
    {
        OpenDialogAnswer answer(bad);
        b.eventDesk().loadScheduleAction().trigger();
    }
    QVERIFY(waitForSignal(finished, WaitMs));
    QVERIFY(waitForSignal(retitled, WaitMs));
    QCOMPARE(b.eventDesk().notice().box(), box);
    QCOMPARE(box->windowTitle(), u"Tallivo: schedule not loaded"_s);
    QCOMPARE(box->text(), u"%1:\nline 3, column 1 (match): match 1 is already on line 2\n\n"
                          "Nothing was changed."_s.arg(QDir::toNativeSeparators(bad)));
    QVERIFY(!box->frameGeometry().intersects(b.entry().frameGeometry()));
    QCOMPARE(cells(table, 0), (QStringList{u"1"_s, u"2"_s}));

    // The team list: names beside the numbers.
    const QString teams = writeFile(m_fixture->folder(), u"teams.csv"_s, TeamFile);
    {
        OpenDialogAnswer answer(teams);
        b.eventDesk().loadTeamListAction().trigger();
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return cells(table, 1).value(0) == u"4321 Gear Grinders & 1234 Bolts"_s; }, WaitMs));
}

void TestEventDesk::doubleClickReadiesTheMatch()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    m_boards.push_back(board(u"A"_s));
    Scoreboard &b = *m_boards.front();
    b.eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QTableView *table = scheduleTable(b);
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, WaitMs));
    b.resultsWindow().show();
    {
        auto *pages = find<QTabWidget>(&b.resultsWindow(), u"tabResults"_s);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == u"Sched&ule"_s)
                pages->setCurrentIndex(i);
    }
    QVERIFY(QTest::qWaitForWindowExposed(&b.resultsWindow()));
    b.resultsWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b.resultsWindow()));
    const QRect second = table->visualRect(table->model()->index(1, 0));
    // A double-click as the mouse sends it: a click, then the second press as a double one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtMatchNo"_s)->text(), u"2"_s);
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtTeamNo2_Blue"_s)->text(), u"14"_s);
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtYellow_Red"_s)->text(), u"0"_s);
}

void TestEventDesk::namesInTheResultsWindow()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    {
        tallivo::Database db(m_fixture->location(), u"setup"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        QVERIFY(tallivo::schedule_table::importFile(db, tallivo::schedule_table::Kind::TeamList,
                                                    TeamFile)
                    .errors.isEmpty());
    }
    m_boards.push_back(board(u"A"_s));
    Scoreboard &b = *m_boards.front();
    WarningWatcher watcher;
    for (const QString &action :
         {u"txtMatchNo=7"_s, u"txtTeamNo1_Red=4321"_s, u"txtTeamNo2_Red=1234"_s,
          u"txtTeamNo1_Blue=5555"_s, u"txtTeamNo2_Blue=99"_s, u"update"_s})
        perform(&b.entry(), action);
    auto *matches = find<QTableView>(&b.resultsWindow(), u"tblMatches"_s);
    QVERIFY(QTest::qWaitFor([&] { return matches->model()->rowCount() == 1; }, WaitMs));
    QCOMPARE(cells(matches, 2), QStringList{u"4321 Gear Grinders & 1234 Bolts"_s});
    QCOMPARE(cells(matches, 3), QStringList{u"5555 Sparks & 99"_s});
    // The audience window stays with team numbers alone.
    QCOMPARE(spoken(find<QLabel>(&b.entry().frmSecondaryScreen(), u"lblTeamNo_Red"_s)),
             u"4321 & 1234"_s);
}

void TestEventDesk::twoStationsSeeOneSchedule_data()
{
    addBackendRows();
}

void TestEventDesk::twoStationsSeeOneSchedule()
{
    QFETCH(bool, postgres);
    m_fixture = std::make_unique<StoreFixture>(postgres);
    m_boards.push_back(board(u"A"_s));
    m_boards.push_back(board(u"B"_s));
    Scoreboard &a = *m_boards.at(0);
    Scoreboard &b = *m_boards.at(1);
    a.eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    // B learns of it by itself, without a restart.
    QTableView *table = scheduleTable(b);
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, WaitMs));
    QCOMPARE(cells(table, 0), (QStringList{u"1"_s, u"2"_s}));

    // A match published on A is played on B's tab, and B's Ctrl+N goes on to the next.
    WarningWatcher watcher;
    perform(&a.entry(), u"txtMatchNo=1"_s);
    perform(&a.entry(), u"update"_s);
    QVERIFY(QTest::qWaitFor([&] { return cells(table, 5).value(0) == u"played"_s; }, WaitMs));
    QCOMPARE(cells(table, 5).value(1), u"next"_s);
    b.entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b.entry()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtMatchNo"_s)->text(), u"2"_s);
}

QTEST_MAIN(TestEventDesk)
#include "tst_event_desk.moc"
