#pragma once

// Checks of triangle soups: closed surfaces and their enclosed volume.

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "engine/math/math_types.h"

namespace kestro::test {

// How many pieces of edge a triangle soup leaves open: every edge is cut at the corners lying on it
// (a straight run of a polygon meets the caps' longer edge there), then each piece must meet its
// reverse as often as itself. 0 for a closed, consistently wound surface.
inline int open_edges(const std::vector<Vec3>& v) {
    std::vector<Vec3> corners = v;
    auto less = [](const Vec3& a, const Vec3& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    };
    std::sort(corners.begin(), corners.end(), less);
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    std::map<std::tuple<float, float, float, float, float, float>, int> pieces;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        for (int e = 0; e < 3; ++e) {
            const Vec3 p = v[i + e], q = v[i + (e + 1) % 3];
            const Vec3 d = q - p;
            const float len2 = glm::dot(d, d);
            if (len2 <= 0.0f) continue;
            std::vector<std::pair<float, Vec3>> cut = {{0.0f, p}, {1.0f, q}};
            for (const Vec3& c : corners) {
                float t = glm::dot(c - p, d) / len2;
                if (t <= 1e-6f || t >= 1.0f - 1e-6f) continue;
                if (glm::length(p + d * t - c) < 1e-5f) cut.push_back({t, c});
            }
            std::sort(cut.begin(), cut.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t k = 0; k + 1 < cut.size(); ++k) {
                const Vec3& a = cut[k].second;
                const Vec3& b = cut[k + 1].second;
                ++pieces[{a.x, a.y, a.z, b.x, b.y, b.z}];
            }
        }
    int open = 0;
    for (const auto& [k, n] : pieces) {
        auto [ax, ay, az, bx, by, bz] = k;
        auto back = pieces.find({bx, by, bz, ax, ay, az});
        open += back == pieces.end() || back->second != n;
    }
    return open;
}

// The volume a closed soup encloses: positive when its faces wind counter-clockwise seen from outside.
inline double enclosed_volume(const std::vector<Vec3>& v) {
    double volume = 0.0;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        volume += glm::dot(v[i], glm::cross(v[i + 1], v[i + 2])) / 6.0;
    return volume;
}

}  // namespace kestro::test
