/*
 * Drives whole scoreboards through their windows, on a store made anew for each test, and checks
 * how an imported schedule, team names, published matches and withdrawals show up there. A test
 * fills m_fixture first, because board() takes the store's location from it, and then pushes the
 * scoreboards it needs into m_boards. Input goes in as keys, clicks and answered dialogs, or
 * straight into the event desk where the dialog is not the point. Results come back
 * asynchronously, so a test waits for table cells or a signal before it compares. Two boards on
 * one store act as stations A and B, to show that a change on one reaches the other; one test
 * leaves the windows out and works on the stores directly.
 */
#include "Database.h"
#include "Dialogs.h"
#include "EventStore.h"
#include "Operator.h"
#include "ResultsStore.h"
#include "ScheduleTable.h"
#include "Scoreboard.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;
using tallivo::Scoreboard;

namespace {

// Upper limit for a wait, in milliseconds. The waits end as soon as their condition holds, so a
// generous limit costs time only when a test is failing.
constexpr int WaitMs = 60000;

// Replaces a file of the same name and returns its full path. A failure ends the whole program
// through qFatal, because QVERIFY returns without a value and so cannot stand in a function that
// returns one.
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Leaving the function closes the file, so its bytes are flushed before the caller hands the
    // path to an import.
    return path;
}

// Match 1 is 4321 & 1234 against 5555 & 6666, match 2 is 11 & 12 against 13 & 14; the tests spell
// out these numbers. The last line must keep its line break, since one test appends a third match
// to this text.
const QByteArray ScheduleFile = "match,red1,red2,blue1,blue2,time,field\n"
                                "1,4321,1234,5555,6666,09:00,A\n"
                                "2,11,12,13,14,09:10,B\n";
// Answers the next confirmation with a reason: records what it asks, types the reason and
// clicks the button named, as the operator would.
class ConfirmAnswer : public QObject
{
public:
    // Create it before the key press that opens the dialog: a modal dialog can hold the caller in
    // an event loop of its own, and the timer goes on firing in that loop. Each object answers one
    // dialog.
    explicit ConfirmAnswer(QString button, QString reason = {})
        : m_button(std::move(button)), m_reason(std::move(reason))
    {
        // An interval of zero fires whenever the event loop has nothing else waiting, so this
        // polls until the dialog is up.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || dialog->objectName() != u"dlgConfirm"_s)
                return;
            // Stopped before anything is typed or clicked, so that a further timeout during the
            // click cannot answer a second time.
            m_timer.stop();
            // Title and question are read before the click, which may close the dialog.
            title = dialog->windowTitle();
            question = find<QLabel>(dialog, u"lblQuestion"_s)->text();
            QTest::keyClicks(find<QLineEdit>(dialog, u"txtReason"_s), m_reason);
            QTest::mouseClick(find<QPushButton>(dialog, m_button), Qt::LeftButton);
            answered = true;
        });
        m_timer.start();
    }

    // Set last, after the click, so a test that sees it true can rely on title and question being
    // filled.
    bool answered = false;
    QString title, question;

private:
    QString m_button, m_reason;
    QTimer m_timer;
};

// A row clicked as the operator clicks it: the table takes the focus and the row.
void clickRow(QTableView *view, int row)
{
    // visualRect() answers in the viewport's coordinates, which is why the click goes to the
    // viewport and not to the view itself.
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// Names all eight teams of ScheduleFile. Team 99 is left without a name, which
// namesInTheResultsWindow() relies on.
const QByteArray TeamFile = "team,name\n4321,Gear Grinders\n1234,Bolts\n5555,Sparks\n"
                            "6666,Cogs\n11,K\n12,L\n13,M\n14,N\n";

} // namespace

// Qt Test runs each slot as a test, and a slot with a matching _data slot once for each row that
// one adds. Every test builds its own store and boards, so none depends on what ran before it.
class TestEventDesk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void loadFromTheContextMenu();
    void doubleClickReadiesTheMatch();
    void namesInTheResultsWindow();
    void onlyTheSchedulesMatchesAreSent();
    void twoStationsSeeOneSchedule_data();
    void twoStationsSeeOneSchedule();
    void withdrawnMistakeIsUnplayedAgain_data();
    void withdrawnMistakeIsUnplayedAgain();
    void correctedAtOnceIsPlayed();

private:
    std::unique_ptr<Scoreboard> board(const QString &station);
    QTableView *scheduleTable(Scoreboard &board);

    // Declared before m_boards: members are destroyed in reverse order, so the boards would go
    // before their store even without cleanup().
    std::unique_ptr<StoreFixture> m_fixture;
    // Kept in the order they were pushed; the two-station tests take index 0 as A and index 1 as
    // B.
    std::vector<std::unique_ptr<Scoreboard>> m_boards;
};

void TestEventDesk::initTestCase()
{
    // Sends Qt's standard paths to test locations, so a run does not touch the user's own settings
    // or data.
    QStandardPaths::setTestModeEnabled(true);
    // Fixes how numbers and dates are written, whatever the locale of the machine, as the tests
    // compare exact texts.
    QLocale::setDefault(QLocale::c());
}

// Runs after every test and every data row, also when a check failed and returned early, so
// nothing is carried into the next one.
void TestEventDesk::cleanup()
{
    // The boards work on the fixture's store, so they have to be gone before it is.
    m_boards.clear();
    m_fixture.reset();
}

// Needs m_fixture to be set. It returns only once the entry window is exposed and the event desk
// has reported two changes, so a test starts from a board that has read its store.
std::unique_ptr<Scoreboard> TestEventDesk::board(const QString &station)
{
    tallivo::Options options;
#ifdef TALLIVO_WEB
    // Nothing in these tests connects to the web view, so it stays off.
    options.listen.enabled = false;
#endif
    options.database = m_fixture->location();
    options.station = station;
    auto made = std::make_unique<Scoreboard>(options);
    // Spying starts before show(), so changes that follow from showing the window are counted.
    QSignalSpy changed(&made->eventDesk(), &tallivo::EventDesk::changed);
    made->show();
    if (!QTest::qWaitForWindowExposed(&made->entry()) ||
        !QTest::qWaitFor([&] { return changed.size() >= 2; }, WaitMs))
        qFatal("the scoreboard did not read its store");
    return made;
}

QTableView *TestEventDesk::scheduleTable(Scoreboard &board)
{
    // Found by object name, which works while the Results window is still hidden; several tests
    // read the table's model without ever showing it.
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
    // Compares the whole list, so an added, renamed or reordered action fails here too.
    QCOMPARE(menu, (QStringList{u"&Results..."_s, u"&Next match"_s, u"Load &schedule..."_s,
                                u"Load &team list..."_s}));

    QTableView *table = scheduleTable(b);
    QCOMPARE(table->model()->rowCount(), 0);
    auto *tabs = find<QTabWidget>(&b.resultsWindow(), u"tabResults"_s);
    QStringList pages;
    for (int i = 0; i < tabs->count(); ++i)
        pages << tabs->tabText(i);
    // Greater than 0 asks for two things: the page exists (a missing one gives -1) and it is not
    // the first tab.
    QVERIFY2(pages.indexOf(u"Sched&ule"_s) > 0, qPrintable(pages.join(u", "_s)));

    const QString good = writeFile(m_fixture->folder(), u"schedule.csv"_s, ScheduleFile);
    {
        // The answer has to be in place before the action is triggered, since triggering opens the
        // file dialog.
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
    // Column 5 holds a match's state. With nothing published, the first match is next and the
    // second has an empty cell.
    QCOMPARE(cells(table, 5), (QStringList{u"next"_s, QString()}));

    // A bad file: the operator is told where, and the schedule stays.
    const QString bad = writeFile(m_fixture->folder(), u"bad.csv"_s,
                                  "match,red1,red2,blue1,blue2\n1,1,2,3,4\n1,5,6,7,8\n");
    // Both spies are set up before the import is triggered, so neither signal can slip by before
    // the waits below.
    QSignalSpy finished(&b.eventDesk().store(), &tallivo::EventStore::importFinished);
    // The box already up is the one that tells it, once the import's answer is back.
    QSignalSpy retitled(box, &QWidget::windowTitleChanged);
    {
        OpenDialogAnswer answer(bad);
        b.eventDesk().loadScheduleAction().trigger();
    }
    QVERIFY(waitForSignal(finished, WaitMs));
    QVERIFY(waitForSignal(retitled, WaitMs));
    // The same pointer as before: the notice reuses its box rather than stacking a second one.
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
    // Rows already in the table change their text when the names arrive; the schedule is not
    // loaded again.
    QVERIFY(QTest::qWaitFor(
        [&] { return cells(table, 1).value(0) == u"4321 Gear Grinders & 1234 Bolts"_s; }, WaitMs));
}

void TestEventDesk::doubleClickReadiesTheMatch()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    m_boards.push_back(board(u"A"_s));
    Scoreboard &b = *m_boards.front();
    // Loaded without the file dialog, which loadFromTheContextMenu() already goes through.
    b.eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QTableView *table = scheduleTable(b);
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, WaitMs));
    b.resultsWindow().show();
    {
        auto *pages = find<QTabWidget>(&b.resultsWindow(), u"tabResults"_s);
        // The schedule page must be the current one, or its table is not visible and cannot take
        // the clicks below.
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == u"Sched&ule"_s)
                pages->setCurrentIndex(i);
    }
    QVERIFY(QTest::qWaitForWindowExposed(&b.resultsWindow()));
    b.resultsWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b.resultsWindow()));
    // Asked for only after the window is exposed with the right page, when the row has its final
    // place. Row 1 is match 2.
    const QRect second = table->visualRect(table->model()->index(1, 0));
    // A double-click as the mouse sends it: a click, then the second press as a double one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtMatchNo"_s)->text(), u"2"_s);
    // The last team in match 2's line, 2,11,12,13,14, is the second blue one.
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtTeamNo2_Blue"_s)->text(), u"14"_s);
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtYellow_Red"_s)->text(), u"0"_s);
}

// Of the kept matches, only those of the schedule are marked by being published; the rest,
// which grow with the event, stay in the store's thread and are not sent.
void TestEventDesk::onlyTheSchedulesMatchesAreSent()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    {
        tallivo::ResultsStore results(m_fixture->location());
        results.open();
        // Only " 1 " belongs to the schedule. It counts as match 1 in spite of the blanks, and is
        // announced below with the blanks as it was kept.
        for (const QString &no : {u"77"_s, u" 1 "_s, u"78"_s})
            results.keep(samplePublication(no, u"A"_s));
        // Nothing left over means all three results are in the store before the schedule is
        // imported and the event store opens.
        QCOMPARE(results.finish(FillingWait).leftOver, 0);
        tallivo::Database db(m_fixture->location(), u"setup"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        QVERIFY(tallivo::schedule_table::importFile(db, tallivo::schedule_table::Kind::Schedule,
                                                    ScheduleFile)
                    .errors.isEmpty());
    }
    tallivo::EventStore store(m_fixture->location());
    QList<QStringList> published; // the match numbers of each announcement
    // Connected before open(), so the first announcement is caught as well.
    QObject::connect(&store, &tallivo::EventStore::playedMatchesChanged, &store,
                     [&](const QList<tallivo::PlayedMatch> &played) {
                         QStringList matchNos;
                         for (const tallivo::PlayedMatch &m : played)
                             matchNos << m.matchNo;
                         // Sorted so that the checks do not depend on the order within an
                         // announcement. A blank sorts before the digits, which puts " 1 " first.
                         matchNos.sort();
                         published << matchNos;
                     });
    store.open(std::chrono::milliseconds(50));
    QVERIFY(QTest::qWaitFor([&] { return !published.isEmpty(); }, WaitMs));
    QCOMPARE(published.first(), QStringList{u" 1 "_s});
    {
        tallivo::ResultsStore results(m_fixture->location());
        results.open();
        for (const QString &no : {u"79"_s, u"2"_s})
            results.keep(samplePublication(no, u"A"_s));
        QCOMPARE(results.finish(FillingWait).leftOver, 0);
    }
    QVERIFY(QTest::qWaitFor([&] { return published.size() >= 2; }, WaitMs));
    // 79 is kept but not scheduled, so only 2 joins the list. Checking index 1 and not the last
    // entry also shows that no other announcement came in between.
    QCOMPARE(published.at(1), (QStringList{u" 1 "_s, u"2"_s}));
    // A schedule imported later that has a match kept before: it is marked too.
    {
        tallivo::Database db(m_fixture->location(), u"import"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        QVERIFY(tallivo::schedule_table::importFile(db, tallivo::schedule_table::Kind::Schedule,
                                                    ScheduleFile + "78,21,22,23,24,09:20,A\n")
                    .errors.isEmpty());
    }
    QVERIFY(QTest::qWaitFor([&] { return published.size() >= 3; }, WaitMs));
    // No result was added this time: 78 has been kept since the setup and is announced because the
    // new schedule now has it.
    QCOMPARE(published.at(2), (QStringList{u" 1 "_s, u"2"_s, u"78"_s}));
}

void TestEventDesk::namesInTheResultsWindow()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    {
        // The names are in the store before the scoreboard is made, so it has to find them at its
        // start.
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
    // 99 is not in the team list and stays a bare number beside a named partner.
    QCOMPARE(cells(matches, 3), QStringList{u"5555 Sparks & 99"_s});
    // The audience window stays with team numbers alone.
    QCOMPARE(spoken(find<QLabel>(&b.entry().frmSecondaryScreen(), u"lblTeamNo_Red"_s)),
             u"4321 & 1234"_s);
}

void TestEventDesk::twoStationsSeeOneSchedule_data()
{
    // Gives the test its "postgres" column, so the same steps run for each storage backend listed.
    addBackendRows();
}

void TestEventDesk::twoStationsSeeOneSchedule()
{
    QFETCH(bool, postgres);
    m_fixture = std::make_unique<StoreFixture>(postgres);
    // Both boards get the location of the same fixture, so the store is the only thing the test
    // has them share.
    m_boards.push_back(board(u"A"_s));
    m_boards.push_back(board(u"B"_s));
    Scoreboard &a = *m_boards.at(0);
    Scoreboard &b = *m_boards.at(1);
    a.eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    // B learns of it by itself, without a restart.
    QTableView *table = scheduleTable(b);
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, WaitMs));
    QCOMPARE(cells(table, 0), (QStringList{u"1"_s, u"2"_s}));

    // A match published on A (readied with Ctrl+N: its teams as scheduled) is played on
    // B's tab, and B's Ctrl+N goes on to the next.
    WarningWatcher watcher;
    a.entry().activateWindow();
    // The shortcut is sent to the focus widget, and there is none until a window of this
    // application is active.
    QVERIFY(QTest::qWaitForWindowActive(&a.entry()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(find<QLineEdit>(&a.entry(), u"txtMatchNo"_s)->text(), u"1"_s);
    perform(&a.entry(), u"update"_s);
    // Read from B's table although A published. Match 1 went out with its scheduled teams and so
    // counts as played, which moves "next" on to match 2.
    QVERIFY(QTest::qWaitFor([&] { return cells(table, 5).value(0) == u"played"_s; }, WaitMs));
    QCOMPARE(cells(table, 5).value(1), u"next"_s);
    b.entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b.entry()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(find<QLineEdit>(&b.entry(), u"txtMatchNo"_s)->text(), u"2"_s);
}

void TestEventDesk::withdrawnMistakeIsUnplayedAgain_data()
{
    addBackendRows();
}

void TestEventDesk::withdrawnMistakeIsUnplayedAgain()
{
    QFETCH(bool, postgres);
    m_fixture = std::make_unique<StoreFixture>(postgres);
    m_boards.push_back(board(u"A"_s));
    m_boards.push_back(board(u"B"_s));
    Scoreboard &a = *m_boards.at(0);
    Scoreboard &b = *m_boards.at(1);
    a.eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QTableView *tableA = scheduleTable(a);
    QTableView *tableB = scheduleTable(b);
    QVERIFY(QTest::qWaitFor([&] { return tableB->model()->rowCount() == 2; }, WaitMs));
    // Both tables are waited for, since either station may read the schedule first and both are
    // used below.
    QVERIFY(QTest::qWaitFor([&] { return tableA->model()->rowCount() == 2; }, WaitMs));
    // Readies the next match on a board and returns the number it put into the entry window. It
    // ends the program on failure because it returns a value, which rules out QVERIFY.
    const auto ctrlN = [](Scoreboard &board) {
        board.entry().activateWindow();
        if (!QTest::qWaitForWindowActive(&board.entry()))
            qFatal("the entry window did not become active");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        return find<QLineEdit>(&board.entry(), u"txtMatchNo"_s)->text();
    };

    // Match 1 readied, and published as "2" by mistake: 2 is not played as scheduled, and
    // Ctrl+N skips neither.
    WarningWatcher watcher;
    QCOMPARE(ctrlN(a), u"1"_s);
    // Changes the number alone. The teams are still match 1's, 4321 & 1234 against 5555 & 6666,
    // while the schedule has 11 & 12 against 13 & 14 for match 2; hence "not as scheduled" below.
    perform(&a.entry(), u"txtMatchNo=2"_s);
    perform(&a.entry(), u"update"_s);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cells(tableB, 5) == QStringList{u"next"_s, u"not as scheduled"_s};
        },
        WaitMs));
    QCOMPARE(ctrlN(b), u"1"_s);

    // In A's Results window: match 2 selected, Alt+I, and the confirmation cancelled.
    a.resultsWindow().show();
    a.resultsWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    QTableView *matches = find<QTableView>(&a.resultsWindow(), u"tblMatches"_s);
    // The row must have arrived before it can be clicked and so be selected for the withdrawal.
    QVERIFY(QTest::qWaitFor([&] { return cells(matches, 0) == QStringList{u"2"_s}; }, WaitMs));
    clickRow(matches, 0);
    // Set up before the key press, which opens the dialog it answers.
    ConfirmAnswer cancelled(u"cmdCancel"_s);
    QTest::keyClick(&a.resultsWindow(), Qt::Key_I, Qt::AltModifier);
    QVERIFY(QTest::qWaitFor([&] { return cancelled.answered; }, WaitMs));
    QCOMPARE(cancelled.title, u"Withdraw"_s);
    QCOMPARE(cancelled.question,
             u"Withdraw revision 1 of match 2 (Red 4321 & 1234: 5, Blue 5555 & 6666: 5)?\n\n"
             "It stays kept and shown as withdrawn, and counts nowhere: not in the standings, "
             "not as the match's result, not as played."_s);

    // Ctrl+Shift+W, a reason typed, and the box's Withdraw clicked.
    ConfirmAnswer confirmed(u"cmdConfirm"_s, u"match 1 typed as 2"_s);
    // The window has to be active again after the first dialog closed, or the shortcut might not
    // reach it.
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    QTest::keyClick(&a.resultsWindow(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QTest::qWaitFor([&] { return confirmed.answered; }, WaitMs));
    // Match 2 had one revision only, so withdrawing it takes the match out of the list altogether.
    QVERIFY(QTest::qWaitFor([&] { return matches->model()->rowCount() == 0; }, WaitMs));

    // Every station: match 2 unplayed again within the schedule's re-read, Ctrl+N back at 1.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cells(tableB, 5) == QStringList{u"next"_s, QString()};
        },
        WaitMs));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cells(tableA, 5) == QStringList{u"next"_s, QString()};
        },
        WaitMs));
    QCOMPARE(ctrlN(b), u"1"_s);
    // Match 1 published as it should have been: Ctrl+N comes to 2, which the mistake had
    // taken.
    QCOMPARE(ctrlN(a), u"1"_s);
    perform(&a.entry(), u"update"_s);
    QVERIFY(QTest::qWaitFor(
        [&] {
            // This time number and teams agree with the schedule, so match 1 is played and match
            // 2, free again, is next.
            return cells(tableB, 5) == QStringList{u"played"_s, u"next"_s};
        },
        WaitMs));
    QCOMPARE(ctrlN(b), u"2"_s);

    // Match 1 corrected, and its first revision withdrawn from the revisions: struck through
    // there, with why; the correction stays the match's result.
    perform(&a.entry(), u"txtYellow_Red=3"_s);
    // The entry window still holds match 1, so publishing again makes revision 2 of it and not a
    // new match.
    perform(&a.entry(), u"update"_s);
    QVERIFY(QTest::qWaitFor([&] { return cells(matches, 1) == QStringList{u"2"_s}; }, WaitMs));
    a.resultsWindow().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    clickRow(matches, 0);
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    QTest::keyClick(&a.resultsWindow(), Qt::Key_R, Qt::AltModifier);
    QTableView *revisions = find<QTableView>(&a.resultsWindow(), u"tblRevisions"_s);
    // The revisions are listed oldest first: row 0 is revision 1, the one to withdraw, and row 1
    // the correction.
    QVERIFY(QTest::qWaitFor([&] { return cells(revisions, 1).size() == 2; }, WaitMs));
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    clickRow(revisions, 0);
    ConfirmAnswer correction(u"cmdConfirm"_s, u"yellow card was Blue's"_s);
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    QTest::keyClick(&a.resultsWindow(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QTest::qWaitFor([&] { return correction.answered; }, WaitMs));
    // Only the start is compared; the scores that follow are left out of the check.
    QVERIFY(correction.question.startsWith(u"Withdraw revision 1 of match 1 (Red 4321 & 1234: "_s));
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Column 9 tells of the withdrawal. It carries a time that differs from run to run, so
            // the text is checked by its beginning here and by its end, station and reason, below.
            return revisions->model()->index(0, 9).data().toString().startsWith(u"withdrawn at "_s);
        },
        WaitMs));
    QVERIFY(revisions->model()->index(0, 9).data().toString().endsWith(
        u" on A: yellow card was Blue's"_s));
    QVERIFY(revisions->model()->index(0, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(!revisions->model()->index(1, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    // The list still shows revision 2: withdrawing an older revision leaves the match's current
    // result alone.
    QVERIFY(QTest::qWaitFor([&] { return cells(matches, 1) == QStringList{u"2"_s}; }, WaitMs));

    // Withdrawing it again from the window is refused, as data put into words there.
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    clickRow(revisions, 0);
    QVERIFY(QTest::qWaitForWindowActive(&a.resultsWindow()));
    QTest::keyClick(&a.resultsWindow(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    // The watcher has been up since before the first publish, so a count of exactly one also means
    // that no earlier step left a warning in it.
    QVERIFY(QTest::qWaitFor([&] { return watcher.seen.size() == 1; }, WaitMs));
    QVERIFY2(
        watcher.seen.first().text.startsWith(u"Revision 1 of match 1 is withdrawn already (at "_s),
        qPrintable(watcher.seen.first().text));
}

// Makes the program's main(). The test defined below it runs as well, because Qt Test finds tests
// through the class's meta-object and not by their place in the file.
QTEST_MAIN(TestEventDesk)
void TestEventDesk::correctedAtOnceIsPlayed()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    m_boards.push_back(board(u"A"_s));
    Scoreboard &a = *m_boards.at(0);
    a.eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QTableView *table = scheduleTable(a);
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }, WaitMs));

    // Match 1 with a wrong team, corrected before the store is looked at again: the store
    // never shows the mistake, and the correction alone is what counts.
    a.entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&a.entry()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    // Set up before the two publishes, so the announcement that follows them cannot be missed.
    QSignalSpy played(&a.eventDesk().store(), &tallivo::EventStore::playedMatchesChanged);
    perform(&a.entry(), u"txtTeamNo1_Blue=9999"_s);
    // Published with 9999 and then with 5555, with no wait in between, so the second may be kept
    // before the store is next read.
    perform(&a.entry(), u"update"_s);
    perform(&a.entry(), u"txtTeamNo1_Blue=5555"_s);
    perform(&a.entry(), u"update"_s);
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The empty check comes first because last() needs an element. The list must hold
            // match 1 alone, with the four teams as corrected; only the latest announcement is
            // looked at, so earlier ones do not matter.
            return !played.isEmpty() &&
                   played.last().first().value<QList<tallivo::PlayedMatch>>() ==
                       QList<tallivo::PlayedMatch>{
                           {u"1"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s}};
        },
        WaitMs));
    // The spy can hear the signal before the window's own queued copy has been delivered; this
    // delivers it, so the table is up to date when it is read.
    QCoreApplication::processEvents();
    QCOMPARE(cells(table, 5), (QStringList{u"played"_s, u"next"_s}));
}

#include "tst_event_desk.moc"
