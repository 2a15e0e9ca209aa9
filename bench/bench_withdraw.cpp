// A withdrawal's cost on a store of 100,000 matches (TALLIVO_BENCH_MATCHES changes it): the
// withdrawal itself (median and slowest of 50), and what the readers pay after it: the
// schedule's look when nothing changed, the played matches read again (all, then after one
// withdrawal with the rest cached), the kept matches' count and first page.

#include "Database.h"
#include "WithdrawStoreGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

template <typename F> double msOf(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

void print(const char *what, double ms)
{
    std::printf("%-58s %10.3f ms\n", what, ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int matches = qEnvironmentVariableIsSet("TALLIVO_BENCH_MATCHES")
                            ? qEnvironmentVariableIntValue("TALLIVO_BENCH_MATCHES")
                            : 100000;
    QTemporaryDir dir;
    tallivo::StoreLocation location;
    location.path = dir.filePath(u"results.sqlite"_s);
    QString error;
    print("generating the store", msOf([&] { error = generateWithdrawStore(location, matches); }));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_withdraw: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("matches: %d\n", matches);

    tallivo::Database db(location, u"bench"_s);
    if (!db.open(tallivo::Database::Mode::Keep).error.isEmpty())
        return 1;
    QHash<qint64, tallivo::PlayedMatch> cache;
    QList<tallivo::PlayedMatch> played;
    print("played matches, first read", msOf([&] { (void)db.readPlayed(cache, played, error); }));
    print("played matches, nothing new (cached)",
          msOf([&] { (void)db.readPlayed(cache, played, error); }));

    QList<double> samples;
    for (int i = 0; i < 50; ++i) {
        const QString matchNo = QString::number(1 + (i * 1999) % matches);
        samples << msOf([&] {
            (void)db.withdraw(matchNo, 1,
                              {QDateTime::currentDateTimeUtc(), u"bench"_s, u"bench"_s, {}});
        });
    }
    std::sort(samples.begin(), samples.end());
    print("withdraw one revision, median of 50", samples.at(samples.size() / 2));
    print("withdraw one revision, slowest of 50", samples.last());

    qint64 lastRow = 0, lastWithdrawal = 0, count = 0;
    print("the schedule's look: last row and last withdrawal", msOf([&] {
              (void)db.lastRowId(lastRow, error);
              (void)db.lastWithdrawalId(lastWithdrawal, error);
          }));
    print("played matches after a withdrawal (cached)",
          msOf([&] { (void)db.readPlayed(cache, played, error); }));
    print("kept matches counted",
          msOf([&] { (void)db.countLatest(tallivo::Database::Everything, count, error); }));
    QList<tallivo::KeptRow> rows;
    print("first page of 100 kept matches",
          msOf([&] { (void)db.readLatestAt(tallivo::Database::Everything, 0, 100, rows, error); }));
    std::printf("kept matches now: %lld, played: %lld\n", static_cast<long long>(count),
                static_cast<long long>(played.size()));
    return 0;
}
