#include <benchmark/benchmark.h>

#include <memory>

#include "bench/empty_assets.h"
#include "bench/generated_assets.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/height_cache.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/node_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "scripts/quad_physics.h"

using namespace kestro;

namespace {

// A 200 m terrain of 20,000 triangles and 500 boxes (crates, walls, pillars) around the middle.
struct BenchMap {
    SceneTree tree;
    BenchMap() {
        auto root = std::make_unique<Node3D>("map");
        root->emplace_child<MeshInstance3D>("ground", PrimitiveMesh::plane({200, 200}, 99, 99));
        Rng rng(5);
        for (int placed = 0; placed < 500;) {
            double x = rng.randf_range(-40, 40), z = rng.randf_range(-40, 40);
            if (std::abs(x) < 2.5 && std::abs(z) < 2.5) continue;  // room to take off
            ++placed;
            double w = rng.randf_range(0.3, 4), h = rng.randf_range(0.5, 6), d = rng.randf_range(0.3, 4);
            auto* box = root->emplace_child<MeshInstance3D>("box", PrimitiveMesh::box(Vec3(w, h, d)));
            box->set_position(Vec3(x, h * 0.5, z));
        }
        MapCollision::build(root.get());
        tree.root()->add_child(std::move(root));
    }
    const CollisionWorld* space() const { return CollisionWorld::of(&tree); }
};

const BenchMap& bench_map() {
    static BenchMap map;
    return map;
}

enum Scene { RESTING, LOW_WEAVE, FAST_LINE };

QuadPhysics drone_for(Scene scene, bool with_map) {
    global_rng().set_seed(3);
    QuadPhysics q;
    q.spawn_pos = scene == RESTING ? DVec3(55, 0.05, 0) : DVec3(0, 1.5, 0);
    q.reset();
    if (with_map) {
        q.mesh_collision = true;
        q.space = bench_map().space();
    }
    return q;
}

// The throttle stick that holds a level drone's height.
double hover_stick(const QuadPhysics& q) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 50; ++i) {
        double mid = 0.5 * (lo + hi);
        (q.throttle_curve(mid) < 1.0 / q.twr ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

// One second of flight from the spawn (60 ticks of 10 substeps, each ending in its collision pass) with
// the exact map body, or with no world (arg 1 = 0) for the cost of the flight model alone. The surface
// below comes from the world's height cache (its tiles built in the first iteration). Target for the
// weave: under 0.5 ms. Scenes: 0
// dropped onto the terrain's triangles and resting there, 1 weaving at about 1.5 m among the boxes, 2 a
// 30 m/s run held at 1.5 m through the boxes, with a swept box every substep and the wreck pushed on.
// Time per iteration is the CPU cost of one flown second.
static void BM_CollisionFlightSecond(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    const bool with_map = state.range(1) != 0;
    QuadPhysics q = drone_for(scene, with_map);
    const double tick = 1.0 / 60.0;
    const double hover = hover_stick(q);
    for (auto _ : state) {
        q.reset();
        for (int i = 0; i < 60; ++i) {
            double t = i * tick;
            if (scene == FAST_LINE) {
                q.pos.y = 1.5;
                q.vel = DVec3(30, 0, 5);
            }
            Sticks s{0.3 * std::sin(4 * t), 0.2 * std::sin(3 * t), 0.1, scene == RESTING ? 0.0 : hover};
            q.step(tick, s, scene != RESTING, QuadPhysics::Mode::Angle);
        }
        benchmark::DoNotOptimize(q.pos);
    }
}
BENCHMARK(BM_CollisionFlightSecond)
    ->ArgsProduct({{RESTING, LOW_WEAVE, FAST_LINE}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// The queries alone: the downward ray and the box overlap at the drone's size, on the terrain.
static void BM_CollisionQueries(benchmark::State& state) {
    const CollisionWorld* world = bench_map().space();
    BoxQuery box(Vec3(0.14f, 0.05f, 0.14f), MapCollision::LAYER);
    const bool touching = state.range(0) != 0;
    const Vec3 at(55.0f, touching ? 0.04f : 1.0f, 3.0f);
    for (auto _ : state) {
        auto hit = world->ray_cast(at + Vec3(0, 0.02f, 0), at - Vec3(0, 80, 0), MapCollision::LAYER);
        auto pairs = box.collide(world, Transform3D::translated(at));
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_CollisionQueries)->Arg(0)->Arg(1);

namespace {

// The flight model's downward question at each point in turn: arg 0 the ray, arg 1 `ray_cast_down`
// (its cache built over the points first).
void ask_downward(benchmark::State& state, const CollisionWorld* world, const std::vector<Vec3>& points) {
    const bool cached = state.range(0) != 0;
    for (const Vec3& p : points) world->ray_cast_down(p, p.y - 80, MapCollision::LAYER);
    size_t i = 0;
    for (auto _ : state) {
        const Vec3& p = points[i++ % points.size()];
        auto hit = cached ? world->ray_cast_down(p + Vec3(0, 0.02f, 0), p.y - 80, MapCollision::LAYER)
                          : world->ray_cast(p + Vec3(0, 0.02f, 0), p - Vec3(0, 80, 0), MapCollision::LAYER);
        benchmark::DoNotOptimize(hit);
    }
}

// Points spread `reach` around `centre`, `lo` to `hi` up.
std::vector<Vec3> points_around(const Vec3& centre, float reach, float lo, float hi) {
    std::vector<Vec3> points;
    Rng rng(8);
    for (int i = 0; i < 4096; ++i)
        points.push_back(centre + Vec3(rng.randf_range(-reach, reach), rng.randf_range(lo, hi),
                                       rng.randf_range(-reach, reach)));
    return points;
}

}  // namespace

// Over the terrain and among the boxes, 0.05 to 3 m up.
static void BM_CollisionDownwardQuery(benchmark::State& state) {
    ask_downward(state, bench_map().space(), points_around(Vec3(0.0f), 45.0f, 0.05f, 3.0f));
}
BENCHMARK(BM_CollisionDownwardQuery)->Arg(0)->Arg(1);

// At the factory's start pad (two discs of 24-triangle fans, with the table and the props beside it)
// from an empty asset folder, 0.05 to 2 m up within 3 m of the spawn, where a flight starts and ends.
static void BM_CollisionDownwardQueryPad(benchmark::State& state) {
    EmptyAssets assets;
    SceneTree tree;
    MapMeta meta = Maps::build(2, 1.0f);
    const Vec3 spawn = meta.spawn;
    tree.root()->add_child(std::move(meta.node));
    ask_downward(state, CollisionWorld::of(&tree), points_around(spawn, 3.0f, 0.05f, 2.0f));
}
BENCHMARK(BM_CollisionDownwardQueryPad)->Arg(0)->Arg(1);

// The height cache's tiles built afresh over a 64 m square around the spawn (16 tiles) of a map with
// the generated content: hangar, city, hillclimb, embankment. Time per tile is a sixteenth.
static void BM_HeightCacheTiles(benchmark::State& state) {
    GeneratedAssets assets;
    SceneTree tree;
    MapMeta meta = Maps::build(static_cast<int>(state.range(0)), 1.0f);
    const Vec3 spawn = meta.spawn;
    tree.root()->add_child(std::move(meta.node));
    const CollisionWorld* world = CollisionWorld::of(&tree);
    for (auto _ : state) {
        HeightCache cache(*world, MapCollision::LAYER);
        for (int tx = -2; tx < 2; ++tx)
            for (int tz = -2; tz < 2; ++tz)
                benchmark::DoNotOptimize(
                    cache.lookup(spawn + Vec3(tx * 16 + 8, 1, tz * 16 + 8), spawn.y - 80));
    }
}
BENCHMARK(BM_HeightCacheTiles)->Arg(0)->Arg(3)->Arg(4)->Arg(7)->Unit(benchmark::kMicrosecond);

// A map body of n box shapes entering the tree and leaving it again (a map flown and dropped).
static void BM_CollisionBodyEnterAndLeave(benchmark::State& state) {
    SceneTree tree;
    auto body = std::make_unique<StaticBody3D>("MapCollision");
    auto box = CollisionShape::make_box(Vec3(0.5f));
    for (int i = 0; i < state.range(0); ++i)
        body->add_shape("box", box, Transform3D::translated(Vec3(i % 100, 0, i / 100) * 2.0f));
    for (auto _ : state) {
        StaticBody3D* placed = tree.root()->add_child(std::move(body));
        body.reset(static_cast<StaticBody3D*>(tree.root()->remove_child(placed).release()));
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_CollisionBodyEnterAndLeave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One second through the stone bridge's middle arch at 30 m/s, held 2 m above the water, against the
// embankment's own body built from an empty asset folder: the thin-geometry map's flown second.
// Target: under 2 ms of CPU.
static void BM_CollisionFlightSecondEmbankment(benchmark::State& state) {
    EmptyAssets assets;
    SceneTree tree;
    MapMeta meta = Maps::build(7, 1.0f);
    tree.root()->add_child(std::move(meta.node));
    global_rng().set_seed(3);
    QuadPhysics q;
    q.spawn_pos = DVec3(0, -2.5, -100);
    q.reset();
    q.mesh_collision = true;
    q.space = CollisionWorld::of(&tree);
    q.ground_func = meta.ground_func;
    q.water_func = meta.water_func;
    for (auto _ : state) {
        q.reset();
        for (int i = 0; i < 60; ++i) {
            q.pos.y = -2.5;
            q.vel = DVec3(0, 0, -30);
            q.step(1.0 / 60.0, Sticks{}, false, QuadPhysics::Mode::Acro);
        }
        benchmark::DoNotOptimize(q.pos);
    }
}
BENCHMARK(BM_CollisionFlightSecondEmbankment)->Unit(benchmark::kMicrosecond);
