// The program as app/main.cpp runs it, or with its results store and web view left out,
// for start-up and memory figures. Once the entry window has painted and every part has
// started (the store sent its first list of kept matches, the web view listens), prints the
// time from launch to that first paint (see sinceLaunchMs) and ends, or holds (quitOrHold).
//   bench_program full|store|web|entry
#include "FirstPaint.h"
#include "FrmEntry.h"
#include "Scoreboard.h"
#include "WebServer.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    tallivo::setApplicationIdentity();
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"full"_s;
    const bool withStore = mode == "full"_L1 || mode == "store"_L1;
    const bool withWeb = mode == "full"_L1 || mode == "web"_L1;

    tallivo::Options options;
    options.database = tallivo::StoreLocation::defaultLocation();
    options.station = u"bench"_s;
    // A port of the system's choosing: the default one may be taken on a shared machine.
    options.listen = {withWeb, QHostAddress(QHostAddress::LocalHost), 0};

    std::unique_ptr<tallivo::Scoreboard> board;
    std::unique_ptr<tallivo::FrmEntry> entryAlone;
    std::unique_ptr<tallivo::web::WebHost> webAlone;
    tallivo::FrmEntry *entry = nullptr;
    tallivo::web::WebHost *web = nullptr;
    if (withStore) {
        board = std::make_unique<tallivo::Scoreboard>(options);
        entry = &board->entry();
        web = withWeb ? &board->web() : nullptr;
    } else {
        entryAlone = std::make_unique<tallivo::FrmEntry>();
        entry = entryAlone.get();
        if (withWeb) {
            webAlone = std::make_unique<tallivo::web::WebHost>();
            QObject::connect(entry, &tallivo::FrmEntry::published, webAlone->server(),
                             &tallivo::web::WebServer::publish);
            web = webAlone.get();
        }
    }

    double painted = -1;
    bool kept = !withStore, listening = !withWeb;
    const auto check = [&] {
        if (painted < 0 || !kept || !listening)
            return;
        std::printf("%.3f\n", painted);
        std::fflush(stdout);
        quitOrHold();
    };
    if (board)
        QObject::connect(
            &board->store(), &tallivo::ResultsStore::keptMatchesChanged, qApp,
            [&] {
                kept = true;
                check();
            },
            Qt::SingleShotConnection);
    if (web) {
        QObject::connect(web, &tallivo::web::WebHost::listening, qApp, [&] {
            listening = true;
            check();
        });
        QObject::connect(web, &tallivo::web::WebHost::unavailable, qApp, [](const QString &why) {
            std::fprintf(stderr, "web view: %s\n", qPrintable(why));
            QCoreApplication::exit(1);
        });
    }
    OnFirstPaint onPaint([&] {
        painted = sinceLaunchMs();
        // As the program starts its web view: after the first paint, from the event loop.
        if (webAlone)
            QMetaObject::invokeMethod(
                webAlone.get(), [&] { webAlone->start(options.listen); }, Qt::QueuedConnection);
        check();
    });
    entry->installEventFilter(&onPaint);
    if (board)
        board->show();
    else
        entry->show();
    return QApplication::exec();
}
