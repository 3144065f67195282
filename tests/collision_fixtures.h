#pragma once

#include <cmath>
#include <vector>

#include "engine/math/math_types.h"

namespace kestro::test {

// A gate ring of radius r around the z axis, tube radius t, as a triangle soup.
inline std::vector<Vec3> torus_triangles(float r, float t, int rings = 28, int sides = 10) {
    auto point = [&](int i, int j) {
        float a = TAU * static_cast<float>(i) / rings, b = TAU * static_cast<float>(j) / sides;
        float d = r + t * std::cos(b);
        return Vec3(d * std::cos(a), d * std::sin(a), t * std::sin(b));
    };
    std::vector<Vec3> v;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            Vec3 p00 = point(i, j), p10 = point(i + 1, j), p01 = point(i, j + 1), p11 = point(i + 1, j + 1);
            v.insert(v.end(), {p00, p10, p11, p00, p11, p01});
        }
    return v;
}

}  // namespace kestro::test
