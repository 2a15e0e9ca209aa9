#include "FrmEntry.h"
#include "Session.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    platform::choosePlatformForSession();
    QApplication app(argc, argv);
    tallivo::FrmEntry frmEntry;
    frmEntry.show();
    return QApplication::exec();
}
