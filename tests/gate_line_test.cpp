/*
 * Checks the ribbon geometry GateLine builds: update() lays a curve between two points with a
 * direction at each end, and update_path() lays a ribbon through given points. Both leave their
 * result in strip(), a list of vertex pairs with one pair per sample along the line. The helpers
 * turn pair i back into a centre, a half width and an opacity. The camera position passed to a
 * call sets how wide the ribbon is and which way it faces. The last test follows the strip into
 * the indexed mesh and through clear().
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/scene/mesh.h"
#include "scripts/gate_line.h"

using namespace kestro;

namespace {

// Vertices 2i and 2i + 1 are the two edges of sample i, so their midpoint lies on the line itself.
// A strip of n segments has n + 1 samples, so i runs from 0 to n.
Vec3 centre(const GateLine& line, size_t i) {
    return (line.strip()[2 * i].pos + line.strip()[2 * i + 1].pos) * 0.5f;
}
float half_width(const GateLine& line, size_t i) {
    return glm::distance(line.strip()[2 * i].pos, line.strip()[2 * i + 1].pos) * 0.5f;
}
float alpha(const GateLine& line, size_t i) {
    return line.strip()[2 * i].color.a;
}

}  // namespace

TEST(GateLine, CurveSegmentsAndEnds) {
    struct Case {
        float distance;
        int segments;
    };
    // The counts fit one segment per 1.2 m, held between 24 and 120: 60 m gives 60 / 1.2 = 50, 10
    // m would give 8 and is raised to 24, 200 m would give 166 and is cut to 120.
    const Case cases[] = {{10, 24}, {29, 24}, {60, 50}, {144, 120}, {200, 120}, {900, 120}};
    for (const Case& c : cases) {
        GateLine line;
        const Vec3 from(0, 1, 0), to(0, 1, -c.distance);
        line.update(from, {0, 0, -1}, to, {0, 0, -1}, Vec3(5, 3, 0));
        // 50 segments have 51 samples and so 102 vertices. This is an ASSERT because the reads
        // below index up to the last sample.
        ASSERT_EQ(line.strip().size(), size_t(2 * (c.segments + 1))) << c.distance;
        EXPECT_LT(glm::distance(centre(line, 0), from), 1e-4f);
        EXPECT_LT(glm::distance(centre(line, c.segments), to), 1e-3f);
        EXPECT_FLOAT_EQ(alpha(line, 0), 0.0f) << "starts invisible";
        EXPECT_FLOAT_EQ(alpha(line, c.segments), 0.0f) << "ends invisible at the gate";
        float top = 0.0f;
        for (int i = 0; i <= c.segments; ++i) top = std::max(top, alpha(line, i));
        EXPECT_NEAR(top, 0.9f, 1e-4f);
        EXPECT_EQ(line.strip()[1].color.r, GateLine::COLOR.r);
    }
}

TEST(GateLine, NothingDrawnTooCloseOrWithoutCamera) {
    GateLine line;
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -5}, {0, 0, -1}, Vec3(0, 5, 0));
    ASSERT_FALSE(line.strip().empty());
    // The first update filled the strip, so finding it empty now shows that old vertices are
    // dropped. The distance is sqrt(0.3² + 0.5²), about 0.58 m.
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0.3f, -0.5f}, {0, 0, -1}, Vec3(0, 5, 0));
    EXPECT_TRUE(line.strip().empty()) << "within 0.6 m of the gate centre";
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -5}, {0, 0, -1}, std::nullopt);
    EXPECT_TRUE(line.strip().empty());
    line.update_path({{0, 0, 0}}, Vec3(0, 5, 0));
    EXPECT_TRUE(line.strip().empty()) << "a path needs two points";
}

TEST(GateLine, WidthFollowsCameraDistanceAndFallsBackToWorldUp) {
    GateLine line;
    // Seen from 100 m to the side: half width 0.22 m, across the ribbon and across the view.
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -20}, {0, 0, -1}, Vec3(100, 0, -10));
    // A 20 m curve gets the minimum of 24 segments, so sample 12 is its middle, at z = -10.
    const size_t mid = 12;
    EXPECT_NEAR(half_width(line, mid), glm::distance(centre(line, mid), Vec3(100, 0, -10)) * 0.0022f, 1e-4f);
    const Vec3 side = line.strip()[2 * mid + 1].pos - line.strip()[2 * mid].pos;
    EXPECT_NEAR(std::abs(side.y), glm::length(side), 1e-4f) << "a ribbon seen from the side stands upright";

    // Far away the width is capped, close by it has a floor.
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -20}, {0, 0, -1}, Vec3(5000, 0, 0));
    // Uncapped, 5000 m * 0.0022 would give 11 m.
    EXPECT_NEAR(half_width(line, mid), 0.6f, 1e-4f);
    // The camera argument is worked out from the previous strip before update() rebuilds it. At
    // 0.1 m the rule would give 0.00022 m, below the floor.
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -20}, {0, 0, -1}, centre(line, mid) + Vec3(0.1f, 0, 0));
    EXPECT_NEAR(half_width(line, mid), 0.0015f, 1e-4f);

    // A camera on the ribbon's own line: the world-up fallback still gives a sideways width.
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -20}, {0, 0, -1}, Vec3(0, 0, 10));
    // The view runs along the ribbon, so the two directions span no sideways axis. World up and
    // the ribbon's direction do, and that axis is x, which is why y stays 0 below. At 20 m the
    // half width should be about 0.044 m.
    EXPECT_GT(half_width(line, mid), 0.01f);
    EXPECT_NEAR(line.strip()[2 * mid].pos.y, 0.0f, 1e-5f);

    // A vertical ribbon seen from straight above has no width at all, and no NaN.
    line.update({0, 0, 0}, {0, 1, 0}, {0, 20, 0}, {0, 1, 0}, Vec3(0, 100, 0));
    // Ribbon, view and world up are all parallel here, so the fallback finds no axis either and
    // both edges fall onto the centre.
    EXPECT_NEAR(half_width(line, mid), 0.0f, 1e-6f);
    for (const auto& v : line.strip()) EXPECT_FALSE(std::isnan(v.pos.x));
}

TEST(GateLine, ZeroDirectionsGiveNoNaN) {
    GateLine line;
    // A zero vector has no length to divide by, so plain normalising would spread NaN into the
    // positions.
    line.update({0, 0, 0}, {0, 0, 0}, {0, 0, -20}, {0, 0, 0}, Vec3(10, 0, 0));
    ASSERT_FALSE(line.strip().empty());
    for (const auto& v : line.strip()) {
        EXPECT_FALSE(std::isnan(v.pos.x) || std::isnan(v.pos.y) || std::isnan(v.pos.z));
    }
}

TEST(GateLine, PathFades) {
    struct Case {
        int points;
        float fade_end;
        size_t probe;
        float want;
    };
    // The wanted opacity is 0.85 times a fade. Near the end the fade is the number of points left
    // over fade_end: probe 15 of 30 has 29 - 15 = 14 left, so 14 / 40. Near the start it is the
    // index over six, so probe 3 gives 0.5.
    const Case cases[] = {
        {30, 40.0f, 15, 0.85f * 14.0f / 40.0f},  // a short path never reaches full opacity
        {100, 40.0f, 50, 0.85f},
        {100, 40.0f, 3, 0.85f * 0.5f},  // faded in over six points
        {100, 10.0f, 94, 0.85f * 5.0f / 10.0f},
        {100, 40.0f, 99, 0.0f},
        {100, 0.0f, 98, 0.85f},  // no fade-out: every point but the last at full opacity
        {100, 0.0f, 99, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> pts;
        for (int i = 0; i < c.points; ++i) pts.push_back({0, 0, -2.0f * i});
        GateLine line;
        line.update_path(pts, Vec3(30, 0, 0), c.fade_end);
        ASSERT_EQ(line.strip().size(), size_t(2 * c.points));
        EXPECT_NEAR(alpha(line, c.probe), c.want, 1e-5f) << c.points << " points, probe " << c.probe;
        const float d = glm::distance(pts[c.probe], Vec3(30, 0, 0));
        // A path is 1.3 times as wide as a gate curve at the same distance, with a higher cap.
        // Probe 50 is about 104.4 m from the camera, giving about 0.299 m.
        EXPECT_NEAR(half_width(line, c.probe), std::clamp(d * 0.0022f * 1.3f, 0.0015f, 0.8f), 1e-4f);
    }
}

TEST(GateLine, MeshFollowsTheStrip) {
    GateLine line;
    line.update({0, 0, 0}, {0, 0, -1}, {0, 0, -10}, {0, 0, -1}, Vec3(5, 0, 0));
    const MeshSurface& s = line.mesh()->surface(0);
    ASSERT_EQ(s.vertices.size(), line.strip().size());
    EXPECT_EQ(s.colors.size(), s.vertices.size());
    EXPECT_EQ(s.indices.size(), size_t(24 * 6)) << "two triangles between each pair of sample points";
    for (uint32_t idx : s.indices) EXPECT_LT(idx, s.vertices.size());
    // Surface 0 has to outlive clear() with empty arrays, as it is still asked for below.
    line.clear();
    EXPECT_TRUE(line.mesh()->surface(0).vertices.empty());
    EXPECT_TRUE(line.mesh()->surface(0).indices.empty());
}
