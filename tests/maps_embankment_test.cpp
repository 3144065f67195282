/*
 * Builds map 7 and checks its course data, its scenery layout, its drawn meshes and its collision
 * body. Tests that only need numbers read the MapMeta from Maps::build(), while those that need
 * solid geometry use FlownMap, which hangs the map's node in a SceneTree so that rays, drones and
 * the racing line all meet one CollisionWorld. Each test that builds the map first creates a
 * DataRoot and keeps it to its end. Gates are numbered from 0, and the river runs along z with its
 * walls at x = -40 and 40.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "map_fixtures.h"
#include "maps_render.h"
#include "scripts/map_collision.h"
#include "scripts/maps/embankment.h"
#include "scripts/maps/maps.h"
#include "scripts/quad_physics.h"
#include "scripts/race_line.h"
#include "tests/mesh_checks.h"

using namespace kestro;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;
using kestro::fixtures::MapsRender;

namespace {

constexpr int EMBANKMENT = 7;

// Compares exactly and in order, with no tolerance: the same boxes added in another sequence count
// as different. That suits a check for repeatable building, where every step should run alike.
bool same_boxes(const std::vector<ColliderBox>& a, const std::vector<ColliderBox>& b) {
    // The sizes must match first, because the loop indexes b by a's length.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].size != b[i].size) return false;
    return true;
}

// The built map in a tree of its own, with a drone flying against its collision body.
struct FlownMap {
    SceneTree tree;
    MapMeta meta;
    explicit FlownMap(float density = 1.0f) : meta(Maps::build(EMBANKMENT, density)) {
        // The node moves into the tree, so meta.node must not be used after this. The gates and
        // the ground and water functions stay in meta, and the tests go on reading them from
        // there.
        tree.root()->add_child(std::move(meta.node));
    }
    QuadPhysics drone(const DVec3& at, const DVec3& vel) const {
        // The shared random generator is seeded anew for each drone, so a flight does not depend
        // on how many random numbers earlier flights or the map build drew.
        global_rng().set_seed(3);
        QuadPhysics q;
        q.spawn_pos = at;
        q.reset();
        // Set after reset(), so that the starting speed is the one given, whatever reset() does to
        // the motion.
        q.vel = vel;
        q.mesh_collision = true;
        q.space = CollisionWorld::of(&tree);
        q.ground_func = meta.ground_func;
        q.water_func = meta.water_func;
        return q;
    }
    const CollisionWorld* world() const { return CollisionWorld::of(&tree); }
};

// The array meshes a map draws (hulls, the bridge, cutwaters) with their world transforms.
std::vector<MeshInstance3D*> array_meshes(Node3D* root) {
    // The pointers are borrowed from the tree under root and last only as long as it does.
    std::vector<MeshInstance3D*> out;
    for (MeshInstance3D* mi : all_of<MeshInstance3D>(root))
        if (mi->mesh() && mi->mesh()->kind() == MeshKind::Array) out.push_back(mi);
    return out;
}

}  // namespace

TEST(Maps, EmbankmentSpawnsOnTheEastPromenadeWithItsTenRings) {
    DataRoot data;
    struct Ring {
        Vec3 pos, dir;
        float r;
    };
    // In the order they are flown. The entries at index 1 and 4 are the narrow ones under the
    // stone bridge, with a radius of 1.5 m; the later tests call them gate 1 and gate 4.
    const Ring RINGS[] = {
        {{18, -1, 40}, {0, 0, -1}, 3.0f},      {{0, -2.5f, -120}, {0, 0, -1}, 1.5f},
        {{0, 1.5f, -230}, {0, 0, -1}, 3.0f},   {{-22, 1.5f, -275}, {-1, 0, 0}, 3.0f},
        {{-28, -2.5f, -120}, {0, 0, 1}, 1.5f}, {{-18, 0, 30}, {0, 0, 1}, 3.0f},
        {{-10, 2, 190}, {0, 0, 1}, 2.5f},      {{12, 2, 265}, {1, 0, 0}, 3.0f},
        {{16, 2, 190}, {0, 0, -1}, 2.5f},      {{20, 0, 110}, {0, 0, -1}, 3.0f},
    };
    // The same literals are expected at a sparse, a normal and a dense setting, so density must
    // not reach the spawn or the course.
    for (float density : {0.3f, 1.0f, 1.5f}) {
        SCOPED_TRACE(density);
        MapMeta meta = Maps::build(EMBANKMENT, density);
        EXPECT_EQ(meta.spawn, Vec3(46.5f, 0.12f, 80.0f));
        EXPECT_EQ(meta.spawn_yaw, 0.3f);
        // These stop the test on a wrong count, since the loop below indexes both lists and RINGS
        // up to 9.
        ASSERT_EQ(meta.gates.size(), 10u);
        ASSERT_EQ(meta.gate_nodes.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(meta.gates[i].pos, RINGS[i].pos) << i;
            EXPECT_EQ(meta.gates[i].dir, RINGS[i].dir) << i;
            EXPECT_EQ(meta.gates[i].r, RINGS[i].r) << i;
            EXPECT_FALSE(meta.gates[i].is_rect());
            // The ring's axis lies along the pass direction, at the gate's centre.
            const Transform3D t = meta.gate_nodes[i]->global_transform();
            EXPECT_LT(glm::length(t.origin - RINGS[i].pos), 1e-4f) << i;
            // The absolute value accepts an axis pointing either way, as a ring looks the same
            // from both sides. Normalizing takes out the node's scale.
            EXPECT_GT(std::abs(glm::dot(glm::normalize(t.basis[1]), RINGS[i].dir)), 0.999f) << i;
        }
        EXPECT_TRUE(meta.mesh_collision);
    }
}

TEST(Maps, EmbankmentRiverIsTheChannelBetweenTheWallsAlongItsWholeLength) {
    DataRoot data;
    MapMeta meta = Maps::build(EMBANKMENT, 1.0f);
    ASSERT_TRUE(meta.ground_func && meta.water_func);
    struct Case {
        double x, ground, water;
    };
    // The wall line itself is land: at x = 39.999 the bed is at -7 under 2.5 m of water, at x = 40
    // the ground is at 0. A level of -1e9 puts the water far below any ground, which means there
    // is none.
    const Case CASES[] = {{0, -7, -4.5}, {39.999, -7, -4.5}, {-39.999, -7, -4.5},
                          {40, 0, -1e9}, {-40, 0, -1e9},     {60, 0, -1e9}};
    // The runs end at z = -800 and 800, so -1000 and 5000 also show that the answer depends on x
    // alone.
    for (const Case& c : CASES)
        for (double z : {-1000.0, -120.0, 0.0, 799.0, 5000.0}) {
            EXPECT_EQ(meta.ground_func(c.x, z), c.ground) << c.x << " " << z;
            EXPECT_EQ(meta.water_func(c.x, z), c.water) << c.x << " " << z;
        }
}

TEST(Maps, EmbankmentRunsAreCutAroundTheBridgeAndTheStairs) {
    using emb::Span;
    auto same = [](const std::vector<Span>& got, const std::vector<Span>& want) {
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].a != want[i].a || got[i].b != want[i].b) return false;
        return true;
    };
    // A hole is cut out of the run and leaves a piece on each side, here 669 m and 909 m long.
    EXPECT_TRUE(same(emb::spans(-800, 800, {{-131, -109}}), {{-800, -131}, {-109, 800}}));
    // The holes come unsorted, yet the pieces must come back in ascending order.
    EXPECT_TRUE(same(emb::spans(-800, 800, {{-131, -109}, {-31, -28}, {-299, -296}}),
                     {{-800, -299}, {-296, -131}, {-109, -31}, {-28, 800}}));
    EXPECT_TRUE(same(emb::spans(0, 10, {{-5, 0}, {10, 12}}), {{0, 10}})) << "touching holes cut nothing";
    // A hole wider than the run leaves no piece, not one of zero length.
    EXPECT_TRUE(same(emb::spans(0, 10, {{-1, 11}}), {}));

    // The stone arches: springs at -3.6, crowns at -0.55, a radius of 25.13 m over 24 m.
    for (const emb::Span& o : emb::EMB_SPANS) {
        EXPECT_NEAR(emb::arch_y(o.a, o.a, o.b), -3.6f, 1e-4f);
        EXPECT_NEAR(emb::arch_y(o.b, o.a, o.b), -3.6f, 1e-4f);
        // The radius follows from the 3.05 m rise and the 12 m half span: (144 + 9.30) / 6.1 =
        // 25.13. At 1.5 m from mid-span the arch has dropped only about 0.045 m, to -0.595, just
        // inside the -0.6 limit checked below.
        EXPECT_NEAR(emb::arch_y((o.a + o.b) * 0.5f, o.a, o.b), -0.55f, 1e-5f);
    }
    // Gates 1 and 4 fit their arches: above -0.6 within the ring's radius of mid-span.
    EXPECT_GT(emb::arch_y(1.5f, -12, 12), -0.6f);
    EXPECT_GT(emb::arch_y(-28 + 1.5f, -40, -16), -0.6f);

    // Lamps and benches keep off the busy stretches; a station on a stretch's end is free.
    const std::vector<Span> east = emb::busy_stretches(1);
    // The argument of busy_stretches() picks the bank, 1 for the east and -1 for the west. The
    // stair at -28 blocks z = -30 on the east bank only.
    EXPECT_FALSE(emb::free_at(80, east)) << "the start pad";
    EXPECT_TRUE(emb::free_at(88, east));
    EXPECT_FALSE(emb::free_at(-30, east)) << "the stair at -28";
    EXPECT_TRUE(emb::free_at(-30, emb::busy_stretches(-1)));
}

TEST(Maps, EmbankmentLayoutRepeatsForOneDensity) {
    DataRoot data;
    fixtures::write_png(data.file("assets/textures/billboards/tree_leafy.png"));
    fixtures::write_png(data.file("assets/textures/billboards/tree_island.png"));
    MapMeta first = Maps::build(EMBANKMENT, 1.0f);
    MapMeta again = Maps::build(EMBANKMENT, 1.0f);
    // Scattered scenery has to come from a repeatable sequence for this to hold, so a random draw
    // that depends on earlier builds would break it.
    EXPECT_TRUE(same_boxes(first.colliders, again.colliders));
    ASSERT_EQ(first.trees.size(), again.trees.size());
    for (size_t i = 0; i < first.trees.size(); ++i) {
        EXPECT_EQ(first.trees[i].x, again.trees[i].x);
        EXPECT_EQ(first.trees[i].z, again.trees[i].z);
        EXPECT_EQ(first.trees[i].height, again.trees[i].height);
    }
    EXPECT_EQ(fixtures::layout(first.node.get()), fixtures::layout(again.node.get()));
    // The chimney stack counts as a tree obstacle at every density.
    bool stack = false;
    for (const TreeObstacle& t : first.trees) stack |= t.x == -128.0f && t.z == 60.0f && t.height == 42.0f;
    EXPECT_TRUE(stack);

    // Another density moves the scattered scenery, never the course.
    MapMeta sparse = Maps::build(EMBANKMENT, 0.5f);
    // The boxes differ as soon as one moves or the count changes; the tree count must also fall
    // with the density.
    EXPECT_FALSE(same_boxes(first.colliders, sparse.colliders));
    EXPECT_LT(sparse.trees.size(), first.trees.size());
}

TEST(Maps, EmbankmentMeshesFaceTheirNormalsAndTheBoatHullsAreClosed) {
    DataRoot data;
    MapMeta meta = Maps::build(EMBANKMENT, 1.0f);
    size_t hulls = 0, triangles = 0;
    for (MeshInstance3D* mi : array_meshes(meta.node.get())) {
        const MeshSurface& s = mi->mesh()->surface(0);
        const std::vector<Vec3> v = s.triangle_vertices();
        for (size_t i = 0; i < v.size(); i += 3, ++triangles) {
            // The expanded vertices run parallel to the indices, three to a triangle, so v[i] and
            // indices[i] name the same corner. The winding must agree with that corner's normal; a
            // triangle without area gives a zero product and fails too.
            const Vec3 n = s.normals[s.indices[i]];
            EXPECT_GT(glm::dot(glm::cross(v[i + 1] - v[i], v[i + 2] - v[i]), n), 0.0f)
                << mi->name() << " triangle " << i / 3 << " is drawn from behind";
        }
        // This holds for every array mesh, not only the hulls: no edge may lack its neighbour, and
        // a positive volume means the closed surface faces outward.
        EXPECT_EQ(test::open_edges(v), 0) << mi->name();
        EXPECT_GT(test::enclosed_volume(v), 0.0) << mi->name() << " faces inward";
        hulls += mi->name() == "Hull";
    }
    // Without this floor the loop would pass on a map that draws no array meshes.
    EXPECT_GT(triangles, 500u);
    EXPECT_EQ(hulls, 8u)
        << "without models the river tram and three motor boats are built, each a hull and a band";
}

TEST(Maps, EmbankmentWallStopsAFastDroneAndTheArchesLetItThrough) {
    DataRoot data;
    FlownMap map;
    // Across the river into the east wall at 60 m/s, 2.5 m above the water.
    QuadPhysics q = map.drone({30, -2, 0}, {60, 0, 0});
    // The drone covers 1 m a step, so it reaches the wall after about ten steps and would be at x
    // = 60 after thirty. Checking each step catches a pass through the wall even if the drone came
    // back later.
    for (int i = 0; i < 30; ++i) {
        q.step(1.0 / 60.0, Sticks{}, false, "acro");
        ASSERT_LT(q.pos.x, 40.0) << "step " << i;
    }
    EXPECT_TRUE(q.is_crashed);

    // Held level along the centre of each arch's ring, through the bridge and out the far side.
    struct Pass {
        const char* what;
        DVec3 from;
        double vz;
    };
    const Pass PASSES[] = {{"middle arch, as gate 1", {0, -2.5, -95}, -30},
                           {"west arch, as gate 4", {-28, -2.5, -145}, 30},
                           {"under the footbridge, as gate 6", {-10, 2, 170}, 30},
                           {"under the footbridge, as gate 8", {16, 2, 210}, -30},
                           {"under the footbridge at 4.4 m", {0, 4.4, 170}, 30}};
    for (const Pass& p : PASSES) {
        SCOPED_TRACE(p.what);
        QuadPhysics d = map.drone(p.from, {0, 0, p.vz});
        // Ninety steps are 1.5 s, or 45 m at 30 m/s: the first pass goes from z = -95 to -140,
        // beyond the bridge's far edge at -131. Height and velocity are restored before each step,
        // so gravity and drag cannot spoil the line and only a collision can.
        for (int i = 0; i < 90; ++i) {
            d.pos.y = p.from.y;
            d.vel = DVec3(0, 0, p.vz);
            d.step(1.0 / 60.0, Sticks{}, false, "acro");
        }
        EXPECT_FALSE(d.is_crashed);
        EXPECT_NEAR(d.pos.z, p.from.z + p.vz * 1.5, 0.5) << "flown through";
    }
}

TEST(Maps, EmbankmentFootbridgeDeckAndRailingStandWhereTheyShould) {
    DataRoot data;
    FlownMap map;
    struct Probe {
        const char* what;
        Vec3 at;
        float top;  // the first surface a ray down from 30 m meets
    };
    const Probe PROBES[] = {
        {"footbridge boards between two hangers", {2, 0, 190}, 6.0f},
        {"footbridge arch near mid-span", {1, 0, 187.52f}, 16.27f},
        {"stone bridge road", {0, 0, -120}, 0.26f},
        {"parapet cap", {40.3f, 0, 0}, 0.98f},
        {"pontoon deck", {29.5f, 0, -58}, -3.85f},
        {"the water stair's top landing", {39, 0, -29.5f}, -0.02f},
    };
    for (const Probe& p : PROBES) {
        // The ray runs from y = 30 down to -30, deep enough for the pontoon, which lies below
        // street level.
        auto hit = map.world()->ray_cast(p.at + Vec3(0, 30, 0), p.at - Vec3(0, 30, 0), MapCollision::LAYER);
        ASSERT_TRUE(hit) << p.what;
        EXPECT_NEAR(hit->point.y, p.top, 0.02f) << p.what;
    }

    // Into the railing at 40 m/s from the walkway: every rail, the handrail and the posts stop it.
    struct Hit {
        const char* what;
        double x, y;
    };
    const Hit HITS[] = {{"lower mid rail", 0.8, 6.38},
                        {"upper mid rail", 0.8, 6.72},
                        {"upper mid rail at mid-span", 0.0, 6.72},
                        {"handrail", 0.8, 7.1},
                        {"handrail by the stairs", 40.9, 7.1},
                        {"post", 0.1, 6.55},
                        {"post high", 0.1, 6.9}};
    for (const Hit& h : HITS) {
        SCOPED_TRACE(h.what);
        QuadPhysics q = map.drone({h.x, h.y, 189.0}, {0, 0, -40});
        // The deepest point is kept because a drone that hits the railing may bounce back.
        // Unstopped, it would fly 13 m in the twenty steps and end near z = 175.7.
        double min_z = 1e9;
        for (int i = 0; i < 20; ++i) {
            // Holds the drone from sinking more than 2 cm below the height under test, so that it
            // meets the named rail and not a lower one. It may still rise.
            q.pos.y = std::max(q.pos.y, h.y - 0.02);
            q.step(1.0 / 60.0, Sticks{}, false, "acro");
            min_z = std::min(min_z, q.pos.z);
        }
        EXPECT_GT(min_z, 187.5);
        EXPECT_TRUE(q.is_crashed);
    }
}

TEST_F(MapsRender, EmbankmentFromTheSpawnAndTheRiverByDayAtNightAndInRain) {
    DataRoot data;
    write_skies(data);
    struct Shot {
        const char* file;
        Vec3 eye, at;
        const char* time;
        const char* weather;
    };
    // From the pad along the spawn heading, and low over the water toward the stone bridge's arches.
    const Shot SHOTS[] = {
        {"embankment_spawn_day.png",
         {46.5f, 1.5f, 80},
         {46.5f - 30 * std::sin(0.3f), 0.5f, 80 - 30 * std::cos(0.3f)},
         "map",
         "clear"},
        {"embankment_river_day.png", {0, -2.5f, -60}, {0, -2.5f, -120}, "map", "clear"},
        {"embankment_river_night.png", {0, -2.5f, -60}, {0, -2.5f, -120}, "night", "clear"},
        {"embankment_river_rain.png", {0, -2.5f, -60}, {0, -2.5f, -120}, "map", "rain"},
    };
    // Filled in the order of SHOTS, which the indices below rely on. The rain picture has no
    // brightness limit and is covered by the log check.
    std::vector<float> mean;
    for (const Shot& s : SHOTS)
        mean.push_back(mean_of(shoot_map(EMBANKMENT, s.eye, s.at, s.time, s.weather, s.file)));
    EXPECT_GT(mean[0], 50.0f) << "a sunset, not a black frame";
    EXPECT_GT(mean[1], 50.0f);
    EXPECT_LT(mean[2], mean[1] * 0.6f) << "night is darker";
    EXPECT_EQ(log.find("shader"), std::string::npos) << log;
}

TEST(Maps, EmbankmentCourseIsRaceableLowOverTheWater) {
    DataRoot data;
    FlownMap map;
    // The racing line through all ten rings, one lap and its run-out, keeps clear of the walls, both
    // bridges, the boats and the water.
    std::vector<int> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(i);
    // The first gate again at the end closes the lap.
    ids.push_back(0);
    RaceLine line;
    line.build(map.meta.gates, ids, 20.0f);
    // The gates reach from z = -275 to 265, so a lap there and back is at least 1080 m. A line
    // that came out too short could report no hit without having tested the course.
    ASSERT_GT(line.length(), 1000.0f);
    // Returns the distance along the line where it is first blocked, or -1 when it is clear.
    const float hit = line.first_hit(map.world(), map.meta.water_func, 0.0f, line.length());
    EXPECT_EQ(hit, -1.0f) << "blocked at " << line.pos(hit).x << ", " << line.pos(hit).y << ", "
                          << line.pos(hit).z;

    // The same line with the middle arch's ring lifted into the deck meets the stone bridge.
    std::vector<Gate> lifted = map.meta.gates;
    // The centre rises from -2.5 to 0, between the arch's crown at -0.55 and the road at 0.26.
    // This shows that first_hit() does notice the bridge, so the clear result above means
    // something.
    lifted[1].pos.y += 2.5f;
    RaceLine blocked;
    blocked.build(lifted, ids, 20.0f);
    const float at = blocked.first_hit(map.world(), map.meta.water_func, 0.0f, blocked.length());
    ASSERT_GT(at, 0.0f);
    EXPECT_NEAR(blocked.pos(at).z, -120.0f, 15.0f);
}
