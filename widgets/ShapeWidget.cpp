/*
 * Draws the fixed decoration of a window laid out in twips: boxes, lines and pictures that take
 * neither clicks nor focus. The create functions convert twips to pixels once, name the child
 * widget and leave it to its parent, which owns and deletes it. Painting then works from the
 * widget's current pixel size alone.
 */
#include "ShapeWidget.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace platform {

ShapeWidget::ShapeWidget(Kind kind, std::optional<QColor> fill, int lineWidth, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_fill(fill), m_lineWidth(lineWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ShapeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The platform's own colours, not the parent's: the audience window is black, yet its
    // match box is drawn in the window background colour of the colour scheme.
    const QPalette colours = QApplication::palette();
    const QColor line = colours.color(QPalette::WindowText);
    const QColor background = colours.color(QPalette::Base);
    switch (m_kind) {
    case Kind::HorizontalLine:
        painter.fillRect(rect(), line);
        return;
    case Kind::Rectangle:
        // An empty fill means the palette's Base colour, not a transparent shape.
        painter.fillRect(rect(), m_fill.value_or(background));
        painter.setPen(QPen(line, 1));
        // With a 1-pixel pen drawRect covers one pixel more each way than its rectangle, so
        // without the -1 the right and bottom edges would be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    case Kind::RoundedRectangle: {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(line, 1));
        painter.setBrush(m_fill.value_or(background));
        // A sixth of the shorter side: a 120 by 60 box gets a radius of 10.
        const qreal radius = std::min(width(), height()) / 6.0;
        // The half-pixel inset centres the antialiased outline on whole pixels; otherwise it would
        // blur and be cut at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        return;
    }
    }
}

PictureWidget::PictureWidget(const QString &resource, QWidget *parent)
    : QWidget(parent), m_resource(resource)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

const QPixmap &PictureWidget::pixmap()
{
    // Loaded at the first paint and kept; a picture that failed to load stays null and is tried
    // again.
    if (m_pixmap.isNull())
        m_pixmap = QPixmap(m_resource);
    return m_pixmap;
}

void PictureWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), pixmap());
}

// Call before parent is shown: Qt keeps a child added to a visible parent hidden until it is shown
// itself.
void createRectangle(QWidget *parent, const QString &name, const TwipsRect &rect,
                     std::optional<QColor> fill)
{
    auto *shape = new ShapeWidget(ShapeWidget::Kind::Rectangle, fill, 1, parent);
    shape->setObjectName(name);
    shape->setGeometry(toPixels(rect));
}

void createRoundedRectangle(QWidget *parent, const QString &name, const TwipsRect &rect)
{
    auto *shape = new ShapeWidget(ShapeWidget::Kind::RoundedRectangle, std::nullopt, 1, parent);
    shape->setObjectName(name);
    shape->setGeometry(toPixels(rect));
}

void createHorizontalLine(QWidget *parent, const QString &name, int x1, int x2, int y,
                          int lineWidth)
{
    auto *shape =
        new ShapeWidget(ShapeWidget::Kind::HorizontalLine, std::nullopt, lineWidth, parent);
    shape->setObjectName(name);
    const int left = twipsToPixels(x1);
    // lineWidth is in pixels and y is the line's middle: a width of 3 starts one pixel above it.
    // Subtracting converted ends keeps the right end on the pixel x2 converts to.
    shape->setGeometry(left, twipsToPixels(y) - lineWidth / 2, twipsToPixels(x2) - left, lineWidth);
}

} // namespace platform
