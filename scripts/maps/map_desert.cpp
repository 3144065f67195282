/*
 * Builds the desert map from a terrain and three scatters laid over it. _terrain_start comes first
 * because the scatters need its start point and the height function read from meta.ground_func.
 * Trees, grass and boulders then take their draws from one generator with a fixed seed, so a draw
 * added, removed or moved shifts everything scattered after it.
 */
#include <cmath>

#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;

namespace {

constexpr float DESERT_SCALE = 100.0f;
const Vec3 DESERT_POS{27.36f, -219.438f, -737.068f};
const Vec2 SPAWN_CENTRE{-414.0f, -1342.0f};
const Color DEAD_TREE_TINT{1.0f, 0.95f, 0.85f};

}  // namespace

void Maps::_map_desert(Node3D* root, MapMeta& meta, float density) {
    _env(root, "desert", Vec3(-1.0f, 0.5f, 0.05f), 1.2f, Color(0.93f, 0.82f, 0.62f), 2600.0f, 1.02f, 0.0f,
         Color(1.0f, 0.94f, 0.82f));
    const Vec3 start = _terrain_start(root, meta, DS, DESERT_SCALE, DESERT_POS,
                                      std::string(DS_DIR) + DS_HEIGHT, SPAWN_CENTRE);
    const HeightFunc ground = meta.ground_func;
    Rng rng(seed_of(6));

    // The cast drops the fraction: a density of 0.5 gives counts of 12 trees, 45 grass clumps and
    // 7 boulders.
    _terrain_scatter(rng, start, ground, static_cast<int>(24.0f * density), 170.0f, 24.0f,
                     [&](const Vec3& p) {
                         // Height and yaw are drawn in separate statements because C++ leaves the
                         // order of argument evaluation open; drawn inside the call, they could
                         // swap between compilers.
                         const float h = static_cast<float>(rng.randf_range(4.0, 8.0));
                         const float yaw = static_cast<float>(rng.randf()) * TAU;
                         _tree(root, "tree_dead.png", p, h, yaw, meta.trees, DEAD_TREE_TINT, 0.3f);
                     });
    const std::string grass = std::string(REAL) + "grass_bermuda_01/grass_bermuda_01_1k.gltf";
    _terrain_scatter(rng, start, ground, static_cast<int>(90.0f * density), 180.0f, 12.0f,
                     [&](const Vec3& p) {
                         const float yaw = static_cast<float>(rng.randf()) * TAU;
                         const float s = static_cast<float>(rng.randf_range(1.0, 2.0));
                         _spawn_real(root, grass, p, yaw, s, nullptr, 0.0f);
                     });
    const std::string boulder = std::string(REAL) + "boulder_01/boulder_01_1k.gltf";
    _terrain_scatter(
        rng, start, ground, static_cast<int>(14.0f * density), 120.0f, 20.0f, [&](const Vec3& p) {
            const float yaw = static_cast<float>(rng.randf()) * TAU;
            const float s = static_cast<float>(rng.randf_range(0.8, 2.4));
            // Sunk a little, so no boulder shows a gap under its edge.
            _spawn_real(root, boulder, p - Vec3(0.0f, 0.2f, 0.0f), yaw, s, &meta.colliders, 0.8f);
        });
}

}  // namespace kestro
