#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform {

// Both windows are laid out in twips, 1/1440 of the logical inch in which Qt measures
// point sizes. Converting through the same logical DPI as the fonts keeps text and
// geometry in proportion at any scaling: 15 twips per logical pixel at 96 DPI.
struct TwipsRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The logical DPI of the primary screen (96 when there is no screen).
[[nodiscard]] qreal logicalDpi();

[[nodiscard]] int twipsToPixels(int twips);
[[nodiscard]] int pixelsToTwips(int pixels);
[[nodiscard]] QRect toPixels(const TwipsRect &rect);
[[nodiscard]] QSize toPixels(QSize twips);

} // namespace platform
