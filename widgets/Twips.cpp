#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace platform {

namespace {
constexpr qreal TwipsPerInch = 1440.0;
}

qreal logicalDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

int twipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips * logicalDpi() / TwipsPerInch));
}

int pixelsToTwips(int pixels)
{
    return static_cast<int>(std::lround(pixels * TwipsPerInch / logicalDpi()));
}

QRect toPixels(const TwipsRect &rect)
{
    // Edges are converted rather than sizes, so elements that touch in twips still touch
    // when a twip is not a whole number of pixels.
    const int left = twipsToPixels(rect.left);
    const int top = twipsToPixels(rect.top);
    return {left, top, twipsToPixels(rect.left + rect.width) - left,
            twipsToPixels(rect.top + rect.height) - top};
}

QSize toPixels(QSize twips)
{
    return {twipsToPixels(twips.width()), twipsToPixels(twips.height())};
}

} // namespace platform
