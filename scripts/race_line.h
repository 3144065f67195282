#pragma once

#include <vector>

#include "engine/math/math_types.h"
#include "scripts/map_meta.h"

namespace kestro {

class CollisionWorld;

// The ideal racing line of a course: a smooth curve through the gates, entering and leaving each along
// its axis, looked up by arc length, with the attitude a drone holds along it and a probe for the first
// obstacle on it. A plain object; the attitude is smoothed from call to call, so one line serves one
// flying thing at a time.
class RaceLine {
public:
    static constexpr float DRAG2 = 0.013f;  // the drone's default quadratic drag
    static constexpr float DRAG = 0.03f;    // and its linear one
    static constexpr float GRAVITY = 9.81f;
    static constexpr float SPAN_MAX = 7.0f;    // entry and exit points at most this far from a centre
    static constexpr float SPAN_SHARE = 0.3f;  // and at most this share of the way to a neighbour gate
    static constexpr float SAMPLE_M = 0.3f;    // curve points at most about this far apart
    static constexpr float BASIS_DS = 3.0f;    // the attitude looks this far back and ahead
    static constexpr float UP_FOLLOW = 0.2f;   // share of the way the up vector moves per call
    static constexpr float PROBE_R = 0.3f;
    static constexpr float PROBE_STEP = 0.5f;
    static constexpr float WATER_CLEAR = 0.4f;  // closer to the water than this counts as a hit

    std::vector<Vec3> pts;
    std::vector<float> cum;     // arc length at each point
    std::vector<float> gate_s;  // arc length at each gate's centre, in flying order

    // Through gates[ids[0]], gates[ids[1]], ...: an approach `lead` metres before the first gate and a
    // run-out `exit` metres after the last. Ids outside the list are skipped.
    void build(const std::vector<Gate>& gates, const std::vector<int>& ids, float lead, float exit = 40.0f);
    float length() const { return cum.empty() ? 0.0f : cum.back(); }
    Vec3 pos(float s) const;
    // The drone's axes at s flying at v m/s (x right, y up, z backward); moves the smoothed up vector.
    Mat3 basis_at(float s, float v);
    float tilt() const;
    void reset_attitude();
    const Vec3& up() const { return _up; }
    // The first arc length after s0 where the line meets the collision body or comes too close to the
    // water, or -1 when there is none up to s1. Either may be absent.
    float first_hit(const CollisionWorld* space, const HeightFunc& water, float s0, float s1) const;

private:
    void _append(const Vec3& p);

    Vec3 _up{0.0f, 1.0f, 0.0f};
    // Kept for the degenerate spots where no forward can be taken from the curve.
    Vec3 _forward{0.0f, 0.0f, -1.0f};
};

}  // namespace kestro
