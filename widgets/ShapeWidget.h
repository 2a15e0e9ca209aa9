#pragma once

#include "Twips.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace platform {

// Filled rectangles, rounded rectangles and straight lines. They are drawn in the window's
// own colours where no colour is given, take no input and no focus.
class ShapeWidget : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Rectangle, RoundedRectangle, HorizontalLine };

    ShapeWidget(Kind kind, std::optional<QColor> fill, int lineWidth, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    std::optional<QColor> m_fill;
    int m_lineWidth;
};

// A picture from the program's resources, stretched to fill the widget exactly; what is
// transparent in it shows whatever lies beneath. It is decoded when first painted, so a
// window that is created and hidden at start pays nothing for its pictures until shown.
class PictureWidget : public QWidget
{
    Q_OBJECT

public:
    PictureWidget(const QString &resource, QWidget *parent);

    // The decoded image (decoding it now if it has not been painted yet).
    [[nodiscard]] const QPixmap &pixmap();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_resource;
    QPixmap m_pixmap;
};

// A rectangle filled with fill, with a 1-pixel outline in the default line colour.
void createRectangle(QWidget *parent, const QString &name, const TwipsRect &rect,
                     std::optional<QColor> fill);
// Opaque, filled with the colour scheme's window background colour, with a 1-pixel outline.
void createRoundedRectangle(QWidget *parent, const QString &name, const TwipsRect &rect);
// A horizontal line from (x1, y) to (x2, y) in twips, lineWidth pixels thick, centred on y.
void createHorizontalLine(QWidget *parent, const QString &name, int x1, int x2, int y,
                          int lineWidth);

} // namespace platform
