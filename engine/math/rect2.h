#pragma once

#include <algorithm>

#include "engine/math/math_types.h"

namespace kestro {

// An axis-aligned 2D rectangle in pixels, y down: position of the top-left corner and size.
struct Rect2 {
    Vec2 pos{0.0f};
    Vec2 size{0.0f};

    constexpr Rect2() = default;
    constexpr Rect2(Vec2 p, Vec2 s) : pos(p), size(s) {}
    constexpr Rect2(float x, float y, float w, float h) : pos(x, y), size(w, h) {}

    Vec2 end() const { return pos + size; }
    Vec2 center() const { return pos + size * 0.5f; }
    bool has_point(Vec2 p) const {
        return p.x >= pos.x && p.y >= pos.y && p.x < pos.x + size.x && p.y < pos.y + size.y;
    }
    bool empty() const { return size.x <= 0.0f || size.y <= 0.0f; }
    // The overlap; an empty rectangle when they do not meet.
    Rect2 intersection(const Rect2& o) const {
        Vec2 a = glm::max(pos, o.pos);
        Vec2 b = glm::min(end(), o.end());
        return {a, glm::max(b - a, Vec2(0.0f))};
    }
    Rect2 grown(float left, float top, float right, float bottom) const {
        return {pos - Vec2(left, top), size + Vec2(left + right, top + bottom)};
    }
    bool operator==(const Rect2&) const = default;
};

}  // namespace kestro
