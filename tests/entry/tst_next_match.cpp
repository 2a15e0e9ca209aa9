/*
 * Checks that Ctrl+N in the entry window leaves it just as an operator would by typing in the next
 * match by hand. Each case calls start, which sets up a store, with or without a three-match
 * schedule, and builds a board on it. The main case plays the same actions on the board's entry
 * window and on a separate reference window, presses Ctrl+N in the first, types the expected
 * values into the second and compares text dumps of both. The other cases cover a schedule that
 * has run out and the context menu. Cleanup drops the board and the store afterwards.
 */
#include "Database.h"
#include "Operator.h"
#include "ScheduleTable.h"
#include "Scoreboard.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;
using tallivo::Scoreboard;

namespace {

constexpr int WaitMs = 60000;

// The test rows quote these teams as plain numbers, so a change here must be followed in
// likeTypingByHand_data and contextMenuHasIt. afterTheLastMatch relies on nothing coming after
// match 3.
const QByteArray ScheduleFile = "match,red1,red2,blue1,blue2\n"
                                "1,4321,1234,5555,6666\n"
                                "2,11,12,13,14\n"
                                "3,21,22,23,24\n";

// Everything a window shows or holds: each caption, each field's text, each box's mark.
QStringList everything(const QWidget *window)
{
    QStringList all;
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (!label->objectName().isEmpty())
            all << label->objectName() + u": "_s + spoken(const_cast<QLabel *>(label));
    for (const QLineEdit *field : window->findChildren<QLineEdit *>())
        all << field->objectName() + u" = "_s + field->text();
    for (const QCheckBox *box : window->findChildren<QCheckBox *>())
        all << box->objectName() + (box->isChecked() ? u" [x]"_s : u" [ ]"_s);
    // Sorting makes two dumps comparable whatever order the children are found in. Each line
    // carries the object name, so a failed comparison tells which widget differs.
    all.sort();
    return all;
}

const QStringList HangBoxes = {u"chkHang1_Red"_s, u"chkHang2_Red"_s, u"chkHang1_Blue"_s,
                               u"chkHang2_Blue"_s};

// The operator readying the window by hand, field by field, with real keys and clicks.
void byHand(const QWidget *entry, const QStringList &fields)
{
    // The order is that of the expected column. A shorter list leaves the later fields alone: with
    // just 42, only the match number is typed and the teams stay. More than five entries would run
    // past this list.
    const QStringList names = {u"txtMatchNo"_s, u"txtTeamNo1_Red"_s, u"txtTeamNo2_Red"_s,
                               u"txtTeamNo1_Blue"_s, u"txtTeamNo2_Blue"_s};
    for (qsizetype i = 0; i < fields.size(); ++i)
        perform(entry, names.at(i) + u'=' + fields.at(i));
    for (const QString &count : {u"txtYellow_Red"_s, u"txtRed_Red"_s, u"txtPenalties_Red"_s,
                                 u"txtYellow_Blue"_s, u"txtRed_Blue"_s, u"txtPenalties_Blue"_s})
        perform(entry, count + u"=0"_s);
    // A click toggles, so only checked boxes are clicked; clicking an unchecked one would set it.
    for (const QString &box : HangBoxes)
        if (find<QCheckBox>(entry, box)->isChecked())
            click(find<QCheckBox>(entry, box));
}

} // namespace

class TestNextMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void likeTypingByHand_data();
    void likeTypingByHand();
    void afterTheLastMatch();
    void contextMenuHasIt();

private:
    void start(bool withSchedule);

    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<Scoreboard> m_board;
};

void TestNextMatch::initTestCase()
{
    // Test mode points the standard paths at separate test locations, away from the user's own
    // files.
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
}

void TestNextMatch::cleanup()
{
    // The board was given the fixture's location as its database, so it has to go before the
    // fixture does.
    m_board.reset();
    m_fixture.reset();
}

void TestNextMatch::start(bool withSchedule)
{
    m_fixture = std::make_unique<StoreFixture>(false);
    if (withSchedule) {
        // The import comes before the board is built, and db is destroyed at the end of this
        // block, so the two are not open on the same location together.
        tallivo::Database db(m_fixture->location(), u"setup"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        const auto imported = tallivo::schedule_table::importFile(
            db, tallivo::schedule_table::Kind::Schedule, ScheduleFile);
        QCOMPARE(imported.errors, QStringList());
    }
    tallivo::Options options;
#ifdef TALLIVO_WEB
    options.listen.enabled = false;
#endif
    options.database = m_fixture->location();
    options.station = u"field A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    // The spy is set up before the window is shown, and the wait below counts only the signals it
    // sees from here on.
    QSignalSpy changed(&m_board->eventDesk(), &tallivo::EventDesk::changed);
    m_board->show();
    // On an X server without a window manager nothing activates a window by itself.
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));
    m_board->entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_board->entry()));
    // Without a schedule the first condition can already hold at the start, so the signal count is
    // what makes the test wait for the desk. The wait ends as soon as both hold; WaitMs is only
    // the upper limit.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_board->eventDesk().event().hasSchedule() == withSchedule &&
                   changed.size() >= 2;
        },
        WaitMs));
}

void TestNextMatch::likeTypingByHand_data()
{
    QTest::addColumn<bool>("withSchedule");
    QTest::addColumn<QStringList>("before");   // operator actions on both windows
    QTest::addColumn<QStringList>("expected"); // match number and teams typed by hand

    // A match is played when it is published with the scheduled teams.
    const auto teams = [](const QString &red1, const QString &red2, const QString &blue1,
                          const QString &blue2) {
        return QStringList{u"txtTeamNo1_Red="_s + red1, u"txtTeamNo2_Red="_s + red2,
                           u"txtTeamNo1_Blue="_s + blue1, u"txtTeamNo2_Blue="_s + blue2};
    };
    // Leaves a trace in counts, penalties, hang boxes and a team number. With a schedule the 77
    // must give way to 4321; without one it must survive, because only the match number is typed
    // by hand there.
    const QStringList scored = {u"txtYellow_Red=3"_s,    u"txtRed_Blue=2"_s,
                                u"click:chkHang1_Red"_s, u"click:chkHang2_Blue"_s,
                                u"txtPenalties_Red=5"_s, u"txtTeamNo1_Red=77"_s};
    QTest::newRow("fresh window") << true << QStringList()
                                  << QStringList{u"1"_s, u"4321"_s, u"1234"_s, u"5555"_s,
                                                 u"6666"_s};
    QTest::newRow("after scoring, nothing published")
        << true << scored << QStringList{u"1"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s};
    QTest::newRow("first match published")
        << true
        << QStringList{u"txtMatchNo=1"_s} + teams(u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s) +
               QStringList{u"txtRed_Red=4"_s, u"update"_s}
        << QStringList{u"2"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s};
    // Match 2 is published as 02 with its red teams swapped, 12 and 11 instead of 11 and 12. It
    // must still count as played, so match 3 comes next.
    QTest::newRow("the last match of the schedule")
        << true
        << QStringList{u"txtMatchNo=1"_s} + teams(u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s) +
               QStringList{u"update"_s, u"txtMatchNo=02"_s} +
               teams(u"12"_s, u"11"_s, u"13"_s, u"14"_s) +
               QStringList{u"click:chkHang2_Red"_s, u"update"_s}
        << QStringList{u"3"_s, u"21"_s, u"22"_s, u"23"_s, u"24"_s};
    // Match 1 is published here with the window's default teams, not the scheduled four, so it is
    // still the next one to play.
    QTest::newRow("seen when 72 was published for 27: other teams are not played")
        << true << QStringList{u"txtMatchNo=1"_s, u"txtRed_Red=4"_s, u"update"_s}
        << QStringList{u"1"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s};
    QTest::newRow("no schedule: number up by one, teams kept")
        << false << scored + QStringList{u"txtMatchNo=41"_s} << QStringList{u"42"_s};
    QTest::newRow("no schedule: a match number that is not a number stays")
        << false << QStringList{u"txtMatchNo=Final"_s, u"txtYellow_Blue=9"_s}
        << QStringList{u"Final"_s};
    // One more would not fit a 32-bit int, so the number is expected to stay while the counts are
    // still cleared.
    QTest::newRow("no schedule: the largest number stays")
        << false << QStringList{u"txtMatchNo=2147483647"_s, u"txtRed_Red=1"_s}
        << QStringList{u"2147483647"_s};
}

void TestNextMatch::likeTypingByHand()
{
    QFETCH(bool, withSchedule);
    QFETCH(QStringList, before);
    QFETCH(QStringList, expected);
    start(withSchedule);
    WarningWatcher watcher;
    tallivo::FrmEntry &entry = m_board->entry();

    // The same window, driven by hand: a second entry window given the same actions.
    tallivo::FrmEntry reference;
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    for (const QString &action : before) {
        perform(&entry, action);
        perform(&reference, action);
    }
    // Both windows must agree before the key is pressed, or the comparison after it would prove
    // nothing.
    QCOMPARE(everything(&entry), everything(&reference));
    // Readying the next match must not touch what the audience sees, so this dump is compared
    // again after Ctrl+N.
    const QStringList audience = everything(&entry.frmSecondaryScreen());

    // Showing the reference window can take the activation away, and the key below goes to
    // whichever widget has the focus.
    entry.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);

    byHand(&reference, expected);
    QCOMPARE(everything(&entry), everything(&reference));
    QCOMPARE(everything(&entry.frmSecondaryScreen()), audience);
    QCOMPARE(QApplication::focusWidget(), find<QLineEdit>(&entry, u"txtYellow_Red"_s));
    // Publishing the default teams against the schedule may have brought up its notice;
    // there is always a next match here, so never the one saying the schedule is done.
    const QMessageBox *box = m_board->eventDesk().notice().box();
    QVERIFY(!box || box->windowTitle() != u"Tallivo: schedule done"_s);
}

void TestNextMatch::afterTheLastMatch()
{
    start(true);
    tallivo::FrmEntry &entry = m_board->entry();
    // Each readied by Ctrl+N, so published with its scheduled teams.
    for (const QString &no : {u"1"_s, u"2"_s, u"3"_s}) {
        entry.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&entry));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(find<QLineEdit>(&entry, u"txtMatchNo"_s)->text(), no);
        perform(&entry, u"update"_s);
    }
    // An edit made after the last publish shows that Ctrl+N keeps the window as it is: had the
    // counts been cleared, this 6 would be gone from the dump.
    perform(&entry, u"txtRed_Red=6"_s);
    const QStringList shown = everything(&entry);
    entry.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    // Kept to check at the end that the notice did not take the keyboard focus from the field the
    // operator was in.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    // Nothing made up: the window as it was, and the operator told why.
    QCOMPARE(everything(&entry), shown);
    QMessageBox *box = m_board->eventDesk().notice().box();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->windowTitle(), u"Tallivo: schedule done"_s);
    QVERIFY(!box->frameGeometry().intersects(entry.frameGeometry()));
    QCOMPARE(QApplication::focusWidget(), focus);
}

void TestNextMatch::contextMenuHasIt()
{
    start(true);
    QStringList texts;
    for (const QAction *action : m_board->entry().actions())
        texts << action->text();
    QVERIFY2(texts.contains(u"&Next match"_s), qPrintable(texts.join(u", "_s)));
    // With this policy Qt builds the context menu from the widget's own actions, so the text found
    // above is enough to show the entry is there without opening a menu.
    QCOMPARE(m_board->entry().contextMenuPolicy(), Qt::ActionsContextMenu);
    m_board->eventDesk().nextMatchAction().trigger();
    QCOMPARE(find<QLineEdit>(&m_board->entry(), u"txtTeamNo1_Red"_s)->text(), u"4321"_s);
}

QTEST_MAIN(TestNextMatch)
#include "tst_next_match.moc"
