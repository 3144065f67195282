/*
 * Gives container subclasses their two shared steps: listing the children to lay out and fitting
 * one into the area chosen for it.
 */
#include "engine/ui/container.h"

namespace kestro {

Container::Container(std::string name) : Control(std::move(name)) {
    set_mouse_filter(MouseFilter::Pass);
}

void Container::fit_child(Control& child, const Rect2& area) {
    const Vec2 min = child.combined_minimum_size();
    Rect2 r = area;
    const int flags[2] = {child.size_flags_horizontal(), child.size_flags_vertical()};
    for (int axis = 0; axis < 2; ++axis) {
        // Fill wins over the shrink flags. For a minimum of 30 in an area of 100, centre shifts
        // the child by 35 and end by 70.
        if (flags[axis] & SIZE_FILL) continue;
        const float free = area.size[axis] - min[axis];
        r.size[axis] = min[axis];
        if (flags[axis] & SIZE_SHRINK_CENTER)
            r.pos[axis] += std::floor(free * 0.5f);
        else if (flags[axis] & SIZE_SHRINK_END)
            r.pos[axis] += free;
    }
    // A filled area may be below the minimum; the child then extends past its far edge.
    r.size = glm::max(r.size, min);
    child.set_rect(r);
}

std::vector<Control*> Container::visible_children() const {
    std::vector<Control*> out;
    // Tests the child's own flag, not its ancestors'. The pointers stay owned by the node tree.
    for (const auto& n : children())
        if (auto* c = dynamic_cast<Control*>(n.get()); c && c->is_visible()) out.push_back(c);
    return out;
}

}  // namespace kestro
