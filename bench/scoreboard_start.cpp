// The program's start with its results store, as app/main.cpp runs it. Prints the time
// from main() to the entry window's first paint and to the store's first word on the kept
// matches (their count, for the Results window and the web view), then ends.
#include "FirstPaint.h"
#include "Scoreboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    tallivo::setApplicationIdentity();
    QApplication app(argc, argv);
    tallivo::Options options;
    options.database = tallivo::StoreLocation::defaultLocation();
    options.station = QStringLiteral("bench");
    // A port of the system's choosing: the default one may be taken on a shared machine.
    options.listen.port = 0;
    tallivo::Scoreboard scoreboard(options);
    double painted = 0, kept = 0;
    const auto check = [&] {
        if (painted > 0 && kept > 0)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    QObject::connect(
        &scoreboard.store(), &tallivo::ResultsStore::matchesChanged, qApp,
        [&] {
            kept = clock.nsecsElapsed() / 1e6;
            check();
        },
        Qt::SingleShotConnection);
    OnFirstPaint onPaint([&] {
        painted = clock.nsecsElapsed() / 1e6;
        check();
    });
    scoreboard.entry().installEventFilter(&onPaint);
    scoreboard.show();
    const int code = QApplication::exec();
    std::printf("%.3f %.3f\n", painted, kept);
    return code;
}
