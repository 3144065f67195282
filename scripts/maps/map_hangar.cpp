/*
 * Builds the indoor map from fixed tables. Environment, ground, trees and hall model go in first,
 * then floor, lamps and props, and last the gates and the spawn. Scene nodes hang under `root`,
 * while `meta` collects what the flight needs: trees, colliders, gates and start pose. Only the
 * tree field depends on density and the random generator.
 */
#include "scripts/maps/maps.h"

#include <cmath>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "scripts/maps/map_detail.h"

namespace kestro {

using namespace map_detail;

namespace {

// `dir` must not be zero, since normalising it divides by its length. Its y is 0 in each row, and
// the ring's yaw reads x and z alone.
struct GateRow {
    Vec3 pos;
    Vec3 dir;  // as listed; made unit length when built
};
const GateRow HANGAR_GATES[] = {
    {{0, 3.0f, 30}, {0, 0, -1}},
    {{-10, 4.0f, 16}, {-0.4f, 0, -0.9f}},
    {{10, 5.0f, 2}, {0.4f, 0, -0.9f}},
    {{-8, 6.0f, -12}, {-0.35f, 0, -0.94f}},
    {{8, 8.0f, -26}, {0.35f, 0, -0.94f}},
    {{0, 12.0f, -40}, {0, 0, -1}},
    {{-16, 5.0f, -46}, {-0.9f, 0, -0.44f}},
    {{16, 3.5f, -44}, {0.9f, 0, -0.44f}},
};
// The lowest gate centre is at y 3.0, so a ring of this radius still clears y 0 by 0.4.
constexpr float HANGAR_GATE_R = 2.6f;

// The hall's walls and roof: minimum corner, size.
const ColliderBox HANGAR_HALL[] = {
    {{-36.8f, -1.0f, -52.0f}, {1.6f, 30.0f, 104.0f}},  // west wall
    {{35.2f, -1.0f, -52.0f}, {1.6f, 30.0f, 104.0f}},   // east wall
    {{-36.8f, -1.0f, -52.6f}, {73.6f, 30.0f, 1.6f}},   // north wall
    {{-36.8f, -1.0f, 51.0f}, {73.6f, 30.0f, 1.6f}},    // south wall
    {{-36.8f, 26.6f, -52.6f}, {73.6f, 1.4f, 105.2f}},  // roof
};

const float HANGAR_LAMP_Z[] = {-40, -24, -8, 8, 24, 40};

struct PropRow {
    const char* path;  // below REAL
    Vec3 pos;
    float yaw;
};
const PropRow HANGAR_PROPS[] = {
    {"Barrel_02/Barrel_02_1k.gltf", {-30, 0, 30}, 0.4f},
    {"Barrel_02/Barrel_02_1k.gltf", {-31, 0, 26}, 1.3f},
    {"Barrel_02/Barrel_02_1k.gltf", {30.5f, 0, 12}, 2.1f},
    {"Barrel_02/Barrel_02_1k.gltf", {29, 0, -18}, 0.7f},
    {"Barrel_02/Barrel_02_1k.gltf", {-29.5f, 0, -30}, 1.9f},
    {"Barrel_02/Barrel_02_1k.gltf", {28, 0, -40}, 0.2f},
    {"plastic_crate_03/plastic_crate_03_1k.gltf", {-28, 0, 34}, 0.5f},
    {"hand_truck/hand_truck_1k.gltf", {27, 0, 36}, -0.6f},
};

const Vec3 HANGAR_SPAWN{0.0f, 0.12f, 42.0f};

}  // namespace

void Maps::_map_hangar(Node3D* root, MapMeta& meta, float density) {
    // Has to run before the lookup below, which dereferences the environment it finds under
    // `root`.
    _env(root, "day", Vec3(-0.9f, 0.62f, 0.0f), 0.5f, Color(0.72f, 0.79f, 0.88f), 520.0f, 1.0f, 0.0f,
         Color(1.0f, 0.96f, 0.9f), 0.05f);
    // Indoors the hall's own lamps light the scene; bounced light would only smear them.
    Environment& env = WorldEnvironment::find_first(root)->environment();
    env.gi.enabled = false;
    env.ssil.enabled = false;

    Rng rng(seed_of(0));
    _ground(root, 500.0f, "Grass001", 4.0f);
    static const std::vector<TreeKind> KINDS = {{"tree_fir.png", 1.0f, 0.4f}, {"tree_leafy.png", 0.8f, 0.4f}};
    // The inner radius of 70 exceeds the distance from the origin to the hall's outer corners,
    // sqrt(36.8² + 52.6²) or about 64.2.
    _tree_field(root, rng, meta.trees, static_cast<int>(70.0f * density), Vec3(0.0f), 70.0f, 190.0f, 8.0f,
                17.0f, KINDS);

    // The cached model stays unparented, and a duplicate joins the tree. With no model the hall is
    // not drawn, yet its colliders are still added below.
    if (_model(MH)) root->add_child(_model(MH)->duplicate());

    // A copy, so the slab's tweaks never reach other users of the cached concrete.
    auto slab = _pbr("Concrete034", Vec3(22.0f, 32.0f, 1.0f))->copy();
    slab->roughness_texture = nullptr;
    slab->roughness = 0.95f;
    slab->specular_highlights = false;
    _box_mat(root, Vec3(0.0f, -0.04f, 0.0f), Vec3(68.0f, 0.12f, 98.0f), slab);

    for (const ColliderBox& box : HANGAR_HALL) meta.colliders.push_back(box);

    for (float z : HANGAR_LAMP_Z)
        add_omni(root, "CeilingLamp", Vec3(0.0f, 12.0f, z), Color(1.0f, 0.85f, 0.62f), 130.0f, 34.0f, 1.35f);

    _start_pad(root, Vec3(0.0f, 0.0f, 42.0f));
    // Taking positions as box centres, this top lies at 0.01 + 0.02 = 0.03, just above the slab's
    // -0.04 + 0.06 = 0.02, so the two faces do not coincide.
    _box_mat(root, Vec3(0.0f, 0.01f, 42.0f), Vec3(14.0f, 0.04f, 12.0f),
             _pbr("Concrete034", Vec3(6.0f, 4.0f, 1.0f)));

    for (const PropRow& prop : HANGAR_PROPS)
        _spawn_real(root, std::string(REAL) + prop.path, prop.pos, prop.yaw, 1.0f, &meta.colliders);

    for (const GateRow& row : HANGAR_GATES) {
        Vec3 dir = glm::normalize(row.dir);
        // Both lists grow together, so index i names the same gate in each. For the second row the
        // unit direction is about (-0.41, 0, -0.91), giving a yaw near -156 degrees.
        meta.gate_nodes.push_back(
            _gate(root, row.pos, std::atan2(dir.x, dir.z), HANGAR_GATE_R, COURSE_COLOR));
        meta.gates.push_back(Gate{row.pos, dir, HANGAR_GATE_R});
    }
    meta.spawn = HANGAR_SPAWN;
    // Yaw 0 looks along -z, towards the first gate at z 30. Gate yaws are measured the other way
    // round: that same direction gives a ring atan2(0, -1), half a turn.
    meta.spawn_yaw = 0.0f;
}

}  // namespace kestro
