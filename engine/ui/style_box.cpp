/*
 * Builds a box's look and spacing through setters that return the box itself, so calls can be
 * chained. Colours and sizes go into the shape handed to the canvas, while margins and expansion
 * stay outside it and affect the rectangles.
 */
#include "engine/ui/style_box.h"

namespace kestro {

StyleBox StyleBox::flat(const Color& fill, float radius, float mx, float my) {
    StyleBox box;
    box._shape.fill = fill;
    box._shape.radius = radius;
    box._ml = box._mr = mx;
    box._mt = box._mb = my;
    return box;
}

// Zero margins leave content_rect equal to the rect it is given.
StyleBox StyleBox::ring(const Color& color, float width, float radius) {
    StyleBox box = flat(Color(0, 0, 0, 0), radius, 0.0f, 0.0f);
    box.border(color, width);
    return box;
}

StyleBox& StyleBox::border(const Color& color, float width) {
    return border_sides(color, width, width, width, width);
}

StyleBox& StyleBox::border_sides(const Color& color, float left, float top, float right, float bottom) {
    _shape.border = color;
    _shape.border_left = left;
    _shape.border_top = top;
    _shape.border_right = right;
    _shape.border_bottom = bottom;
    return *this;
}

StyleBox& StyleBox::shadow(const Color& color, float size) {
    _shape.shadow = color;
    _shape.shadow_size = size;
    return *this;
}

StyleBox& StyleBox::margins(float left, float top, float right, float bottom) {
    _ml = left;
    _mt = top;
    _mr = right;
    _mb = bottom;
    return *this;
}

// Affects drawing but not content_rect: with 2, a 100 by 20 rect is painted as 104 by 24.
StyleBox& StyleBox::expand(float px) {
    _expand = px;
    return *this;
}

}  // namespace kestro
