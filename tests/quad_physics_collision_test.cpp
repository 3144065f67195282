/*
 * Exercises the drone's contact physics: crash limits, bounces, bent propellers, broken arms,
 * camera knocks, water, tree trunks and resting on surfaces. Most tests place a drone a hair away
 * from a surface with a chosen velocity, advance it by one or more tiny steps and check the
 * resulting state and event fields. Obstacles reach the drone in two ways: simple boxes and trees
 * through set_env, or exact shapes in a scene tree whose collision world the drone queries. State
 * under test is written after reset(), so the reset cannot overwrite it. The last test flies whole
 * seeded paths twice and compares them tick by tick.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"
#include "map_fixtures.h"
#include "scripts/map_collision.h"
#include "scripts/quad_physics.h"
#include "tests/collision_fixtures.h"

using namespace kestro;

namespace {

constexpr double SUBSTEP = 1.0 / 600.0;

// A drone at `p` moving at `vel`, pitched by `tilt_deg` and turned by `yaw`, disarmed with its motors
// spinning at `motor`.
QuadPhysics drone_at(const DVec3& p, const DVec3& vel, double motor = 0.0, double tilt_deg = 0.0,
                     double yaw = 0.0) {
    // Seeded before the drone exists, so that draws from the global generator repeat from run to
    // run.
    global_rng().set_seed(3);
    QuadPhysics q;
    q.spawn_pos = p;
    q.spawn_yaw = yaw;
    q.reset();
    // Multiplying on the right tilts about the drone's own x axis, whatever the yaw, and keeps the
    // spawn heading that reset() has set up.
    q.rot_q = q.rot_q * glm::angleAxis(glm::radians(tilt_deg), DVec3(1, 0, 0));
    q.vel = vel;
    q.motors.fill(motor);
    return q;
}

// Advances by a single small step with default sticks and motors disarmed, so that what changes
// comes from the contact and free motion, not from piloting.
void substep(QuadPhysics& q) {
    q.step(SUBSTEP, Sticks{}, false, "acro");
}

// A static body of boxes on the map layer, living in its own tree.
struct ExactMap {
    // Must stay declared above body: members are initialised in declaration order, and body's
    // initialiser already uses the tree.
    SceneTree tree;
    StaticBody3D* body = tree.root()->emplace_child<StaticBody3D>("MapCollision");
    ExactMap() { body->set_collision_layer(MapCollision::LAYER); }
    // Takes half extents: centre z -0.1 with half 0.1 spans z from -0.2 to 0.
    void box(const Vec3& center, const Vec3& half) {
        body->add_shape("box", CollisionShape::make_box(half), Transform3D::translated(center));
    }
    // Three consecutive vertices make one triangle, with no index list, so a rectangle needs six
    // vertices.
    void soup(const std::vector<Vec3>& vertices, const Transform3D& at = {}) {
        body->add_shape("soup", CollisionShape::make_triangle_soup(vertices), at);
    }
    // Switches the drone to exact collision against this tree's world. The drone keeps using that
    // world while stepping, so the map has to outlive it; the tests declare the map first for that
    // reason.
    void attach(QuadPhysics& q) const {
        q.mesh_collision = true;
        q.space = CollisionWorld::of(&tree);
    }
};

}  // namespace

TEST(QuadPhysics, CrashRulesOfGroundAndWallContacts) {
    // Without exact collision: flat ground at 0 (rest height 0.12) and a collider wall whose grown
    // front face stands at z = 0.12.
    const ColliderBox wall{Vec3(-5, 0, -0.2f), Vec3(10, 10, 0.2f)};
    struct Case {
        const char* what;
        DVec3 pos, vel;
        double tilt, motor;
        bool crashes;
    };
    // Rows come in pairs that bracket a limit while the rest stays equal or close. The two grazes
    // both go 5 m/s into the wall and differ in total speed: sqrt(10.909² + 5²) is 12 and crashes,
    // sqrt(8.66² + 5²) is 10 and does not. The tilt rows show that steepness alone is not enough:
    // 60 degrees passes with motors at 0.1, 59 fails at 0.5.
    const Case cases[] = {
        {"ground at 6.9 m/s", {0, 0.121, 9}, {0, -6.9, 0}, 0, 0, false},
        {"ground at 7.1 m/s", {0, 0.121, 9}, {0, -7.1, 0}, 0, 0, true},
        {"slow at 59 deg, motors 0.5", {0, 0.121, 9}, {0, -1.0, 0}, 59, 0.5, true},
        {"slow at 57 deg, motors 0.5", {0, 0.121, 9}, {0, -1.0, 0}, 57, 0.5, false},
        {"slow at 60 deg, motors 0.1", {0, 0.121, 9}, {0, -1.0, 0}, 60, 0.1, false},
        {"wall at 8.5 m/s", {0, 5, 0.121}, {0, 0, -8.5}, 0, 0, true},
        {"wall at 7.5 m/s", {0, 5, 0.121}, {0, 0, -7.5}, 0, 0, false},
        {"graze 5 m/s into, 12 m/s total", {0, 5, 0.121}, {10.909, 0, -5}, 0, 0, true},
        {"graze 5 m/s into, 10 m/s total", {0, 5, 0.121}, {8.66, 0, -5}, 0, 0, false},
        {"wall at 12 m/s in a 60 deg tilt, motors still", {0, 5, 0.121}, {0, 0, -7.9}, 60, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuadPhysics q = drone_at(c.pos, c.vel, c.motor, c.tilt);
        q.set_env(c.pos, 0.0, {}, {wall}, {});
        // Makes the drone start from the environment just set. Attitude, velocity and motors are
        // then written again, because drone_at set them before this reset.
        q.reset();
        q.rot_q = glm::angleAxis(glm::radians(c.tilt), DVec3(1, 0, 0));
        q.vel = c.vel;
        q.motors.fill(c.motor);
        substep(q);
        EXPECT_EQ(q.is_crashed, c.crashes);
        EXPECT_EQ(q.ev_crash, c.crashes);
        EXPECT_GE(q.pos.y, 0.12 - 1e-9);
        // The ground rows start at z = 9, far from the wall, so their bound is made too low to
        // matter.
        EXPECT_GE(q.pos.z, c.pos.z > 1 ? -1e9 : 0.12);
    }
}

TEST(QuadPhysics, GroundContactBouncesOnlyFromAFirmHit) {
    struct Case {
        DVec3 vel;
        double min_up, max_up;  // vertical speed after the contact
        double tangential;      // share of the horizontal speed kept
    };
    // A firm hit returns 0.22 * 0.92 of the impact speed: 6.9 m/s down gives about 1.40 up. The
    // upper bounds use a slightly higher impact speed, leaving room for what gravity adds within
    // the step. At 0.3 m/s there must be no rebound at all, yet the horizontal speed still drops
    // to 0.38 * 0.92, about 1.05 of 3 m/s.
    const Case cases[] = {
        {{0, -6.9, 0}, 0.22 * 0.92 * 6.9, 0.22 * 0.92 * 6.95, 0},
        {{3, -0.3, 0}, 0.0, 0.0, 0.38 * 0.92},
        {{3, -1.0, 0}, 0.22 * 0.92 * 1.0, 0.22 * 0.92 * 1.05, 0.38 * 0.92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vel.y);
        // Only 0.0001 m above the rest height, since the slowest row covers just 0.0005 m in one
        // step.
        QuadPhysics q = drone_at({0, 0.1201, 0}, c.vel);
        substep(q);
        EXPECT_FALSE(q.is_crashed);
        EXPECT_GE(q.vel.y, c.min_up - 1e-9);
        EXPECT_LE(q.vel.y, c.max_up + 1e-9);
        // The purely vertical row has no horizontal speed to divide by.
        if (c.vel.x > 0) {
            EXPECT_NEAR(q.vel.x / c.vel.x, c.tangential, 2e-3);
        }
    }
}

TEST(QuadPhysics, PropStrikesBendAPropellerOnceInTheirWindow) {
    struct Case {
        double speed, motor;
        bool strike;
        double bend_min, bend_max;
        std::string text;
    };
    // The first two rows lie on either side of the point where a bend is also announced: 0.33 to
    // 0.345 stays silent, 0.36 to 0.37 gives the text. The last two change one thing each against
    // a striking row's conditions, slow motors or low speed, and must leave all propellers
    // straight.
    const Case cases[] = {
        {5.8, 0.5, true, 0.33, 0.345, ""},
        {6.05, 0.5, true, 0.36, 0.37, "ПРОП 1 ПОГНУТ"},
        {6.05, 0.12, false, 0.0, 0.0, ""},
        {2.3, 0.5, false, 0.0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s, motors " << c.motor);
        QuadPhysics q = drone_at({0, 0.121, 0}, {0, -c.speed, 0}, c.motor);
        substep(q);
        EXPECT_EQ(q.ev_strike, c.strike);
        EXPECT_GE(q.prop_damage[0], c.bend_min);
        EXPECT_LE(q.prop_damage[0], c.bend_max);
        EXPECT_EQ(q.prop_damage[1] + q.prop_damage[2] + q.prop_damage[3], 0.0);
        EXPECT_EQ(q.ev_damage, c.text);
        EXPECT_FALSE(q.is_crashed);
    }

    QuadPhysics q = drone_at({0, 0.121, 0}, {0, -5.0, 0}, 0.5);
    substep(q);
    double bend = q.prop_damage[0];
    ASSERT_GT(bend, 0.2);
    // The first contact changed position and velocity, so both are put back to make the second hit
    // equal to the first.
    q.pos = DVec3(0, 0.121, 0);
    q.vel = DVec3(0, -5.0, 0);
    substep(q);
    EXPECT_FALSE(q.ev_strike) << "within 0.14 s of the first";
    EXPECT_EQ(q.prop_damage[0], bend);
    // Waits out the window high above the ground, where nothing is touched: two steps of 0.08 s
    // make 0.16 s, past the 0.14 s limit.
    q.pos = DVec3(0, 20, 0);
    q.step(0.08, Sticks{}, false, "acro");
    q.step(0.08, Sticks{}, false, "acro");
    q.pos = DVec3(0, 0.121, 0);
    q.vel = DVec3(0, -5.0, 0);
    substep(q);
    EXPECT_TRUE(q.ev_strike);
    EXPECT_GT(q.prop_damage[0], bend);
}

TEST(QuadPhysics, ArmAheadBreaksAtSixAndAHalfMetresPerSecond) {
    ExactMap map;
    map.box({0, 5, -0.1f}, {5, 5, 0.1f});  // a wall whose face looks toward +z
    const double yaw = PI + PI / 4;        // backwards, a rear arm leading
    QuadPhysics q = drone_at({0, 5, 0.2}, {0, 0, -6.5}, 0.0, 0.0, yaw);
    map.attach(q);
    int leading = 0;
    glm::dmat3 R = glm::mat3_cast(q.rot_q);
    // Finds the motor that meets the wall first. The drone flies toward -z, so that is the one
    // with the smallest z once its offset is rotated into the world.
    for (int k = 1; k < 4; ++k) {
        auto ahead = [&](int m) {
            return (R * DVec3(QuadPhysics::MOTOR_X[m], 0, QuadPhysics::MOTOR_Z[m])).z;
        };
        if (ahead(k) < ahead(leading)) leading = k;
    }
    // Stops right after the step that breaks the arm, so ev_damage is read while it still
    // describes that impact. Sixty steps are 0.1 s, or 0.65 m at 6.5 m/s, well over the 0.2 m to
    // the wall.
    for (int i = 0; i < 60 && q.motor_health[leading] > 0; ++i) substep(q);
    EXPECT_EQ(q.motor_health[leading], 0.0);
    // With the leading motor at 0, a sum of 3 means the other three are still whole.
    EXPECT_EQ(q.motor_health[0] + q.motor_health[1] + q.motor_health[2] + q.motor_health[3], 3.0);
    EXPECT_EQ(q.ev_damage, "ЛУЧ " + std::to_string(leading + 1) + " СЛОМАН — МОТОР ПОТЕРЯН");
    EXPECT_FALSE(q.is_crashed);
    EXPECT_GT(q.pos.z, 0.0);
    EXPECT_EQ(q.cam_tilt_off, 0.0) << "the front was not hit";

    q.step(0.5, Sticks{}, false, "acro");
    EXPECT_EQ(q.motor_health[leading], 0.0) << "a lost motor stays lost until reset";
    q.reset();
    EXPECT_EQ(q.motor_health[leading], 1.0);
}

TEST(QuadPhysics, FrontHitKnocksTheCamera) {
    ExactMap map;
    map.box({0, 5, -0.1f}, {5, 5, 0.1f});
    // No yaw here, so the nose leads, unlike the backwards approach of the arm test.
    QuadPhysics q = drone_at({0, 5, 0.2}, {0, 0, -7.0});
    map.attach(q);
    for (int i = 0; i < 60 && !q.ev_damage.size(); ++i) substep(q);
    EXPECT_EQ(q.ev_damage, "КАМЕРУ СБИЛО") << "it replaces the broken arm of the same impact";
    EXPECT_NE(q.cam_tilt_off, 0.0);
    // The camera may be knocked either way, so only the size of the offset is bounded.
    EXPECT_LE(std::abs(q.cam_tilt_off), 0.16);
    EXPECT_FALSE(q.is_crashed);
}

TEST(QuadPhysics, FastDroneNeverPassesThroughAWallOrARing) {
    ExactMap map;
    map.box({0, 5, 0}, {5, 5, 0.1f});  // 0.2 m wall, front face at z = 0.1
    map.soup({{-5, 0, 20}, {5, 0, 20}, {5, 10, 20}, {-5, 0, 20}, {5, 10, 20}, {-5, 10, 20}});  // no thickness
    map.soup(test::torus_triangles(2.6f, 0.12f),
             Transform3D::translated({0, 2.6f, 40}));  // a gate ring, axis along z
    struct Obstacle {
        const char* what;
        DVec3 aim;  // the point hit head-on
        // The z that the drone's centre must stay in front of after every tick.
        double plane;
    };
    // The sheet is aimed at x = 1 because its two triangles share a diagonal through (0, 5); the
    // hit then lands inside one triangle. The ring's centre is at y = 2.6 with radius 2.6, so its
    // tube peaks around y = 5.2 and its front is at z = 40.12.
    const Obstacle obstacles[] = {
        {"wall", {0, 5, 0.1}, 0.1}, {"sheet", {1, 5, 20}, 20.0}, {"ring tube", {0, 5.2, 40.12}, 40.0}};
    struct Drone {
        double arm_r, prop_r;
    };
    for (const Obstacle& o : obstacles)
        for (Drone d : {Drone{0.11, 0.0635}, Drone{0.04, 0.02}})
            for (double speed : {20.0, 60.0, 100.0}) {
                SCOPED_TRACE(testing::Message() << o.what << ", arm " << d.arm_r << ", " << speed << " m/s");
                QuadPhysics q = drone_at(o.aim + DVec3(0, 0, 1.0), {0, 0, -speed});
                q.arm_r = d.arm_r;
                q.prop_r = d.prop_r;
                // Comes after both radii are assigned, so the geometry is configured from the new
                // sizes.
                q.configure_geometry();
                map.attach(q);
                bool hit = false;
                for (int i = 0; i < 12; ++i) {
                    // Full display ticks on purpose: at 100 m/s one tick covers 1.67 m, more than
                    // the 1 m run-up plus the 0.2 m wall, so checking only the end positions would
                    // miss the obstacle.
                    q.step(1.0 / 60.0, Sticks{}, false, "acro");
                    ASSERT_GT(q.pos.z, o.plane) << "step " << i;
                    // A hit counts as a crash event or as losing more than a tenth of the approach
                    // speed, so that staying in front of the plane cannot pass without contact.
                    hit |= q.ev_crash || q.vel.z > -speed * 0.9;
                }
                EXPECT_TRUE(hit);
                EXPECT_EQ(q.is_crashed, speed > 8.0);
            }
}

TEST(QuadPhysics, RestsOnTopOfBoxes) {
    // Exact collision: on a box body at half the box height above its top, with the ray finding it.
    ExactMap map;
    map.box({0, 0.5f, 0}, {2, 0.5f, 2});
    QuadPhysics exact = drone_at({0, 1.3, 0}, {0, 0, 0});
    map.attach(exact);
    exact.step(0.1, Sticks{}, false, "acro");
    for (int i = 0; i < 120; ++i) exact.step(1.0 / 60.0, Sticks{}, false, "acro");
    EXPECT_FALSE(exact.is_crashed);
    EXPECT_TRUE(exact.on_ground);
    EXPECT_NEAR(exact.pos.y, 1.0 + exact._half.y, 0.004);
    EXPECT_NEAR(exact._ray_hit_y, 1.0, 1e-3);
    EXPECT_LT(glm::length(exact.vel), 0.05);

    // Without exact collision a collider box's top is a wall contact: 7.5 m/s down does not crash, and
    // the drone stays on the grown top by small pushes.
    QuadPhysics simple = drone_at({0, 1.121, 0}, {0, -7.5, 0});
    // The box top at y = 1 grows by 0.12, giving the 1.12 checked below. A speed of 7.5 tells the
    // two rules apart: flat ground already crashes at 7.1, a wall does not at 7.5.
    simple.set_env({0, 1.121, 0}, 0.0, {}, {ColliderBox(Vec3(-2, 0, -2), Vec3(4, 1, 4))}, {});
    substep(simple);
    EXPECT_FALSE(simple.is_crashed);
    for (int i = 0; i < 120; ++i) simple.step(1.0 / 60.0, Sticks{}, false, "acro");
    EXPECT_FALSE(simple.is_crashed);
    EXPECT_NEAR(simple.pos.y, 1.12, 0.005);
}

TEST(QuadPhysics, WaterCrashesAQuarterBoxBelowTheCentre) {
    QuadPhysics q = drone_at({0, 1.0, 0}, {0, -2.0, 0});
    q.water_func = [](double, double) { return 0.5; };
    double y_before = 0.0, vy_before = 0.0;
    for (int i = 0; i < 600 && !q.is_crashed; ++i) {
        // Keeps the state from before the last step, so the checks can show that the crash came in
        // the very step that crossed the line, and can compare speeds across it.
        y_before = q.pos.y;
        vy_before = q.vel.y;
        substep(q);
    }
    ASSERT_TRUE(q.is_crashed);
    EXPECT_TRUE(q.in_water);
    double line = 0.5 + 0.5 * q._half.y;
    EXPECT_LT(q.pos.y, line);
    EXPECT_GE(y_before, line);
    // The water keeps 0.3 of the sinking speed; the tolerance covers what gravity adds in that
    // step.
    EXPECT_NEAR(q.vel.y, 0.3 * vy_before, 0.02);
    q.step(1.0, Sticks{}, false, "acro");
    EXPECT_TRUE(q.in_water);
    EXPECT_LT(q.pos.y, 0.5) << "the wreck sinks";
}

TEST(QuadPhysics, TreeTrunksReachToTheGroundUnderThemPlusTheirHeight) {
    const TreeObstacle tree{0.0f, 0.0f, 0.35f, 5.0f};  // on a hill 10 m up: the top is at 15 m
    HeightFunc hill = [](double x, double) { return 10.0 + 0.02 * x; };
    struct Case {
        DVec3 pos, vel;
        double x_after, vx_after;
    };
    // In the first row the drone starts within the trunk's reach of about 0.5, is pushed out to
    // -0.502 and leaves at -0.15 * 3 = -0.45 m/s. The two free rows simply move 3 / 600 = 0.005 m.
    const Case cases[] = {
        {{-0.45, 14.9, 0}, {3, 0, 0}, -0.502, -0.45},  // blocked below the top, bounces off (0.15)
        {{-0.45, 15.1, 0}, {3, 0, 0}, -0.445, 3.0},    // above the top
        {{-0.55, 14.9, 0}, {3, 0, 0}, -0.545, 3.0},    // beside the trunk's reach
        {{0.0, 12.0, 0}, {0, 0, 0}, 0.502, 0.0},       // on the axis: pushed along +x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x << ", " << c.pos.y);
        QuadPhysics q = drone_at(c.pos, c.vel);
        q.set_env(c.pos, 0.0, hill, {}, {tree});
        q.reset();
        q.vel = c.vel;
        substep(q);
        EXPECT_NEAR(q.pos.x, c.x_after, 0.002);
        EXPECT_NEAR(q.vel.x, c.vx_after, 0.01);
        EXPECT_FALSE(q.is_crashed);
    }
}

// Seeded flights over a built map in 4 m/s wind, taking off, weaving low among its boxes and walls,
// touching down, one crashing: the height cache leaves each path where the plain ray puts it. (Skimming
// contacts can grow rounding noise of the ray's own size into centimetres within seconds, so these
// flights keep their contacts firm.)
TEST(QuadPhysics, FlightOverAMapIsTheSameWithTheHeightCache) {
    fixtures::DataRoot data;
    SceneTree tree;
    MapMeta meta = Maps::build(2, 1.0f);
    const Vec3 spawn = meta.spawn;
    tree.root()->add_child(std::move(meta.node));
    // Fetched once the map's nodes are in the tree; both flights then share this world.
    CollisionWorld* world = CollisionWorld::of(&tree);
    ASSERT_TRUE(world);
    struct Flight {
        // The stick ranges over 0.28 to 0.44 in the first flight and 0.24 to 0.48 in the second,
        // whose wider swing ends in a crash.
        double throttle_mid, throttle_swing;  // the throttle stick rises and falls around its middle
        bool crashes;
    };
    for (const Flight& f : {Flight{0.36, 0.08, false}, Flight{0.36, 0.12, true}}) {
        // Flies the same sticks from the same seed, so the height cache is the only difference
        // between two calls.
        auto fly = [&](bool cached) {
            world->set_height_cache(cached);
            global_rng().set_seed(9);
            QuadPhysics q;
            q.wind_speed = 4.0;
            q.spawn_pos = DVec3(spawn);
            q.reset();
            q.mesh_collision = true;
            q.space = world;
            std::vector<DVec3> path;
            int landings = 0;
            for (int i = 0; i < 60 * 12; ++i) {
                const double t = i / 60.0;
                const Sticks s{0.3 * std::sin(0.7 * t), 0.25 * std::sin(0.5 * t), 0.1,
                               f.throttle_mid + f.throttle_swing * std::sin(0.9 * t)};
                q.step(1.0 / 60.0, s, true, QuadPhysics::Mode::Angle);
                landings += q.ev_land ? 1 : 0;
                path.push_back(q.pos);
            }
            // Guards the comparison: a flight that never touched down would not test heights at
            // contact.
            EXPECT_GT(landings, 0);
            EXPECT_EQ(q.is_crashed, f.crashes);
            return path;
        };
        // Both paths hold 720 points, one per tick even after a crash, so one index serves both.
        const std::vector<DVec3> by_ray = fly(false), by_cache = fly(true);
        for (size_t i = 0; i < by_ray.size(); ++i)
            ASSERT_LT(glm::distance(by_ray[i], by_cache[i]), 1e-6)
                << "tick " << i << " swing " << f.throttle_swing;
    }
    world->set_height_cache(true);
}
