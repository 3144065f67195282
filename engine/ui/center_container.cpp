/*
 * Measures and centres visible children independently, so several of them overlap.
 */
#include "engine/ui/center_container.h"

#include <cmath>

namespace kestro {

Vec2 CenterContainer::content_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : visible_children()) m = glm::max(m, c->combined_minimum_size());
    return m;
}

void CenterContainer::layout_children() {
    for (Control* c : visible_children()) {
        const Vec2 min = c->combined_minimum_size();
        // Floored to whole pixels; a child larger than the container gets a negative position and
        // overhangs both sides.
        c->set_rect({glm::floor((size() - min) * 0.5f), min});
    }
}

}  // namespace kestro
