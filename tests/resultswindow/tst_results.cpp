#include "Database.h"
#include "Dialogs.h"
#include "Export.h"
#include "Operator.h"
#include "Scoreboard.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#ifdef TALLIVO_WEB
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#endif

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;
using tallivo::PublishedSide;
using tallivo::Scoreboard;
using tallivo::StoredPublication;

namespace {

constexpr int WaitMs = 60000;

// Each caption the audience window shows, with the label showing it.
struct ShownCaption
{
    const char *label;
    QString PublishedSide::*member;
};
constexpr ShownCaption SideCaptions[] = {
    {"lblTeamNo", &PublishedSide::teamNo},
    {"lblHang", &PublishedSide::hang},
    {"lblHangSubT", &PublishedSide::hangSubT},
    {"lblRed", &PublishedSide::red},
    {"lblRedSubT", &PublishedSide::redSubT},
    {"lblYellow", &PublishedSide::yellow},
    {"lblYellowSubT", &PublishedSide::yellowSubT},
    {"lblPenalties", &PublishedSide::penalties},
    {"lblPenaltiesSubT", &PublishedSide::penaltiesSubT},
    {"lblWinningBonusSubT", &PublishedSide::winningBonusSubT},
    {"lblTotal", &PublishedSide::total},
};

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void publishIsStoredAsShown_data();
    void publishIsStoredAsShown();
    void republishMakesRevisionTwoAndKeepsRevisionOne();
    void typedButUnpublishedIsNotStored();
    void resultsWindowAndExportAgreeWithTheStore();
    void failingStoreTellsTheOperatorAndTheMatchGoesOn();
    void publishKeysInTheResultsWindowPublishNothing_data();
    void publishKeysInTheResultsWindowPublishNothing();
    void escHandsTheKeyboardBackToTheEntryWindow_data();
    void escHandsTheKeyboardBackToTheEntryWindow();
    void resultsWindowReopensWhereItWasLeft_data();
    void resultsWindowReopensWhereItWasLeft();
    void resultsWindowFollowsTheStoreHoldingOnlyPages_data() { addBackendRows(); }
    void resultsWindowFollowsTheStoreHoldingOnlyPages();
    void scrollingThroughTheListAsksOnePageAtATime();
    void noticesStandClearOfTheEntryWindow();
    void markupIsShownAsTyped();
    void resultsFeedFollowsTheStore_data();
    void resultsFeedFollowsTheStore();

private:
    QList<StoredPublication> publish(const QStringList &actions, int expectStored);
    QList<StoredPublication> allRevisions(const QString &matchNo);

    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<Scoreboard> m_board;
    std::unique_ptr<QSignalSpy> m_stored;
};

void TestResults::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
}

void TestResults::init()
{
    m_fixture = std::make_unique<StoreFixture>(false);
    tallivo::Options options;
#ifdef TALLIVO_WEB
    options.listen.enabled = false; // the web view has tests of its own
#endif
    options.database = m_fixture->location();
    options.station = u"field A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    m_stored = std::make_unique<QSignalSpy>(&m_board->store(), &tallivo::ResultsStore::stored);
    m_board->show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));
}

void TestResults::cleanup()
{
    m_stored.reset();
    m_board.reset();
    m_fixture.reset();
}

QList<StoredPublication> TestResults::publish(const QStringList &actions, int expectStored)
{
    WarningWatcher watcher;
    for (const QString &action : actions)
        perform(&m_board->entry(), action);
    if (!QTest::qWaitFor([&] { return m_stored->size() >= expectStored; }, WaitMs))
        return {};
    QList<StoredPublication> stored;
    for (const QList<QVariant> &signal : std::as_const(*m_stored))
        stored << signal.first().value<StoredPublication>();
    return stored;
}

QList<StoredPublication> TestResults::allRevisions(const QString &matchNo)
{
    QSignalSpy spy(&m_board->store(), &tallivo::ResultsStore::revisionsRead);
    m_board->store().requestRevisions(matchNo);
    if (!waitForSignal(spy, WaitMs))
        return {};
    return spy.first().at(1).value<QList<StoredPublication>>();
}

void TestResults::publishIsStoredAsShown_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("warned");
    QTest::newRow("hang and red balls")
        << QStringList{u"txtMatchNo=12"_s, u"txtRed_Red=2"_s, u"click:chkHang1_Red"_s,
                       u"txtPenalties_Blue=3"_s, u"update"_s}
        << false;
    QTest::newRow("emptied count warns")
        << QStringList{u"txtMatchNo=13"_s, u"txtYellow_Red="_s, u"update"_s} << true;
}

void TestResults::publishIsStoredAsShown()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, warned);
    const QList<StoredPublication> stored = publish(actions, 1);
    QCOMPARE(stored.size(), 1);
    const tallivo::Publication &p = stored.first().publication;
    QCOMPARE(stored.first().revision, 1);
    QCOMPARE(p.warned, warned);
    QCOMPARE(p.station, u"field A"_s);

    QWidget *screen = &m_board->entry().frmSecondaryScreen();
    QCOMPARE(p.matchNum, spoken(find<QLabel>(screen, u"lblMatchNum"_s)));
    for (const auto &[side, suffix] : {std::pair{&p.red, u"_Red"_s}, {&p.blue, u"_Blue"_s}}) {
        for (const ShownCaption &caption : SideCaptions) {
            const QString label = QLatin1StringView(caption.label) + suffix;
            QCOMPARE(side->*caption.member, spoken(find<QLabel>(screen, label)));
        }
    }
    QCOMPARE(allRevisions(p.matchNo), stored);
}

void TestResults::republishMakesRevisionTwoAndKeepsRevisionOne()
{
    const QList<StoredPublication> first =
        publish({u"txtMatchNo=5"_s, u"txtRed_Blue=1"_s, u"update"_s}, 1);
    QCOMPARE(first.size(), 1);
    const QList<StoredPublication> both = publish({u"txtRed_Blue=4"_s, u"update"_s}, 2);
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.at(1).revision, 2);
    QCOMPARE(both.at(1).publication.blue.total, u"22"_s);

    const QList<StoredPublication> revisions = allRevisions(u"5"_s);
    QCOMPARE(revisions.size(), 2);
    QCOMPARE(revisions.first(), first.first());
    QCOMPARE(revisions.first().publication.blue.total, u"13"_s);
}

void TestResults::typedButUnpublishedIsNotStored()
{
    QCOMPARE(publish({u"txtMatchNo=8"_s, u"update"_s}, 1).size(), 1);
    for (const QString &action :
         {u"txtMatchNo=9"_s, u"txtRed_Red=7"_s, u"click:chkHang2_Blue"_s, u"txtTeamNo1_Red=99"_s})
        perform(&m_board->entry(), action);
    QCOMPARE(m_board->store().finish().leftOver, 0);
    QCOMPARE(m_stored->size(), 1);

    tallivo::Database db(m_fixture->location(), u"check"_s);
    QVERIFY(db.open(tallivo::Database::Mode::ReadOnly).error.isEmpty());
    QList<StoredPublication> all;
    QString error;
    QVERIFY2(db.readAll(all, error), qPrintable(error));
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().publication.matchNo, u"8"_s);
    QCOMPARE(all.first().publication.red.teamNo1, u"58"_s);
}

void TestResults::resultsWindowAndExportAgreeWithTheStore()
{
    tallivo::FrmEntry &entry = m_board->entry();
    QCOMPARE(entry.contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(entry.actions().contains(&m_board->showResultsAction()));
    QTest::keyClick(&entry, Qt::Key_R, Qt::ControlModifier);
    tallivo::ResultsWindow &window = m_board->resultsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(publish({u"txtMatchNo=1"_s, u"txtRed_Red=1"_s, u"update"_s, u"txtMatchNo=2"_s,
                      u"update"_s, u"txtMatchNo=1"_s, u"txtRed_Red=2"_s, u"update"_s},
                     3)
                 .size(),
             3);

    auto *matches = find<QTableView>(&window, u"tblMatches"_s);
    QTRY_COMPARE_WITH_TIMEOUT(cells(matches, 1), (QStringList{u"2"_s, u"1"_s}), WaitMs);
    // Newest first, one row per match; the columns as the operator reads them.
    QCOMPARE(cells(matches, 0), (QStringList{u"1"_s, u"2"_s}));
    QCOMPARE(cells(matches, 1), (QStringList{u"2"_s, u"1"_s}));
    QCOMPARE(cells(matches, 2), (QStringList{u"58 & 58"_s, u"58 & 58"_s}));
    QCOMPARE(cells(matches, 4), (QStringList{u"16"_s, u"13"_s}));
    QCOMPARE(cells(matches, 5), (QStringList{u"0"_s, u"0"_s}));
    QCOMPARE(cells(matches, 6), (QStringList{u"Red"_s, u"Red"_s}));
    QCOMPARE(cells(matches, 7), (QStringList{u"field A"_s, u"field A"_s}));

    matches->selectRow(0);
    QTest::mouseClick(find<QPushButton>(&window, u"cmdRevisions"_s), Qt::LeftButton);
    auto *revisions = find<QTableView>(&window, u"tblRevisions"_s);
    QTRY_COMPARE_WITH_TIMEOUT(cells(revisions, 1), (QStringList{u"1"_s, u"2"_s}), WaitMs);
    QCOMPARE(cells(revisions, 4), (QStringList{u"13"_s, u"16"_s}));

    const QString exported = QDir(m_fixture->folder()).filePath(u"exported.csv"_s);
    {
        QSignalSpy written(&m_board->store(), &tallivo::ResultsStore::exported);
        SaveDialogAnswer answer(exported);
        QTest::mouseClick(find<QPushButton>(&window, u"cmdExport"_s), Qt::LeftButton);
        QVERIFY(waitForSignal(written, WaitMs));
        QCOMPARE(written.first().at(1).toString(), QString());
    }
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray fromWindow = file.readAll();

    // The window's file is for a spreadsheet: UTF-8 with a byte-order mark. The command
    // line writes the same rows, with the mark only when asked for.
    const auto exportedByCommand = [&](const QStringList &extra) {
        QProcess tallivoExport;
        tallivoExport.start(
            QStringLiteral(TALLIVO_BINARY),
            QStringList{u"export"_s, u"--database"_s, u"sqlite:"_s + m_fixture->location().path} +
                extra);
        if (!tallivoExport.waitForFinished(WaitMs) || tallivoExport.exitCode() != 0)
            return QByteArray("failed");
        return tallivoExport.readAllStandardOutput();
    };
    QVERIFY(fromWindow.startsWith("\xEF\xBB\xBFmatch_no,"));
    QCOMPARE(fromWindow, exportedByCommand({u"--bom"_s}));
    QCOMPARE(fromWindow.mid(3), exportedByCommand({}));
    QCOMPARE(fromWindow.count("\r\n"), 3);
}

void TestResults::failingStoreTellsTheOperatorAndTheMatchGoesOn()
{
    m_board.reset();
    tallivo::Options options;
#ifdef TALLIVO_WEB
    options.listen.enabled = false; // the web view has tests of its own
#endif
    options.database.path = QDir(m_fixture->folder()).filePath(u"folder.sqlite"_s);
    QVERIFY(QDir().mkpath(options.database.path)); // a folder: it cannot be opened
    options.station = u"field A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    m_board->show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));
    QVERIFY(QTest::qWaitFor([&] { return m_board->notice().box(); }, WaitMs));

    QMessageBox *box = m_board->notice().box();
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QVERIFY(box->text().contains(QDir::toNativeSeparators(options.database.path)));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!box->frameGeometry().intersects(m_board->entry().frameGeometry()));

    // The operator types on and publishes; the audience window follows.
    perform(&m_board->entry(), u"txtMatchNo=44"_s);
    perform(&m_board->entry(), u"update"_s);
    QCOMPARE(spoken(find<QLabel>(&m_board->entry().frmSecondaryScreen(), u"lblMatchNum"_s)),
             u"Match 44"_s);
    QCOMPARE(m_board->store().pendingCount(), 1);
}

void TestResults::publishKeysInTheResultsWindowPublishNothing_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F5") << Qt::Key_F5 << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+keypad Enter")
        << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestResults::publishKeysInTheResultsWindowPublishNothing()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // The publish keys belong to the entry window: pressed while the operator reads the
    // kept matches, they must not put the half-typed match in front of the audience.
    tallivo::FrmEntry &entry = m_board->entry();
    QSignalSpy published(&entry, &tallivo::FrmEntry::published);
    perform(&entry, u"txtMatchNo=31"_s);
    QApplication::setActiveWindow(&entry);
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    tallivo::ResultsWindow &window = m_board->resultsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *matches = find<QTableView>(&window, u"tblMatches"_s);
    matches->setFocus();
    QCOMPARE(QApplication::focusWidget(), matches);

    QTest::keyClick(matches, key, modifiers);
    // Whatever the key set going on this thread has run once a call queued behind it has.
    bool drained = false;
    QMetaObject::invokeMethod(
        &entry, [&drained] { drained = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&drained] { return drained; }, WaitMs));
    QCOMPARE(published.size(), 0);
    QCOMPARE(drawnText(find<QLabel>(&entry.frmSecondaryScreen(), u"lblMatchNum"_s)), u"Match 99"_s);

    // The same key in the entry window publishes: the keys are live, only not here.
    QApplication::setActiveWindow(&entry);
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    QLineEdit *field = find<QLineEdit>(&entry, u"txtYellow_Red"_s);
    field->setFocus();
    QTest::keyClick(field, key, modifiers);
    QCOMPARE(published.size(), 1);
    QCOMPARE(drawnText(find<QLabel>(&entry.frmSecondaryScreen(), u"lblMatchNum"_s)), u"Match 31"_s);
}

void TestResults::escHandsTheKeyboardBackToTheEntryWindow_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("popup");
    QTest::newRow("in the kept matches") << u"tblMatches"_s << false;
    QTest::newRow("on the report list") << u"cboReport"_s << false;
    // The open list takes the first Esc for itself; the second hands the keyboard back.
    QTest::newRow("with the report list open") << u"cboReport"_s << true;
    QTest::newRow("on a report button") << u"cmdPrint"_s << false;
}

void TestResults::escHandsTheKeyboardBackToTheEntryWindow()
{
    QFETCH(QString, focus);
    QFETCH(bool, popup);
    // The operator typing in the entry window's second field opens the Results window with
    // its key and comes back with Esc, to type on where they were: no mouse, no window
    // manager's keys.
    tallivo::FrmEntry &entry = m_board->entry();
    QApplication::setActiveWindow(&entry);
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    auto *field = find<QLineEdit>(&entry, u"txtRed_Red"_s);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    tallivo::ResultsWindow &window = m_board->resultsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *control = find<QWidget>(&window, focus);
    control->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), control);
    QSignalSpy wanted(&window, &tallivo::ResultsWindow::entryWanted);

    if (popup) {
        QTest::keyClick(control, Qt::Key_F4);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *list = QApplication::activePopupWidget();
        QTest::keyClick(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(wanted.size(), 0);
        QVERIFY(window.isVisible());
        // The offscreen platform leaves no window active once a popup goes, where X gives
        // the keyboard back to the popup's window.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QApplication::focusWidget(), control);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(wanted.size(), 1);
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QVERIFY(window.isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    QCOMPARE(field->text().right(1), u"7"_s);
}

void TestResults::resultsWindowReopensWhereItWasLeft_data()
{
    QTest::addColumn<QPoint>("leftAt");
    QTest::addColumn<bool>("givenBack");
    QTest::newRow("on the second screen") << QPoint(1400, 120) << true;
    QTest::newRow("on the primary screen, clear of the entry window") << QPoint(300, 290) << true;
    // The entry window opens where it did: that place would hide it.
    QTest::newRow("over the entry window") << QPoint(-1, -1) << false;
    // A monitor that is gone: nowhere to be seen.
    QTest::newRow("past every screen") << QPoint(3300, 120) << false;
    QTest::newRow("across the edge of the screens") << QPoint(2800, 120) << false;
}

void TestResults::resultsWindowReopensWhereItWasLeft()
{
    QFETCH(QPoint, leftAt);
    QFETCH(bool, givenBack);
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    const auto start = [&] {
        m_stored.reset();
        m_board.reset();
        tallivo::Options options;
#ifdef TALLIVO_WEB
        options.listen.enabled = false;
#endif
        options.database = m_fixture->location();
        options.station = u"field A"_s;
        options.places = settings.filePath(u"tallivo.ini"_s);
        m_board = std::make_unique<Scoreboard>(options);
        m_board->show();
        return QTest::qWaitForWindowExposed(&m_board->entry());
    };
    const auto open = [&]() -> tallivo::ResultsWindow * {
        tallivo::FrmEntry &entry = m_board->entry();
        QApplication::setActiveWindow(&entry);
        if (!QTest::qWaitForWindowActive(&entry))
            return nullptr;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
        tallivo::ResultsWindow *window = &m_board->resultsWindow();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    };

    // The first run: beside the entry window, then where the operator puts it.
    QVERIFY(start());
    tallivo::ResultsWindow *window = open();
    QVERIFY(window);
    const QRect beside = window->geometry();
    QVERIFY(!window->frameGeometry().intersects(m_board->entry().frameGeometry()));
    const QPoint at = leftAt == QPoint(-1, -1) ? m_board->entry().pos() + QPoint(40, 30) : leftAt;
    window->resize(960, 500);
    window->move(at);
    QTRY_COMPARE(window->pos(), at);
    const QRect left = window->geometry();
    QVERIFY(window->close());

    // The next run, a new window: there again, or beside the entry window as the first time.
    QVERIFY(start());
    window = open();
    QVERIFY(window);
    QCOMPARE(window->geometry(), givenBack ? left : beside);
    QVERIFY(!window->frameGeometry().intersects(m_board->entry().frameGeometry()));

    // Tallivo ended by the entry window's close box with the window open: kept as well.
    window->move(window->pos() + QPoint(0, 10));
    const QRect moved = window->geometry();
    QTimer::singleShot(0, &m_board->entry(), [this] {
        QCloseEvent request;
        QCoreApplication::sendEvent(&m_board->entry(), &request);
    });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    bound.start(WaitMs);
    // The application's own loop, which the end leaves as it leaves the program's.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window->isVisible());
    QVERIFY(start());
    window = open();
    QVERIFY(window);
    QCOMPARE(window->geometry(), moved);
}

namespace {

// Every row of the window's kept matches, each read through the model as the view reads it
// (a row not held yet is asked for and comes from the store's thread).
QStringList modelRows(tallivo::KeptMatchesTable &table, int &mostHeld)
{
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QModelIndex match = table.index(row, 0);
        if (!QTest::qWaitFor([&] { return !match.data().toString().isEmpty(); }, WaitMs))
            return {u"row %1 never came"_s.arg(row)};
        mostHeld = std::max(mostHeld, table.heldCount());
        rows << match.data().toString() + u'/' + table.index(row, 1).data().toString() + u'/' +
                    table.index(row, 2).data().toString();
    }
    return rows;
}

QStringList storedRows(const tallivo::StoreLocation &location)
{
    tallivo::Database db(location, u"check"_s);
    QList<tallivo::KeptRow> rows;
    QString error;
    if (!db.open(tallivo::Database::Mode::ReadOnly).error.isEmpty() ||
        !db.readLatestAt(tallivo::Database::Everything, 0, 1000000, rows, error))
        return {u"unreadable: "_s + error};
    QStringList texts;
    for (const tallivo::KeptRow &row : rows)
        texts << row.stored.publication.matchNo + u'/' + QString::number(row.stored.revision) +
                     u'/' + row.stored.publication.red.teamNo;
    return texts;
}

} // namespace

void TestResults::resultsWindowFollowsTheStoreHoldingOnlyPages()
{
    QFETCH(bool, postgres);
    if (postgres) {
        m_stored.reset();
        m_board.reset();
        m_fixture = std::make_unique<StoreFixture>(true);
        tallivo::Options options;
#ifdef TALLIVO_WEB
        options.listen.enabled = false;
#endif
        options.database = m_fixture->location();
        options.station = u"field A"_s;
        m_board = std::make_unique<Scoreboard>(options);
        m_stored = std::make_unique<QSignalSpy>(&m_board->store(), &tallivo::ResultsStore::stored);
        // The store opens once the entry window has painted.
        m_board->show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));
    }
    tallivo::ResultsStore &store = m_board->store();
    tallivo::KeptMatchesTable &table = m_board->resultsWindow().keptMatches();
    QSignalSpy changed(&store, &tallivo::ResultsStore::matchesChanged);
    int written = 0;
    const auto keep = [&](const QStringList &matches) {
        for (const QString &match : matches)
            store.keep(samplePublication(match, u"field A"_s, u"t"_s + QString::number(++written)));
        return QTest::qWaitFor([&] { return m_stored->size() >= written; }, WaitMs);
    };
    const auto numbers = [](int from, int to) {
        QStringList matches;
        for (int i = from; i <= to; ++i)
            matches << QString::number(i);
        return matches;
    };
    const auto resets = [&] {
        int count = 0;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            const auto change = signal.first().value<tallivo::KeptMatchesChange>();
            count += change.reset && change.count > 0 ? 1 : 0;
        }
        return count;
    };
    // Each step as it reaches the window, one publication or a burst stored together:
    // new matches, a revision of one far down the list, of the newest, of the same match
    // twice among others; last a burst too big to be told row by row: another station's,
    // stored while this one wrote nothing, then this one's next publication. (Kept here, a
    // burst is told in as many changes as the store's thread takes turns to write it, which
    // depends on the machine's load.)
    const QList<QStringList> steps = {numbers(1, 600),
                                      numbers(601, 1200),
                                      {u"7"_s},
                                      {u"7"_s},
                                      {u"1"_s, u"new"_s, u"1"_s, u"900"_s},
                                      {u"1199"_s},
                                      numbers(2001, 3100)};
    for (const QStringList &step : steps) {
        const qsizetype before = changed.size();
        if (step.size() > 1000) {
            tallivo::Database other(m_fixture->location(), u"field B"_s);
            QVERIFY(other.open(tallivo::Database::Mode::Keep).error.isEmpty());
            for (const QString &match : step.first(step.size() - 1))
                QCOMPARE(other
                             .insert(QUuid::createUuid(),
                                     samplePublication(match, u"field B"_s, u"b"_s + match))
                             .outcome,
                         tallivo::Database::Inserted::Outcome::Stored);
            QVERIFY(keep({step.last()}));
        } else {
            QVERIFY(keep(step));
        }
        // Every row of the step told, one way or the other.
        QVERIFY(QTest::qWaitFor(
            [&] {
                qsizetype told = 0;
                for (qsizetype i = before; i < changed.size(); ++i) {
                    const auto change = changed.at(i).first().value<tallivo::KeptMatchesChange>();
                    told +=
                        change.reset && change.count > 0 ? step.size() : change.latestFirst.size();
                }
                return told >= step.size();
            },
            WaitMs));
        // The spy hears the store's thread at once; the window's copy of the signal was
        // posted before it.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(table.rowCount(), storedRows(m_fixture->location()).size());
        // The rows the window kept from before went where the change put them...
        const QStringList stored = storedRows(m_fixture->location());
        for (int row = 0; row < table.rowCount(); ++row) {
            if (const StoredPublication *held = table.held(row))
                QCOMPARE(held->publication.matchNo + u'/' + QString::number(held->revision) + u'/' +
                             held->publication.red.teamNo,
                         stored.at(row));
        }
        // ...and every row read afresh agrees.
        int mostHeld = 0;
        QCOMPARE(modelRows(table, mostHeld), stored);
        QVERIFY2(mostHeld <= tallivo::KeptMatchesTable::MostHeld,
                 qPrintable(QString::number(mostHeld)));
        // Told by changes, not read again, but for the last burst.
        QCOMPARE(resets(), step.size() > 1000 ? 1 : 0);
    }
    QCOMPARE(table.rowCount(), 2301);
}

void TestResults::scrollingThroughTheListAsksOnePageAtATime()
{
    using tallivo::KeptMatchesTable;
    KeptMatchesTable table;
    QSignalSpy wanted(&table, &KeptMatchesTable::pageWanted);
    table.change({{}, {}, 100000, true});
    QCOMPARE(table.rowCount(), 100000);
    // The view passes 500 pages before the store has answered once.
    for (int page = 0; page < 500; ++page)
        (void)table.index(page * KeptMatchesTable::PageRows + 7, 0).data();
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted.first().at(0).toLongLong(), 0);
    // The answer brings the next request: for where the view is now, not for every page
    // on the way.
    const auto page = [](int first) {
        QList<StoredPublication> rows;
        for (int i = 0; i < KeptMatchesTable::PageRows; ++i)
            rows.append({samplePublication(QString::number(first + i), u"field A"_s), 1});
        return rows;
    };
    table.setPage(0, page(0));
    QCOMPARE(wanted.size(), 2);
    QCOMPARE(wanted.at(1).at(0).toLongLong(), 499LL * KeptMatchesTable::PageRows);
    for (int answered = 2; answered <= KeptMatchesTable::MostWanted + 2; ++answered)
        table.setPage(wanted.last().at(0).toLongLong(),
                      page(int(wanted.last().at(0).toLongLong())));
    QCOMPARE(wanted.size(), KeptMatchesTable::MostWanted + 1);
    QCOMPARE(table.index(499 * KeptMatchesTable::PageRows + 7, 0).data().toString(),
             QString::number(499 * KeptMatchesTable::PageRows + 7));
    QVERIFY(table.heldCount() <= KeptMatchesTable::MostHeld);
}

void TestResults::noticesStandClearOfTheEntryWindow()
{
    // Another program holds the web view's port, and the store cannot be opened: two
    // notices at once, the store's naming a path with markup in it.
    m_board.reset();
    tallivo::Options options;
#ifdef TALLIVO_WEB
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), taken.serverPort()};
    constexpr int Notices = 2;
#else
    constexpr int Notices = 1;
#endif
    // Windows allows no < or > in a file name: entities there, which markup would resolve.
#ifdef Q_OS_WIN
    const QString markup = u"&lt;b&gt;12&amp;13"_s;
#else
    const QString markup = u"<b>12</b><img src=x>"_s;
#endif
    options.database.path = QDir(m_fixture->folder()).filePath(markup + u".sqlite"_s);
    QVERIFY(QDir().mkpath(options.database.path));
    options.station = u"field A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    tallivo::FrmEntry &entry = m_board->entry();
    m_board->show();
    QVERIFY(QTest::qWaitForWindowExposed(&entry));
    auto *field = find<QLineEdit>(&entry, u"txtRed_Red"_s);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    const auto notices = [] {
        QList<QWidget *> shown;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows)
            if (window->isVisible() && qobject_cast<QMessageBox *>(window))
                shown << window;
        return shown;
    };
    QTRY_COMPARE_WITH_TIMEOUT(notices().size(), Notices, WaitMs);
    QVERIFY(m_board->notice().box());
    const QRect room = entry.screen()->availableGeometry();
    QVERIFY(room.contains(entry.frameGeometry()));
    const QList<QWidget *> shown = notices();
    for (QWidget *notice : shown) {
        QVERIFY2(!notice->frameGeometry().intersects(entry.frameGeometry()),
                 qPrintable(notice->windowTitle()));
        QVERIFY2(room.contains(notice->frameGeometry()), qPrintable(notice->windowTitle()));
        QVERIFY(!notice->isModal());
        // Whatever a notice says is shown as text.
        const auto *text = notice->findChild<QLabel *>(u"qt_msgbox_label"_s);
        QVERIFY(text);
        QCOMPARE(text->textFormat(), Qt::PlainText);
    }
#ifdef TALLIVO_WEB
    QVERIFY(!shown.at(0)->frameGeometry().intersects(shown.at(1)->frameGeometry()));
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](QWidget *notice) {
        return static_cast<QMessageBox *>(notice)->text().startsWith(u"The web view is off"_s);
    }));
#endif
    // The path as it is, not as markup.
    auto *label = m_board->notice().box()->findChild<QLabel *>(u"qt_msgbox_label"_s);
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->text().contains(markup));

    // The keyboard stayed with the operator, who types on.
    QCOMPARE(QApplication::activeWindow(), &entry);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    QCOMPARE(field->text().right(1), u"7"_s);
}

void TestResults::markupIsShownAsTyped()
{
    tallivo::ResultsWindow &window = m_board->resultsWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString markup = u"<img src=x>"_s;
    tallivo::Publication p =
        samplePublication(u"12"_s + markup, u"field <b>A</b>"_s, u"<i>58</i>"_s);
    p.red.teamNo = u"<i>58</i> & 59"_s;
    p.blue.teamNo = u"60 & <u>61</u>"_s;
    m_board->store().keep(p);
    QVERIFY(QTest::qWaitFor([&] { return !m_stored->isEmpty(); }, WaitMs));
    auto *matches = find<QTableView>(&window, u"tblMatches"_s);
    QTRY_COMPARE_WITH_TIMEOUT(cells(matches, 0), QStringList{p.matchNo}, WaitMs);
    QCOMPARE(cells(matches, 2), QStringList{p.red.teamNo});
    QCOMPARE(cells(matches, 3), QStringList{p.blue.teamNo});
    QCOMPARE(cells(matches, 7), QStringList{p.station});
    matches->selectRow(0);
    QTest::mouseClick(find<QPushButton>(&window, u"cmdRevisions"_s), Qt::LeftButton);
    auto *title = find<QLabel>(&window, u"lblRevisions"_s);
    QTRY_VERIFY_WITH_TIMEOUT(title->isVisible(), WaitMs);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QVERIFY(title->text().contains(p.matchNo));
    // Every label of the window shows its text as text.
    const QList<QLabel *> labels = window.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QVERIFY2(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()),
                 qPrintable(label->objectName()));
}

void TestResults::resultsFeedFollowsTheStore_data()
{
    QTest::addColumn<bool>("storeOpens");
    QTest::newRow("store loaded") << true;
    QTest::newRow("store that cannot be opened") << false;
}

void TestResults::resultsFeedFollowsTheStore()
{
    QFETCH(bool, storeOpens);
#ifndef TALLIVO_WEB
    Q_UNUSED(storeOpens);
    QSKIP("this build has no web view");
#else
    // Two matches kept before this start.
    {
        tallivo::ResultsStore store(m_fixture->location());
        store.open();
        store.keep(samplePublication(u"1"_s, u"field A"_s));
        store.keep(samplePublication(u"2"_s, u"field A"_s));
        QCOMPARE(store.finish().leftOver, 0);
    }
    m_stored.reset();
    m_board.reset();
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    tallivo::Options options;
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), port};
    options.database = m_fixture->location();
    if (!storeOpens) {
        options.database.path = QDir(m_fixture->folder()).filePath(u"folder.sqlite"_s);
        QVERIFY(QDir().mkpath(options.database.path));
    }
    options.station = u"field A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    m_board->show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));

    QWebSocket viewer;
    QList<QJsonObject> inbox;
    connect(&viewer, &QWebSocket::textMessageReceived, this,
            [&inbox](const QString &m) { inbox << QJsonDocument::fromJson(m.toUtf8()).object(); });
    // The web view starts on its own thread: ask again until it answers.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (viewer.state() == QAbstractSocket::UnconnectedState)
                viewer.open(QUrl(u"ws://127.0.0.1:%1/ws?feed=results"_s.arg(port)));
            return viewer.state() == QAbstractSocket::ConnectedState;
        },
        WaitMs));
    const auto matchNumbers = [](const QJsonArray &matches) {
        QStringList numbers;
        for (const QJsonValue &match : matches)
            numbers << match[u"matchNo"_s].toString();
        return numbers;
    };
    const auto count = [&](const QString &key) {
        return std::count_if(inbox.cbegin(), inbox.cend(),
                             [&](const QJsonObject &m) { return m.contains(key); });
    };
    if (storeOpens) {
        QTRY_COMPARE_WITH_TIMEOUT(count(u"matches"_s), 1, WaitMs);
        const auto all = std::find_if(inbox.cbegin(), inbox.cend(), [](const QJsonObject &m) {
            return m.contains(u"matches"_s);
        });
        QCOMPARE(matchNumbers(all->value(u"matches"_s).toArray()), (QStringList{u"2"_s, u"1"_s}));
    }
    perform(&m_board->entry(), u"txtMatchNo=1"_s);
    perform(&m_board->entry(), u"update"_s);
    QTRY_COMPARE_WITH_TIMEOUT(count(u"publication"_s), 2, WaitMs);
    if (storeOpens) {
        // The publish's change, and not the whole list again.
        QTRY_COMPARE_WITH_TIMEOUT(count(u"changed"_s), 1, WaitMs);
        const auto changed = std::find_if(inbox.cbegin(), inbox.cend(), [](const QJsonObject &m) {
            return m.contains(u"changed"_s);
        });
        const QJsonArray rows = changed->value(u"changed"_s).toArray();
        QCOMPARE(matchNumbers(rows), QStringList{u"1"_s});
        QCOMPARE(rows.first()[u"revision"_s].toInt(), 2);
    }
    // Nothing more comes of the publish. The store's thread answers in order, so a read asked
    // now comes back after all the write set going there; a call queued on this thread runs
    // after what that handed on; and whatever the server sent before it read a ping has
    // arrived once the pong does: nothing overtakes on one connection.
    // The store's thread answers only a read it could make (one that failed on a machine
    // too busy for its waits is dropped): asked again, any answer marks the same point.
    if (storeOpens) {
        QSignalSpy revisions(&m_board->store(), &tallivo::ResultsStore::revisionsRead);
        for (int asked = 0; asked < 6 && revisions.isEmpty(); ++asked) {
            m_board->store().requestRevisions(u"1"_s);
            (void)revisions.wait(WaitMs / 6);
        }
        QVERIFY(!revisions.isEmpty());
    }
    bool drained = false;
    QMetaObject::invokeMethod(
        this, [&drained] { drained = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&drained] { return drained; }, WaitMs));
    QSignalSpy pong(&viewer, &QWebSocket::pong);
    viewer.ping();
    QVERIFY(pong.wait(WaitMs));
    QCOMPARE(count(u"matches"_s), storeOpens ? 1 : 0);
    QCOMPARE(count(u"changed"_s), storeOpens ? 1 : 0);

    // The same for /api/matches: a page of what is kept, or not yet.
    QTcpSocket http;
    http.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(http.waitForConnected(5000));
    http.write("GET /api/matches HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += http.readAll();
            return http.state() == QAbstractSocket::UnconnectedState;
        },
        WaitMs));
    answer += http.readAll();
    QVERIFY2(answer.startsWith(storeOpens ? "HTTP/1.1 200" : "HTTP/1.1 503"), answer.constData());
    if (storeOpens)
        QCOMPARE(matchNumbers(QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4))
                                  .object()
                                  .value(u"matches"_s)
                                  .toArray()),
                 (QStringList{u"1"_s, u"2"_s}));
#endif
}

QTEST_MAIN(TestResults)
#include "tst_results.moc"
