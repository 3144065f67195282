#include <algorithm>
#include <cmath>

#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;

namespace {

constexpr float HILLCLIMB_SCALE = 1.0f / 0.5662f;
const Vec3 HILLCLIMB_POS{62.65f, 0.0f, -51.08f};
// Without a course of at least this many points the map has no start and no rings.
constexpr size_t MIN_TRACK_POINTS = 10;
const Vec3 NO_TRACK_SPAWN{0.0f, 2.0f, 0.0f};
constexpr float SPAWN_ABOVE_START = 1.6f;
// The start faces the fifth point.
constexpr size_t FACING_POINT = 4;
// A ring over every third point from the third on, looking ahead three points.
constexpr size_t FIRST_RING = 2;
constexpr size_t RING_EVERY = 3;
constexpr float RING_R = 4.5f;

Vec3 flat(const Vec3& v) {
    return Vec3(v.x, 0.0f, v.z);
}

}  // namespace

void Maps::_map_hillclimb(Node3D* root, MapMeta& meta, float /*density: the road and its rings only*/) {
    _env(root, "misty", Vec3(-0.85f, 0.5f, 0.0f), 1.05f, Color(0.76f, 0.8f, 0.84f), 1600.0f, 1.0f);
    _terrain_model(root, GW, HILLCLIMB_SCALE, HILLCLIMB_POS);
    meta.ground_func = _terrain_ground(std::string(GW_DIR) + GW_HEIGHT);

    std::vector<Vec3> pts;
    if (std::optional<Json> doc = JsonIO::read_file(Paths::resolve(std::string(GW_DIR) + GW_TRACK)))
        pts = _track_points(*doc);
    if (pts.size() < MIN_TRACK_POINTS) {
        meta.spawn = NO_TRACK_SPAWN;
        return;
    }
    _start_pad(root, pts[0]);
    meta.spawn = pts[0] + Vec3(0.0f, SPAWN_ABOVE_START, 0.0f);
    const Vec3 facing = flat(pts[FACING_POINT] - pts[0]);
    if (glm::length(facing) > 0.1f) meta.spawn_yaw = std::atan2(-facing.x, -facing.z);

    const size_t n = pts.size();
    for (size_t i = FIRST_RING; i < n - 1; i += RING_EVERY) {
        Vec3 dir = flat(pts[std::min(i + RING_EVERY, n - 1)] - pts[i]);
        if (glm::length(dir) <= 0.01f) continue;
        dir = glm::normalize(dir);
        const Vec3 centre = pts[i] + Vec3(0.0f, RING_R, 0.0f);
        meta.gate_nodes.push_back(_gate(root, centre, std::atan2(dir.x, dir.z), RING_R, COURSE_COLOR));
        meta.gates.push_back(Gate{centre, dir, RING_R});
    }
}

}  // namespace kestro
