// The Results window's tables on screens of several sizes, with a team list of long,
// accented, right-to-left and emoji names: every column as wide as what it shows while the
// view has room, only the widest giving way when it has not, a cut cell telling its whole
// text, and a team's number beside a right-to-left name kept in its place.

#include "FittedColumns.h"
#include "ResultsWindow.h"
#include "ScheduleView.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolTip>

using namespace Qt::StringLiterals;
using tallivo::EventSchedule;
using tallivo::Publication;
using tallivo::StoredPublication;

namespace {

constexpr int WaitMs = 10000;

// Thirty-six teams as a real event day had them.
EventSchedule eventOfHardNames()
{
    static const QStringList names = {
        u"Genève Génies"_s,
        u"روبوتات القاهرة"_s,
        u"Les Ingénieurs Électriques de Saint-Étienne-du-Rouvray"_s,
        u"🤖 Robo Raccoons 🦝"_s,
        u"צוות הרובוטים של תל אביב"_s,
        u"Bolts"_s,
        u"Ørsted Øksne & Åse"_s,
        u"فريق الإسكندرية للروبوتات الذكية"_s,
        u"Zürich Zahnräder"_s,
    };
    EventSchedule event;
    for (int team = 0; team < 36; ++team)
        event.teams.append({QString::number(team == 1   ? 5555
                                            : team == 2 ? 3005
                                                        : 8000 + team),
                            names.at(team % names.size())});
    for (int m = 0; m < 9; ++m) {
        const auto number = [&](int i) { return event.teams.at(4 * m + i).number; };
        event.matches.append({QString::number(m + 1), number(0), number(1), number(2), number(3),
                              u"10:%1"_s.arg(10 + m), u"Field 1"_s, 0});
    }
    return event;
}

// The kept matches of that schedule, newest first, as the store would hand them over.
QList<StoredPublication> keptOf(const EventSchedule &event, int count)
{
    QList<StoredPublication> kept;
    for (int i = 0; i < count; ++i) {
        const tallivo::ScheduledMatch &m = event.matches.at(i % event.matches.size());
        Publication p;
        p.matchNo = QString::number(count - i);
        p.red.teamNo1 = m.red1;
        p.red.teamNo2 = m.red2;
        p.red.teamNo = m.red1 + u" & "_s + m.red2;
        p.blue.teamNo1 = m.blue1;
        p.blue.teamNo2 = m.blue2;
        p.blue.teamNo = m.blue1 + u" & "_s + m.blue2;
        p.red.totalPoints = 40 + i % 7;
        p.blue.totalPoints = 38 + i % 5;
        p.station = u"Field 1"_s;
        p.warned = i % 3 == 0;
        p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(14, 30), Qt::UTC).addSecs(-60 * i);
        kept.append({p, 1 + i % 2});
    }
    return kept;
}

// What a cell needs to show its text whole, as the view's delegate measures it.
int needed(const QTableView &view, const QModelIndex &index)
{
    return view.sizeHintForIndex(index).width() + (view.showGrid() ? 1 : 0);
}

QList<QModelIndex> cellsInSight(const QTableView &view)
{
    QList<QModelIndex> cells;
    const int top = std::max(0, view.rowAt(0));
    int bottom = view.rowAt(view.viewport()->height() - 1);
    if (bottom < 0)
        bottom = view.model()->rowCount() - 1;
    for (int row = top; row <= bottom; ++row)
        for (int column = 0; column < view.model()->columnCount(); ++column)
            cells << view.model()->index(row, column);
    return cells;
}

// The tooltip a hover over the cell shows, as plain text; empty for none. A tip put up
// before tells a hover that shows none from one that shows the same again.
QString tooltipOver(QTableView &view, const QModelIndex &index)
{
    const QPoint at = view.visualRect(index).center();
    const QPoint global = view.viewport()->mapToGlobal(at);
    const QString before = u"(no tooltip yet)"_s;
    QToolTip::showText(global, before, view.viewport());
    QHelpEvent help(QEvent::ToolTip, at, global);
    QCoreApplication::sendEvent(view.viewport(), &help);
    const QString text = QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
    return text == before ? QString() : text;
}

// Every cell in sight is whole or, when one is cut, no column has room to spare; a cut cell
// tells its whole text on hover and a whole one tells nothing. Returns how many were cut.
int checkFitted(QTableView &view, const QString &where)
{
    const QList<QModelIndex> cells = cellsInSight(view);
    const int columns = view.model()->columnCount();
    QList<int> need(columns, 0);
    for (int column = 0; column < columns; ++column)
        need[column] = view.horizontalHeader()->sectionSizeHint(column);
    for (const QModelIndex &index : cells)
        need[index.column()] = std::max(need[index.column()], needed(view, index));
    int cut = 0;
    QString cutAt;
    for (const QModelIndex &index : cells) {
        if (needed(view, index) <= view.columnWidth(index.column())) {
            if (!tooltipOver(view, index).isEmpty()) {
                qWarning().noquote()
                    << where << "whole cell" << index.data().toString() << "has a tooltip";
                return -1;
            }
            continue;
        }
        ++cut;
        cutAt = index.data().toString();
        const QVariant shown = index.data(platform::ShownTextRole);
        const QString whole = shown.isValid() ? shown.toString() : index.data().toString();
        if (tooltipOver(view, index) != whole) {
            qWarning().noquote() << where << "cut cell" << whole << "tooltip"
                                 << tooltipOver(view, index);
            return -1;
        }
    }
    // The columns but the last (which takes what is left) have nothing to spare while a
    // cell is cut.
    for (int column = 0; cut > 0 && column < columns - 1; ++column) {
        const int spare = view.columnWidth(column) - need.at(column);
        if (spare > 1) {
            qWarning().noquote() << where << "column" << column << "has" << spare
                                 << "px to spare while" << cutAt << "is cut";
            return -1;
        }
    }
    if (view.horizontalScrollBar()->maximum() > 0) {
        qWarning().noquote() << where << "is wider than its view by"
                             << view.horizontalScrollBar()->maximum() << "px";
        return -1;
    }
    return cut;
}

// Where each piece of "5555 name & 3005 name" is drawn in a left-to-right view: the numbers
// and the "&" must stand in reading order whatever the names' script.
void checkReadingOrder(const QString &shown, const QFont &font, const QStringList &pieces)
{
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    double before = -1;
    for (const QString &piece : pieces) {
        const qsizetype at = shown.indexOf(piece);
        QVERIFY2(at >= 0, qPrintable(piece));
        double left = 1e9;
        double right = -1;
        for (qsizetype i = at; i <= at + piece.size(); ++i) {
            left = std::min(left, line.cursorToX(int(i)));
            right = std::max(right, line.cursorToX(int(i)));
        }
        QVERIFY2(
            left >= before - 0.5,
            qPrintable(u"'%1' is drawn before what comes ahead of it in %2"_s.arg(piece, shown)));
        before = right;
    }
}

QTableView *table(QWidget &window, const char *name)
{
    auto *view = window.findChild<QTableView *>(QString::fromLatin1(name));
    return view;
}

} // namespace

class TestResultsColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keptMatchesFitTheWindow_data();
    void keptMatchesFitTheWindow();
    void scheduleFitsTheWindow_data();
    void scheduleFitsTheWindow();
    void columnsFollowTheRowsInSight();
    void numbersKeepTheirPlaceBesideRightToLeftNames_data();
    void numbersKeepTheirPlaceBesideRightToLeftNames();

private:
    EventSchedule m_event;
};

void TestResultsColumns::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    m_event = eventOfHardNames();
}

void TestResultsColumns::keptMatchesFitTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("wholeRows");
    QTest::newRow("1280x720, names") << QSize(1280, 720) << true << false;
    QTest::newRow("1920x1080, names") << QSize(1920, 1080) << true << false;
    QTest::newRow("3840x2160, names") << QSize(3840, 2160) << true << true;
    QTest::newRow("1080x1920, names") << QSize(1080, 1920) << true << false;
    QTest::newRow("1280x720, numbers only") << QSize(1280, 720) << false << true;
    QTest::newRow("800x500, numbers only") << QSize(800, 500) << false << false;
}

void TestResultsColumns::keptMatchesFitTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(bool, names);
    QFETCH(bool, wholeRows);
    tallivo::ResultsWindow window;
    const QList<StoredPublication> kept = keptOf(m_event, 300);
    connect(
        &window, &tallivo::ResultsWindow::pageWanted, &window,
        [&](qint64 offset, int limit) { window.showPage(offset, kept.mid(offset, limit)); },
        Qt::QueuedConnection);
    // The first match's revisions, whenever the window asks for them.
    connect(
        &window, &tallivo::ResultsWindow::revisionsWanted, &window,
        [&](const QString &matchNo) {
            window.showRevisions(matchNo, {kept.first(), kept.at(1)});
        },
        Qt::QueuedConnection);
    if (names)
        window.setEvent(m_event);
    window.changeKeptMatches({{}, {}, kept.size(), true});
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Active, as the operator's window is: its keys reach it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTableView *matches = table(window, "tblMatches");
    QVERIFY(
        QTest::qWaitFor([&] { return matches->model()->index(0, 0).data().isValid(); }, WaitMs));
    // The revisions of the first match, by the operator's key.
    matches->setFocus();
    QTest::keyClick(matches, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(matches, Qt::Key_R, Qt::AltModifier);
    QTableView *revisions = table(window, "tblRevisions");
    QVERIFY(QTest::qWaitFor([&] { return revisions->isVisible(); }, WaitMs));
    QCoreApplication::processEvents();
    const QString where = QString::fromLatin1(QTest::currentDataTag());
    if (names)
        window.grab().save(
            QDir(QStringLiteral(TALLIVO_ARTIFACT_DIR))
                .filePath(u"results-window-%1x%2.png"_s.arg(size.width()).arg(size.height())));
    const int cut = checkFitted(*matches, where + u" matches"_s);
    QVERIFY(cut >= 0);
    QVERIFY(checkFitted(*revisions, where + u" revisions"_s) >= 0);
    if (wholeRows)
        QCOMPARE(cut, 0);
    // The team columns are never the ones cut while the warning has more than they do.
    const int teams = matches->columnWidth(2);
    QVERIFY2(
        teams >= std::min(needed(*matches, matches->model()->index(0, 2)), matches->columnWidth(9)),
        qPrintable(u"Red teams %1 px, Warning %2 px"_s.arg(teams).arg(matches->columnWidth(9))));
}

void TestResultsColumns::scheduleFitsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x720") << QSize(1280, 720);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1080x1920") << QSize(1080, 1920);
    QTest::newRow("700x500") << QSize(700, 500);
}

void TestResultsColumns::scheduleFitsTheWindow()
{
    QFETCH(QSize, size);
    tallivo::ScheduleView schedule;
    // Match 1 played as scheduled.
    const tallivo::ScheduledMatch &first = m_event.matches.constFirst();
    schedule.setEvent(m_event, {{first.matchNo, first.red1, first.red2, first.blue1, first.blue2}});
    schedule.resize(size);
    schedule.show();
    QVERIFY(QTest::qWaitForWindowExposed(&schedule));
    QCoreApplication::processEvents();
    QTableView *view = table(schedule, "tblSchedule");
    const int cut = checkFitted(*view, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(cut >= 0);
    if (size.width() >= 1920)
        QCOMPARE(cut, 0);
}

void TestResultsColumns::columnsFollowTheRowsInSight()
{
    // Short names at the top, a long one far below: the team column widens when the
    // operator pages down to it, and was measured on the rows in sight, not on every row.
    EventSchedule event;
    for (int team = 1; team <= 200; ++team)
        event.teams.append(
            {QString::number(team),
             team == 190 ? u"Les Ingénieurs Électriques de Saint-Étienne"_s : u"T"_s});
    for (int m = 0; m < 50; ++m)
        event.matches.append({QString::number(m + 1),
                              QString::number(4 * m + 1),
                              QString::number(4 * m + 2),
                              QString::number(4 * m + 3),
                              QString::number(4 * m + 4),
                              {},
                              {},
                              0});
    tallivo::ScheduleView schedule;
    schedule.setEvent(event, {});
    schedule.resize(1280, 400);
    schedule.show();
    QVERIFY(QTest::qWaitForWindowExposed(&schedule));
    QTableView *view = table(schedule, "tblSchedule");
    QCoreApplication::processEvents();
    const int atTop = view->columnWidth(2);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return view->columnWidth(2) > atTop; }, WaitMs));
    QCOMPARE(checkFitted(*view, u"bottom"_s), 0);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return view->columnWidth(2) == atTop; }, WaitMs));
}

void TestResultsColumns::numbersKeepTheirPlaceBesideRightToLeftNames_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("Arabic, then a Latin name")
        << u"5555"_s << u"3005"_s
        << QStringList{u"5555"_s, u"روبوتات القاهرة"_s, u"&"_s, u"3005"_s, u"Robo"_s};
    QTest::newRow("Hebrew, then Arabic")
        << u"8004"_s << u"8007"_s
        << QStringList{u"8004"_s, u"צוות"_s, u"&"_s, u"8007"_s, u"فريق"_s};
}

void TestResultsColumns::numbersKeepTheirPlaceBesideRightToLeftNames()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, pieces);
    EventSchedule event = m_event;
    event.teams[2].name = u"Robo Raccoons"_s;
    // The Results window's kept matches and its Schedule tab draw the same text.
    tallivo::ResultsWindow window;
    Publication p;
    p.matchNo = u"1"_s;
    p.red.teamNo1 = first;
    p.red.teamNo2 = second;
    p.blue.teamNo1 = first;
    p.blue.teamNo2 = second;
    const QList<StoredPublication> kept = {{p, 1}};
    connect(
        &window, &tallivo::ResultsWindow::pageWanted, &window,
        [&](qint64 offset, int limit) { window.showPage(offset, kept.mid(offset, limit)); },
        Qt::QueuedConnection);
    window.setEvent(event);
    window.changeKeptMatches({{}, {}, 1, true});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Active, as the operator's window is: its keys reach it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTableView *matches = table(window, "tblMatches");
    QVERIFY(
        QTest::qWaitFor([&] { return matches->model()->index(0, 2).data().isValid(); }, WaitMs));
    QVERIFY(dynamic_cast<platform::ShownTextDelegate *>(matches->itemDelegate()));
    for (int column : {2, 3}) {
        const QModelIndex cell = matches->model()->index(0, column);
        // What is copied and compared stays the plain text.
        QCOMPARE(cell.data().toString(), tallivo::teamsWithNames(event, first, second));
        checkReadingOrder(cell.data(platform::ShownTextRole).toString(), matches->font(), pieces);
    }
    tallivo::ScheduleView schedule;
    event.matches = {{u"1"_s, first, second, first, second, {}, {}, 0}};
    schedule.setEvent(event, {});
    QTableView *view = table(schedule, "tblSchedule");
    QVERIFY(dynamic_cast<platform::ShownTextDelegate *>(view->itemDelegate()));
    checkReadingOrder(view->model()->index(0, 1).data(platform::ShownTextRole).toString(),
                      view->font(), pieces);
}

QTEST_MAIN(TestResultsColumns)
#include "tst_results_columns.moc"
