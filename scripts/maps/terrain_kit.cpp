/*
 * Places terrain models, finds a level start on their height grids and scatters props over them.
 * _terrain_start ties the steps together and must set the ground function before the search
 * samples it. _terrain_scatter takes the resulting start and ground, while _track_points
 * separately turns JSON into points.
 */
#include <cmath>
#include <memory>

#include "scripts/height_grid.h"
#include "scripts/maps/maps.h"

namespace kestro {

namespace {

// Candidates gx, gz = -15 .. 15, 4 m apart; the level test looks 10 m to each side.
constexpr int SPAWN_REACH = 15;
constexpr float SPAWN_STEP = 4.0f;
constexpr double SPAWN_SIDE = 10.0;
constexpr double SPAWN_HEIGHT_WEIGHT = 0.2;
constexpr double SPAWN_NO_SCORE = 1e9;
constexpr float SPAWN_ABOVE_PAD = 0.12f;

bool finite_number(const Json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

}  // namespace

HeightFunc Maps::_terrain_ground(const std::string& path) {
    // Copies of the returned function share one grid and keep it alive.
    auto grid = std::make_shared<const HeightGrid>(HeightGrid::load(path));
    return [grid](double x, double z) { return grid->sample(x, z); };
}

Node3D* Maps::_terrain_model(Node3D* root, const std::string& path, float scale, const Vec3& pos) {
    const Node3D* model = _model(path);
    if (!model) return nullptr;
    Node3D* node = root->add_child(model->duplicate());
    node->set_transform(Transform3D(Mat3(scale), pos));
    return node;
}

Vec3 Maps::_terrain_start(Node3D* root, MapMeta& meta, const char* model, float scale, const Vec3& pos,
                          const std::string& grid, const Vec2& centre) {
    _terrain_model(root, model, scale, pos);
    meta.ground_func = _terrain_ground(grid);
    // centre is a point on the plan, so its y is the world's z.
    const Vec3 start = _spawn_search(meta.ground_func, centre.x, centre.y);
    _start_pad(root, start);
    meta.spawn = start + Vec3(0.0f, SPAWN_ABOVE_PAD, 0.0f);
    return start;
}

Vec3 Maps::_spawn_search(const HeightFunc& ground, float cx, float cz) {
    Vec3 best(cx, 0.0f, cz);
    double best_score = SPAWN_NO_SCORE;
    for (int gx = -SPAWN_REACH; gx <= SPAWN_REACH; ++gx)
        for (int gz = -SPAWN_REACH; gz <= SPAWN_REACH; ++gz) {
            const double x = cx + SPAWN_STEP * gx, z = cz + SPAWN_STEP * gz;
            const double h = ground(x, z);
            const double nb =
                std::max({std::abs(ground(x - SPAWN_SIDE, z) - h), std::abs(ground(x + SPAWN_SIDE, z) - h),
                          std::abs(ground(x, z - SPAWN_SIDE) - h), std::abs(ground(x, z + SPAWN_SIDE) - h)});
            // The lowest score wins: height 10 with a step of 1 scores 3 and loses to height 0
            // with a step of 2.5. The strict comparison keeps the first of equal candidates.
            const double score = SPAWN_HEIGHT_WEIGHT * h + nb;
            if (score < best_score) {
                best_score = score;
                best = Vec3(static_cast<float>(x), static_cast<float>(h), static_cast<float>(z));
            }
        }
    return best;
}

void Maps::_terrain_scatter(Rng& rng, const Vec3& start, const HeightFunc& ground, int count, float reach,
                            float clear, const std::function<void(const Vec3&)>& place) {
    for (int i = 0; i < count; ++i) {
        const float dx = static_cast<float>(rng.randf_range(-reach, reach));
        const float dz = static_cast<float>(rng.randf_range(-reach, reach));
        // Points too near the start are dropped without a retry, so fewer than count may be
        // placed.
        if (std::hypot(dx, dz) < clear) continue;
        Vec3 p = start + Vec3(dx, 0.0f, dz);
        p.y = static_cast<float>(ground(p.x, p.z));
        place(p);
    }
}

std::vector<Vec3> Maps::_track_points(const Json& doc) {
    std::vector<Vec3> points;
    if (!doc.is_array()) return points;
    for (const Json& e : doc) {
        // A malformed entry is skipped and the rest are kept, so indices can shift against the
        // document.
        if (!e.is_array() || e.size() < 3 || !finite_number(e[0]) || !finite_number(e[1]) ||
            !finite_number(e[2]))
            continue;
        const Vec3 p(e[0].get<float>(), e[1].get<float>(), e[2].get<float>());
        // Checked again after narrowing: 1e300 is finite as a double but does not fit a float.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) points.push_back(p);
    }
    return points;
}

}  // namespace kestro
