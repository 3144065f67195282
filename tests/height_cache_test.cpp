#include "engine/physics/height_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "collision_fixtures.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/node_3d.h"
#include "map_fixtures.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "tools/assets/content_tool.h"

using namespace kestro;
using namespace kestro::fixtures;

namespace {

constexpr int HANGAR = 0, FACTORY = 2, CITY = 3, HILLCLIMB = 4, MOUNTAINS = 5, EMBANKMENT = 7;
constexpr float MM = 1e-3f;

// What one comparison found.
struct Tally {
    int asked = 0, answered = 0, hits = 0, misses = 0;
};

// The cache against the ray for the flight model's question at each point p: from 2 cm above it to
// 80 m below, within a millimetre, the normal and the shape included.
Tally compare_with_ray(const CollisionWorld& world, uint32_t mask, const std::vector<Vec3>& points,
                       const std::string& label) {
    HeightCache cache(world, mask);
    Tally t;
    for (const Vec3& p : points) {
        const Vec3 from = p + Vec3(0, 0.02f, 0), to(p.x, p.y - 80.0f, p.z);
        auto ray = world.ray_cast(from, to, mask);
        HeightCache::Lookup known = cache.lookup(from, to.y);
        ++t.asked;
        const std::string where = label + " mask " + std::to_string(mask) + " at " + std::to_string(p.x) +
                                  ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
        if (known.answer == HeightCache::Answer::Unknown) continue;
        ++t.answered;
        if (known.answer == HeightCache::Answer::Miss) {
            ++t.misses;
            EXPECT_FALSE(ray) << where << ": the ray hits at " << ray->point.y;
            continue;
        }
        ++t.hits;
        if (!ray) {
            ADD_FAILURE() << where << ": the ray hits nothing, the cache " << known.hit.point.y;
            continue;
        }
        EXPECT_NEAR(known.hit.point.y, ray->point.y, MM) << where;
        EXPECT_LT(glm::distance(Vec2(known.hit.point.x, known.hit.point.z), Vec2(ray->point.x, ray->point.z)),
                  MM)
            << where;
        EXPECT_LT(glm::distance(known.hit.normal, ray->normal), MM) << where;
        EXPECT_EQ(known.hit.shape, ray->shape) << where;
        EXPECT_EQ(known.hit.collider, ray->collider) << where;
    }
    return t;
}

// Random points around `centre`: anywhere in the air over the map, just above the first surface from
// the sky (resting, landing) and just below it (inside a box, under a deck, a drone pushed into the
// ground).
std::vector<Vec3> points_around(const CollisionWorld& world, uint32_t mask, const Vec3& centre, float reach) {
    Rng rng(11);
    std::vector<Vec3> points;
    for (int i = 0; i < 6000; ++i) {
        Vec3 p(centre.x + static_cast<float>(rng.randf_range(-reach, reach)), 0.0f,
               centre.z + static_cast<float>(rng.randf_range(-reach, reach)));
        const int kind = i % 3;
        if (kind == 0) {
            p.y = centre.y + static_cast<float>(rng.randf_range(-20.0, 100.0));
        } else {
            auto top = world.ray_cast(Vec3(p.x, 3000, p.z), Vec3(p.x, -3000, p.z), mask);
            const double lift = kind == 1 ? rng.randf_range(0.0, 0.6) : -rng.randf_range(0.0, 0.4);
            p.y = (top ? top->point.y : centre.y) + static_cast<float>(lift);
        }
        points.push_back(p);
    }
    return points;
}

struct MapCase {
    int id;
    float reach;  // around the spawn, metres
    const char* track;
    bool bare_body;  // from an empty asset folder the map's body is its start pad at most
};

// A user track whose items are in the map when its body is built: rings, props and a container.
const char* const ITEMS_TRACK = R"({"items": [
    {"t": "ring", "p": [6, 2, 10], "y": 0.3}, {"t": "square", "p": [-8, 1.5, 14], "y": 1.2},
    {"t": "arch", "p": [0, 0, 22], "y": 0}, {"t": "container", "p": [12, 0, -6], "y": 0.5},
    {"t": "crate", "p": [-5, 0, -4], "y": 0.1}, {"t": "barrier", "p": [3, 0, -12], "y": 2.0},
    {"t": "car", "p": [-14, 0, 3], "y": 0.8}, {"t": "table", "p": [2, 0, 4], "y": 0}]})";

const MapCase MAP_CASES[] = {
    {HANGAR, 60.0f, nullptr, false},   {HANGAR, 30.0f, ITEMS_TRACK, false}, {FACTORY, 160.0f, nullptr, false},
    {CITY, 220.0f, nullptr, false},    {HILLCLIMB, 800.0f, nullptr, true},  {MOUNTAINS, 1500.0f, nullptr, true},
    {EMBANKMENT, 120.0f, nullptr, false},
};

void compare_maps(bool with_content) {
    for (const MapCase& c : MAP_CASES) {
        SceneTree tree;
        MapMeta meta = Maps::build(c.id, 1.0f, c.track ? Json::parse(c.track) : Json::object());
        const Vec3 spawn = meta.spawn;
        tree.root()->add_child(std::move(meta.node));
        const CollisionWorld* world = CollisionWorld::of(&tree);
        if (!world) {
            EXPECT_TRUE(c.bare_body && !with_content) << c.id;  // nothing collides: no question to ask
            continue;
        }
        // The embankment's river and bridges lie along z: look along them as well as around the spawn.
        std::vector<Vec3> centres{spawn};
        if (c.id == EMBANKMENT) centres.insert(centres.end(), {Vec3(0, 0, -100), Vec3(0, 0, 150)});
        for (const Vec3& centre : centres) {
            const std::string label = "map " + std::to_string(c.id) + (with_content ? " with content" : "");
            Tally t = compare_with_ray(*world, MapCollision::LAYER,
                                       points_around(*world, MapCollision::LAYER, centre, c.reach), label);
            // The cache has to carry the flight: nearly every question is answered without the ray.
            EXPECT_GT(t.answered, t.asked * 85 / 100) << label;
            EXPECT_GT(t.misses, 0) << label;
            if (with_content || !c.bare_body) EXPECT_GT(t.hits, 0) << label;
        }
    }
}

// A small body with what makes the ray hard to copy: creased ground in 2 m triangles, a box turned
// about the vertical, a tilted ramp, a deck on pillars over the ground, a thin slanting wall, two boxes
// whose tops meet at one height, a scaled and turned ring, and a box on another layer.
struct EdgeFixture {
    static constexpr uint32_t OTHER_LAYER = 2;
    SceneTree tree;
    EdgeFixture() {
        auto* body = tree.root()->emplace_child<StaticBody3D>("MapCollision");
        body->set_collision_layer(MapCollision::LAYER);
        std::vector<Vec3> ground;
        auto height = [](float x, float z) { return 0.3f * std::sin(x / 5.0f) * std::cos(z / 7.0f); };
        for (int i = -10; i < 10; ++i)
            for (int j = -10; j < 10; ++j) {
                const float x0 = 2.0f * i, z0 = 2.0f * j, x1 = x0 + 2, z1 = z0 + 2;
                const Vec3 a(x0, height(x0, z0), z0), b(x1, height(x1, z0), z0), c(x1, height(x1, z1), z1),
                    d(x0, height(x0, z1), z1);
                ground.insert(ground.end(), {a, b, c, a, c, d});
            }
        body->add_shape("ground", CollisionShape::make_triangle_soup(ground), {});
        auto box = [&](const char* name, const Vec3& half, const Transform3D& at) {
            body->add_shape(name, CollisionShape::make_box(half), at);
        };
        box("turned", {2, 1, 1.5f}, Transform3D::from_quat(glm::angleAxis(0.6f, Vec3(0, 1, 0)), {5, 1, 5}));
        box("ramp", {1.5f, 0.2f, 3},
            Transform3D::from_quat(glm::angleAxis(0.35f, Vec3(1, 0, 0)), {-6, 0.5f, 4}));
        box("deck", {5, 0.15f, 1.5f}, Transform3D::translated({0, 4, -8}));
        box("pillar", {0.3f, 2, 0.3f}, Transform3D::translated({-4, 2, -8}));
        box("pillar", {0.3f, 2, 0.3f}, Transform3D::translated({4, 2, -8}));
        box("left", {1, 0.75f, 1}, Transform3D::translated({8, 0.75f, -5}));
        box("right", {1, 0.75f, 1}, Transform3D::translated({9, 0.75f, -5}));
        const Vec3 w0(-10, -0.5f, -2), w1(-4, -0.5f, -6), up(0.05f, 3.5f, 0.0f);
        body->add_shape("wall", CollisionShape::make_triangle_soup({w0, w1, w1 + up, w0, w1 + up, w0 + up}),
                        {});
        Transform3D ring =
            Transform3D::from_quat(glm::angleAxis(1.2f, glm::normalize(Vec3(1, 0.3f, 0.2f))), {-12, 3, 10});
        ring.basis *= 2.0f;
        body->add_shape("ring", CollisionShape::make_triangle_soup(kestro::test::torus_triangles(1.5f, 0.2f)),
                        ring);
        auto* other = tree.root()->emplace_child<StaticBody3D>("Other");
        other->set_collision_layer(OTHER_LAYER);
        other->add_shape("slab", CollisionShape::make_box({3, 0.25f, 3}), Transform3D::translated({1, 2, 1}));
    }
    const CollisionWorld& world() const { return *CollisionWorld::of(&tree); }
};

}  // namespace

// Every 25 cm across the fixture, so points fall on the ground's edges and corners exactly, at heights
// just above and just below the surface the sky sees, anywhere above it, and with the ray's lower end at
// a surface; for the map layer, the other layer and both.
TEST(HeightCache, AgreesWithTheRayAtEdgesLayersAndEnds) {
    EdgeFixture fixture;
    const CollisionWorld& world = fixture.world();
    for (uint32_t mask : {MapCollision::LAYER, EdgeFixture::OTHER_LAYER, CollisionWorld::ALL_LAYERS}) {
        Rng rng(4);
        std::vector<Vec3> points;
        for (float x = -21; x <= 21; x += 0.25f)
            for (float z = -21; z <= 21; z += 0.25f) {
                auto top = world.ray_cast(Vec3(x, 100, z), Vec3(x, -100, z), mask);
                const float y = top ? top->point.y : 0.0f;
                points.push_back({x, y + static_cast<float>(rng.randf_range(0.0, 0.3)), z});
                points.push_back({x, y - static_cast<float>(rng.randf_range(0.0, 0.3)), z});
                points.push_back({x, static_cast<float>(rng.randf_range(-1.0, 12.0)), z});
                points.push_back({x, y + 80.0f + static_cast<float>(rng.randf_range(-0.001, 0.001)), z});
            }
        Tally t = compare_with_ray(world, mask, points, "fixture");
        // A fifth of the points lie on the ground's creases, where the ray alone picks the normal.
        EXPECT_GT(t.answered, t.asked * 7 / 10) << mask;
        EXPECT_GT(t.hits, 0) << mask;
        EXPECT_GT(t.misses, 0) << mask;
    }
}

// Shapes entering the world after the cache was built count at once, and shapes leaving it are gone.
TEST(HeightCache, FollowsShapesComingAndGoing) {
    EdgeFixture fixture;
    const Vec3 over(14.3f, 3, 13.7f);  // bare ground below, 3 m down
    HeightCache cache(fixture.world(), MapCollision::LAYER);
    auto ground = cache.lookup(over, over.y - 80);
    ASSERT_EQ(ground.answer, HeightCache::Answer::Hit);
    auto* late = fixture.tree.root()->emplace_child<StaticBody3D>("Late");
    late->set_collision_layer(MapCollision::LAYER);
    late->add_shape("crate", CollisionShape::make_box(Vec3(1)),
                    Transform3D::translated({14.3f, 1.5f, 13.7f}));
    auto crate = cache.lookup(over, over.y - 80);
    ASSERT_EQ(crate.answer, HeightCache::Answer::Hit);
    EXPECT_NEAR(crate.hit.point.y, 2.5f, MM);
    EXPECT_EQ(crate.hit.collider, late);
    EXPECT_EQ(fixture.world().ray_cast_down(over, over.y - 80, MapCollision::LAYER)->collider, late);
    fixture.tree.root()->remove_child(late);
    auto again = cache.lookup(over, over.y - 80);
    ASSERT_EQ(again.answer, HeightCache::Answer::Hit);
    EXPECT_NEAR(again.hit.point.y, ground.hit.point.y, MM);
    EXPECT_EQ(fixture.world().ray_cast_down(over, over.y - 80, MapCollision::LAYER)->shape, ground.hit.shape);
}

// The cache against the ray itself over the maps built from an empty asset folder: the hangar with and
// without a user track's items, the factory, the city, a terrain map on its flat fallback and the
// embankment with its bridges.
TEST(HeightCache, AgreesWithTheRayOverTheMapsWithoutContent) {
    DataRoot data;
    compare_maps(false);
}

// The same over the maps with the content tool's models and the generated terrain.
TEST(HeightCache, AgreesWithTheRayOverTheMapsWithContent) {
    DataRoot data;
    std::vector<content::Generator> gens;
    for (const content::Generator& g : content::GeneratorRegistry::all())
        if (!g.main_thread) gens.push_back(g);
    ASSERT_TRUE(content::ContentTool::run(content::AssetFolder{(data.dir / "assets").string()}, true, 8, gens)
                    .failed.empty());
    Maps::clear_caches();
    compare_maps(true);
}

// A flight far over a wide map passes more tiles than the cache keeps: it lets them all go and builds
// the ones it is asked for again, with the same answers.
TEST(HeightCache, KeepsItsTilesWithinBounds) {
    EdgeFixture fixture;
    HeightCache cache(fixture.world(), MapCollision::LAYER);
    const Vec3 over(5.3f, 6, 5.1f);  // above the turned box
    const HeightCache::Lookup first = cache.lookup(over, over.y - 80);
    ASSERT_EQ(first.answer, HeightCache::Answer::Hit);
    for (int i = 0; i < 2000; ++i) {
        const Vec3 far(100.0f + 16.0f * static_cast<float>(i % 50), 6, 16.0f * static_cast<float>(i / 50));
        EXPECT_EQ(cache.lookup(far, far.y - 80).answer, HeightCache::Answer::Miss);
    }
    EXPECT_LT(cache.tile_count(), 1000u);
    const HeightCache::Lookup again = cache.lookup(over, over.y - 80);
    ASSERT_EQ(again.answer, HeightCache::Answer::Hit);
    EXPECT_EQ(again.hit.point.y, first.hit.point.y);
    EXPECT_EQ(again.hit.shape, first.hit.shape);
}
