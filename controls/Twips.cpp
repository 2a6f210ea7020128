/*
 * Converts between twips and a widget's pixels by its logical horizontal resolution, rounding to
 * the nearest whole: at 96 dpi 100 pixels are 1500 twips.
 */
#include "Twips.h"

#include <QWidget>

#include <cmath>

namespace plankora {

namespace {

constexpr double kTwipsPerInch = 1440.0;

double dotsPerInch(const QWidget& widget) {
    const int dpi = widget.logicalDpiX();
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

int32_t pixelsToTwips(int pixels, const QWidget& widget) {
    return static_cast<int32_t>(std::lround(pixels * kTwipsPerInch / dotsPerInch(widget)));
}

int twipsToPixels(int32_t twips, const QWidget& widget) {
    return static_cast<int>(std::lround(twips * dotsPerInch(widget) / kTwipsPerInch));
}

}  // namespace plankora
