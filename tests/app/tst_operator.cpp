// The operator's day at the entry window with the whole program behind it: correcting from
// what was kept, the notices that follow each publish, and every action from the keyboard.

#include "Dialogs.h"
#include "Operator.h"
#include "Scoreboard.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;
using tallivo::Scoreboard;

namespace {

// The upper limit for waits on the store and the windows, in milliseconds. The waits return as
// soon as their condition holds, so a generous limit costs time only when a test fails.
constexpr int WaitMs = 60000;

// Tests depend on these numbers: 5555 is the team that scheduleNoticeFollowsTheLatestPublish puts
// back for match 1, and 11 and 12 are the Red teams expected when match 2 is opened from the
// schedule.
const QByteArray ScheduleFile = "match,red1,red2,blue1,blue2\n"
                                "1,4321,1234,5555,6666\n"
                                "2,11,12,13,14\n"
                                "3,21,22,23,24\n";

// Every field of the entry window that a revision keeps, by name, in the focus order's
// spirit: what a correction must bring back exactly.
const QStringList KeptFields = {u"txtMatchNo"_s,      u"txtTeamNo1_Red"_s,   u"txtTeamNo2_Red"_s,
                                u"txtYellow_Red"_s,   u"txtRed_Red"_s,       u"txtPenalties_Red"_s,
                                u"txtTeamNo1_Blue"_s, u"txtTeamNo2_Blue"_s,  u"txtYellow_Blue"_s,
                                u"txtRed_Blue"_s,     u"txtPenalties_Blue"_s};
// Kept apart from the text fields because a box is read through isChecked and written as on or
// off.
const QStringList KeptBoxes = {u"chkHang1_Red"_s, u"chkHang2_Red"_s, u"chkHang1_Blue"_s,
                               u"chkHang2_Blue"_s};

// The two revisions of match 12 the correction tests keep, as typed.
const QStringList FirstRevision = {
    u"txtMatchNo=12"_s,        u"txtTeamNo1_Red=1234"_s, u"txtTeamNo2_Red=58"_s,
    u"txtYellow_Red=3"_s,      u"txtRed_Red=2"_s,        u"txtPenalties_Red=5"_s,
    u"txtTeamNo1_Blue=4321"_s, u"txtTeamNo2_Blue=77"_s,  u"txtYellow_Blue=1"_s,
    u"txtRed_Blue=4"_s,        u"txtPenalties_Blue=0"_s, u"click:chkHang1_Red"_s};
// Typed over the first revision, with no match number: the 12 must still stand in the window, or
// keep() would not see revision 2. Yellow goes from 3 to 6 and Blue's penalties from 0 to 10, so
// the two revisions cannot be mistaken for each other.
const QStringList SecondRevision = {u"txtYellow_Red=6"_s, u"txtPenalties_Blue=10"_s,
                                    u"click:chkHang1_Red"_s, u"click:chkHang2_Blue"_s};

// Stops the whole run when the file cannot be written, since a test without its file would
// otherwise sit out its wait and fail with a misleading message. The file is closed on return, so
// the caller can load it at once.
QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// What the entry window shows in the fields a revision keeps.
QStringList entryFields(const QWidget *entry)
{
    // Text fields first, then boxes, in the order of keptFields. The two lists are compared
    // position by position, so a field added to one has to be added to the other in the same
    // place.
    QStringList shown;
    for (const QString &name : KeptFields)
        shown << name + u'=' + find<QLineEdit>(entry, name)->text();
    for (const QString &name : KeptBoxes)
        shown << name + (find<QCheckBox>(entry, name)->isChecked() ? u"=on"_s : u"=off"_s);
    return shown;
}

// The same fields as a kept revision has them.
QStringList keptFields(const tallivo::Publication &p)
{
    // Must give the same words as entryFields does for a box.
    const auto box = [](bool on) { return on ? u"on"_s : u"off"_s; };
    return {u"txtMatchNo="_s + p.matchNo,
            u"txtTeamNo1_Red="_s + p.red.teamNo1,
            u"txtTeamNo2_Red="_s + p.red.teamNo2,
            u"txtYellow_Red="_s + p.red.yellowCount,
            u"txtRed_Red="_s + p.red.redCount,
            u"txtPenalties_Red="_s + p.red.penaltiesCount,
            u"txtTeamNo1_Blue="_s + p.blue.teamNo1,
            u"txtTeamNo2_Blue="_s + p.blue.teamNo2,
            u"txtYellow_Blue="_s + p.blue.yellowCount,
            u"txtRed_Blue="_s + p.blue.redCount,
            u"txtPenalties_Blue="_s + p.blue.penaltiesCount,
            u"chkHang1_Red="_s + box(p.red.hang1),
            u"chkHang2_Red="_s + box(p.red.hang2),
            u"chkHang1_Blue="_s + box(p.blue.hang1),
            u"chkHang2_Blue="_s + box(p.blue.hang2)};
}

// Every caption the audience window shows.
QStringList audienceCaptions(Scoreboard &board)
{
    // Each caption carries its label's object name, so two lists that differ show which label
    // changed.
    QStringList captions;
    const QList<QLabel *> labels = board.entry().frmSecondaryScreen().findChildren<QLabel *>();
    for (const QLabel *label : labels)
        captions << label->objectName() + u'=' + label->text();
    return captions;
}

// A key sent where the keyboard is, as the operator presses it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A failed check in a helper returns from the helper alone: the test is marked as failed but
    // its next line still runs. The same holds for publish, keep and openResults below.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the keyboard");
    QTest::keyClick(focus, key, modifiers);
}

// Answers the next popup menu: records its entries and closes it with Esc.
class MenuWatcher : public QObject
{
public:
    // Create it before the key that opens the menu. A timer of interval 0 fires on every pass of
    // the event loop, also in a loop run by the menu itself, so the menu is answered even while
    // the key press has not returned.
    MenuWatcher()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped before the entries are read and Esc is sent, because a second tick during
            // the closing would record the entries twice.
            m_timer.stop();
            for (const QAction *action : menu->actions())
                seen << action->text();
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        m_timer.start();
    }
    QStringList seen;

private:
    QTimer m_timer;
};

// Answers the next file dialog: records its title and cancels it with Esc.
class DialogWatcher : public QObject
{
public:
    // Works as MenuWatcher does, but looks for the active modal widget, since a dialog is not a
    // popup. It too must exist before the key press, which may not return until the dialog has
    // been closed.
    DialogWatcher()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            title = dialog->windowTitle();
            dialog->reject();
        });
        m_timer.start();
    }
    QString title;

private:
    QTimer m_timer;
};

} // namespace

// Each test reaches the program through board(), which builds a store and a scoreboard on first
// use, and cleanup() takes them down again after every row. A row therefore cannot lean on what an
// earlier one published. Publishing, correcting and opening windows go through key presses
// wherever the operator would use the keyboard.
class TestOperator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void correctFromAKeptRevision_data();
    void correctFromAKeptRevision();
    void scheduleTabCorrectsAPlayedMatch_data();
    void scheduleTabCorrectsAPlayedMatch();
    void scheduleNoticeFollowsTheLatestPublish();
    void everyPublishIsConfirmedBeside();
    void loadingFromTheKeyboard_data();
    void loadingFromTheKeyboard();
    void contextMenuFromTheKeyboard_data();
    void contextMenuFromTheKeyboard();
    void typingGoesToTheMatchNumber_data();
    void typingGoesToTheMatchNumber();
    void mnemonicsAreUniqueInEveryWindow();
    void resultsWindowOpensBeside();

private:
    Scoreboard &board();
    void publish(const QStringList &actions);
    void keep(const QStringList &actions, int revision);
    void openResults(const QString &tab);
    QTableView *table(const QString &name);

    // The scoreboard works on the fixture's store, so the fixture is declared first: members are
    // destroyed in reverse order, which matches the order in cleanup().
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<Scoreboard> m_board;
    std::unique_ptr<WarningWatcher> m_warnings;
};

// Test mode sends the standard folders to separate test locations, away from the user's own data.
// The C locale keeps numbers and dates in one form on every machine.
void TestOperator::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
}

void TestOperator::cleanup()
{
    // The scoreboard has to go before the fixture whose store it uses. Emptying m_board is also
    // what makes the next board() build a new one.
    m_warnings.reset();
    m_board.reset();
    m_fixture.reset();
}

// Gives the scoreboard of the current row, building and showing it on the first call. It returns
// once the window is exposed, the store has been read and the entry window is active, so callers
// can press keys at once.
Scoreboard &TestOperator::board()
{
    if (m_board)
        return *m_board;
    m_fixture = std::make_unique<StoreFixture>(false);
    tallivo::Options options;
#ifdef TALLIVO_WEB
    // Without the web view the test opens no listening port, which could already be taken on the
    // machine.
    options.listen.enabled = false;
#endif
    options.database = m_fixture->location();
    options.station = u"A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    // Both spies exist before the window is shown, so signals sent early are counted. One
    // matchesChanged and two changed signals together mean that the start is complete.
    QSignalSpy loaded(&m_board->store(), &tallivo::ResultsStore::matchesChanged);
    QSignalSpy changed(&m_board->eventDesk(), &tallivo::EventDesk::changed);
    m_board->show();
    // qFatal and not QVERIFY: the check macros return without a value, which a function returning
    // a reference cannot do.
    if (!QTest::qWaitForWindowExposed(&m_board->entry()) ||
        !QTest::qWaitFor([&] { return !loaded.isEmpty() && changed.size() >= 2; }, WaitMs))
        qFatal("the scoreboard did not read its store");
    m_board->entry().activateWindow();
    if (!QTest::qWaitForWindowActive(&m_board->entry()))
        qFatal("the entry window did not take the keyboard");
    m_warnings = std::make_unique<WarningWatcher>();
    return *m_board;
}

// Types the actions into the entry window and publishes with Ctrl+Return, the keyboard's way.
void TestOperator::publish(const QStringList &actions)
{
    // The actions are applied in order, and the last control used keeps the keyboard;
    // everyPublishIsConfirmedBeside relies on that.
    for (const QString &action : actions)
        perform(&board().entry(), action);
    // Another window, such as the results, may be active by now, and press() sends its key to
    // whatever has the focus.
    board().entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board().entry()));
    press(Qt::Key_Return, Qt::ControlModifier);
}

// Publishes and waits until the store has kept it as the given revision.
void TestOperator::keep(const QStringList &actions, int revision)
{
    // Made before publishing, so an answer that comes quickly is not missed. It sees this publish
    // alone, which is why its first signal is the one examined.
    QSignalSpy stored(&board().store(), &tallivo::ResultsStore::stored);
    publish(actions);
    QVERIFY(QTest::qWaitFor([&] { return !stored.isEmpty(); }, WaitMs));
    QCOMPARE(stored.first().first().value<tallivo::StoredPublication>().revision, revision);
}

QTableView *TestOperator::table(const QString &name)
{
    return find<QTableView>(&board().resultsWindow(), name);
}

// Ctrl+R from the entry window, then the tab's mnemonic.
void TestOperator::openResults(const QString &tab)
{
    // The tab is given as its caption with the ampersand: "Sched&ule" is opened with Alt+U.
    // Passing the caption on to the last check also proves that the mnemonic led to this tab and
    // to no other.
    board().entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&board().entry()));
    press(Qt::Key_R, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(&board().resultsWindow()));
    auto *tabs = find<QTabWidget>(&board().resultsWindow(), u"tabResults"_s);
    const QKeySequence mnemonic = QKeySequence::mnemonic(tab);
    // A caption without an ampersand gives an empty sequence, and pressing that would prove
    // nothing.
    QVERIFY2(!mnemonic.isEmpty(), qPrintable(tab));
    QTest::keySequence(QApplication::focusWidget(), mnemonic);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), tab);
}

// Two lists to start from times two ways to start. The list of matches stands for the latest
// revision, 2; the revisions list is used to reach the older one, 1.
void TestOperator::correctFromAKeptRevision_data()
{
    QTest::addColumn<bool>("fromRevisions"); // the revisions list, else the kept match
    QTest::addColumn<bool>("withButton");    // Alt+C ("Correct..."), else Return
    QTest::addColumn<int>("revision");       // the one brought back
    QTest::newRow("Return on the kept match") << false << false << 2;
    QTest::newRow("Correct... on the kept match") << false << true << 2;
    QTest::newRow("Return on the first revision") << true << false << 1;
    QTest::newRow("Correct... on the first revision") << true << true << 1;
}

// Keeps two revisions of match 12, brings one back by keyboard and checks that the entry window
// equals it field by field while the audience window stays as it was. Publishing the untouched
// fields must then give revision 3 with the chosen revision's totals.
void TestOperator::correctFromAKeptRevision()
{
    QFETCH(bool, fromRevisions);
    QFETCH(bool, withButton);
    QFETCH(int, revision);
    // Lives for the whole test, unlike the spies inside keep(), and so collects all three
    // publications in order.
    QSignalSpy stored(&board().store(), &tallivo::ResultsStore::stored);
    keep(FirstRevision, 1);
    keep(SecondRevision, 2);
    QCOMPARE(stored.size(), 2);
    // Signals count from 0 and revisions from 1: revision 2 is the signal at index 1.
    const tallivo::StoredPublication chosen =
        stored.at(revision - 1).first().value<tallivo::StoredPublication>();
    // Another match readied over it, so that every field must come back.
    press(Qt::Key_N, Qt::ControlModifier);
    // Without this difference the comparison after the correction could pass although nothing had
    // been brought back.
    QVERIFY(entryFields(&board().entry()) != keptFields(chosen.publication));
    // Taken just before the correction starts. Bringing a revision back fills the entry window;
    // the audience must not see it before it is published.
    const QStringList audience = audienceCaptions(board());

    openResults(u"&Matches"_s);
    QTableView *matches = table(u"tblMatches"_s);
    // The row shows the second revision once the store has told the window of it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cells(matches, 0) == QStringList{u"12"_s} &&
                   cells(matches, 1) == QStringList{u"2"_s};
        },
        WaitMs));
    matches->setFocus(Qt::TabFocusReason);
    // Typing the number selects the row, as the operator would do it without a mouse.
    QTest::keyClicks(matches, u"12"_s);
    QCOMPARE(matches->currentIndex().row(), 0);
    if (fromRevisions) {
        // Alt+R makes the revisions list available; its two rows arrive later, hence the wait.
        QTest::keyClick(matches, Qt::Key_R, Qt::AltModifier);
        QTableView *revisions = table(u"tblRevisions"_s);
        QVERIFY(QTest::qWaitFor([&] { return revisions->model()->rowCount() == 2; }, WaitMs));
        // Tab leaves the kept matches for their revisions.
        matches->setFocus(Qt::TabFocusReason);
        QTest::keyClick(matches, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), revisions);
        // Home goes to the first row, and the row's data expects revision 1 there, so this also
        // holds the list to oldest first.
        QTest::keyClick(revisions, Qt::Key_Home);
        QCOMPARE(revisions->currentIndex().row(), 0);
    }
    // The key goes to the list that has the focus, matches or revisions, so the same lines serve
    // all four rows.
    QWidget *from = QApplication::focusWidget();
    if (withButton)
        QTest::keyClick(from, Qt::Key_C, Qt::AltModifier);
    else
        QTest::keyClick(from, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return board().entry().isActiveWindow(); }, WaitMs));

    QCOMPARE(entryFields(&board().entry()), keptFields(chosen.publication));
    // The match and team numbers are already right in a correction, so the keyboard starts on the
    // first count, ready for typing.
    QCOMPARE(QApplication::focusWidget(), find<QLineEdit>(&board().entry(), u"txtYellow_Red"_s));
    QCOMPARE(audienceCaptions(board()), audience);
    // The captions follow the fields as when they were typed.
    QCOMPARE(find<QLabel>(&board().entry(), u"lblTotal_Red"_s)->text(),
             u"Total: "_s + chosen.publication.red.total);
    QCOMPARE(find<QLabel>(&board().entry(), u"lblTotal_Blue"_s)->text(),
             u"Total: "_s + chosen.publication.blue.total);

    // Published again, it is the next revision with the same totals.
    keep({}, 3);
    const tallivo::Publication third =
        stored.last().first().value<tallivo::StoredPublication>().publication;
    QCOMPARE(third.red.total, chosen.publication.red.total);
    QCOMPARE(third.blue.total, chosen.publication.blue.total);
    QCOMPARE(third.red.totalPoints, chosen.publication.red.totalPoints);
    QCOMPARE(third.blue.totalPoints, chosen.publication.blue.totalPoints);
}

// Both kinds of row in the schedule: match 1 has been published when it is opened, match 2 has
// not.
void TestOperator::scheduleTabCorrectsAPlayedMatch_data()
{
    QTest::addColumn<QString>("typed"); // to go to the row
    QTest::addColumn<bool>("played");
    QTest::newRow("played: what was kept") << u"1"_s << true;
    QTest::newRow("not played: counts at 0") << u"2"_s << false;
}

void TestOperator::scheduleTabCorrectsAPlayedMatch()
{
    QFETCH(QString, typed);
    QFETCH(bool, played);
    board().eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QTableView *schedule = table(u"tblSchedule"_s);
    QVERIFY(QTest::qWaitFor([&] { return schedule->model()->rowCount() == 3; }, WaitMs));
    QSignalSpy stored(&board().store(), &tallivo::ResultsStore::stored);
    // Readies match 1 from the schedule, so only counts and a hang box need typing before it is
    // kept as revision 1.
    press(Qt::Key_N, Qt::ControlModifier);
    keep({u"txtYellow_Red=4"_s, u"txtRed_Blue=2"_s, u"click:chkHang2_Red"_s}, 1);
    const tallivo::Publication kept =
        stored.first().first().value<tallivo::StoredPublication>().publication;
    // Column 5 holds the state and row 0 is match 1. value(0) gives an empty string instead of
    // failing while the table has no rows.
    QVERIFY(QTest::qWaitFor([&] { return cells(schedule, 5).value(0) == u"played"_s; }, WaitMs));
    // Moves the entry window on, so that match 1 has to be brought back and is not simply still
    // there.
    press(Qt::Key_N, Qt::ControlModifier);

    openResults(u"Sched&ule"_s);
    schedule->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(schedule, typed);
    QTest::keyClick(schedule, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return board().entry().isActiveWindow(); }, WaitMs));
    if (played) {
        // Waits for the fields instead of comparing at once, as they may be filled only after the
        // window has become active.
        QVERIFY(QTest::qWaitFor([&] { return entryFields(&board().entry()) == keptFields(kept); },
                                WaitMs));
    } else {
        const QStringList shown = entryFields(&board().entry());
        // The first three entries of KeptFields are the match number and the two Red teams; the
        // schedule's line for match 2 gives 2, 11 and 12.
        QCOMPARE(shown.mid(0, 3),
                 (QStringList{u"txtMatchNo=2"_s, u"txtTeamNo1_Red=11"_s, u"txtTeamNo2_Red=12"_s}));
        // The three controls that were set for match 1, to 4, 2 and on. At 0, 0 and off they show
        // that nothing of the played match was carried over.
        for (const QString &count :
             {u"txtYellow_Red=0"_s, u"txtRed_Blue=0"_s, u"chkHang2_Red=off"_s})
            QVERIFY2(shown.contains(count), qPrintable(shown.join(u", "_s)));
    }
}

// Walks one notice through its life: raised by a wrong team, taken down by a corrected publish,
// raised again with new text, then closed by Ctrl+N and by Esc. The up() checks follow the key
// press without waiting, so the notice has to react to the publish itself and not to the store's
// later answer.
void TestOperator::scheduleNoticeFollowsTheLatestPublish()
{
    board().eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QVERIFY(
        QTest::qWaitFor([&] { return table(u"tblSchedule"_s)->model()->rowCount() == 3; }, WaitMs));
    tallivo::Notice &notice = board().eventDesk().notice();
    // Takes down anything the loading may have put up, so that what follows comes from the
    // publishes.
    notice.close();
    QWidget *entry = &board().entry();
    // box() can be null, so it is tested before its visibility.
    const auto up = [&] { return notice.box() && notice.box()->isVisible(); };

    // Match 1 with a wrong team: the notice says so.
    press(Qt::Key_N, Qt::ControlModifier);
    publish({u"txtTeamNo1_Blue=9999"_s});
    QVERIFY(up());
    QVERIFY2(notice.box()->text().contains(u"9999"_s), qPrintable(notice.box()->text()));
    // The notice must not take the keyboard: the operator goes on typing in the entry window.
    QVERIFY(entry->isActiveWindow());
    // Corrected and published as scheduled: the notice goes.
    publish({u"txtTeamNo1_Blue=5555"_s});
    QVERIFY(!up());
    // A new difference: the notice speaks of it alone.
    press(Qt::Key_N, Qt::ControlModifier);
    publish({u"txtTeamNo2_Red=8888"_s});
    QVERIFY(up());
    QVERIFY2(notice.box()->text().contains(u"8888"_s), qPrintable(notice.box()->text()));
    // 9999 belonged to the earlier difference, which has been corrected; text left from it would
    // send the operator looking for a mistake that is gone.
    QVERIFY2(!notice.box()->text().contains(u"9999"_s), qPrintable(notice.box()->text()));
    QVERIFY(!notice.box()->frameGeometry().intersects(entry->frameGeometry()));
    // Ctrl+N takes it down.
    press(Qt::Key_N, Qt::ControlModifier);
    QVERIFY(!up());
    // Esc does too, wherever the focus is in the entry window.
    publish({u"txtTeamNo1_Red=7777"_s});
    QVERIFY(up());
    // A box and not a text field, to show that Esc does not depend on the field where the typing
    // ended.
    find<QCheckBox>(entry, u"chkHang1_Blue"_s)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    QVERIFY(!up());
}

// Publishes match 12 three times, so the notice is tested when it first appears and also when it
// replaces its own earlier text. Each time it has to lie beside the entry window and leave the
// keyboard in the field last typed in.
void TestOperator::everyPublishIsConfirmedBeside()
{
    tallivo::Notice &notice = board().notice();
    QWidget *entry = &board().entry();
    for (int revision = 1; revision <= 3; ++revision) {
        QLineEdit *field = find<QLineEdit>(entry, u"txtRed_Blue"_s);
        publish({u"txtMatchNo=12"_s, u"txtRed_Blue="_s + QString::number(revision)});
        QCOMPARE(QApplication::focusWidget(), field);
        const QString said = u"Match 12 revision %1 published and kept"_s.arg(revision);
        // The text says "kept", so it can appear only after the store has answered, hence the
        // wait. The revision in it rises from 1 to 3, which keeps the previous round's notice from
        // satisfying the check.
        QVERIFY2(
            QTest::qWaitFor([&] { return notice.box() && notice.box()->text() == said; }, WaitMs),
            qPrintable(notice.box() ? notice.box()->text() : u"no notice"_s));
        QVERIFY(notice.box()->isVisible());
        QCOMPARE(notice.box()->windowTitle(), u"Tallivo: published"_s);
        QVERIFY(!notice.box()->frameGeometry().intersects(entry->frameGeometry()));
        QVERIFY(entry->isActiveWindow());
        // Asked a second time because the first check ran before the notice appeared, and a new
        // window may take the focus.
        QCOMPARE(QApplication::focusWidget(), field);
    }
}

void TestOperator::loadingFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("title");
    QTest::newRow("Ctrl+L: the schedule") << int(Qt::Key_L) << u"Load schedule"_s;
    QTest::newRow("Ctrl+T: the team list") << int(Qt::Key_T) << u"Load team list"_s;
}

void TestOperator::loadingFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(QString, title);
    (void)board();
    // The focus is put in a text field on purpose: the shortcuts have to work while the operator
    // is typing and must not be swallowed by the field.
    find<QLineEdit>(&board().entry(), u"txtTeamNo2_Blue"_s)->setFocus(Qt::TabFocusReason);
    DialogWatcher dialog;
    press(Qt::Key(key), Qt::ControlModifier);
    // Compared without waiting: the test relies on the dialog running its own event loop inside
    // press(), where the watcher's timer reads the title and cancels.
    QCOMPARE(dialog.title, title);
}

// The control that has the focus and the key pressed on it. A QLineEdit normally brings up an
// editing menu of its own, so the field rows also prove that the window's menu comes in its place.
void TestOperator::contextMenuFromTheKeyboard_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key on a field") << u"txtYellow_Red"_s << int(Qt::Key_Menu) << 0;
    QTest::newRow("Shift+F10 on a field")
        << u"txtTeamNo1_Blue"_s << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key on a hang box") << u"chkHang2_Red"_s << int(Qt::Key_Menu) << 0;
    QTest::newRow("Shift+F10 on the button")
        << u"cmdUpdateSS"_s << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestOperator::contextMenuFromTheKeyboard()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget *target = find<QWidget>(&board().entry(), control);
    target->setFocus(Qt::TabFocusReason);
    MenuWatcher menu;
    // The key goes to the control itself, as it would from the keyboard, and has to find its way
    // from there to the window's menu.
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(QTest::qWaitFor([&] { return !menu.seen.isEmpty(); }, WaitMs));
    // The whole list in order, ampersands included: a new entry in the menu has to be added here
    // too.
    QCOMPARE(menu.seen, (QStringList{u"&Results..."_s, u"&Next match"_s, u"Load &schedule..."_s,
                                     u"Load &team list..."_s}));
}

void TestOperator::typingGoesToTheMatchNumber_data()
{
    QTest::addColumn<int>("column"); // the current one while typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("match");
    // Seen on an event day: "12" went to the row where a team number began with it.
    QTest::newRow("12 in the Red teams column") << 1 << u"12"_s << u"12"_s;
    QTest::newRow("12 in the Blue teams column") << 2 << u"12"_s << u"12"_s;
    // Match 120 stands above match 12 in the file, so a search that stops at the first number
    // beginning with "12" would end on the wrong row.
    QTest::newRow("the number itself before one it begins") << 0 << u"12"_s << u"12"_s;
    // There is no match 4, so the beginning decides and 40 is the one row that fits.
    QTest::newRow("a beginning when no number is it") << 1 << u"4"_s << u"40"_s;
}

// Typing in the schedule has to look for a match number, whichever column is current. An exact
// number wins over one that merely begins with the typed text.
void TestOperator::typingGoesToTheMatchNumber()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, match);
    QByteArray file = "match,red1,red2,blue1,blue2\n";
    // 120 comes before 12, and teams 1234 and 12 play in earlier matches.
    for (const char *row :
         {"1,1234,5,6,7", "2,8,12,9,10", "120,1,2,3,4", "12,21,22,23,1200", "40,41,42,43,44"})
        file += QByteArray(row) + '\n';
    board().eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, file));
    QTableView *schedule = table(u"tblSchedule"_s);
    QVERIFY(QTest::qWaitFor([&] { return schedule->model()->rowCount() == 5; }, WaitMs));
    openResults(u"Sched&ule"_s);
    schedule->setFocus(Qt::TabFocusReason);
    // By default a Qt item view searches the column of the current cell, so the starting column
    // matters: from column 1, "12" would find team 1234 in the first row.
    schedule->setCurrentIndex(schedule->model()->index(0, column));
    QTest::keyClicks(schedule, typed);
    // Whatever column the selection is in, the match number is read from column 0 of its row.
    QCOMPARE(schedule->currentIndex().siblingAtColumn(0).data().toString(), match);
}

// Opens every window first, then collects the mnemonics of each one and compares them in pairs.
// Two equal keys are allowed when their controls lie on different pages of the same stack, since
// those are not on screen together.
void TestOperator::mnemonicsAreUniqueInEveryWindow()
{
    // Every window the operator can open, with every page made.
    (void)board();
    board().eventDesk().load(true, writeFile(m_fixture->folder(), u"s.csv"_s, ScheduleFile));
    QVERIFY(
        QTest::qWaitFor([&] { return table(u"tblSchedule"_s)->model()->rowCount() == 3; }, WaitMs));
    // A team that differs from the schedule raises the schedule's notice at once, and the publish
    // raises the other one when the store has kept it, so both are open for the search.
    publish({u"txtTeamNo1_Red=9999"_s});
    QVERIFY(board().eventDesk().notice().box());
    QVERIFY(QTest::qWaitFor([&] { return board().notice().box() != nullptr; }, WaitMs));
    openResults(u"&Matches"_s);

    // Where a control can be reached: the pages of stacks (tabs) it lies on. Two controls
    // whose mnemonics can fire at once are those on the same page of every stack both lie on.
    struct Mnemonic
    {
        QString owner; // the control, as found
        QKeySequence key;
        QList<std::pair<const QStackedWidget *, const QWidget *>> pages;
    };
    // Climbs from the control to its window and notes each stack passed with the page it was
    // passed on. A QTabWidget keeps its pages in a QStackedWidget, so tabs are covered. A control
    // outside any stack gets an empty list.
    const auto pagesOf = [](const QWidget *widget) {
        QList<std::pair<const QStackedWidget *, const QWidget *>> pages;
        for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
            if (const auto *stack = qobject_cast<const QStackedWidget *>(w->parentWidget()))
                pages << std::pair{stack, w};
        return pages;
    };
    // A control on the Matches page and one on the Schedule page share a stack but not a page,
    // which gives false. A control with no pages is together with every other, because nothing
    // hides it.
    const auto together = [](const Mnemonic &a, const Mnemonic &b) {
        for (const auto &[stack, page] : a.pages)
            for (const auto &[otherStack, otherPage] : b.pages)
                if (stack == otherStack && page != otherPage)
                    return false;
        return true;
    };

    QStringList windows;
    int counted = 0;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (const QWidget *window : tops) {
        // Menus are compared through their window's actions further down, and widgets without a
        // name are not among the windows looked for here.
        if (qobject_cast<const QMenu *>(window) || window->objectName().isEmpty())
            continue;
        windows << window->objectName();
        QList<Mnemonic> found;
        // Text without a mnemonic is left out, so the list holds just the keys that can clash.
        const auto add = [&](const QWidget *owner, const QString &text) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                found << Mnemonic{owner->objectName() + u' ' + text, key, pagesOf(owner)};
        };
        // findChildren does not include the window itself, so it is put in first.
        QList<const QWidget *> all{window};
        for (const QWidget *child : window->findChildren<QWidget *>())
            all << child;
        // A label counts only when it has a buddy, as its mnemonic moves the focus there and does
        // nothing without one. A tab bar gives one entry for each tab.
        for (const QWidget *widget : all) {
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
                add(button, button->text());
            else if (const auto *label = qobject_cast<const QLabel *>(widget);
                     label && label->buddy())
                add(label, label->text());
            else if (const auto *group = qobject_cast<const QGroupBox *>(widget))
                add(group, group->title());
            else if (const auto *bar = qobject_cast<const QTabBar *>(widget))
                for (int i = 0; i < bar->count(); ++i)
                    add(bar, bar->tabText(i));
        }
        // The window's own menu: its entries among themselves.
        QList<QKeySequence> menu;
        // These keys act while the menu is open, when the window's controls do not receive them,
        // so they are not compared with the controls' keys.
        for (const QAction *action : window->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            if (key.isEmpty())
                continue;
            QVERIFY2(!menu.contains(key),
                     qPrintable(window->objectName() + u": "_s + action->text()));
            menu << key;
        }
        // Starting j at i + 1 visits each pair once and keeps a control from being compared with
        // itself.
        for (qsizetype i = 0; i < found.size(); ++i)
            for (qsizetype j = i + 1; j < found.size(); ++j)
                QVERIFY2(found.at(i).key != found.at(j).key || !together(found.at(i), found.at(j)),
                         qPrintable(window->objectName() + u": "_s + found.at(i).owner +
                                    u" and "_s + found.at(j).owner));
        counted += int(found.size() + menu.size());
    }
    // The entry window, the Results window, the audience window and both notices.
    QVERIFY2(windows.size() >= 5, qPrintable(windows.join(u", "_s)));
    // Guards the search itself: if it found no controls, the comparisons above would pass without
    // having tested anything.
    QVERIFY2(counted >= 20, qPrintable(QString::number(counted)));
}

// The results window first opens on the entry window's screen, fully visible and without covering
// it. Once the operator has moved it, that position takes precedence over the place beside the
// entry window.
void TestOperator::resultsWindowOpensBeside()
{
    QWidget *entry = &board().entry();
    openResults(u"&Matches"_s);
    QWidget *results = &board().resultsWindow();
    QVERIFY(!results->frameGeometry().intersects(entry->frameGeometry()));
    QCOMPARE(results->screen(), entry->screen());
    QVERIFY(entry->screen()->availableGeometry().contains(results->frameGeometry()));

    // Put elsewhere by the operator, it opens there again.
    const QPoint put = results->frameGeometry().topLeft() + QPoint(40, 30);
    results->move(put);
    results->close();
    QVERIFY(!results->isVisible());
    openResults(u"&Matches"_s);
    QCOMPARE(results->frameGeometry().topLeft(), put);
}

// Creates a full QApplication, which the windows, the focus and the key presses need.
QTEST_MAIN(TestOperator)
#include "tst_operator.moc"
