/*
 * Drives the real scoreboard windows to check what happens when an operator publishes a match that
 * differs from the imported schedule or team list. Each data row names which of the two files to
 * load, the five values to type and the findings expected. The helper first imports the files into
 * a fresh store, then builds the scoreboard on that store and waits until its event data is loaded
 * and the entry window is active. The test then types the match, publishes it with F5, and follows
 * the same findings through the notice box, the stored publication, the results table and both
 * export formats.
 */
#include "Database.h"
#include "Export.h"
#include "FindingText.h"
#include "Operator.h"
#include "ScheduleTable.h"
#include "Scoreboard.h"
#include "StoreFixture.h"
#include "WarningWatcher.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>

#include <memory>

using namespace Qt::StringLiterals;
using namespace operatorActions;
using tallivo::Scoreboard;
using tallivo::StoredPublication;

namespace {

constexpr int WaitMs = 60000;

// Match 12 is the one most rows publish. Matches 5 and 99 are left out, so a row can type a match
// number the schedule does not know.
const QByteArray ScheduleFile = "match,red1,red2,blue1,blue2\n"
                                "11,1,2,3,4\n"
                                "12,4321,1234,5555,6666\n";
// Lists every team that ScheduleFile names, because an import that leaves a scheduled team off the
// list is refused. 4312 and 7777 are absent, which is what the unknown team rows rely on.
const QByteArray TeamFile = "team,name\n1,A\n2,B\n3,C\n4,D\n4321,E\n1234,F\n5555,G\n6666,H\n";

// Opening part of the finding for a match whose teams differ. It ends in "; " so that a row only
// appends the published side, as in "published: Red 4312 & 1234".
const QString Scheduled = u"Match 12 in the schedule: Red 4321 & 1234, Blue 5555 & 6666; "_s;

} // namespace

class TestScheduleCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void publishIsChecked_data();
    void publishIsChecked();

private:
    void start(bool schedule, bool teamList);

    std::unique_ptr<StoreFixture> m_fixture;
    // Declared after the fixture so that it is also destroyed before it: the board works on the
    // store the fixture provides.
    std::unique_ptr<Scoreboard> m_board;
};

void TestScheduleCheck::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
}

// Qt Test runs this after each data row, also after a failed one, so no window or store carries
// over. The board goes first because it still uses the fixture's store.
void TestScheduleCheck::cleanup()
{
    m_board.reset();
    m_fixture.reset();
}

void TestScheduleCheck::start(bool schedule, bool teamList)
{
    m_fixture = std::make_unique<StoreFixture>(false);
    {
        // The inner block ends this setup connection before the scoreboard opens the same store.
        tallivo::Database db(m_fixture->location(), u"setup"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        using tallivo::schedule_table::Kind;
        if (teamList)
            QCOMPARE(tallivo::schedule_table::importFile(db, Kind::TeamList, TeamFile).errors,
                     QStringList());
        if (schedule)
            QCOMPARE(tallivo::schedule_table::importFile(db, Kind::Schedule, ScheduleFile).errors,
                     QStringList());
    }
    tallivo::Options options;
#ifdef TALLIVO_WEB
    options.listen.enabled = false;
#endif
    options.database = m_fixture->location();
    options.station = u"field A"_s;
    m_board = std::make_unique<Scoreboard>(options);
    // A spy counts only signals sent after it is made, so it has to exist before show(). The wait
    // below needs two changes before the event data is examined.
    QSignalSpy changed(&m_board->eventDesk(), &tallivo::EventDesk::changed);
    m_board->show();
    // On an X server without a window manager nothing activates a window by itself.
    QVERIFY(QTest::qWaitForWindowExposed(&m_board->entry()));
    // Key clicks and the focus checks in the test depend on the entry window being the active one.
    m_board->entry().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_board->entry()));
    QVERIFY(QTest::qWaitFor([&] { return changed.size() >= 2; }, WaitMs));
    // Confirms that the board sees exactly the files this row asked for; otherwise an empty
    // findings list could pass for the wrong reason.
    QCOMPARE(m_board->eventDesk().event().hasSchedule(), schedule);
    QCOMPARE(m_board->eventDesk().event().hasTeamList(), teamList);
}

void TestScheduleCheck::publishIsChecked_data()
{
    QTest::addColumn<bool>("schedule");
    QTest::addColumn<bool>("teamList");
    QTest::addColumn<QStringList>("typed"); // match, red 1, red 2, blue 1, blue 2
    QTest::addColumn<QStringList>("findings");

    QTest::newRow("typo") << true << true
                          << QStringList{u"12"_s, u"4312"_s, u"1234"_s, u"5555"_s, u"6666"_s}
                          << QStringList{Scheduled + u"published: Red 4312 & 1234"_s,
                                         u"Team 4312 is not on the team list"_s};
    // Both pairs are right but on the wrong sides, which gives one finding with a remark instead
    // of one for each side.
    QTest::newRow("swapped sides")
        << true << true << QStringList{u"12"_s, u"5555"_s, u"6666"_s, u"4321"_s, u"1234"_s}
        << QStringList{Scheduled +
                       u"published: Red 5555 & 6666, Blue 4321 & 1234 (sides swapped)"_s};
    QTest::newRow("unknown match")
        << true << false << QStringList{u"99"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}
        << QStringList{u"Match 99 is not in the schedule"_s};
    QTest::newRow("unknown team, team list only")
        << false << true << QStringList{u"12"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"7777"_s}
        << QStringList{u"Team 7777 is not on the team list"_s};
    // Match 5 is not in ScheduleFile either, but without a schedule loaded only the repeated team
    // 1 is reported.
    QTest::newRow("same team twice")
        << false << true << QStringList{u"5"_s, u"1"_s, u"2"_s, u"3"_s, u"1"_s}
        << QStringList{u"Team 1 is entered twice"_s};
    QTest::newRow("all correct") << true << true
                                 << QStringList{u"12"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s}
                                 << QStringList();
    // Match 99 and the repeated team 1 would both be findings if a file were loaded, so the empty
    // list shows that the check is off.
    QTest::newRow("nothing loaded: no check, no notice")
        << false << false << QStringList{u"99"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s} << QStringList();
}

void TestScheduleCheck::publishIsChecked()
{
    QFETCH(bool, schedule);
    QFETCH(bool, teamList);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, findings);
    start(schedule, teamList);
    tallivo::FrmEntry &entry = m_board->entry();
    QSignalSpy stored(&m_board->store(), &tallivo::ResultsStore::stored);
    WarningWatcher watcher;

    const QStringList fields = {u"txtMatchNo"_s, u"txtTeamNo1_Red"_s, u"txtTeamNo2_Red"_s,
                                u"txtTeamNo1_Blue"_s, u"txtTeamNo2_Blue"_s};
    for (qsizetype i = 0; i < fields.size(); ++i)
        perform(&entry, fields.at(i) + u'=' + typed.at(i));
    // Leaves a "2" in the field that has the focus. The "3" typed after the notice appears must
    // land behind it and give "23".
    perform(&entry, u"txtRed_Red=2"_s);
    QWidget *focus = find<QLineEdit>(&entry, u"txtRed_Red"_s);
    QCOMPARE(QApplication::focusWidget(), focus);
    // From the keyboard, so that the focus stays where the operator typed.
    QTest::keyClick(focus, Qt::Key_F5);

    // The audience window shows the match as typed, checked or not.
    QWidget *screen = &entry.frmSecondaryScreen();
    QCOMPARE(spoken(find<QLabel>(screen, u"lblMatchNum"_s)), u"Match "_s + typed.at(0));
    QCOMPARE(spoken(find<QLabel>(screen, u"lblTeamNo_Red"_s)),
             typed.at(1) + u" & "_s + typed.at(2));
    QCOMPARE(spoken(find<QLabel>(screen, u"lblTeamNo_Blue"_s)),
             typed.at(3) + u" & "_s + typed.at(4));

    QMessageBox *box = m_board->eventDesk().notice().box();
    if (findings.isEmpty()) {
        QVERIFY(!box);
    } else {
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), u"Tallivo: match differs from the schedule"_s);
        for (const QString &finding : findings)
            QVERIFY2(box->text().contains(finding), qPrintable(box->text()));
        // The notice must not interrupt the operator: it blocks no input, covers no part of the
        // entry window and takes neither activation nor focus.
        QVERIFY(!box->isModal());
        QVERIFY(!box->frameGeometry().intersects(entry.frameGeometry()));
        QCOMPARE(QApplication::activeWindow(), &entry);
        QCOMPARE(QApplication::focusWidget(), focus);
        // The operator types on into the field they were in.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
        QCOMPARE(find<QLineEdit>(&entry, u"txtRed_Red"_s)->text(), u"23"_s);
    }

    // Stored with its mark, and shown with it in the Results window and the export.
    QVERIFY(QTest::qWaitFor([&] { return !stored.isEmpty(); }, WaitMs));
    const auto kept = stored.first().first().value<StoredPublication>();
    // Compares the whole list, so order and count matter here, while the box only had to contain
    // each text.
    QCOMPARE(tallivo::findingTexts(kept.publication.findings), findings);
    auto *table = m_board->resultsWindow().findChild<QTableView *>(u"tblMatches"_s);
    QVERIFY(QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }, WaitMs));
    // Column 9 holds the findings joined with "; " behind a fixed prefix. The typo row reads "not
    // as scheduled: Match 12 in the schedule: ...; Team 4312 is not on the team list".
    const QString warning = table->model()->index(0, 9).data().toString();
    QCOMPARE(warning,
             findings.isEmpty() ? QString() : u"not as scheduled: "_s + findings.join(u"; "_s));

    // The export runs as a separate process on the same SQLite file while the scoreboard still has
    // it in use.
    QProcess exporter;
    exporter.start(QStringLiteral(TALLIVO_BINARY),
                   {u"export"_s, u"--format"_s, u"json"_s, u"--database"_s,
                    u"sqlite:"_s + m_fixture->location().path});
    QVERIFY(exporter.waitForFinished(WaitMs));
    // Output that is not valid JSON parses to an empty array, so the size check below also catches
    // a failed export.
    const QJsonArray exported = QJsonDocument::fromJson(exporter.readAllStandardOutput()).array();
    QCOMPARE(exported.size(), 1);
    QCOMPARE(exported.at(0)[u"scheduleCheck"_s].toArray().toVariantList(),
             QJsonArray::fromStringList(findings).toVariantList());
    const QByteArray csv = tallivo::toCsv({kept});
    QVERIFY(csv.startsWith("match_no,"));
    // trimmed() drops a carriage return left by the split at the line feed. The check fixes the
    // order of the last columns.
    QVERIFY(csv.split('\n').at(0).trimmed().endsWith(
        ",schedule_check,withdrawn,withdrawn_at,withdrawn_station,withdrawn_by,withdrawn_reason"));
    // Findings hold commas but no double quotes, so quoting the CSV cell leaves the joined text in
    // one piece.
    if (!findings.isEmpty())
        QVERIFY2(csv.contains(findings.join(u"; "_s).toUtf8()), csv.constData());
}

QTEST_MAIN(TestScheduleCheck)
#include "tst_schedule_check.moc"
