#include "FrmEntry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tallivo::FrmEntry frmEntry;
    frmEntry.show();
    return QApplication::exec();
}
