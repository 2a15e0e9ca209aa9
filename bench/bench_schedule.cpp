// The event's costs: Ctrl+N against a keystroke, importing a 10,000-match schedule, and
// the publish with a schedule and team list loaded against none.

#include "Database.h"
#include "ScheduleTable.h"
#include "Scoreboard.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int Matches = 10000;

QByteArray scheduleFile()
{
    QByteArray file = "match,red1,red2,blue1,blue2,time,field\n";
    for (int i = 1; i <= Matches; ++i) {
        // 400 teams, each in 100 matches, never twice in one.
        const int t = (i * 4) % 400;
        file += QByteArray::number(i) + ',' + QByteArray::number(1000 + t) + ',' +
                QByteArray::number(1001 + t) + ',' + QByteArray::number(1002 + t) + ',' +
                QByteArray::number(1003 + t) + ",10:00,Field " + QByteArray::number(i % 4) + '\n';
    }
    return file;
}

QByteArray teamFile()
{
    QByteArray file = "team,name\n";
    for (int t = 1000; t < 1400; ++t)
        file += QByteArray::number(t) + ",Team number " + QByteArray::number(t) + '\n';
    return file;
}

// A scoreboard on its own store, with the event loaded into the store first or not.
struct Board
{
    explicit Board(bool event)
    {
        location.path = dir.filePath(u"results.sqlite"_s);
        if (event) {
            tallivo::Database db(location, u"fill"_s);
            (void)db.open(tallivo::Database::Mode::Keep);
            using tallivo::schedule_table::Kind;
            (void)tallivo::schedule_table::importFile(db, Kind::TeamList, teamFile());
            (void)tallivo::schedule_table::importFile(db, Kind::Schedule, scheduleFile());
        }
        tallivo::Options options;
#ifdef TALLIVO_WEB
        options.listen.enabled = false;
#endif
        options.database = location;
        options.station = u"bench"_s;
        board = std::make_unique<tallivo::Scoreboard>(options);
        QSignalSpy changed(&board->eventDesk(), &tallivo::EventDesk::changed);
        board->show();
        (void)QTest::qWaitForWindowExposed(&board->entry());
        (void)QTest::qWaitFor([&] { return changed.size() >= 2; }, 30000);
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    tallivo::StoreLocation location;
    std::unique_ptr<tallivo::Scoreboard> board;
};

// Ctrl+N, from the key event to the last caption written, beside one keystroke on the
// same window.
void nextMatchKey(benchmark::State &state)
{
    Board b(state.range(0) != 0);
    auto *field = b.board->entry().findChild<QLineEdit *>(u"txtYellow_Red"_s);
    field->setFocus();
    for (auto _ : state)
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
}
BENCHMARK(nextMatchKey)->ArgName("schedule")->Arg(0)->Arg(1);

void keystroke(benchmark::State &state)
{
    Board b(false);
    auto *field = b.board->entry().findChild<QLineEdit *>(u"txtYellow_Red"_s);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    bool typed = false;
    for (auto _ : state) {
        QTest::keyClick(field, typed ? Qt::Key_Backspace : Qt::Key_1);
        typed = !typed;
    }
}
BENCHMARK(keystroke);

// The click and the event processing after it: with a schedule, the check against it and
// the hand-over to the store; "schedule:2" types wrong teams, so the notice comes up too.
void publish(benchmark::State &state)
{
    Board b(state.range(0) != 0);
    const bool right = state.range(0) == 1;
    tallivo::FrmEntry &entry = b.board->entry();
    auto *button = entry.findChild<QPushButton *>(u"cmdUpdateSS"_s);
    const auto field = [&](const QString &name) { return entry.findChild<QLineEdit *>(name); };
    QLineEdit *const teams[] = {field(u"txtTeamNo1_Red"_s), field(u"txtTeamNo2_Red"_s),
                                field(u"txtTeamNo1_Blue"_s), field(u"txtTeamNo2_Blue"_s)};
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int match = Matches - (++n % 1000);
        field(u"txtMatchNo"_s)->setText(QString::number(match));
        const int t = (match * 4) % 400;
        for (int i = 0; i < 4; ++i)
            teams[i]->setText(QString::number(1000 + t + (right ? i : 3 - i)));
        state.ResumeTiming();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
}
BENCHMARK(publish)->ArgName("schedule")->Arg(0)->Arg(1)->Arg(2);

// Reading and checking the file alone, and the whole import into a store on disk.
void parseTenThousand(benchmark::State &state)
{
    const QByteArray file = scheduleFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(tallivo::parseSchedule(file));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(parseTenThousand)->Unit(benchmark::kMillisecond);

void importTenThousand(benchmark::State &state)
{
    const QByteArray file = scheduleFile();
    // On the build's own disk, not a RAM file system, so that the sync is real.
    QTemporaryDir dir(QDir::current().filePath(u"bench-schedule-XXXXXX"_s));
    tallivo::StoreLocation location;
    location.path = dir.filePath(u"results.sqlite"_s);
    tallivo::Database db(location, u"import"_s);
    (void)db.open(tallivo::Database::Mode::Keep);
    for (auto _ : state) {
        const auto imported =
            tallivo::schedule_table::importFile(db, tallivo::schedule_table::Kind::Schedule, file);
        if (imported.count != Matches)
            state.SkipWithError("the import failed");
    }
}
BENCHMARK(importTenThousand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
