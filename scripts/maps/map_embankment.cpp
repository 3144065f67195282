/*
 * Builds a river map between two embankments, with x across the channel, z along it and the
 * centreline at x = 0. The emb helpers cut long walls around openings and turn corners into boxes;
 * the Maps methods use them to lay walls, parapets, stairs, boats and gates, with s = -1 or 1
 * choosing the side. _map_embankment runs the parts in order, passing along one seeded generator
 * and the collider list in meta. _merge_boxes comes last, so that it finds the boxes already
 * built.
 */
#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/embankment.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;
using namespace emb;

namespace emb {

// Subtracts the holes one at a time from the pieces still left, so they may overlap or come in any
// order, and the result stays sorted along z. From -10 to 10 with a hole from -2 to 3, the pieces
// are -10 to -2 and 3 to 10. A hole that covers a piece removes it.
std::vector<Span> spans(float z0, float z1, const std::vector<Span>& holes) {
    std::vector<Span> pieces = {{z0, z1}};
    for (const Span& h : holes) {
        std::vector<Span> next;
        for (const Span& p : pieces) {
            if (h.b <= p.a || h.a >= p.b) {
                next.push_back(p);
                continue;
            }
            if (h.a > p.a) next.push_back({p.a, h.a});
            if (h.b < p.b) next.push_back({h.b, p.b});
        }
        pieces = std::move(next);
    }
    return pieces;
}

// Height of a circular arc that starts at EMB_SPRING over a and b and peaks at EMB_CROWN midway.
// The radius follows from half the span and the rise: 6 and 2 give (36 + 4) / 4 = 10, and the ends
// then lie 10 - sqrt(100 - 36) = 2 below the crown. The rise must be above zero and no more than
// half the span.
float arch_y(float x, float a, float b) {
    const float half = (b - a) * 0.5f;
    const float rise = EMB_CROWN - EMB_SPRING;
    const float r = (half * half + rise * rise) / (2.0f * rise);
    const float dx = x - (a + b) * 0.5f;
    return EMB_CROWN - r + std::sqrt(std::max(r * r - dx * dx, 0.0f));
}

// Stretches of z taken up by the two bridges, by this side's stairs and, on the east, by the start
// pad. They may overlap, since free_at tests them one by one.
std::vector<Span> busy_stretches(float side) {
    std::vector<Span> busy = {{EMB_BRIDGE_Z - 14.0f, EMB_BRIDGE_Z + 14.0f},
                              {EMB_FOOT_Z - 4.0f, EMB_FOOT_Z + 14.0f}};
    for (const Stair& st : EMB_STAIRS)
        if (st.side == side) busy.push_back({st.z_top - 5.0f, st.z_top + 2.0f});
    if (side > 0) busy.push_back({72.0f, 88.0f});  // the start pad
    return busy;
}

// The edges of a stretch count as free, and with no stretches any z is free.
bool free_at(float z, const std::vector<Span>& busy) {
    return std::none_of(busy.begin(), busy.end(), [z](const Span& s) { return z > s.a && z < s.b; });
}

std::string real(const char* rel) {
    return std::string(Maps::REAL) + rel;
}

// Turns two opposite corners into a centre and a size; lo must be below hi on each axis, or the
// size goes negative.
MeshInstance3D* box_between(Node3D* root, const Vec3& lo, const Vec3& hi, std::shared_ptr<Material> m,
                            std::vector<ColliderBox>* col) {
    return Maps::_box_mat(root, (lo + hi) * 0.5f, hi - lo, std::move(m), col);
}

MeshInstance3D* upright_prism(Node3D* root, const PolygonMesh::Polygon& xz, float y0, float y1,
                              const Transform3D& at, std::shared_ptr<Material> m) {
    // Extruded along its own z, then turned a quarter about x: its z goes up and its y to -z, so the
    // polygon's second coordinate is given negated.
    PolygonMesh::Polygon flipped;
    // A corner (3, 5) is stored as (3, -5), and the quarter turn then takes it to x = 3, z = 5,
    // while the extrusion from y0 to y1 becomes height.
    for (const Vec2& p : xz) flipped.emplace_back(p.x, -p.y);
    static const Mat3 STAND = Transform3D::basis_from_euler_yxz(Vec3(-HALF_PI, 0.0f, 0.0f));
    auto* node = root->emplace_child<MeshInstance3D>("Prism", PolygonMesh::extrude(flipped, y0, y1));
    node->set_material_override(std::move(m));
    node->set_transform(Transform3D(at.basis * STAND, at.origin));
    return node;
}

}  // namespace emb

namespace {

// The river's water: the channel between the walls, the same along its whole length and beyond.
double ground_at(double x, double) {
    return std::abs(x) < EMB_HW ? EMB_BED : 0.0;
}
double water_at(double x, double) {
    // Outside the channel the level is far below the ground, so no point there counts as under
    // water.
    return std::abs(x) < EMB_HW ? EMB_WATER : -1e9;
}

struct GateRow {
    Vec3 pos;
    Vec3 dir;
    float r;
};
// Low over the water: out through the middle arch, round the far turn, back through the west arch,
// twice under the footbridge and home along the east half.
const GateRow EMB_COURSE[] = {
    {{18.0f, -1.0f, 40.0f}, {0, 0, -1}, 3.0f},   {{0.0f, -2.5f, -120.0f}, {0, 0, -1}, 1.5f},
    {{0.0f, 1.5f, -230.0f}, {0, 0, -1}, 3.0f},   {{-22.0f, 1.5f, -275.0f}, {-1, 0, 0}, 3.0f},
    {{-28.0f, -2.5f, -120.0f}, {0, 0, 1}, 1.5f}, {{-18.0f, 0.0f, 30.0f}, {0, 0, 1}, 3.0f},
    {{-10.0f, 2.0f, 190.0f}, {0, 0, 1}, 2.5f},   {{12.0f, 2.0f, 265.0f}, {1, 0, 0}, 3.0f},
    {{16.0f, 2.0f, 190.0f}, {0, 0, -1}, 2.5f},   {{20.0f, 0.0f, 110.0f}, {0, 0, -1}, 3.0f},
};

// The pad and the spawn share x and z, and busy_stretches marks 8 units on either side of z = 80
// for them, so a move means changing three places.
const Vec3 EMB_PAD{46.5f, 0.0f, 80.0f};
const Vec3 EMB_SPAWN{46.5f, 0.12f, 80.0f};
constexpr float EMB_SPAWN_YAW = 0.3f;

struct Figure {
    const char* slug;
    Vec3 pos;
    float yaw;
};
const Figure EMB_PEOPLE[] = {
    {"posing_man", {45.2f, 0, 96}, -2.2f},           {"man_with_dog", {48, 0, 114}, PI},
    {"man_with_dog", {-47.5f, 0, 70}, 1.2f},         {"posing_man", {-45, 0, 128}, 0.4f},
    {"posing_man", {69.2f, 0.15f, 59.4f}, -HALF_PI},
};

const Vec2 EMB_BUOYS[] = {{30, -330}, {-31, 300}, {32, 420}, {-30, -420}};

const Color GRANITE_TINT{1.0f, 0.93f, 0.9f};
const Color CAP_TINT{0.9f, 0.83f, 0.8f};

std::shared_ptr<StandardMaterial> cap_granite() {
    return Maps::_pbr("Granite005A", Vec3(0.45f), true, CAP_TINT);
}

std::shared_ptr<StandardMaterial> bricks(const Color& tint) {
    return Maps::_pbr("Bricks076A", Vec3(0.36f), true, tint);
}

}  // namespace

void Maps::_map_embankment(Node3D* root, MapMeta& meta, float density) {
    _env(root, "embankment", Vec3(-0.2f, -2.675f, 0.0f), 1.6f, Color(0.8f, 0.72f, 0.62f), 950.0f, 1.0f, 0.0f,
         Color(1.0f, 0.79f, 0.56f), 0.62f, 0.62f, 1.177f);
    Rng rng(seed_of(EMB_ID));
    meta.ground_func = ground_at;
    meta.water_func = water_at;

    // Half a unit wider than the channel on each side, so the water's edge is hidden inside the
    // walls.
    MeshInstance3D* water = _water_plane(
        root, Vec3(0.0f, EMB_WATER, 0.0f), Vec2(2.0f * EMB_HW + 1.0f, 2.0f * EMB_FAR), "water_river",
        Color(0.74f, 0.62f, 0.5f), Color(0.015f, 0.045f, 0.05f), Color(0.05f, 0.11f, 0.105f));
    // Calm river water: a low sky reflection, glossier and with a stronger ripple than the default.
    auto* river = static_cast<ShaderMaterial*>(water->material_override().get());
    river->set_uniform("fresnel_limit", 0.22f);
    river->set_uniform("roughness", 0.045f);
    river->set_uniform("normal_strength", 0.075f);

    for (float s : {-1.0f, 1.0f}) {
        // Both planes start at x = 40; the asphalt lies 0.03 lower so it does not flicker through
        // the paving that covers it out to x = 53.
        _emb_plane(root, Vec3(s * 440.0f, -0.03f, 0.0f), Vec2(800.0f, 2.0f * EMB_FAR), "Asphalt033", 7.0f,
                   Color(0.8f, 0.8f, 0.8f));
        _emb_plane(root, Vec3(s * 46.5f, 0.0f, 0.0f), Vec2(13.0f, 2.0f * EMB_FAR), "PavingStones126A", 2.6f,
                   Color(0.92f, 0.88f, 0.84f));
    }
    _emb_walls(root, meta.colliders);
    _emb_parapets(root, meta.colliders);
    _emb_stone_bridge(root, meta.colliders, EMB_BRIDGE_Z);
    _emb_footbridge(root, meta.colliders, EMB_FOOT_Z);
    for (const Stair& st : EMB_STAIRS) _emb_stairs(root, meta.colliders, st.side, st.z_top);
    _emb_pontoon(root, meta.colliders);

    // The ground strips meet edge to edge: this road covers x from 53, where the paving ends, to
    // 67; the grass below runs from -80 to -53 and its path from -84 to -80.
    _emb_plane(root, Vec3(60.0f, 0.0f, 0.0f), Vec2(14.0f, 2.0f * EMB_FAR), "Asphalt031", 6.0f,
               Color(0.78f, 0.78f, 0.8f));
    _emb_road_marks(root);
    _emb_east_row(root, rng, meta.colliders);
    _emb_cars(root, rng, meta.colliders);

    _emb_plane(root, Vec3(-66.5f, 0.0f, 0.0f), Vec2(27.0f, 2.0f * EMB_LEN), "Grass004", 4.0f,
               Color(0.86f, 0.9f, 0.8f));
    _emb_plane(root, Vec3(-82.0f, 0.0f, 0.0f), Vec2(4.0f, 2.0f * EMB_FAR), "PavingStones070", 1.8f,
               Color(0.9f, 0.9f, 0.9f));
    _emb_west_park(root, rng, meta.colliders, meta.trees, density);
    _emb_west_row(root, rng, meta.colliders, meta.trees);

    _emb_promenade(root, rng, meta.colliders, meta.trees, density);
    _emb_skyline(root, rng);

    _emb_people(root, meta.colliders);
    _emb_buoys(root, rng, meta.colliders);
    _emb_course(root, meta);
    _start_pad(root, EMB_PAD);
    meta.spawn = EMB_SPAWN;
    meta.spawn_yaw = EMB_SPAWN_YAW;
    // Thousands of granite, brick and facade boxes in a few dozen materials: one draw per material.
    _merge_boxes(root);
}

MeshInstance3D* Maps::_emb_plane(Node3D* parent, const Vec3& centre, const Vec2& size, const std::string& set,
                                 float repeat, const Color& tint) {
    auto* node = parent->emplace_child<MeshInstance3D>("Plane", PrimitiveMesh::plane(size));
    // One repeat of the texture covers `repeat` units: a paving 13 wide at 2.6 gets 5 across.
    node->set_material_override(_pbr(set, Vec3(size.x / repeat, size.y / repeat, 1.0f), false, tint));
    node->set_position(centre);
    return node;
}

// xa and xb are distances from the centreline with xa < xb. On the west side they change sign and
// swap places, so 38 and 40 become -40 and -38 and the low corner stays low.
void Maps::_emb_xbox(Node3D* root, float s, float xa, float xb, float y0, float y1, float z0, float z1,
                     std::shared_ptr<Material> m, std::vector<ColliderBox>& col, bool collide) {
    const float x0 = s > 0.0f ? xa : -xb;
    const float x1 = s > 0.0f ? xb : -xa;
    box_between(root, Vec3(x0, y0, z0), Vec3(x1, y1, z1), std::move(m), collide ? &col : nullptr);
}

std::shared_ptr<StandardMaterial> Maps::_emb_granite() {
    return _pbr("Granite005A", Vec3(0.45f), true, GRANITE_TINT);
}

void Maps::_emb_walls(Node3D* root, std::vector<ColliderBox>& col) {
    const auto wall = bricks(Color(0.86f, 0.84f, 0.8f));
    const auto wet = bricks(Color(0.34f, 0.36f, 0.32f));
    const std::vector<Span> holes = {{EMB_BRIDGE_Z - EMB_BRIDGE_HW, EMB_BRIDGE_Z + EMB_BRIDGE_HW}};
    for (float s : {-1.0f, 1.0f})
        for (const Span& p : spans(-EMB_FAR, EMB_FAR, holes)) {
            _emb_xbox(root, s, EMB_HW, EMB_HW + 1.5f, EMB_BED, -0.01f, p.a, p.b, wall, col);
            // A dark wet band at the waterline, 0.02 in front of the wall; the wall behind it
            // already has the collider.
            _emb_xbox(root, s, EMB_HW - 0.02f, EMB_HW, EMB_WATER - 0.4f, EMB_WATER + 0.75f, p.a, p.b, wet,
                      col, false);
        }
}

void Maps::_emb_parapets(Node3D* root, std::vector<ColliderBox>& col) {
    const auto body = _emb_granite();
    const auto cap = cap_granite();
    for (float s : {-1.0f, 1.0f}) {
        // Rebuilt for each side, as the stairs differ. The opening is 3 long to match LANDING in
        // _emb_stairs.
        std::vector<Span> holes = {{EMB_BRIDGE_Z - EMB_BRIDGE_HW, EMB_BRIDGE_Z + EMB_BRIDGE_HW}};
        for (const Stair& st : EMB_STAIRS)
            if (st.side == s) holes.push_back({st.z_top - 3.0f, st.z_top});
        for (const Span& p : spans(-EMB_FAR, EMB_FAR, holes)) {
            _emb_xbox(root, s, 40.0f, 40.6f, 0.0f, 0.84f, p.a, p.b, body, col);
            _emb_xbox(root, s, 39.94f, 40.68f, 0.84f, 0.98f, p.a, p.b, cap, col, false);
            // Posts mark the ends of a run at an opening; the outer ends at EMB_FAR get none.
            if (std::abs(p.a) < EMB_FAR - 1.0f)
                _emb_xbox(root, s, 39.9f, 40.75f, 0.0f, 1.15f, p.a, p.a + 0.9f, cap, col);
            if (std::abs(p.b) < EMB_FAR - 1.0f)
                _emb_xbox(root, s, 39.9f, 40.75f, 0.0f, 1.15f, p.b - 0.9f, p.b, cap, col);
        }
    }
}

// Builds a flight that goes down towards -z on the river side of the parapet: a landing 3 long, 30
// solid steps of 0.4, then a platform. Step tops drop by 3.98 / 30 = 0.133 each, and the last one,
// TOP - 30 * rise, lands on FOOT, level with the platform.
void Maps::_emb_stairs(Node3D* root, std::vector<ColliderBox>& col, float s, float z_top) {
    constexpr int STEPS = 30;
    constexpr float TREAD = 0.4f, LANDING = 3.0f, TOP = -0.02f, FOOT = -4.0f;
    const float rise = (TOP - FOOT) / STEPS;
    const auto granite = _emb_granite();
    auto step_start = [&](int i) { return z_top - LANDING - TREAD * static_cast<float>(i); };
    auto step_top = [&](int i) { return TOP - static_cast<float>(i + 1) * rise; };

    _emb_xbox(root, s, 38.0f, 40.0f, EMB_BED, TOP, z_top - LANDING, z_top, granite, col);
    // The treads run between the wall and the flight's own river-side wall.
    for (int i = 0; i < STEPS; ++i)
        _emb_xbox(root, s, 38.0f, 40.0f, EMB_BED, step_top(i), step_start(i + 1), step_start(i), granite,
                  col);
    const float foot_z = step_start(STEPS);
    _emb_xbox(root, s, 33.0f, 40.0f, EMB_BED, FOOT, foot_z - 4.0f, foot_z, granite, col);
    // The side wall comes in sections of five steps. Its top is 0.9 above the surface just before
    // the section, so it stands higher still over the section's own treads. STEPS must stay a
    // multiple of 5, or the last section runs past the foot.
    for (int k = 0; k < STEPS; k += 5) {
        const float from = k == 0 ? z_top : step_start(k);
        const float top = (k == 0 ? TOP : step_top(k - 1)) + 0.9f;
        _emb_xbox(root, s, 37.6f, 38.0f, EMB_BED, top, step_start(k + 5), from, granite, col);
    }
    for (float beyond : {1.0f, 3.0f})
        _cyl(root, Vec3(s * 33.4f, FOOT + 0.25f, foot_z - beyond), 0.12f, 0.16f, 0.5f,
             Color(0.12f, 0.12f, 0.13f), 10);
}

void Maps::_emb_pontoon(Node3D* root, std::vector<ColliderBox>& col) {
    _box_mat(root, Vec3(29.5f, -4.7f, -58.0f), Vec3(7.0f, 1.1f, 34.0f),
             _pbr("Metal032", Vec3(4.0f, 1.0f, 1.0f), false, Color(0.16f, 0.2f, 0.24f)), &col);
    _box_mat(root, Vec3(29.5f, -3.88f, -58.0f), Vec3(6.8f, 0.06f, 33.8f),
             _pbr("Planks037A", Vec3(4.0f, 16.0f, 1.0f)));
    for (float z : {-46.0f, -58.0f, -70.0f})
        _cyl(root, Vec3(26.5f, -3.63f, z), 0.16f, 0.2f, 0.45f, Color(0.1f, 0.1f, 0.11f), 10);

    // When _ext returns false, _emb_boat fills the berth instead, with a position and yaw of its
    // own.
    if (!_ext(root, "passenger_ship", Vec3(21.8f, -5.9f, -58.0f), PI, &col))
        _emb_boat(root, col, Vec3(22.0f, EMB_WATER, -58.0f), 0.0f, 30.0f, 6.6f, true,
                  Color(0.95f, 0.95f, 0.94f));

    static const Color PAINTS[] = {{0.93f, 0.93f, 0.92f}, {0.55f, 0.12f, 0.1f}, {0.12f, 0.2f, 0.34f}};
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        if (!_ext(root, "motor_boat", Vec3(-37.3f, -5.05f, 38.0f + 16.0f * fi), i == 1 ? 0.0f : PI, &col))
            _emb_boat(root, col, Vec3(-37.8f, EMB_WATER, 40.0f + 15.0f * fi), PI, 7.0f, 2.4f, false,
                      PAINTS[i]);
    }
}

void Maps::_emb_people(Node3D* root, std::vector<ColliderBox>& col) {
    for (const Figure& f : EMB_PEOPLE) _ext(root, f.slug, f.pos, f.yaw, &col);
}

void Maps::_emb_buoys(Node3D* root, Rng& rng, std::vector<ColliderBox>& col) {
    const std::string path = real("ocean_buoy/ocean_buoy_1k.gltf");
    for (const Vec2& b : EMB_BUOYS) {
        const float yaw = u(rng) * TAU;
        _spawn_real(root, path, Vec3(b.x, EMB_WATER - 0.55f, b.y), yaw, 0.75f);
        // A box is a lowest corner and a size: 0.8 square around the buoy and 1.6 up from the
        // water. It is pushed here because _spawn_real gets no collider list.
        col.push_back({Vec3(b.x - 0.4f, EMB_WATER, b.y - 0.4f), Vec3(0.8f, 1.6f, 0.8f)});
    }
}

void Maps::_emb_course(Node3D* root, MapMeta& meta) {
    for (const GateRow& row : EMB_COURSE) {
        // atan2(x, z) gives yaw 0 for +z, PI for -z and half PI for +x. Node and gate are pushed
        // as a pair, which keeps the two lists in step.
        meta.gate_nodes.push_back(
            _gate(root, row.pos, std::atan2(row.dir.x, row.dir.z), row.r, COURSE_COLOR));
        meta.gates.push_back(Gate{row.pos, row.dir, row.r});
    }
}

}  // namespace kestro
