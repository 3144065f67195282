/*
 * Fills one bar whose top edge is floored to a whole pixel, at least 1 pixel thick.
 */
#include "engine/ui/h_separator.h"

#include <cmath>

namespace kestro {

void HSeparator::draw(Canvas& canvas) {
    const float t = float(std::max(1, theme_constant("thickness")));
    canvas.draw_rect({0.0f, std::floor((size().y - t) * 0.5f), size().x, t}, theme_color("color"));
}

}  // namespace kestro
