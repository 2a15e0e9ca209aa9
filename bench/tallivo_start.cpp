// Tallivo's own start path, as app/main.cpp runs it (entry window created, its load placing
// and hiding the audience window, then shown), ending after the entry window's first paint.
#include "FirstPaint.h"
#include "FrmEntry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tallivo::FrmEntry frmEntry;
    QuitAfterFirstPaint quit;
    frmEntry.installEventFilter(&quit);
    frmEntry.show();
    return QApplication::exec();
}
