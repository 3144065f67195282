/*
 * Checks the flight line laid through a course's gates. Tests build a RaceLine from a gate list,
 * the ids to fly and an approach length, then sample it by distance s in metres for position and
 * attitude, or search it for the first obstacle. Building has to come first, since an unbuilt line
 * has no length. The attitude carries over from one basis_at call to the next, so the order and
 * number of those calls affect the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"
#include "scripts/race_line.h"

using namespace kestro;

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

// A small course: a straight start, a turn to the right and a climb.
const std::vector<Gate> COURSE = {
    {{0, 2, 0}, {0, 0, -1}},
    {{0, 2, -10}, {0, 0, -1}},
    {{15, 4, -30}, {1, 0, 0}},
    {{35, 6, -25}, {0.6f, 0, 0.8f}},
};

// The line takes its gates by id, so this gives every index in list order, 0 to size - 1.
std::vector<int> all_of(const std::vector<Gate>& gates) {
    std::vector<int> ids;
    for (size_t i = 0; i < gates.size(); ++i) ids.push_back(static_cast<int>(i));
    return ids;
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Finite, unit axes at right angles, y the up vector.
void expect_sound_basis(const Mat3& b, const std::string& where) {
    // The ASSERT in this loop returns from this helper only; the calling test goes on to its next
    // sample.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(finite(b[i])) << where;
        EXPECT_NEAR(glm::length(b[i]), 1.0f, 1e-3f) << where;
    }
    EXPECT_NEAR(glm::dot(b[0], b[1]), 0.0f, 1e-3f) << where;
    EXPECT_NEAR(glm::dot(b[1], b[2]), 0.0f, 1e-3f) << where;
    EXPECT_NEAR(glm::dot(b[0], b[2]), 0.0f, 1e-3f) << where;
    // A mirrored basis passes the length and right-angle checks too. Its triple product is -1
    // rather than 1, so only this line rejects it.
    EXPECT_GT(glm::dot(glm::cross(b[0], b[1]), b[2]), 0.99f) << where << ": right-handed";
}

}  // namespace

TEST(RaceLine, StraightCourseLengthStationsAndEnds) {
    RaceLine line;
    EXPECT_EQ(line.length(), 0.0f);
    EXPECT_EQ(line.pos(3.0f), Vec3(0.0f)) << "an empty line is the origin";

    const std::vector<Gate> gates = {{{0, 2, 0}, {0, 0, -1}}, {{0, 2, -10}, {0, 0, -1}}};
    // 20 m of approach before gate 0 and 15 m of run-out past gate 1. With 10 m between the gates,
    // that makes 45 m.
    line.build(gates, {0, 1}, 20.0f, 15.0f);
    EXPECT_NEAR(line.length(), 20.0f + 10.0f + 15.0f, 0.01f);
    ASSERT_EQ(line.gate_s.size(), 2u);
    EXPECT_NEAR(line.gate_s[0], 20.0f, 0.01f) << "the approach runs straight along the first gate's axis";
    EXPECT_NEAR(line.gate_s[1], 30.0f, 0.01f);
    // Entry and exit 3 m from each centre (0.3 of the 10 m between them): the line is straight there.
    EXPECT_NEAR(glm::distance(line.pos(line.gate_s[0] + 3.0f), Vec3(0, 2, -3)), 0.0f, 0.01f);
    EXPECT_NEAR(glm::distance(line.pos(line.gate_s[1] - 3.0f), Vec3(0, 2, -7)), 0.0f, 0.01f);
    // Distances outside the line clamp to its end points instead of extrapolating.
    EXPECT_EQ(line.pos(-5.0f), line.pts.front());
    EXPECT_EQ(line.pos(line.length() + 5.0f), line.pts.back());
    // The approach starts against the first gate's axis, at z = 0 + 20, and the run-out ends at z
    // = -10 - 15 = -25.
    EXPECT_NEAR(glm::distance(line.pts.front(), Vec3(0, 2, 20)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(line.pts.back(), Vec3(0, 2, -25)), 0.0f, 1e-4f);
}

TEST(RaceLine, PassesEveryGateAlongItsAxisWithASmoothAttitude) {
    RaceLine line;
    line.build(COURSE, all_of(COURSE), 20.0f);
    ASSERT_EQ(line.gate_s.size(), COURSE.size());
    for (size_t i = 1; i < line.cum.size(); ++i) {
        ASSERT_GE(line.cum[i], line.cum[i - 1]);
        EXPECT_LT(glm::distance(line.pts[i], line.pts[i - 1]), 0.45f) << "points about 0.3 m apart";
    }
    for (size_t k = 0; k < COURSE.size(); ++k) {
        SCOPED_TRACE(k);
        if (k > 0) EXPECT_GT(line.gate_s[k], line.gate_s[k - 1]);
        const Gate& g = COURSE[k];
        EXPECT_NEAR(glm::distance(line.pos(line.gate_s[k]), g.pos), 0.0f, 1e-3f) << "through the centre";
        // The direction is taken from a 1 m chord centred on the gate, so a slight bend within
        // half a metre either side is averaged out.
        const Vec3 along = glm::normalize(line.pos(line.gate_s[k] + 0.5f) - line.pos(line.gate_s[k] - 0.5f));
        EXPECT_GT(glm::dot(along, glm::normalize(g.dir)), std::cos(5.0f * DEG)) << "along the gate's axis";
    }
    // Flown at 15 m/s in 0.25 m steps.
    Vec3 up_before = line.up();
    float worst = 0.0f;  // the largest turn of the up vector between two calls, past the first metres
    for (float s = 0.0f; s < line.length(); s += 0.25f) {
        // A step of 0.25 m at 15 m/s is 1/60 s of flight. The samples must run forwards in s,
        // because each attitude builds on the one before.
        const Mat3 b = line.basis_at(s, 15.0f);
        expect_sound_basis(b, "s=" + std::to_string(s));
        // Rounding can lift the dot product of two unit vectors just above 1, where acos gives
        // NaN. std::max would then keep the old worst and hide the sample, hence the clamp.
        if (s > 5.0f) worst = std::max(worst, std::acos(std::min(1.0f, glm::dot(up_before, b[1]))));
        up_before = b[1];
    }
    EXPECT_LT(worst, 15.0f * DEG) << "the attitude never flips or jumps, even in the tightest turn";
}

TEST(RaceLine, LevelFlightTiltsForwardAgainstDrag) {
    const struct {
        float v;
        float deg;
    } cases[] = {{10.0f, 9.3f}, {20.0f, 30.6f}, {30.0f, 52.1f}};
    const std::vector<Gate> gates = {{{0, 2, 0}, {1, 0, 0}}, {{200, 2, 0}, {1, 0, 0}}};
    for (const auto& c : cases) {
        RaceLine line;
        line.build(gates, {0, 1}, 30.0f);
        Mat3 b;
        // Repeating the call at one spot lets the attitude settle. With 30 m of approach, s = 100
        // is x = 70, on the straight between the gates.
        for (int i = 0; i < 200; ++i) b = line.basis_at(100.0f, c.v);
        EXPECT_NEAR(line.tilt() / DEG, c.deg, 0.15f) << c.v << " m/s";
        EXPECT_GT(b[1].x, 0.0f) << "the top leans into the direction of flight";
        // The cosine is the same for a nose pitched up or down; the sign of b[1].x above tells the
        // two apart.
        EXPECT_NEAR(glm::dot(-b[2], Vec3(1, 0, 0)), std::cos(line.tilt()), 1e-3f) << "the nose pitches down";
        line.reset_attitude();
        EXPECT_EQ(line.tilt(), 0.0f);
    }
}

// Courses where a difference the line takes has no direction: no axis may become NaN.
TEST(RaceLine, DegenerateCoursesKeepAFiniteBasis) {
    const struct {
        const char* what;
        std::vector<Gate> gates;
        float lead;
    } cases[] = {
        {"a gate without direction", {{{0, 2, 0}, {0, 0, 0}}, {{0, 2, -20}, {0, 0, 0}}}, 20.0f},
        {"a zero direction after a real one", {{{0, 2, 0}, {1, 0, 0}}, {{20, 2, 0}, {0, 0, 0}}}, 15.0f},
        {"two gates on one spot", {{{5, 2, 5}, {0, 0, -1}}, {{5, 2, 5}, {0, 0, -1}}}, 10.0f},
        {"no approach", {{{0, 2, 0}, {0, 0, -1}}}, 0.0f},
        {"a vertical climb", {{{0, 2, 0}, {0, 1, 0}}, {{0, 30, 0}, {0, 1, 0}}}, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RaceLine line;
        line.build(c.gates, all_of(c.gates), c.lead);
        // Even a single gate with no approach has to leave at least one point to sample.
        ASSERT_FALSE(line.pts.empty());
        for (const Vec3& p : line.pts) ASSERT_TRUE(finite(p));
        // Starting 2 m before the line and ending 2 m past it also covers the attitude at the
        // clamped ends.
        for (float s = -2.0f; s <= line.length() + 2.0f; s += 0.5f) {
            const Mat3 b = line.basis_at(s, 12.0f);
            expect_sound_basis(b, std::string(c.what) + " s=" + std::to_string(s));
            ASSERT_TRUE(std::isfinite(line.tilt()));
        }
    }
    // Ids outside the list are skipped; with none left the line is empty.
    RaceLine none;
    // COURSE has ids 0 to 3, so 7 and -1 fall outside it on either side.
    none.build(COURSE, {7, -1}, 20.0f);
    EXPECT_EQ(none.length(), 0.0f);
    EXPECT_TRUE(none.gate_s.empty());
    expect_sound_basis(none.basis_at(0.0f, 20.0f), "an empty line");
}

TEST(RaceLine, FirstHitFindsWallsAndWater) {
    SceneTree tree;
    auto body = std::make_unique<StaticBody3D>("Map");
    body->set_collision_layer(1);
    body->set_collision_mask(0);
    // The tree takes ownership of the body; the returned pointer is valid for adding shapes while
    // the tree keeps it.
    StaticBody3D* map = tree.root()->add_child(std::move(body));
    // A thin wall across the line 40 m along it, and a box well off to the side.
    map->add_shape("wall", CollisionShape::make_box(Vec3(5, 5, 0.05f)), Transform3D::translated({0, 2, -20}));
    map->add_shape("side", CollisionShape::make_box(Vec3(1)), Transform3D::translated({10, 2, -5}));
    const CollisionWorld* space = CollisionWorld::of(&tree);
    ASSERT_NE(space, nullptr);

    RaceLine line;
    line.build({{{0, 2, 0}, {0, 0, -1}}, {{0, 2, -40}, {0, 0, -1}}}, {0, 1}, 20.0f, 15.0f);
    const float wall_s = 20.0f + 20.0f;
    // The box reaches 0.05 m from its centre, so a 0.3 m probe first touches it at 40 - 0.05 - 0.3
    // = 39.65 m.
    const float hit = line.first_hit(space, {}, 0.0f, line.length());
    EXPECT_GE(hit, wall_s - 0.05f - 0.3f - 0.01f);
    EXPECT_LE(hit, wall_s - 0.05f - 0.3f + 0.5f) << "the 0.3 m probe meets the wall within one step";
    // The side box lies level with s = 25 but spans x 9 to 11, so this also shows that it is not
    // taken for an obstacle.
    EXPECT_EQ(line.first_hit(space, {}, 0.0f, 30.0f), -1.0f) << "nothing before 30 m";
    // Without a collision space or a water function there is nothing to test against, and the
    // result is the same -1 as for a free line.
    EXPECT_EQ(line.first_hit(nullptr, {}, 0.0f, line.length()), -1.0f);

    // Water at 1.7 m from x > 3: the line at 2 m is too close only there.
    RaceLine over;
    over.build({{{0, 2, 0}, {1, 0, 0}}, {{10, 2, 0}, {1, 0, 0}}}, {0, 1}, 10.0f);
    // The huge negative height stands for no water, far below the line.
    const HeightFunc water = [](double x, double) { return x > 3.0 ? 1.7 : -1e9; };
    const float wet = over.first_hit(nullptr, water, 0.0f, over.length());
    // The line starts at x = -10, so x = 3 is s = 13. A miss would return -1, which clamps to x =
    // -10 and fails both checks.
    EXPECT_NEAR(over.pos(wet).x, 3.0f, 0.51f);
    EXPECT_GT(over.pos(wet).x, 3.0f);
}
