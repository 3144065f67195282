/*
 * Turns an ordered list of gates into a curve sampled by arc length, then answers questions about
 * that curve. A build places control points before, at and after each gate centre, runs a spline
 * through them and appends the samples to parallel arrays of points and running lengths. The
 * position lookup searches those arrays, and both the attitude and the obstacle probe go through
 * it. The smoothed up and forward vectors carry over from one attitude call to the next, so those
 * calls should follow the flight in order; a build resets them.
 */
#include "scripts/race_line.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/physics/collision_world.h"
#include "scripts/map_collision.h"

namespace kestro {

namespace {

constexpr float TINY = 1e-6f;
const Vec3 FIXED_FORWARD{0.0f, 0.0f, -1.0f};

// The unit vector of v, or `keep` where v has no direction.
Vec3 unit_or(const Vec3& v, const Vec3& keep) {
    const float len = glm::length(v);
    return len > TINY ? v / len : keep;
}

// The square root makes the spacing centripetal: points 9 m apart get knots 3 apart. The floor
// keeps the knots of coinciding points distinct, since blend divides by their difference.
float knot(float t, const Vec3& a, const Vec3& b) {
    return t + std::max(std::sqrt(glm::distance(a, b)), 0.001f);
}

// Gives a at ta and b at tb. The pyramid also calls it with t outside that span and relies on the
// extrapolation, so t must not be clamped here.
Vec3 blend(const Vec3& a, const Vec3& b, float ta, float tb, float t) {
    return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
}

// The centripetal Catmull-Rom curve between p1 and p2 at the fraction u (Barry and Goldman's pyramid).
Vec3 catmull_rom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float u) {
    const float t0 = 0.0f;
    const float t1 = knot(t0, p0, p1);
    const float t2 = knot(t1, p1, p2);
    const float t3 = knot(t2, p2, p3);
    const float t = t1 + u * (t2 - t1);
    const Vec3 a1 = blend(p0, p1, t0, t1, t);
    const Vec3 a2 = blend(p1, p2, t1, t2, t);
    const Vec3 a3 = blend(p2, p3, t2, t3, t);
    const Vec3 b1 = blend(a1, a2, t0, t2, t);
    const Vec3 b2 = blend(a2, a3, t1, t3, t);
    return blend(b1, b2, t1, t2, t);
}

}  // namespace

void RaceLine::build(const std::vector<Gate>& gates, const std::vector<int>& ids, float lead, float exit) {
    std::vector<int> order;
    for (int id : ids)
        if (id >= 0 && id < static_cast<int>(gates.size())) order.push_back(id);
    std::vector<Vec3> ctrl;
    std::vector<size_t> stations;
    Vec3 d = FIXED_FORWARD;
    for (size_t k = 0; k < order.size(); ++k) {
        const Vec3 p = gates[order[k]].pos;
        // A gate without a direction flies on along the last one.
        d = unit_or(gates[order[k]].dir, d);
        float span = SPAN_MAX;
        // Gates 10 m apart get a span of 3 m, so the exit of one and the entry of the next use at
        // most 60% of the way.
        if (k > 0) span = std::min(span, SPAN_SHARE * glm::distance(p, gates[order[k - 1]].pos));
        if (k + 1 < order.size())
            span = std::min(span, SPAN_SHARE * glm::distance(p, gates[order[k + 1]].pos));
        if (k == 0) ctrl.push_back(p - d * lead);
        ctrl.push_back(p - d * span);
        // The size before the push is the index of the centre: 2 for the first gate, then 5, 8 and
        // so on.
        stations.push_back(ctrl.size());
        ctrl.push_back(p);
        ctrl.push_back(p + d * span);
        if (k + 1 == order.size()) ctrl.push_back(p + d * exit);
    }
    // Cleared before the early return, so a build without a usable id leaves an empty line of
    // length 0.
    pts.clear();
    cum.clear();
    gate_s.clear();
    reset_attitude();
    if (ctrl.empty()) return;
    size_t next_station = 0;
    const int last = static_cast<int>(ctrl.size()) - 1;
    for (int i = 0; i < last; ++i) {
        const Vec3& p1 = ctrl[i];
        const Vec3& p2 = ctrl[i + 1];
        // An end segment lacks an outer neighbour, so one is mirrored through its end point.
        const Vec3 p0 = i > 0 ? ctrl[i - 1] : p1 - (p2 - p1);
        const Vec3 p3 = i + 2 <= last ? ctrl[i + 2] : p2 + (p2 - p1);
        const int n = std::max(2, static_cast<int>(std::ceil(glm::distance(p1, p2) / SAMPLE_M)));
        for (int j = 0; j < n; ++j) {
            _append(catmull_rom(p0, p1, p2, p3, static_cast<float>(j) / n));
            // The gate's own point: its station is the arc length of the centre itself.
            if (j == 0 && next_station < stations.size() &&
                stations[next_station] == static_cast<size_t>(i)) {
                gate_s.push_back(length());
                ++next_station;
            }
        }
    }
    _append(ctrl.back());
}

void RaceLine::_append(const Vec3& p) {
    const float step = pts.empty() ? 0.0f : glm::distance(pts.back(), p);
    pts.push_back(p);
    // One entry per point: pos uses the same index in both arrays.
    cum.push_back(length() + step);
}

Vec3 RaceLine::pos(float s) const {
    if (pts.empty()) return Vec3(0.0f);
    s = std::clamp(s, 0.0f, length());
    size_t lo = 0;
    size_t hi = cum.size() - 1;
    // With lengths 0, 0.3, 0.6, 0.9 and s = 0.7 the search ends at lo = 2, hi = 3, and k is a
    // third.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (cum[mid] <= s) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const float k = (s - cum[lo]) / std::max(cum[hi] - cum[lo], 0.00001f);
    return glm::mix(pts[lo], pts[hi], std::clamp(k, 0.0f, 1.0f));
}

Mat3 RaceLine::basis_at(float s, float v) {
    const Vec3 a = pos(s - BASIS_DS);
    const Vec3 b = pos(s);
    const Vec3 c = pos(s + BASIS_DS);
    const Vec3 tangent = unit_or(c - a, _forward);
    const Vec3 curve = (c - 2.0f * b + a) / (BASIS_DS * BASIS_DS);
    // The second difference approximates curvature; times v squared it is the acceleration of the
    // turn, about 20 m/s² at 20 m/s on a 20 m radius. Drag there adds 0.013 * 400 + 0.03 * 20 =
    // 5.8 along the tangent.
    const Vec3 thrust = Vec3(0.0f, GRAVITY, 0.0f) + curve * (v * v) + tangent * (DRAG2 * v * v + DRAG * v);
    // A curve that cancels gravity gives no thrust direction: the up vector stays.
    _up = unit_or(_up + (unit_or(thrust, _up) - _up) * UP_FOLLOW, _up);
    _forward = unit_or(tangent - _up * glm::dot(tangent, _up), _forward);
    const Vec3 side = unit_or(glm::cross(_up, Vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f, 0.0f, 0.0f));
    const Vec3 x = unit_or(glm::cross(_up, -_forward), side);
    // The forward kept from an earlier call may have come to lie along up: square it again.
    const Vec3 z = glm::cross(x, _up);
    return Mat3(x, _up, z);
}

float RaceLine::tilt() const {
    // In radians from the vertical; the clamp keeps a rounding excess over 1 from giving NaN.
    return std::acos(std::clamp(_up.y, -1.0f, 1.0f));
}

void RaceLine::reset_attitude() {
    _up = Vec3(0.0f, 1.0f, 0.0f);
    _forward = FIXED_FORWARD;
}

// Tests points PROBE_STEP apart, beginning one step after s0, and returns the length of the probe
// that hit. The ray covers the stretch between two probes.
float RaceLine::first_hit(const CollisionWorld* space, const HeightFunc& water, float s0, float s1) const {
    float s = s0;
    Vec3 prev = pos(s0);
    while (s < s1) {
        s += PROBE_STEP;
        const Vec3 p = pos(s);
        if (water && p.y < water(p.x, p.z) + WATER_CLEAR) return s;
        if (space) {
            if (!space->overlap_sphere(p, PROBE_R, MapCollision::LAYER).empty()) return s;
            if (space->ray_cast(prev, p, MapCollision::LAYER)) return s;
        }
        prev = p;
    }
    return -1.0f;
}

}  // namespace kestro
