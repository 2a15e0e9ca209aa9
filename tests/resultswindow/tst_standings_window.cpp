#include "Database.h"
#include "Dialogs.h"
#include "Operator.h"
#include "ScheduleTable.h"
#include "Scoreboard.h"
#include "ScreenStandings.h"
#include "Sides.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#ifdef TALLIVO_WEB
#include <QTcpSocket>
#endif
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;

namespace {

constexpr int WaitMs = 60000;

// The PDFs are read back by the host's pdftotext, which a Windows test program (under Wine)
// cannot start; there the read-back is skipped and the rest runs.
#ifdef Q_OS_WIN
constexpr bool PdfReaderAvailable = false;
#else
constexpr bool PdfReaderAvailable = true;
#endif
const char *const NoPdfReader = "the PDF is read back by the host's pdftotext, which a Windows "
                                "program cannot start; checked on Linux";

// pdftotext's reading of a PDF, each line with its blanks run together and trimmed.
QStringList pdfLines(const QString &path, bool layout)
{
    QProcess process;
    QStringList arguments;
    if (layout)
        arguments << u"-layout"_s;
    process.start(u"/usr/bin/pdftotext"_s, arguments << path << u"-"_s);
    if (!process.waitForFinished(WaitMs))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        lines << line.simplified();
    return lines;
}

// A workbook as openpyxl reads it: for each sheet its rows, each cell [type, value].
QJsonObject workbookCells(const QString &path)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(TALLIVO_TEST_SUPPORT_DIR "/xlsx_cells.py"), path});
    if (!python.waitForFinished(WaitMs) || python.exitCode() != 0) {
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// One match typed into the entry window and published: teams, then Red's and Blue's
// yellow and red balls.
QStringList matchActions(const QString &no, const QStringList &teams, int redYellow, int redRed,
                         int blueYellow, int blueRed)
{
    return {u"txtMatchNo="_s + no,
            u"txtTeamNo1_Red="_s + teams.at(0),
            u"txtTeamNo2_Red="_s + teams.at(1),
            u"txtTeamNo1_Blue="_s + teams.at(2),
            u"txtTeamNo2_Blue="_s + teams.at(3),
            u"txtYellow_Red="_s + QString::number(redYellow),
            u"txtRed_Red="_s + QString::number(redRed),
            u"txtYellow_Blue="_s + QString::number(blueYellow),
            u"txtRed_Blue="_s + QString::number(blueRed),
            u"update"_s};
}

} // namespace

class TestStandingsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void standingsTabRowsAndExplanation();
    void formerStandingsGoToTheDisposal();
    void standingsSavedAsPdf();
    void resultsSavedAsPdf();
    void printedOnAPrinter();
    void printWithOrWithoutAPrinter();
    void printedToAFileReadsAsTyped_data();
    void printedToAFileReadsAsTyped();
    void resultsExported_data();
    void resultsExported();
#ifdef TALLIVO_WEB
    void webStandingsAgreeWithTheCommandLine();
#endif
    // Last: it publishes more matches.
    void matchesTheEventLeavesOut();

private:
    QString save(int kindIndex, const QString &name);

    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<tallivo::Scoreboard> m_board;
    QTemporaryDir m_out;
    QString m_webAddress;
};

void TestStandingsWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
    if (PdfReaderAvailable)
        QVERIFY2(QFile::exists(u"/usr/bin/pdftotext"_s),
                 "pdftotext missing: install poppler-utils");
    m_fixture = std::make_unique<StoreFixture>(false);
    // The event as an earlier import left it: names for two of the teams, and a schedule
    // that the first three matches keep to.
    {
        tallivo::Database db(m_fixture->location(), u"setup"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        using tallivo::schedule_table::Kind;
        QVERIFY(tallivo::schedule_table::importFile(db, Kind::TeamList,
                                                    "team,name\n1111,Robots\n2222,\n"
                                                    "3333,Owls\n4444,\n")
                    .errors.isEmpty());
        QVERIFY(tallivo::schedule_table::importFile(db, Kind::Schedule,
                                                    "match,red1,red2,blue1,blue2\n"
                                                    "1,1111,2222,3333,4444\n"
                                                    "2,3333,1111,2222,4444\n"
                                                    "3,2222,3333,1111,4444\n"
                                                    "4,1111,2222,3333,4444\n")
                    .errors.isEmpty());
    }
    tallivo::Options options;
#ifdef TALLIVO_WEB
    // Loopback, on a port the system picks.
    options.listen = tallivo::web::ListenSetting{true, QHostAddress(QHostAddress::LocalHost), 0};
#ifdef Q_OS_WIN
    // A MinGW process whose web view thread ran does not end under Wine (Qt 6.4's
    // regular-expression JIT state, freed too early by MinGW's thread-local storage).
    options.listen.enabled = false;
#endif
#endif
    options.database = m_fixture->location();
    options.station = u"field A"_s;
    m_board = std::make_unique<tallivo::Scoreboard>(options);
#ifdef TALLIVO_WEB
    connect(&m_board->web(), &tallivo::web::WebHost::listening, this,
            [this](const QString &address) { m_webAddress = address; });
#endif
    QSignalSpy stored(&m_board->store(), &tallivo::ResultsStore::stored);
    m_board->show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));
    // Each publish is checked against the event once the desk has read it.
    QVERIFY(QTest::qWaitFor([&] { return m_board->eventDesk().event().hasSchedule(); }, WaitMs));

    // Match 1: Red 5 + 10 = 15 against Blue 2; match 2: Red 6 + 10 = 16 against Blue 3;
    // match 3: 4 all, so 9 each. Partners in either order keep to the schedule, and 2222
    // typed with a leading zero is the same team.
    WarningWatcher watcher;
    const QList<QStringList> matches{
        matchActions(u"1"_s, {u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s}, 5, 0, 2, 0),
        matchActions(u"2"_s, {u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s}, 0, 2, 3, 0),
        matchActions(u"3"_s, {u"02222"_s, u"3333"_s, u"1111"_s, u"4444"_s}, 4, 0, 4, 0)};
    for (const QStringList &actions : matches)
        for (const QString &action : actions)
            perform(&m_board->entry(), action);
    QVERIFY(QTest::qWaitFor([&] { return stored.size() == 3; }, WaitMs));
    QVERIFY(!m_board->eventDesk().notice().box());

    m_board->showResultsAction().trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->resultsWindow()));
    QVERIFY(m_out.isValid());
}

void TestStandingsWindow::cleanupTestCase()
{
    m_board.reset();
    m_fixture.reset();
}

void TestStandingsWindow::standingsTabRowsAndExplanation()
{
    tallivo::ResultsWindow &window = m_board->resultsWindow();
    auto *pages = window.findChild<QTabWidget *>(u"tabResults"_s);
    QVERIFY(pages);
    QTabBar *bar = pages->tabBar();
    QCOMPARE(bar->tabText(1), u"&Standings"_s);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(pages->currentIndex(), 1);
    auto *table = window.findChild<QTableView *>(u"tblStandings"_s);
    QVERIFY(table && table->isVisible());
    // Written by hand, as in the PDF: rank, team, name, played, won, tied, lost, points.
    const QStringList expected{
        u"1 1111 Robots 3 2 1 0 5 1.67 40 13.3 16"_s, u"2 3333 Owls 3 1 1 1 3 1.00 27 9.0 16"_s,
        u"3 2222  3 1 1 1 3 1.00 27 9.0 15"_s, u"4 4444  3 0 1 2 1 0.33 14 4.7 9"_s};
    const auto rows = [&] {
        QStringList shown;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
                cells << table->model()->index(r, c).data().toString();
            shown << cells.join(u' ');
        }
        return shown;
    };
    // The page follows the store: earlier standings may show first.
    (void)QTest::qWaitFor([&] { return rows() == expected; }, WaitMs);
    QCOMPARE(rows(), expected);

    // The operator clicks 3333's row.
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    auto *why = window.findChild<QPlainTextEdit *>(u"txtExplanation"_s);
    const QStringList explained{u"3333 at 2: 3 played, 1 won, 1 tied, 1 lost, 3 ranking points"_s,
                                u"Match 1 revision 1 blue, loss, side total 2"_s,
                                u"Match 2 revision 1 red, win, side total 16"_s,
                                u"Match 3 revision 1 red, tie, side total 9"_s,
                                u"behind 1111 on average ranking points: 1.0 against 1.7"_s,
                                u"ahead of 2222 on highest side total: 16 against 15"_s};
    // The team's matches are read for the row once it is selected.
    (void)QTest::qWaitFor([&] { return why->toPlainText().split(u'\n') == explained; }, WaitMs);
    QCOMPARE(why->toPlainText().split(u'\n'), explained);
    QCOMPARE(window.findChild<QPlainTextEdit *>(u"txtNotCounted"_s)->toPlainText(),
             u"Every kept match counts."_s);
    QVERIFY(why->isReadOnly());
    window.grab().save(QDir(QStringLiteral(TALLIVO_ARTIFACT_DIR)).filePath(u"standings-tab.png"_s));
}

// The standings a new report replaces go to whoever let the view have a disposal, and only
// those: the view goes on showing the new ones, the operator's selection with them.
void TestStandingsWindow::formerStandingsGoToTheDisposal()
{
    const auto reportOf = [](const QList<QStringList> &matches) {
        QList<tallivo::StoredPublication> latestFirst;
        for (qsizetype i = 0; i < matches.size(); ++i) {
            tallivo::Publication p;
            p.matchNo = QString::number(i + 1);
            p.matchNum = u"Match "_s + p.matchNo;
            p.station = u"north"_s;
            p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(13, 0), Qt::UTC).addSecs(i);
            p.red = test_sides::side(matches.at(i).at(0), matches.at(i).at(1), 40, 10);
            p.blue = test_sides::side(matches.at(i).at(2), matches.at(i).at(3), 30, 0);
            latestFirst.prepend({p, 1});
        }
        return tallivo::standingsReport(latestFirst, std::nullopt);
    };
    const tallivo::StandingsReport first = reportOf({{u"1"_s, u"2"_s, u"3"_s, u"4"_s}});
    const tallivo::StandingsReport second =
        reportOf({{u"1"_s, u"2"_s, u"3"_s, u"4"_s}, {u"5"_s, u"6"_s, u"7"_s, u"8"_s}});
    tallivo::StandingsView view;
    QList<QStringList> disposed;
    view.setDisposal([&](tallivo::StandingsReport &&former) {
        QStringList teams;
        for (const tallivo::standings::Row &row : former.standings.rows)
            teams << row.team;
        disposed << teams;
        former = {};
    });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setStandings(first);
    QCOMPARE(disposed, QList<QStringList>{QStringList{}});
    auto *table = view.findChild<QTableView *>(u"tblStandings"_s);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 1)).center());
    const QString selected = table->model()->index(1, 1).data().toString();
    view.setStandings(second);
    QCOMPARE(disposed.size(), 2);
    QStringList firstTeams;
    for (const tallivo::standings::Row &row : first.standings.rows)
        firstTeams << row.team;
    QCOMPARE(disposed.last(), firstTeams);
    QCOMPARE(table->model()->rowCount(), 8);
    QCOMPARE(table->model()->index(table->currentIndex().row(), 1).data().toString(), selected);
    QVERIFY(view.findChild<QPlainTextEdit *>(u"txtExplanation"_s)
                ->toPlainText()
                .startsWith(selected + u" at "_s));
}

QString TestStandingsWindow::save(int kindIndex, const QString &name)
{
    auto *kind = m_board->resultsWindow().findChild<QComboBox *>(u"cboReport"_s);
    auto *button = m_board->resultsWindow().findChild<QPushButton *>(u"cmdSaveAsPdf"_s);
    if (!kind || !button)
        return {};
    // Chosen from the keyboard, as the operator would.
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Home);
    for (int i = 0; i < kindIndex; ++i)
        QTest::keyClick(kind, Qt::Key_Down);
    const QString path = m_out.filePath(name);
    SaveDialogAnswer answer(path);
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, WaitMs))
        return {};
    QFile::copy(path, QDir(QStringLiteral(TALLIVO_ARTIFACT_DIR)).filePath(name));
    return path;
}

void TestStandingsWindow::standingsSavedAsPdf()
{
    const QString path = save(0, u"window-standings.pdf"_s);
    QVERIFY(!path.isEmpty());
    if (!PdfReaderAvailable)
        QSKIP(NoPdfReader);
    const QStringList table = pdfLines(path, true);
    // Written by hand: 1111 won twice and tied; 3333 and 2222 each won, lost and tied
    // with 27 in all, 3333 ahead on its highest side total (16 against 15).
    const QStringList rows{
        u"1 1111 (Robots) 3 2 1 0 5 1.67 40 13.3 16"_s, u"2 3333 (Owls) 3 1 1 1 3 1.00 27 9.0 16"_s,
        u"3 2222 3 1 1 1 3 1.00 27 9.0 15"_s, u"4 4444 3 0 1 2 1 0.33 14 4.7 9"_s};
    const qsizetype first = table.indexOf(rows.first());
    QVERIFY2(first > 0, qPrintable(table.join(u'\n')));
    QCOMPARE(table.mid(first, rows.size()), rows);
    const QString text = pdfLines(path, false).join(u' ');
    QVERIFY(text.contains(u"behind 1111 on average ranking points: 1.0 against 1.7"_s));
    QVERIFY(text.contains(u"ahead of 2222 on highest side total: 16 against 15"_s));
    QVERIFY(text.contains(u"Every kept match counts."_s));
    QVERIFY(text.contains(u"Page 1 of "_s));
}

void TestStandingsWindow::resultsSavedAsPdf()
{
    const QString path = save(1, u"window-results.pdf"_s);
    QVERIFY(!path.isEmpty());
    if (!PdfReaderAvailable)
        QSKIP(NoPdfReader);
    const QStringList table = pdfLines(path, true);
    const QStringList rows{u"1 1 1111 (Robots) & 2222 15 3333 (Owls) & 4444 2 red "_s,
                           u"2 1 1111 (Robots) & 3333 (Owls) 16 2222 & 4444 3 red "_s,
                           u"3 1 02222 & 3333 (Owls) 9 1111 (Robots) & 4444 9 tie "_s};
    QStringList found;
    for (const QString &line : table)
        for (const QString &row : rows)
            if (line.startsWith(row))
                found << row;
    QCOMPARE(found, rows);
    QVERIFY(table.contains(u"3 matches, 3 publications."_s));
}

void TestStandingsWindow::printedOnAPrinter()
{
    // Qt's printer as the print dialog hands it over, here printing to a file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = m_out.filePath(u"printed.pdf"_s);
    printer.setOutputFileName(path);
    auto *kind = m_board->resultsWindow().findChild<QComboBox *>(u"cboReport"_s);
    kind->setCurrentIndex(0);
    QVERIFY(m_board->reportButtons().printOn(printer));
    QVERIFY(QFileInfo(path).size() > 0);
    if (!PdfReaderAvailable)
        QSKIP(NoPdfReader);
    const QStringList lines = pdfLines(path, true);
    QVERIFY2(lines.contains(u"1 1111 (Robots) 3 2 1 0 5 1.67 40 13.3 16"_s),
             qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(u"Page 1 of 1"_s));
}

void TestStandingsWindow::printWithOrWithoutAPrinter()
{
    auto *button = m_board->resultsWindow().findChild<QPushButton *>(u"cmdPrint"_s);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // As on this project's machines: the operator is told, and pointed to the PDF.
        WarningWatcher watcher;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.seen.first().title, u"Print"_s);
        QCOMPARE(watcher.seen.first().text, u"No printer is installed. \"Save as PDF...\" "
                                            "writes the same report to a file."_s);
        return;
    }
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        seen = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton); // returns once the dialog is closed
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestStandingsWindow::printedToAFileReadsAsTyped_data()
{
    QTest::addColumn<QPageSize::PageSizeId>("size");
    QTest::addColumn<QString>("pdfinfoSize"); // the results report lies on its side
    QTest::newRow("A4") << QPageSize::A4 << u"842 x 595 pts (A4)"_s;
    QTest::newRow("Letter") << QPageSize::Letter << u"792 x 612 pts (letter)"_s;
}

void TestStandingsWindow::printedToAFileReadsAsTyped()
{
    QFETCH(QPageSize::PageSizeId, size);
    QFETCH(QString, pdfinfoSize);
    // A print to a file (the print dialog's PDF printer) is a PDF someone will search and
    // copy from: an emoji and Arabic letters in team names read back as typed there too, on
    // the paper the dialog chose.
    const QString emoji = u"Gear 🤖 Grinders"_s;
    const QString arabic = u"روبوتات"_s;
    tallivo::EventSchedule event;
    event.teams = {{u"3005"_s, emoji}, {u"5555"_s, arabic}};
    tallivo::Publication p;
    p.matchNo = u"1"_s;
    p.red.teamNo1 = u"3005"_s;
    p.red.teamNo2 = u"1"_s;
    p.blue.teamNo1 = u"5555"_s;
    p.blue.teamNo2 = u"2"_s;
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(14, 0), Qt::UTC);
    const QList<tallivo::StoredPublication> kept{{p, 1}};
    tallivo::ReportButtons buttons([&](tallivo::ReportButtons::Kind, QString &) {
        return std::optional(
            tallivo::resultsDocument(kept, u"Event"_s, p.publishedAt, tallivo::teamNames(event)));
    });
    auto *kind = buttons.findChild<QComboBox *>(u"cboReport"_s);
    kind->setCurrentIndex(1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(size));
    const QString path = m_out.filePath(u"printed-named.pdf"_s);
    printer.setOutputFileName(path);
    QVERIFY(buttons.printOn(printer));
    if (!PdfReaderAvailable)
        QSKIP(NoPdfReader);
    const QString text = pdfLines(path, false).join(u'\n');
    QVERIFY2(text.contains(emoji), qPrintable(text));
    // The letters as typed, never the shaped presentation forms the glyphs have in the font.
    for (const QChar c : arabic)
        QVERIFY2(text.contains(c), qPrintable(text));
    QVERIFY2(std::none_of(text.cbegin(), text.cend(),
                          [](QChar c) { return c.unicode() >= 0xFB50 && c.unicode() <= 0xFEFF; }),
             qPrintable(text));
    QProcess info;
    info.start(u"/usr/bin/pdfinfo"_s, {path});
    QVERIFY(info.waitForFinished(WaitMs));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(infoText.contains(u"Page size:"_s) && infoText.contains(pdfinfoSize),
             qPrintable(infoText));
}

void TestStandingsWindow::resultsExported_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("type"); // chosen in the dialog; empty: left as it opens
    QTest::addColumn<QString>("written");
    QTest::newRow("a workbook's name, the type left at CSV")
        << u"results.xlsx"_s << QString() << u"results.xlsx"_s;
    QTest::newRow("a bare name, workbook chosen")
        << u"bare"_s << u"Workbooks (*.xlsx)"_s << u"bare.xlsx"_s;
    QTest::newRow("a Hebrew name") << u"\u05EA\u05D5\u05E6\u05D0\u05D5\u05EA.xlsx"_s << QString()
                                   << u"\u05EA\u05D5\u05E6\u05D0\u05D5\u05EA.xlsx"_s;
    QTest::newRow("a bare name, CSV") << u"plain"_s << QString() << u"plain.csv"_s;
}

void TestStandingsWindow::resultsExported()
{
    QFETCH(QString, typed);
    QFETCH(QString, type);
    QFETCH(QString, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    tallivo::ResultsWindow &window = m_board->resultsWindow();
    QSignalSpy finished(&m_board->store(), &tallivo::ResultsStore::exported);
    {
        SaveDialogAnswer answer(folder.filePath(typed), type);
        QTest::mouseClick(window.findChild<QPushButton *>(u"cmdExport"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, WaitMs));
    }
    QCOMPARE(finished.first().at(1).toString(), QString());
    const QString path = folder.filePath(written);
    QCOMPARE(finished.first().at(0).toString(), path);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (written.endsWith(u".csv"_s)) {
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFmatch_no,revision,"));
        return;
    }
    QVERIFY(bytes.startsWith("PK")); // a zip, as every workbook is
    if (!PdfReaderAvailable)
        QSKIP("the workbook is read back by the host's python3 with openpyxl, which a "
              "Windows program cannot start; checked on Linux");
    const QJsonArray rows = workbookCells(path)[u"Results"_s].toArray();
    QCOMPARE(rows.size(), 4);
    // Match, revision, Red's first team, Red's total and Blue's, each of the type it has:
    // the team number as typed, leading zero and all.
    const auto summary = [&](int row) {
        QStringList cells;
        for (int column : {0, 1, 6, 15, 25}) {
            const QJsonArray cell = rows.at(row).toArray().at(column).toArray();
            cells << cell.at(0).toString() + u':' +
                         (cell.at(1).isString() ? cell.at(1).toString()
                                                : QString::number(cell.at(1).toDouble()));
        }
        return cells.join(u' ');
    };
    QCOMPARE(summary(0), u"s:match_no s:revision s:red_team_1 s:red_total s:blue_total"_s);
    QCOMPARE(summary(1), u"s:3 n:1 s:02222 n:9 n:9"_s);
    QCOMPARE(summary(2), u"s:2 n:1 s:1111 n:16 n:3"_s);
    QCOMPARE(summary(3), u"s:1 n:1 s:1111 n:15 n:2"_s);
}

#ifdef TALLIVO_WEB
void TestStandingsWindow::webStandingsAgreeWithTheCommandLine()
{
#ifdef Q_OS_WIN
    QSKIP("the web view's thread keeps a MinGW process from ending under Wine; checked on "
          "Linux");
#endif
    QVERIFY(QTest::qWaitFor([&] { return !m_webAddress.isEmpty(); }, WaitMs));
    const qsizetype colon = m_webAddress.lastIndexOf(u':');
    const auto get = [&](const QByteArray &path) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(m_webAddress.left(colon)),
                             m_webAddress.sliced(colon + 1).toUShort());
        if (!socket.waitForConnected(WaitMs))
            return QByteArray();
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(WaitMs))
            answer += socket.readAll();
        return answer.sliced(answer.indexOf("\r\n\r\n") + 4);
    };
    QProcess cli;
    cli.start(QStringLiteral(TALLIVO_BINARY),
              {u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s,
               u"sqlite:"_s + m_fixture->location().path});
    QVERIFY(cli.waitForFinished(WaitMs));
    const QByteArray everything = cli.readAllStandardOutput();
    QVERIFY(everything.contains("\"team\":\"3333\""));
    // What a screen needs of it: without the corrections and each team's matches.
    const QByteArray expected = screenStandings(everything);
    // The web view follows the store too: an earlier computation may still be served.
    (void)QTest::qWaitFor([&] { return get("/api/standings") == expected; }, WaitMs);
    QCOMPARE(get("/api/standings"), expected);
    QVERIFY(get("/standings").contains("id=\"rows\""));
}
#endif

void TestStandingsWindow::matchesTheEventLeavesOut()
{
    // Match 4 with a team the schedule does not have there and the team list does not have
    // at all; match 9, which the schedule does not have. The operator is told at each
    // publish; the standings leave both out, and say why.
    QSignalSpy stored(&m_board->store(), &tallivo::ResultsStore::stored);
    for (const QStringList &actions :
         {matchActions(u"4"_s, {u"1111"_s, u"2222"_s, u"3333"_s, u"5555"_s}, 9, 0, 0, 0),
          matchActions(u"9"_s, {u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s}, 0, 0, 9, 0)})
        for (const QString &action : actions)
            perform(&m_board->entry(), action);
    QVERIFY(QTest::qWaitFor([&] { return stored.size() == 2; }, WaitMs));
    QMessageBox *box = m_board->eventDesk().notice().box();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), u"Tallivo: match differs from the schedule"_s);
    QVERIFY2(box->text().startsWith(u"Match 9 is not in the schedule\n"_s),
             qPrintable(box->text()));

    tallivo::ResultsWindow &window = m_board->resultsWindow();
    auto *left = window.findChild<QPlainTextEdit *>(u"txtNotCounted"_s);
    const QString expected =
        u"Match 4 revision 1, it does not match the schedule: the schedule has Red 1111 & "
        "2222, Blue 3333 & 4444; team 5555 is not on the team list\n"
        "Match 9 revision 1, the match is not in the schedule"_s;
    (void)QTest::qWaitFor([&] { return left->toPlainText() == expected; }, WaitMs);
    QCOMPARE(left->toPlainText(), expected);
    auto *table = window.findChild<QTableView *>(u"tblStandings"_s);
    QCOMPARE(table->model()->rowCount(), 4);
    QCOMPARE(table->model()->index(0, 1).data().toString(), u"1111"_s);
    QCOMPARE(table->model()->index(0, 3).data().toInt(), 3); // played: still three
}

QTEST_MAIN(TestStandingsWindow)
#include "tst_standings_window.moc"
