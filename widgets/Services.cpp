#include "Services.h"

#include "TaskBar.h"
#include "Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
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
    QMessageBox box(QMessageBox::Warning, title, QString(), QMessageBox::Ok, owner);
    // Paths and messages are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Without a window manager to hand it back (and on Qt's offscreen platform), the
    // keyboard would stay with the closed box: the operator must be able to type on.
    if (owner && owner->isVisible() && !owner->isActiveWindow())
        owner->activateWindow();
}

std::optional<QString> askConfirmWithReason(QWidget *owner, const QString &title,
                                            const QString &text, const QString &reasonLabel,
                                            const QString &accept)
{
    QDialog dialog(owner);
    dialog.setObjectName(QString::fromLatin1("dlgConfirm"));
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto *question = new QLabel(&dialog);
    question->setObjectName(QString::fromLatin1("lblQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setText(text);
    auto *reason = new QLineEdit(&dialog);
    reason->setObjectName(QString::fromLatin1("txtReason"));
    auto *form = new QFormLayout;
    form->addRow(reasonLabel, reason);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *confirm = buttons->addButton(accept, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QString::fromLatin1("cmdConfirm"));
    confirm->setAutoDefault(false);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QString::fromLatin1("cmdCancel"));
    cancel->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(question);
    layout->addLayout(form);
    layout->addWidget(buttons);
    reason->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (owner && owner->isVisible() && !owner->isActiveWindow())
        owner->activateWindow();
    if (!accepted)
        return std::nullopt;
    return reason->text().trimmed();
}

QWidget *showNotice(QWidget *owner, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, QString(), QMessageBox::Ok, owner);
    box->setObjectName(QString::fromLatin1("notice"));
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    placeNotice(box, owner);
    return box;
}

namespace {

constexpr const char *NoticeProperty = "tallivoNotice";
constexpr int NoticeGap = 8;

// Where a notice may go, best first: below the window, then to its right, its left and
// above it; at each side first next to the window, then past each notice already there.
QList<QPoint> noticePlaces(const QRect &window, const QList<QRect> &taken, QSize size)
{
    QList<QPoint> places;
    const auto along = [&](QPoint start, bool horizontal) {
        places << start;
        for (const QRect &other : taken)
            places << (horizontal ? QPoint(other.right() + 1 + NoticeGap, start.y())
                                  : QPoint(start.x(), other.bottom() + 1 + NoticeGap));
    };
    along({window.left(), window.bottom() + 1 + NoticeGap}, true);
    along({window.right() + 1 + NoticeGap, window.top()}, false);
    along({window.left() - NoticeGap - size.width(), window.top()}, false);
    along({window.left(), window.top() - NoticeGap - size.height()}, true);
    return places;
}

} // namespace

namespace {

QMargins frameMargins(const QWidget *window)
{
    return {window->geometry().left() - window->frameGeometry().left(),
            window->geometry().top() - window->frameGeometry().top(),
            window->frameGeometry().right() - window->geometry().right(),
            window->frameGeometry().bottom() - window->geometry().bottom()};
}

// Where a notice of that outer size goes beside owner: clear of owner's frame and of every
// other notice up, on owner's screen; only when nowhere is left, below owner on the screen.
QPoint noticePlace(const QWidget *notice, const QWidget *owner, QSize size)
{
    const QRect room = owner->screen()->availableGeometry();
    const QRect window = owner->frameGeometry();
    QList<QRect> taken;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows)
        if (other != notice && other->isVisible() && other->property(NoticeProperty).toBool())
            taken << other->frameGeometry();
    QPoint at(window.left(),
              std::min(window.bottom() + 1 + NoticeGap, room.bottom() - size.height()));
    for (const QPoint &place : noticePlaces(window, taken, size)) {
        const QRect rect(place, size);
        if (room.contains(rect) && !rect.intersects(window) &&
            std::none_of(taken.cbegin(), taken.cend(),
                         [&](const QRect &other) { return rect.intersects(other); })) {
            at = place;
            break;
        }
    }
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    return at;
}

bool overlapsNotice(const QWidget *notice, const QRect &at)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [&](const QWidget *other) {
        return other != notice && other->isVisible() && other->property(NoticeProperty).toBool() &&
               other->frameGeometry().intersects(at);
    });
}

// A message box sets its own size as it is shown, and a window manager adds the frame later
// still: once framed, the notice is placed again by its real frame if that frame overlaps
// the owner or another notice. Later moves are the operator's.
class NoticeFrameWatch : public QObject
{
public:
    NoticeFrameWatch(QWidget *notice, const QWidget *owner) : QObject(notice), m_owner(owner) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *notice = qobject_cast<QWidget *>(watched);
        if (notice && m_owner && notice->isVisible() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            notice->frameGeometry().width() > notice->width()) {
            const QRect at = notice->frameGeometry();
            if (m_owner->screen() &&
                (at.intersects(m_owner->frameGeometry()) || overlapsNotice(notice, at)))
                notice->move(noticePlace(notice, m_owner, at.size()));
            notice->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<const QWidget> m_owner;
};

} // namespace

void placeNotice(QWidget *notice, const QWidget *owner)
{
    notice->setProperty(NoticeProperty, true);
    // A notice is read, and its OK clicked, without the operator's typing going to it.
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    if (!notice->isVisible()) {
        // A message box sets its size as it is shown: shown once where nobody sees it, it
        // has the size it will have, and is placed by that.
        notice->setAttribute(Qt::WA_DontShowOnScreen, true);
        notice->show();
        notice->hide();
        notice->setAttribute(Qt::WA_DontShowOnScreen, false);
    } else {
        notice->adjustSize();
    }
    const auto show = [notice] {
        QWidget *const active = QApplication::activeWindow();
        notice->show();
        // Some platforms (Qt's offscreen one among them) activate every window they show,
        // whatever it asks for: the keyboard goes straight back.
        if (active && active != notice && QApplication::activeWindow() == notice)
            active->activateWindow();
    };
    if (!owner || !owner->isVisible() || !owner->screen()) {
        show();
        return;
    }
    // Its frame is known only once shown; until then the frame of the owner stands in.
    const QMargins frame = frameMargins(owner);
    // Placed by its client area, the frame's estimate around it: a window made already (by
    // the sizing above) no longer has its frame placed by a move before it is shown.
    const QPoint at = noticePlace(notice, owner, notice->size().grownBy(frame));
    notice->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), notice->size()));
    show();
    // Shown, it has its own size. Where windows have frames, a move now, before the window
    // manager has framed it, would place its client area and leave the frame to stick out:
    // it is placed again once framed, by the frame it then has.
    const bool framed = notice->frameGeometry() != notice->geometry();
    if (framed || frame.isNull()) {
        const QPoint again = noticePlace(
            notice, owner, notice->size().grownBy(framed ? frameMargins(notice) : frame));
        if (again != notice->frameGeometry().topLeft())
            notice->move(again);
    } else {
        notice->installEventFilter(new NoticeFrameWatch(notice, owner));
    }
}

void placeBeside(QWidget *window, const QWidget *owner)
{
    if (!owner || !owner->screen())
        return;
    const QRect taken = owner->frameGeometry();
    const bool framed = window->isVisible() && window->frameGeometry() != window->geometry();
    const QMargins margins = framed ? frameMargins(window) : frameMargins(owner);
    const QSize size = window->size().grownBy(margins);
    const auto sides = [&](QSize wanted) {
        return QList<QPoint>{
            {taken.right() + 1 + NoticeGap, taken.top()},
            {taken.left() - NoticeGap - wanted.width(), taken.top()},
            {taken.left(), taken.bottom() + 1 + NoticeGap},
            {taken.left(), taken.top() - NoticeGap - wanted.height()},
        };
    };
    const auto clearPlace = [&](const QRect &room, QSize wanted) -> std::optional<QPoint> {
        for (QPoint place : sides(wanted)) {
            // Slid along the owner's edge, when it sticks out, to stay on the screen.
            place.setX(std::clamp(place.x(), room.left(),
                                  std::max(room.left(), room.right() + 1 - wanted.width())));
            place.setY(std::clamp(place.y(), room.top(),
                                  std::max(room.top(), room.bottom() + 1 - wanted.height())));
            const QRect rect(place, wanted);
            if (room.contains(rect) && !rect.intersects(taken))
                return place;
        }
        return std::nullopt;
    };
    const QRect home = owner->screen()->availableGeometry();
    if (const std::optional<QPoint> at = clearPlace(home, size)) {
        window->move(*at);
        return;
    }
    // Too big beside the owner: made to fit the widest strip of its screen left clear, when
    // the window can be that small.
    const QRect strips[] = {
        QRect(QPoint(taken.right() + 1 + NoticeGap, home.top()), home.bottomRight()),
        QRect(home.topLeft(), QPoint(taken.left() - 1 - NoticeGap, home.bottom())),
        QRect(QPoint(home.left(), taken.bottom() + 1 + NoticeGap), home.bottomRight()),
        QRect(home.topLeft(), QPoint(home.right(), taken.top() - 1 - NoticeGap)),
    };
    const QSize least =
        window->minimumSizeHint().expandedTo(window->minimumSize()).grownBy(margins);
    const QRect *widest = nullptr;
    for (const QRect &strip : strips)
        if (strip.width() >= least.width() && strip.height() >= least.height() &&
            (!widest ||
             strip.width() * qint64(strip.height()) > widest->width() * qint64(widest->height())))
            widest = &strip;
    if (widest) {
        const QSize fitted = size.boundedTo(widest->size());
        window->resize(fitted.shrunkBy(margins));
        window->move(widest->topLeft());
        return;
    }
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect room = screen->availableGeometry();
        if (screen != owner->screen() && room.width() >= size.width() &&
            room.height() >= size.height()) {
            window->move(room.topLeft());
            return;
        }
    }
    // Nowhere clear: the side of the owner's screen where the most of owner stays seen.
    const int right = home.right() + 1 - size.width();
    window->move(taken.center().x() < home.center().x() ? std::max(home.left(), right)
                                                        : home.left(),
                 home.top());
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
    if (const std::function<void()> hook = std::exchange(beforeProcessEnd(), {}))
        hook();
    QCoreApplication::exit(0);
}

void setBeforeProcessEnd(std::function<void()> hook)
{
    beforeProcessEnd() = std::move(hook);
}

namespace {

// Without a window manager to hand it back, the keyboard would stay with the closed dialog:
// the operator must be able to type on where the dialog was asked from.
void keyboardBackTo(QWidget *owner)
{
    if (owner && owner->isVisible() && !owner->window()->isActiveWindow())
        owner->window()->activateWindow();
}

} // namespace

QString askOpenFileName(QWidget *owner, const QString &caption, const QString &filter)
{
    const QString chosen = QFileDialog::getOpenFileName(owner, caption, QString(), filter);
    keyboardBackTo(owner);
    return chosen;
}

QStringList askOpenFileNames(QWidget *owner, const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileNames(owner, caption, QString(), filter);
}

QString askFolder(QWidget *owner, const QString &caption, const QString &start)
{
    return QFileDialog::getExistingDirectory(owner, caption, start);
}

QString askSaveFileName(QWidget *owner, const QString &caption, const QString &suggested,
                        const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter, selectedFilter);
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
    if (points <= 0)
        return;
    const QList<Caption> captions = captionsOf(window);
    // Text width grows nearly in proportion to the point size, so one measurement gives the
    // size; hinting can round a half point either way, hence the check afterwards.
    qreal fitted = points;
    qreal factor = shrinkFactor(captions, font);
    while (factor < 1.0 && fitted > SmallestPoints) {
        fitted = std::max(SmallestPoints, std::floor(fitted * factor * 2.0) / 2.0);
        font.setPointSizeF(fitted);
        factor = shrinkFactor(captions, font);
    }
    window->setFont(font);
}

} // namespace platform
