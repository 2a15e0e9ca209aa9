/*
 * Wraps window set-up, message boxes, file dialogs, program end and font fitting. Sizes cross this
 * interface in twips and are converted to or from pixels here. One hook is kept for the whole
 * process: setBeforeProcessEnd stores it and endProcess runs it after hiding the windows.
 * fitFontToCaptions gathers the captions with captionsOf, then measures them with shrinkFactor
 * until they fit or the smallest size is reached.
 */
#include "Services.h"

#include "TaskBar.h"
#include "Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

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
    // The tool flag, the refusal of focus and showing without activating together let the window
    // appear while the keyboard stays with the window in use.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    keepOffTaskBar(window);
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
    // Without a window manager to hand it back (and on Qt's offscreen platform), the
    // keyboard would stay with the closed box: the operator must be able to type on.
    if (owner && owner->isVisible() && !owner->isActiveWindow())
        owner->activateWindow();
}

QWidget *showNotice(QWidget *owner, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
    box->setObjectName(QString::fromLatin1("notice"));
    box->setWindowModality(Qt::NonModal);
    // The box frees itself when closed, so the returned pointer must not be used after that unless
    // it is guarded, for example by QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->show();
    return box;
}

namespace {
std::function<void()> &beforeProcessEnd()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void endProcess()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        window->hide();
    // The hook is taken out before it runs, so a second endProcess, even one made from inside the
    // hook, finds it empty and does not run it again.
    if (const std::function<void()> hook = std::exchange(beforeProcessEnd(), {}))
        hook();
    QCoreApplication::exit(0);
}

void setBeforeProcessEnd(std::function<void()> hook)
{
    beforeProcessEnd() = std::move(hook);
}

QString askOpenFileName(QWidget *owner, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
}

QString askSaveFileName(QWidget *owner, const QString &caption, const QString &suggested,
                        const QString &filter)
{
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter);
}

namespace {

struct Caption
{
    QString text;
    int room = 0;
    int height = 0;
};

// Every caption of the window with the width its text may take.
QList<Caption> captionsOf(const QWidget *window)
{
    QList<Caption> captions;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        Caption caption{QString(), child->width(), child->height()};
        if (const auto *label = qobject_cast<const QLabel *>(child)) {
            caption.text = label->text();
        } else if (const auto *box = qobject_cast<const QCheckBox *>(child)) {
            // Tested before QAbstractButton, which QCheckBox derives from: the other way round a
            // check box would lose button margins instead of its indicator and spacing.
            caption.text = box->text();
            caption.room -=
                box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(child)) {
            caption.text = button->text();
            caption.room -=
                2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        }
        if (!caption.text.isEmpty())
            captions << caption;
    }
    return captions;
}

// How much the font must shrink for every caption to fit; 1 when it already does.
qreal shrinkFactor(const QList<Caption> &captions, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal factor = 1.0;
    for (const Caption &caption : captions) {
        // A ratio below 1 means too wide or too tall: 80 pixels of room for a text 100 wide gives
        // 0.8. The smallest ratio wins, so the tightest caption decides for all of them.
        factor = std::min(factor, caption.room / metrics.horizontalAdvance(caption.text));
        factor = std::min(factor, caption.height / metrics.height());
    }
    return factor;
}

} // namespace

void fitFontToCaptions(QWidget *window)
{
    constexpr qreal SmallestPoints = 6.0;
    QFont font = window->font();
    const qreal points = font.pointSizeF();
    // pointSizeF is -1 for a font sized in pixels; there is no point size to scale, so the font
    // stays.
    if (points <= 0)
        return;
    const QList<Caption> captions = captionsOf(window);
    // Text width grows nearly in proportion to the point size, so one measurement gives the
    // size; hinting can round a half point either way, hence the check afterwards.
    qreal fitted = points;
    qreal factor = shrinkFactor(captions, font);
    while (factor < 1.0 && fitted > SmallestPoints) {
        // Rounded down to a half point: 9 points at a factor of 0.85 is 7.65, which becomes 7.5.
        // Rounding down makes each pass smaller than the last, so the loop ends, at the latest at
        // 6 points, even if a caption is still too wide there.
        fitted = std::max(SmallestPoints, std::floor(fitted * factor * 2.0) / 2.0);
        font.setPointSizeF(fitted);
        factor = shrinkFactor(captions, font);
    }
    window->setFont(font);
}

} // namespace platform
