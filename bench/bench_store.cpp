// The results store's costs: publish to durable (median and p99 of 1,000, on SQLite and,
// with TALLIVO_BENCH_POSTGRES set, on PostgreSQL), the operator's keystroke and publish
// with the store on against off, and an export of 10,000 matches.

#include "Database.h"
#include "Export.h"
#include "FrmEntry.h"
#include "ResultsStore.h"
#include "Scoreboard.h"
#include "StoreExport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

tallivo::Publication publication(int match)
{
    tallivo::Publication p;
    p.matchNo = QString::number(match);
    p.matchNum = u"Match "_s + p.matchNo;
    p.station = u"bench"_s;
    p.publishedAt = QDateTime::currentDateTimeUtc();
    p.red.teamNo = u"58 & 59"_s;
    p.blue.teamNo = u"60 & 61"_s;
    p.red.totalPoints = 12;
    p.blue.totalPoints = 3;
    return p;
}

void percentiles(benchmark::State &state, QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.at(samples.size() / 2);
    state.counters["p99_ms"] = samples.at(samples.size() * 99 / 100);
    state.counters["max_ms"] = samples.last();
}

// From keep() on the GUI thread to the worker's "stored", after the commit returned.
void publishToDurable(benchmark::State &state, const tallivo::StoreLocation &location)
{
    tallivo::ResultsStore store(location);
    QSemaphore done;
    QObject::connect(
        &store, &tallivo::ResultsStore::stored, &store, [&] { done.release(); },
        Qt::DirectConnection);
    store.open();
    store.keep(publication(0)); // opening and migrating are not part of the figure
    done.acquire();
    QList<double> samples;
    for (auto _ : state) {
        for (int i = 1; i <= 1000; ++i) {
            QElapsedTimer timer;
            timer.start();
            store.keep(publication(i % 50));
            done.acquire();
            samples << timer.nsecsElapsed() / 1e6;
        }
    }
    percentiles(state, samples);
}

void publishToDurableSqlite(benchmark::State &state)
{
    // On the build's own disk, not a RAM file system, so that the sync is real.
    QTemporaryDir dir(QDir::current().filePath(u"bench-store-XXXXXX"_s));
    tallivo::StoreLocation location;
    location.path = dir.filePath(u"results.sqlite"_s);
    publishToDurable(state, location);
}
BENCHMARK(publishToDurableSqlite)->Iterations(1)->Unit(benchmark::kMillisecond);

void publishToDurablePostgres(benchmark::State &state)
{
    const auto parsed =
        tallivo::StoreLocation::parse(qEnvironmentVariable("TALLIVO_BENCH_POSTGRES"));
    if (!std::holds_alternative<tallivo::StoreLocation>(parsed)) {
        state.SkipWithError("TALLIVO_BENCH_POSTGRES not set");
        return;
    }
    publishToDurable(state, std::get<tallivo::StoreLocation>(parsed));
}
BENCHMARK(publishToDurablePostgres)->Iterations(1)->Unit(benchmark::kMillisecond);

// The entry window alone (store off) or wired to a store as the program runs it (on).
struct Board
{
    explicit Board(bool store)
    {
        if (store) {
            tallivo::Options options;
            options.database.path = dir.filePath(u"results.sqlite"_s);
            options.station = u"bench"_s;
            scoreboard = std::make_unique<tallivo::Scoreboard>(options);
            entry = &scoreboard->entry();
        } else {
            plain = std::make_unique<tallivo::FrmEntry>();
            entry = plain.get();
        }
        entry->show();
        (void)QTest::qWaitForWindowExposed(entry);
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    std::unique_ptr<tallivo::Scoreboard> scoreboard;
    std::unique_ptr<tallivo::FrmEntry> plain;
    tallivo::FrmEntry *entry = nullptr;
};

void keystroke(benchmark::State &state)
{
    Board board(state.range(0) != 0);
    auto *field = board.entry->findChild<QLineEdit *>(u"txtYellow_Red"_s);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    bool typed = false;
    for (auto _ : state) {
        QTest::keyClick(field, typed ? Qt::Key_Backspace : Qt::Key_1);
        typed = !typed;
    }
}
BENCHMARK(keystroke)->ArgName("store")->Arg(0)->Arg(1);

// The click and the event processing after it, which with the store on includes handing
// the publication over and taking the kept list back.
void publish(benchmark::State &state)
{
    Board board(state.range(0) != 0);
    auto *button = board.entry->findChild<QPushButton *>(u"cmdUpdateSS"_s);
    auto *match = board.entry->findChild<QLineEdit *>(u"txtMatchNo"_s);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        match->setText(QString::number(++n % 1000));
        state.ResumeTiming();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
}
BENCHMARK(publish)->ArgName("store")->Arg(0)->Arg(1);

// A store of 10,000 matches, made once on a RAM file system where there is one (making it
// is not what is measured).
const tallivo::StoreLocation &tenThousand()
{
    static QTemporaryDir dir(
        QDir(QFileInfo::exists(u"/dev/shm"_s) ? u"/dev/shm"_s : QDir::tempPath())
            .filePath(u"tallivo-bench-XXXXXX"_s));
    static tallivo::StoreLocation location = [] {
        tallivo::StoreLocation l;
        l.path = dir.filePath(u"results.sqlite"_s);
        tallivo::Database db(l, u"fill"_s);
        (void)db.open(tallivo::Database::Mode::Keep);
        for (int i = 0; i < 10000; ++i)
            (void)db.insert(QUuid::createUuid(), publication(i));
        return l;
    }();
    return location;
}

void exportTenThousand(benchmark::State &state)
{
    const bool json = state.range(0) != 0;
    const tallivo::StoreLocation &location = tenThousand();
    for (auto _ : state) {
        tallivo::Database db(location, u"export"_s);
        (void)db.open(tallivo::Database::Mode::ReadOnly);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        const auto writer = tallivo::ExportWriter::make(
            json ? tallivo::ExportWriter::Format::Json : tallivo::ExportWriter::Format::Csv,
            &buffer, tallivo::ExportWriter::ByteOrderMark::Without);
        QString error;
        benchmark::DoNotOptimize(tallivo::exportStore(db, *writer, false, error));
    }
}
BENCHMARK(exportTenThousand)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
