// The floor for any window that shows text: the bare window with one caption, which makes
// Qt initialise fontconfig and load a font before the first paint.
#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(391, 269);
    QLabel caption(QStringLiteral("Match Number:"), &window);
    caption.move(112, 8);
    QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
