/*
 * Places a start on the scaled terrain model, then dresses its surroundings with trees and
 * boulders. The start point and ground function obtained first steer both scatter passes, which
 * share one seeded generator, so their order is part of the result.
 */
#include <cmath>

#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;

namespace {

constexpr float MOUNTAIN_SCALE = 100.0f;
const Vec2 SPAWN_CENTRE{-800.0f, 760.0f};
// No trees on the high slopes: more than this above the start.
constexpr float TREE_LINE_ABOVE_START = 90.0f;
constexpr float BOULDER_REACH = 160.0f;
constexpr float BOULDER_CLEAR = 25.0f;

}  // namespace

void Maps::_map_mountains(Node3D* root, MapMeta& meta, float density) {
    _env(root, "mountains", Vec3(-0.7f, 0.8f, 0.15f), 1.15f, Color(0.78f, 0.85f, 0.95f), 2400.0f, 1.02f);
    const Vec3 start = _terrain_start(root, meta, MT, MOUNTAIN_SCALE, Vec3(0.0f),
                                      std::string(MT_DIR) + MT_HEIGHT, SPAWN_CENTRE);
    // Valid only after `_terrain_start`, which puts the function into the record.
    const HeightFunc ground = meta.ground_func;
    Rng rng(seed_of(5));

    static const std::vector<TreeKind> KINDS = {
        {"tree_fir.png", 1.0f, 0.4f},
        {"tree_fir.png", 0.85f, 0.35f, Color(0.92f, 1.0f, 0.94f)},
        {"tree_dead.png", 0.8f, 0.3f},
    };
    // Looks up the ground height itself and ignores `p.y`. With a start at y 100, points whose
    // ground is above 190 are skipped.
    auto high = [&](const Vec3& p) { return ground(p.x, p.z) > start.y + TREE_LINE_ABOVE_START; };
    _tree_field(root, rng, meta.trees, static_cast<int>(160.0f * density), start, 20.0f, 240.0f, 7.0f, 15.0f,
                KINDS, high, ground);

    _terrain_scatter(rng, start, ground, static_cast<int>(20.0f * density), BOULDER_REACH, BOULDER_CLEAR,
                     [&](const Vec3& p) {
                         // Three draws per boulder, in this order. They are separate statements
                         // because C++ leaves the evaluation order of function arguments
                         // unspecified, and a changed order would give different boulders for the
                         // same seed.
                         const bool first = rng.randf() < 0.5;
                         const float yaw = static_cast<float>(rng.randf()) * TAU;
                         const float s = static_cast<float>(rng.randf_range(0.7, 2.2));
                         const char* path = first ? "boulder_01/boulder_01_1k.gltf"
                                                  : "namaqualand_boulder_02/namaqualand_boulder_02_1k.gltf";
                         _spawn_real(root, std::string(REAL) + path, p, yaw, s, &meta.colliders, 0.7f);
                     });
}

}  // namespace kestro
