/*
 * Dresses both sides of the embankment with lamps, lifebuoy posts, trees and seating at regular
 * stations, and rings the map with plain textured blocks as a skyline. Stations that free_at
 * rejects for that side are passed over before any random number is drawn. Both functions consume
 * the caller's Rng, so the number and order of draws decide how later pieces turn out.
 */
#include <cmath>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/embankment.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;
using namespace emb;

namespace {

const Color SKYLINE_TINTS[] = {{0.95f, 0.9f, 0.8f}, {0.85f, 0.85f, 0.9f}, {0.9f, 0.82f, 0.78f}};

// Stations from `from` every `step` while short of the built-up stretch's end.
std::vector<float> along(float from, float step) {
    std::vector<float> out;
    for (int k = 0;; ++k) {
        // Computed from k rather than summed, so rounding does not build up along the length. The
        // step must be positive, or z never reaches EMB_LEN and the loop does not end.
        float z = from + step * static_cast<float>(k);
        if (z >= EMB_LEN) return out;
        out.push_back(z);
    }
}

}  // namespace

void Maps::_emb_promenade(Node3D* root, Rng& rng, std::vector<ColliderBox>& col,
                          std::vector<TreeObstacle>& trees, float density) {
    const auto post = _mat(Color(0.75f, 0.1f, 0.08f));
    const auto pit = _pbr("Ground106", Vec3(1.0f), false, Color(0.55f, 0.5f, 0.45f));
    const auto grate = _pbr("Metal032", Vec3(1.0f), false, Color(0.12f, 0.12f, 0.13f));
    const float plant = 0.55f + 0.4f * density;
    for (float s : {-1.0f, 1.0f}) {
        const std::vector<Span> busy = busy_stretches(s);
        for (float z : along(-EMB_LEN, 26.0f)) {
            if (!free_at(z, busy)) continue;
            _spawn_real(root, real("street_lamp_01/street_lamp_01_1k.gltf"), Vec3(s * 41.05f, 0.0f, z),
                        s * HALF_PI, 1.25f);
            col.push_back({Vec3(s * 41.05f - 0.2f, 0.0f, z - 0.2f), Vec3(0.4f, 4.8f, 0.4f)});
        }
        for (float z : along(-447.0f, 52.0f)) {
            if (!free_at(z, busy)) continue;
            _box_mat(root, Vec3(s * 40.95f, 0.8f, z), Vec3(0.08f, 1.6f, 0.08f), post);
            _spawn_real(root, real("lifebuoy/lifebuoy_1k.gltf"), Vec3(s * 41.03f, 0.55f, z), s * HALF_PI);
        }
        for (float z : along(-456.0f, 11.0f)) {
            if (!free_at(z, busy) || u(rng) >= plant) continue;
            const Vec3 tp(s * 51.4f, 0.0f, z);
            _box_mat(root, tp + Vec3(0.0f, 0.01f, 0.0f), Vec3(1.8f, 0.02f, 1.8f), pit);
            _box_mat(root, tp + Vec3(0.0f, 0.02f, 0.0f), Vec3(1.9f, 0.02f, 0.08f), grate);
            _box_mat(root, tp + Vec3(0.0f, 0.02f, 0.0f), Vec3(0.08f, 0.02f, 1.9f), grate);
            const char* kind = u(rng) < 0.75f ? "tree_leafy.png" : "tree_island.png";
            const float th = U(rng, 8.5f, 11.5f);
            const float yaw = u(rng) * TAU;
            // Only the _tree branch uses these two tints, yet they are drawn before the choice, so
            // a linden that fails to load changes no later draw.
            const float r = U(rng, 0.92f, 1.05f);
            const float b = U(rng, 0.88f, 1.0f);
            // Models are tried only for z between -90 and 250; elsewhere, or when _ext gives null,
            // _tree takes the same spot, height and radius.
            if (density >= 0.75f && std::abs(z - 80.0f) < 170.0f &&
                _ext(root, "linden_tree", tp, yaw, nullptr, th / 12.0f))
                trees.push_back({tp.x, tp.z, 0.28f, th});
            else
                _tree(root, kind, tp, th, yaw, trees, Color(r, 1.0f, b), 0.28f);
        }
        for (float z : along(-451.0f, 33.0f)) {
            // The seat reaches 2.2 either way from z and the bin stands 3.6 further on, so the
            // surroundings are tested as well as the middle.
            if (!free_at(z, busy) || !free_at(z + 3.0f, busy) || !free_at(z - 3.0f, busy)) continue;
            const Vec3 at(s * 44.4f, 0.0f, z);
            _spawn_real(root, real("modular_street_seating/modular_street_seating_1k.gltf"), at,
                        -s * HALF_PI);
            col.push_back({at - Vec3(0.42f, 0.0f, 2.2f), Vec3(0.84f, 0.95f, 4.4f)});
            _spawn_real(root, real("metal_trash_can/metal_trash_can_1k.gltf"), at + Vec3(0.0f, 0.0f, 3.6f),
                        -s * HALF_PI, 0.6f);
        }
    }
}

void Maps::_emb_skyline(Node3D* root, Rng& rng) {
    int placed = 0;
    for (int attempt = 0; attempt < 600 && placed < 70; ++attempt) {
        const float a = u(rng) * TAU;
        const float r = U(rng, 300.0f, 700.0f);
        const Vec3 spot(std::cos(a) * r, 0.0f, std::sin(a) * r);
        // Keeps the view along z open: a box is at most 45 wide, so none comes nearer to the axis
        // than 112.5. A rejected spot costs a try and two draws, so the loop may end with fewer
        // than 70 boxes.
        if (std::abs(spot.x) < 135.0f) continue;
        const float w = U(rng, 20.0f, 45.0f);
        const float h = U(rng, 18.0f, 70.0f);
        const char* set = h > 50.0f ? "Facade001" : "Facade018A";
        const Color tint = SKYLINE_TINTS[I(rng, 0, 2)];
        const float depth = w * U(rng, 0.7f, 1.3f);
        _box_mat(root, spot + Vec3(0.0f, h * 0.5f, 0.0f), Vec3(w, h, depth),
                 _pbr(set, Vec3(w / 7.0f, h / 8.0f, 1.0f), false, tint));
        ++placed;
    }
}

}  // namespace kestro
