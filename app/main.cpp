#include "FrmEntry.h"
#include "Limits.h"
#include "Listen.h"
#include "Services.h"
#include "Session.h"
#include "WebServer.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    platform::choosePlatformForSession();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption listen(
        u"listen"_s,
        u"Where the web view listens: HOST:PORT, 0.0.0.0:PORT for the venue network, or none. "
        "Default: %1."_s.arg(tallivo::web::listenText(QHostAddress(QHostAddress::LocalHost),
                                                      tallivo::web::DefaultPort)),
        u"HOST:PORT"_s);
    parser.addOption(listen);
    parser.process(app);
    const auto setting = parser.isSet(listen) ? tallivo::web::parseListen(parser.value(listen))
                                              : tallivo::web::ListenSetting{};
    if (!setting) {
        std::fprintf(stderr, "tallivo: --listen takes HOST:PORT or none, not \"%s\"\n",
                     qPrintable(parser.value(listen)));
        return 2;
    }
    platform::raiseOpenFileLimit();

    tallivo::FrmEntry frmEntry;
    tallivo::web::WebHost web;
    QObject::connect(&frmEntry, &tallivo::FrmEntry::published, web.server(),
                     &tallivo::web::WebServer::publish);
    QObject::connect(&web, &tallivo::web::WebHost::unavailable, &frmEntry,
                     [&frmEntry](const QString &reason) {
                         platform::showNotice(&frmEntry, u"Web view off"_s,
                                              u"The web view is off: %1."_s.arg(reason));
                     });
    if (setting->enabled)
        web.start(*setting);
    frmEntry.show();
    return QApplication::exec();
}
