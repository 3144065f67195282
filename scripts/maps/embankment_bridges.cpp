#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/polygon_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/embankment.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;
using namespace emb;

namespace {

constexpr int ARCH_POINTS = 19;      // intrados points between the springs of each stone arch
constexpr float BRIDGE_END = 53.0f;  // the stone bridge reaches over both promenades
constexpr float PIER_X = 14.0f;      // centre of each pier's 4 m
const float LAMP_X[] = {-46, -28, -10, 10, 28, 46};

const char* const LAMP = "street_lamp_01/street_lamp_01_1k.gltf";

// The bridge's cross-section in (x, y): deck, abutments, two piers and the three arches.
PolygonMesh::Polygon bridge_section() {
    PolygonMesh::Polygon poly = {
        {-BRIDGE_END, EMB_DECK}, {BRIDGE_END, EMB_DECK}, {BRIDGE_END, EMB_BED}, {EMB_HW, EMB_BED}};
    for (const Span& o : EMB_SPANS) {
        if (poly.back() != Vec2(o.b, EMB_BED)) poly.emplace_back(o.b, EMB_BED);
        poly.emplace_back(o.b, EMB_SPRING);
        for (int k = 1; k <= ARCH_POINTS; ++k) {
            float x = o.b - (o.b - o.a) * static_cast<float>(k) / (ARCH_POINTS + 1);
            poly.emplace_back(x, arch_y(x, o.a, o.b));
        }
        poly.emplace_back(o.a, EMB_SPRING);
        poly.emplace_back(o.a, EMB_BED);
    }
    poly.emplace_back(-BRIDGE_END, EMB_BED);
    return poly;
}

// Footbridge: half span, half width, girder underside; the arches rise 10 m above the span's ends.
constexpr float FOOT_HALF = 41.5f;
constexpr float FOOT_HW = 2.6f;
constexpr float GIRDER_LOW = 5.2f;
constexpr float FOOT_RISE = 10.0f;
constexpr float RAIL_Z = 2.48f;  // the railings' and arches' offset from the centre line
constexpr float HANDRAIL_Y = 7.1f;

float foot_arch_y(float x) {
    const float r = (FOOT_HALF * FOOT_HALF + FOOT_RISE * FOOT_RISE) / (2.0f * FOOT_RISE);
    return EMB_FOOT_Y + FOOT_RISE - r + std::sqrt(std::max(r * r - x * x, 0.0f));
}

// x from `from` every `step` while not past `to`.
std::vector<float> stations(float from, float to, float step) {
    std::vector<float> out;
    for (int k = 0;; ++k) {
        float x = from + step * static_cast<float>(k);
        if (x > to + 1e-4f) break;
        out.push_back(x);
    }
    return out;
}

}  // namespace

void Maps::_emb_stone_bridge(Node3D* root, std::vector<ColliderBox>& col, float z0) {
    const auto granite = _emb_granite();
    const float za = z0 - EMB_BRIDGE_HW, zb = z0 + EMB_BRIDGE_HW;
    auto* body =
        root->emplace_child<MeshInstance3D>("StoneBridge", PolygonMesh::extrude(bridge_section(), za, zb));
    body->set_material_override(granite);

    // Without exact collision: the deck slab, the arch rings in 3 m slices and the piers.
    col.push_back(AABB::from_min_max({-BRIDGE_END, EMB_CROWN, za}, {BRIDGE_END, EMB_DECK, zb}));
    for (const Span& o : EMB_SPANS)
        for (int k = 0; k < 8; ++k) {
            float x0 = o.a + 3.0f * static_cast<float>(k), x1 = x0 + 3.0f;
            float low = std::max(arch_y(x0, o.a, o.b), arch_y(x1, o.a, o.b));
            if (low < -0.6f) col.push_back(AABB::from_min_max({x0, low, za}, {x1, EMB_CROWN, zb}));
        }
    for (float s : {-1.0f, 1.0f})
        col.push_back(
            AABB::from_min_max({s * PIER_X - 2.0f, EMB_BED, za}, {s * PIER_X + 2.0f, EMB_SPRING, zb}));

    // Cutwaters: a pointed prism before each pier on both faces, its point away from the bridge.
    constexpr float CUT_TOP = EMB_SPRING + 0.9f, CUT_LEN = 2.6f;
    for (float face : {-1.0f, 1.0f}) {
        const float fz = z0 + face * EMB_BRIDGE_HW;
        for (float s : {-1.0f, 1.0f}) {
            const float px = s * PIER_X;
            upright_prism(root, {{px - 2.0f, 0.0f}, {px + 2.0f, 0.0f}, {px, face * CUT_LEN}}, EMB_BED,
                          CUT_TOP, Transform3D::translated({0.0f, 0.0f, fz}), granite);
            const float zo = fz + face * CUT_LEN;
            col.push_back(AABB::from_min_max({px - 2.0f, EMB_BED, std::min(fz, zo)},
                                             {px + 2.0f, CUT_TOP, std::max(fz, zo)}));
        }
    }

    _emb_plane(root, Vec3(0.0f, EMB_DECK + 0.01f, z0), Vec2(2.0f * BRIDGE_END, 14.0f), "Asphalt031", 6.0f,
               Color(0.74f, 0.74f, 0.76f));
    for (float s : {-1.0f, 1.0f})
        _box_mat(root, Vec3(0.0f, 0.33f, z0 + s * 7.1f), Vec3(2.0f * BRIDGE_END, 0.16f, 0.3f), granite);

    std::vector<Transform3D> balusters;
    for (float s : {-1.0f, 1.0f}) {
        const float bz = z0 + s * 10.7f;
        _box_mat(root, Vec3(0.0f, 0.4f, bz), Vec3(2.0f * BRIDGE_END, 0.3f, 0.55f), granite);
        _box_mat(root, Vec3(0.0f, 1.25f, bz), Vec3(2.0f * BRIDGE_END, 0.16f, 0.5f), granite);
        col.push_back(AABB::from_min_max({-BRIDGE_END, EMB_DECK, bz - 0.3f}, {BRIDGE_END, 1.33f, bz + 0.3f}));
        for (float x : stations(-52.6f, 52.6f, 0.36f))
            balusters.push_back(Transform3D::translated({x, 0.85f, bz}));
        for (float x : LAMP_X) {
            _box_mat(root, Vec3(x, 0.8f, bz), Vec3(0.8f, 1.1f, 0.8f), granite);
            _spawn_real(root, real(LAMP), Vec3(x, 1.35f, bz), s * HALF_PI, 1.25f);
            col.push_back(
                AABB::from_min_max({x - 0.4f, EMB_DECK, bz - 0.4f}, {x + 0.4f, EMB_DECK + 6.0f, bz + 0.4f}));
        }
    }
    _multi_box(root, Vec3(0.14f, 0.56f, 0.14f), balusters, granite);
}

void Maps::_emb_footbridge(Node3D* root, std::vector<ColliderBox>& col, float z0) {
    const auto steel = _pbr("Metal032", Vec3(3.0f, 3.0f, 1.0f), false, Color(0.88f, 0.89f, 0.9f));
    const auto dark = _pbr("Metal032", Vec3(2.0f, 2.0f, 1.0f), false, Color(0.2f, 0.22f, 0.24f));
    const auto concrete = _pbr("Concrete034", Vec3(2.0f, 2.0f, 1.0f), false, Color(0.82f, 0.8f, 0.76f));
    const float span = 2.0f * FOOT_HALF;

    _box_mat(root, Vec3(0.0f, 5.57f, z0), Vec3(span, 0.74f, 2.0f * FOOT_HW), steel, &col);
    _box_mat(root, Vec3(0.0f, 5.97f, z0), Vec3(span, 0.06f, 4.7f),
             _pbr("Planks037A", Vec3(41.5f, 2.0f, 1.0f)));

    // The rails run in pieces as long as the post spacing: a swept drone meets a short thin box
    // reliably, where the sweep can slip past one slender box the whole span long.
    const int pieces = static_cast<int>(std::ceil(span / 1.6f));
    const float piece = span / static_cast<float>(pieces);
    std::vector<Transform3D> posts, handrails, strips, mid_rails;
    for (float s : {-1.0f, 1.0f}) {
        const float rz = z0 + s * RAIL_Z;
        for (float x : stations(-FOOT_HALF, FOOT_HALF, 1.6f))
            posts.push_back(Transform3D::translated({x, 6.55f, rz}));
        for (int k = 0; k < pieces; ++k) {
            const float x = -FOOT_HALF + piece * (static_cast<float>(k) + 0.5f);
            handrails.push_back(Transform3D::translated({x, HANDRAIL_Y, rz}));
            strips.push_back(Transform3D::translated({x, 7.05f, rz - s * 0.05f}));
            for (float y : {6.38f, 6.72f}) mid_rails.push_back(Transform3D::translated({x, y, rz}));
        }
        col.push_back(
            AABB::from_min_max({-FOOT_HALF, EMB_FOOT_Y, rz - 0.12f}, {FOOT_HALF, 7.15f, rz + 0.12f}));

        // The arch over this railing, in 24 straight tubes, and its hangers down to the handrail.
        for (int k = 0; k < 24; ++k) {
            float x0 = -FOOT_HALF + span * static_cast<float>(k) / 24.0f;
            float x1 = -FOOT_HALF + span * static_cast<float>(k + 1) / 24.0f;
            Vec3 a(x0, foot_arch_y(x0), rz), b(x1, foot_arch_y(x1), rz);
            _pipe_between(root, a, b, 0.3f, steel);
            col.push_back(AABB::from_min_max(glm::min(a, b) - Vec3(0.3f), glm::max(a, b) + Vec3(0.3f)));
        }
        for (float x : stations(-36.0f, 36.0f, 4.0f)) {
            const float top = foot_arch_y(x);
            _pipe_between(root, Vec3(x, HANDRAIL_Y, rz), Vec3(x, top, rz), 0.035f, dark);
            col.push_back(
                AABB::from_min_max({x - 0.06f, EMB_FOOT_Y, rz - 0.06f}, {x + 0.06f, top, rz + 0.06f}));
        }
    }
    _multi_box(root, Vec3(0.06f, 1.1f, 0.06f), posts, steel);
    _multi_box(root, Vec3(piece, 0.07f, 0.12f), handrails, steel);
    _multi_box(root, Vec3(piece, 0.025f, 0.03f), strips, _emat(Color(0.75f, 0.88f, 1.0f), 1.4f));
    _multi_box(root, Vec3(piece, 0.03f, 0.03f), mid_rails, steel);
    for (float x : stations(-24.0f, 24.0f, 8.0f)) {
        const float y = foot_arch_y(x);
        _box_mat(root, Vec3(x, y, z0), Vec3(0.22f, 0.22f, 5.0f), steel);
        col.push_back({Vec3(x - 0.15f, y - 0.15f, z0 - 2.6f), Vec3(0.3f, 0.3f, 5.2f)});
    }

    // Each end: an abutment on the promenade, a landing and stairs down toward +z.
    constexpr int STEPS = 30;
    constexpr float TREAD = 0.32f, RISE = 0.2f;
    const float stair_z = z0 + 2.6f;
    for (float s : {-1.0f, 1.0f}) {
        _emb_xbox(root, s, 41.0f, 44.5f, 0.0f, GIRDER_LOW, z0 - 2.4f, z0 + 2.4f, concrete, col);
        _emb_xbox(root, s, 41.5f, 44.5f, GIRDER_LOW, EMB_FOOT_Y, z0 - 2.6f, z0 + 2.6f, steel, col);
        for (int i = 0; i < STEPS; ++i) {
            const float top = EMB_FOOT_Y - RISE * static_cast<float>(i + 1);
            if (top <= 1e-4f) continue;  // the last step is the promenade itself
            const float za = stair_z + TREAD * static_cast<float>(i);
            _emb_xbox(root, s, 41.8f, 44.2f, 0.0f, top, za, za + TREAD, concrete, col);
        }
        const float end_z = stair_z + TREAD * STEPS;
        for (float x : {44.25f, 41.75f})
            _pipe_between(root, Vec3(s * x, 7.0f, stair_z), Vec3(s * x, 1.0f, end_z), 0.035f, steel);
    }
}

}  // namespace kestro
