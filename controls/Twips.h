#pragma once

#include <cstdint>

class QWidget;

namespace plankora {

// Stored sizes and positions are in twips (1440 to the inch); the screen
// works in pixels of the widget's logical resolution. Every conversion
// between the two goes through these.
int32_t pixelsToTwips(int pixels, const QWidget& widget);
int twipsToPixels(int32_t twips, const QWidget& widget);

}  // namespace plankora
