// How soon another station's web view has a station's new step: the step written by one
// station's show store, read by another's that follows it, on SQLite (a temporary file) or
// on the PostgreSQL given as the first argument. Prints the median and the slowest of the
// samples, and the GUI thread's longest stall meanwhile.

#include "ShowStore.h"
#include "StoreLocation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <variant>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    tallivo::StoreLocation location;
    location.path = dir.filePath(u"results.sqlite"_s);
    if (argc > 1) {
        auto parsed = tallivo::StoreLocation::parse(QString::fromLocal8Bit(argv[1]));
        if (!std::holds_alternative<tallivo::StoreLocation>(parsed)) {
            std::fprintf(stderr, "bench_show_follow: not a store: %s\n", argv[1]);
            return 2;
        }
        location = std::get<tallivo::StoreLocation>(parsed);
    }
    constexpr int Samples = 40;
    tallivo::ShowStore north(location);
    tallivo::ShowStore south(location);
    north.open();
    south.open();

    // The GUI thread's longest gap between two ticks of a 5 ms timer.
    QElapsedTimer tick;
    qint64 longestStallMs = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (tick.isValid())
            longestStallMs = std::max(longestStallMs, tick.elapsed());
        tick.start();
    });
    ticker.start();

    int heardSeq = 0;
    QElapsedTimer sent;
    QList<double> ms;
    QObject::connect(
        &south, &tallivo::ShowStore::stepRead, [&](const QString &, const QByteArray &json) {
            const int seq = QJsonDocument::fromJson(json).object().value(u"seq"_s).toInt();
            if (seq > heardSeq && sent.isValid()) {
                heardSeq = seq;
                ms << double(sent.nsecsElapsed()) / 1e6;
            }
        });
    south.follow(u"north"_s);
    for (int seq = 1; seq <= Samples; ++seq) {
        // Steps at no fixed phase to the reader's looks, as a show's are.
        QTest::qWait(137 + (seq * 61) % 240);
        sent.start();
        north.writeStep(u"north"_s, QJsonDocument(QJsonObject{{u"seq"_s, seq},
                                                              {u"station"_s, u"north"_s},
                                                              {u"kind"_s, u"next"_s},
                                                              {u"held"_s, false},
                                                              {u"durationMs"_s, 10000},
                                                              {u"elapsedMs"_s, 0}})
                                        .toJson(QJsonDocument::Compact));
        if (!QTest::qWaitFor([&] { return heardSeq == seq; }, 10000)) {
            std::fprintf(stderr, "bench_show_follow: step %d never came\n", seq);
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("show step followed from another station (%s, looks every 500 ms), %d steps:\n"
                "  median %.0f ms, slowest %.0f ms; GUI thread's longest stall %lld ms\n",
                argc > 1 ? "PostgreSQL" : "SQLite", Samples, ms.at(ms.size() / 2), ms.last(),
                static_cast<long long>(longestStallMs));
    return 0;
}
