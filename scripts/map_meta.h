#pragma once

#include "engine/math/math_types.h"

namespace kestro {

// A gate of the course: centre, unit horizontal pass direction, pass radius and, for a rectangular
// opening, its half width and half height.
struct Gate {
    Vec3 pos{0.0f};
    Vec3 dir{0.0f, 0.0f, -1.0f};
    float r = 2.0f;
    float hw = 0.0f;
    float hh = 0.0f;
    bool is_rect() const { return hw > 0.0f; }
};

}  // namespace kestro
