#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/mesh_instance_3d.h"
#include "map_fixtures.h"
#include "scripts/height_grid.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "terrain_content.h"

using namespace kestro;
using namespace kestro::fixtures;

namespace {

constexpr int HILLCLIMB = 4, MOUNTAINS = 5, DESERT = 6;

void write_track(const DataRoot& data, const std::string& text) {
    Files::write_atomic(data.file(std::string(Maps::GW_DIR) + Maps::GW_TRACK), text);
}

// n points along +x, 10 m apart, climbing 0.5 m each.
std::string straight_track(int n) {
    Json pts = Json::array();
    for (int i = 0; i < n; ++i) pts.push_back({10.0 * i, 0.5 * i, 0.0});
    return pts.dump();
}

}  // namespace

// With an empty asset folder: the start pad in a void on the mountains and the desert, at the first
// candidate of the spawn search; the hillclimb starts at (0, 2, 0) with nothing at all.
TEST(Maps, TerrainMapsWithoutAssets) {
    DataRoot data;
    struct Case {
        int id;
        Vec3 spawn;
        bool collision;
    };
    for (const Case& c : {Case{MOUNTAINS, {-860, 0.12f, 700}, true}, Case{DESERT, {-474, 0.12f, -1402}, true},
                          Case{HILLCLIMB, {0, 2.0f, 0}, false}}) {
        MapMeta meta = Maps::build(c.id, 1.0f);
        EXPECT_NEAR(glm::distance(meta.spawn, c.spawn), 0.0f, 1e-3f) << c.id;
        EXPECT_EQ(meta.spawn_yaw, 0.0f);
        EXPECT_TRUE(meta.gates.empty());
        ASSERT_TRUE(meta.ground_func) << "the ground function exists without its file";
        EXPECT_EQ(meta.ground_func(c.spawn.x, c.spawn.z), 0.0);
        EXPECT_FALSE(meta.water_func);
        EXPECT_EQ(meta.mesh_collision, c.collision) << c.id;
        EXPECT_TRUE(meta.trees.empty()) << "no billboards, no trees";
    }
}

// The search scores 0.2 h + the largest height step 10 m to either side; the first strictly lower score
// wins, so on a tie the smallest gx, then the smallest gz.
TEST(Maps, SpawnSearchFindsTheLowLevelSpotOnASmallGrid) {
    const float cx = -800.0f, cz = 760.0f;
    // 2 m steps over the whole search; 20 m high, but a level pit at 0 from (cx + 4, cz - 8) to
    // (cx + 36, cz + 24).
    auto grid = std::make_shared<HeightGrid>();
    grid->nx = grid->nz = 80;
    grid->x0 = cx - 80;
    grid->x1 = cx + 80;
    grid->z0 = cz - 80;
    grid->z1 = cz + 80;
    for (int iz = 0; iz < 80; ++iz)
        for (int ix = 0; ix < 80; ++ix) {
            const double x = grid->x0 + 2.0 * ix, z = grid->z0 + 2.0 * iz;
            grid->g.push_back(x >= cx + 4 && x <= cx + 36 && z >= cz - 8 && z <= cz + 24 ? 0.0f : 20.0f);
        }
    const HeightFunc pit = [grid](double x, double z) { return grid->sample(x, z); };
    // The first candidate whose 10 m cross lies wholly in the pit: gx = 4, gz = 1.
    EXPECT_EQ(Maps::_spawn_search(pit, cx, cz), Vec3(cx + 16, 0, cz + 4));

    const HeightFunc flat = [](double, double) { return 3.0; };
    EXPECT_EQ(Maps::_spawn_search(flat, cx, cz), Vec3(cx - 60, 3, cz - 60)) << "all tie: the first";
    const HeightFunc slope = [](double x, double z) { return 0.1 * x - 0.05 * z; };
    EXPECT_EQ(Maps::_spawn_search(slope, cx, cz),
              Vec3(cx - 60, 0.1f * (cx - 60) - 0.05f * (cz + 60), cz + 60));
}

// The track point file is outside input: a file that is missing, does not parse, is no array, or has
// fewer than ten usable points gives no course; bad entries are skipped.
TEST(Maps, HillclimbTrackFileFallbacksAndRings) {
    struct Case {
        std::string text;
        size_t rings;
        const char* why;
    };
    const std::string ten = straight_track(10);
    Json with_bad = Json::parse(ten);
    with_bad.insert(with_bad.begin() + 3, Json::array({1, 2}));
    with_bad.insert(with_bad.begin() + 5, Json::array({1, "2", 3}));
    with_bad.insert(with_bad.begin() + 6, Json("point"));
    with_bad.insert(with_bad.begin() + 7, Json::array({1, nullptr, 3}));
    with_bad.insert(with_bad.begin() + 8, Json::array({1e300, 0, 0}));  // finite, but no float
    const Case cases[] = {
        {"", 0, "no file"},
        {"[[0, 0, 0], [1, 2", 0, "text that does not parse"},
        {R"({"points": [[0, 0, 0]]})", 0, "a top level that is no array"},
        {straight_track(9), 0, "nine points"},
        {ten, 3, "ten points: rings over 2, 5 and 8"},
        {with_bad.dump(), 3, "bad entries skipped, the ten good ones kept"},
        {straight_track(14), 4, "floor(13 / 3)"},
    };
    for (const Case& c : cases) {
        DataRoot data;
        if (!c.text.empty()) write_track(data, c.text);
        MapMeta meta = Maps::build(HILLCLIMB, 1.0f);
        ASSERT_EQ(meta.gates.size(), c.rings) << c.why;
        ASSERT_EQ(meta.gate_nodes.size(), c.rings);
        EXPECT_TRUE(meta.ground_func);
        if (c.rings == 0) {
            EXPECT_EQ(meta.spawn, Vec3(0, 2, 0)) << c.why;
            EXPECT_EQ(meta.spawn_yaw, 0.0f);
            EXPECT_FALSE(meta.mesh_collision) << "no start pad either: " << c.why;
            continue;
        }
        // Start 1.6 m over the first point, facing the fifth (+x: yaw -pi/2).
        EXPECT_EQ(meta.spawn, Vec3(0, 1.6f, 0)) << c.why;
        EXPECT_NEAR(meta.spawn_yaw, -PI / 2, 1e-5f);
        for (size_t k = 0; k < c.rings; ++k) {
            const float i = 2.0f + 3.0f * k;
            EXPECT_EQ(meta.gates[k].pos, Vec3(10 * i, 0.5f * i + 4.5f, 0)) << c.why << " ring " << k;
            EXPECT_EQ(meta.gates[k].dir, Vec3(1, 0, 0));
            EXPECT_EQ(meta.gates[k].r, 4.5f);
            // The ring's axis lies along the pass direction.
            const Vec3 axis = meta.gate_nodes[k]->transform().basis * Vec3(0, 1, 0);
            EXPECT_NEAR(std::abs(axis.x), 1.0f, 1e-4f);
        }
    }
}

// A point three on at the same horizontal place leaves its ring out; the later rings keep theirs.
TEST(Maps, HillclimbRingWithoutDirectionIsLeftOut) {
    DataRoot data;
    Json pts = Json::parse(straight_track(13));
    pts[8] = {50.0, 9.0, 0.0};  // over point 5
    write_track(data, pts.dump());
    MapMeta meta = Maps::build(HILLCLIMB, 1.0f);
    ASSERT_EQ(meta.gates.size(), 3u);
    EXPECT_EQ(meta.gates[0].pos.x, 20.0f);
    EXPECT_EQ(meta.gates[1].pos.x, 50.0f) << "the ring over point 8 stands over its own point";
    EXPECT_EQ(meta.gates[2].pos.x, 110.0f);
}

// Trees and boulders by density, on the same layout at the same density; the hillclimb draws nothing.
TEST(Maps, TerrainScatterFollowsDensityAndSeed) {
    DataRoot data;
    write_png(data.file("assets/textures/billboards/tree_fir.png"));
    write_png(data.file("assets/textures/billboards/tree_dead.png"));
    write_box_glb(data.file("assets/models/real/boulder_01/boulder_01_1k.gltf"), Vec3(-1, 0, -1),
                  Vec3(1, 1, 1));
    write_box_glb(data.file("assets/models/real/namaqualand_boulder_02/namaqualand_boulder_02_1k.gltf"),
                  Vec3(-1, 0, -1), Vec3(1, 2, 1));
    // Flat ground (no grid): no tree is above the tree line, so every candidate makes a tree.
    EXPECT_EQ(Maps::build(MOUNTAINS, 1.5f).trees.size(), 240u);
    EXPECT_EQ(Maps::build(MOUNTAINS, 0.3f).trees.size(), 48u);
    MapMeta a = Maps::build(MOUNTAINS, 1.0f), b = Maps::build(MOUNTAINS, 1.0f);
    EXPECT_EQ(layout(a.node.get()), layout(b.node.get()));
    ASSERT_FALSE(a.colliders.empty());
    EXPECT_LE(a.colliders.size(), 20u);
    for (size_t i = 0; i < a.colliders.size(); ++i)
        EXPECT_EQ(a.colliders[i].position, b.colliders[i].position);
    MapMeta d = Maps::build(DESERT, 1.0f);
    EXPECT_LE(d.trees.size(), 24u);
    EXPECT_FALSE(d.trees.empty());
    EXPECT_LE(d.colliders.size(), 14u);
    for (const ColliderBox& box : d.colliders) EXPECT_NEAR(box.position.y, -0.2f, 1e-5f) << "sunk boulders";

    write_track(data, straight_track(12));
    MapMeta h1 = Maps::build(HILLCLIMB, 0.3f), h2 = Maps::build(HILLCLIMB, 1.5f);
    EXPECT_EQ(layout(h1.node.get()), layout(h2.node.get()));
    EXPECT_TRUE(h1.trees.empty());
    EXPECT_TRUE(h1.colliders.empty());
}

// The generated terrain as the maps place it: its collision surface under a downward ray stands where
// the map's ground function says, the hillclimb's points lie on its road, and its course is long.
TEST(Maps, GeneratedTerrainAgreesWithItsHeightGrid) {
    DataRoot data;
    ASSERT_TRUE(write_terrain_content(data).failed.empty());
    struct Case {
        int id;
        float reach;  // around the spawn, metres
    };
    for (const Case& c : {Case{MOUNTAINS, 1500.0f}, Case{DESERT, 1500.0f}, Case{HILLCLIMB, 800.0f}}) {
        SceneTree tree;
        MapMeta meta = Maps::build(c.id, 1.0f);
        ASSERT_TRUE(meta.mesh_collision);
        const HeightFunc ground = meta.ground_func;
        const Vec3 spawn = meta.spawn;
        tree.root()->add_child(std::move(meta.node));
        CollisionWorld* world = CollisionWorld::of(&tree);
        ASSERT_TRUE(world);
        Rng rng(1);
        int compared = 0;
        for (int i = 0; i < 300; ++i) {
            const float x = spawn.x + static_cast<float>(rng.randf_range(-c.reach, c.reach));
            const float z = spawn.z + static_cast<float>(rng.randf_range(-c.reach, c.reach));
            auto hit = world->ray_cast(Vec3(x, 2000, z), Vec3(x, -1000, z), MapCollision::LAYER);
            ASSERT_TRUE(hit) << c.id << " at " << x << ", " << z;
            // Trees and stands stand on the ground; only the ground itself is compared.
            const std::string& shape = hit->shape->name();
            if (shape.find("Terrain") == std::string::npos && shape.find("Road") == std::string::npos)
                continue;
            // The grid is four times finer than the triangles; bilinear between its samples it parts
            // from them where a cell crosses a crease between triangles, by up to a few tenths of the
            // height step over its few metres on a sharp ridge. On level ground they agree closely.
            const double steep = std::max(std::abs(ground(x + 5, z) - ground(x - 5, z)),
                                          std::abs(ground(x, z + 5) - ground(x, z - 5)));
            EXPECT_NEAR(hit->point.y, ground(x, z), 0.1 + 0.2 * steep) << c.id << " at " << x << ", " << z;
            ++compared;
        }
        EXPECT_GT(compared, 250) << c.id;
    }

    // The hillclimb: its track points on the asphalt, a course of 2.1 km with a ring every 60 m.
    SceneTree tree;
    MapMeta meta = Maps::build(HILLCLIMB, 1.0f);
    tree.root()->add_child(std::move(meta.node));
    auto doc = JsonIO::read_file(data.file(std::string(Maps::GW_DIR) + Maps::GW_TRACK));
    ASSERT_TRUE(doc);
    std::vector<Vec3> pts = Maps::_track_points(*doc);
    ASSERT_GT(pts.size(), 100u);
    float length = 0.0f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) length += glm::distance(pts[i], pts[i + 1]);
    EXPECT_NEAR(length, 2100.0f, 25.0f);
    EXPECT_GT(pts.back().y - pts.front().y, 100.0f) << "the road climbs";
    EXPECT_EQ(meta.gates.size(), (pts.size() - 1) / 3);
    // Between the rings (each one's tube touches the road under it) and past the start pad.
    for (size_t i = 1; i < pts.size(); ++i) {
        if (i % 3 == 2) continue;
        const Vec3& p = pts[i];
        auto hit =
            CollisionWorld::of(&tree)->ray_cast(p + Vec3(0, 3, 0), p - Vec3(0, 3, 0), MapCollision::LAYER);
        ASSERT_TRUE(hit);
        EXPECT_NE(hit->shape->name().find("Road"), std::string::npos);
        EXPECT_NEAR(hit->point.y, p.y, 0.02f);
    }
}
