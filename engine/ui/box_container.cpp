/*
 * Measures and places visible children one after another along a main axis, x or y, with a fixed
 * gap between them. Both methods index vectors by `main`, so one body serves rows and columns. The
 * minimum size sums the children along the main axis and takes the largest across it; layout
 * starts from the same sum and hands out what is left.
 */
#include "engine/ui/box_container.h"

#include <cmath>

namespace kestro {

BoxContainer::BoxContainer(bool vertical, std::string name)
    : Container(name.empty() ? (vertical ? "VBoxContainer" : "HBoxContainer") : std::move(name)),
      _vertical(vertical) {}

Vec2 BoxContainer::content_minimum_size() const {
    const int main = _vertical ? 1 : 0;
    Vec2 total(0.0f);
    const auto kids = visible_children();
    for (Control* c : kids) {
        const Vec2 m = c->combined_minimum_size();
        total[main] += m[main];
        total[1 - main] = std::max(total[1 - main], m[1 - main]);
    }
    // Guarded because size() - 1 would wrap to a huge unsigned number for an empty list.
    if (!kids.empty()) total[main] += float(separation()) * float(kids.size() - 1);
    return total;
}

void BoxContainer::layout_children() {
    const int main = _vertical ? 1 : 0;
    const int cross = 1 - main;
    const auto kids = visible_children();
    if (kids.empty()) return;
    const float sep = float(separation());
    float used = sep * float(kids.size() - 1);
    float ratio_sum = 0.0f;
    for (Control* c : kids) {
        used += c->combined_minimum_size()[main];
        const int flags = _vertical ? c->size_flags_vertical() : c->size_flags_horizontal();
        if (flags & SIZE_EXPAND) ratio_sum += c->stretch_ratio();
    }
    // Clamped so that a box smaller than its content places children at their minimum instead of
    // shrinking them.
    const float free = std::max(0.0f, size()[main] - used);
    float pen = 0.0f;
    if (ratio_sum == 0.0f && _align == Align::Center) pen = std::floor(free * 0.5f);
    if (ratio_sum == 0.0f && _align == Align::End) pen = free;
    for (Control* c : kids) {
        const int flags = _vertical ? c->size_flags_vertical() : c->size_flags_horizontal();
        float extent = c->combined_minimum_size()[main];
        // With 116 pixels free and ratios 1 and 3, the shares are 29 and 87. Rounding down can
        // leave a few pixels unused at the end.
        if ((flags & SIZE_EXPAND) && ratio_sum > 0.0f)
            extent += std::floor(free * c->stretch_ratio() / ratio_sum);
        Rect2 area;
        area.pos[main] = pen;
        area.size[main] = extent;
        area.pos[cross] = 0.0f;
        area.size[cross] = size()[cross];
        fit_child(*c, area);
        pen += extent + sep;
    }
}

}  // namespace kestro
