#include "Services.h"

#include "Twips.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

namespace platform {

void makeFixedWindow(QWidget *window, const QString &caption, QSize clientTwips)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    window->setWindowTitle(caption);
    window->setFixedSize(toPixels(clientTwips));
}

void makeBorderlessWindow(QWidget *window, const QString &caption, const QColor &background)
{
    // Qt::Tool keeps the window out of the task bar on Windows and X11 desktops alike.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setWindowTitle(caption);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, background);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

QSize primaryScreenTwips()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize pixels = screen->geometry().size();
    return {pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height())};
}

void showWarning(QWidget *owner, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void endProcess()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        window->hide();
    QCoreApplication::exit(0);
}

} // namespace platform

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>

namespace platform {

namespace {

bool captionsFit(const QWidget *window, const QFont &font)
{
    const QFontMetrics metrics(font);
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        QString text;
        int room = child->width();
        if (const auto *label = qobject_cast<const QLabel *>(child)) {
            text = label->text();
        } else if (const auto *box = qobject_cast<const QCheckBox *>(child)) {
            text = box->text();
            room -= box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                    box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(child)) {
            text = button->text();
            room -= 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        }
        if (text.isEmpty())
            continue;
        if (metrics.horizontalAdvance(text) > room || metrics.height() > child->height())
            return false;
    }
    return true;
}

} // namespace

void fitFontToCaptions(QWidget *window)
{
    constexpr qreal SmallestPoints = 6.0;
    QFont font = window->font();
    qreal points = font.pointSizeF();
    if (points <= 0)
        return;
    while (!captionsFit(window, font) && points - 0.5 >= SmallestPoints) {
        points -= 0.5;
        font.setPointSizeF(points);
    }
    window->setFont(font);
}

} // namespace platform
