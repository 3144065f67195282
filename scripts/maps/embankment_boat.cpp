/*
 * Builds one moored or passing boat from simple shapes and gives it a single box collider.
 * _emb_boat extrudes the hull and its stripe from one plan, then fills a child node with the
 * fittings of either a river tram or a motor boat. Fittings are placed in the boat's own frame,
 * with the waterline at y 0, the bow toward -z and fb as the deck height. The height returned by
 * the fittings builder sets the top of the collider, so it must be measured from that same
 * waterline.
 */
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

// The plan of a hull, x across and y along with the bow at +y: a square stern with 1 m chamfers and a
// pointed bow.
PolygonMesh::Polygon hull_plan(float hb, float hl, float grow) {
    // Points run counter-clockwise. The chamfer is a fixed 1 m, so hl must exceed about 0.71 or
    // the sides would fold over themselves.
    PolygonMesh::Polygon plan = {{-0.82f * hb, -hl},       {0.82f * hb, -hl},       {hb, -hl + 1.0f},
                                 {hb, 0.42f * hl},         {0.62f * hb, 0.8f * hl}, {0.0f, hl},
                                 {-0.62f * hb, 0.8f * hl}, {-hb, 0.42f * hl},       {-hb, -hl + 1.0f}};
    for (Vec2& p : plan) p *= grow;
    return plan;
}

// The hull's plan stands on the water with its extrusion going up and its bow to -z.
MeshInstance3D* hull_part(Node3D* root, const PolygonMesh::Polygon& plan, float y0, float y1,
                          const Transform3D& at, std::shared_ptr<Material> m) {
    // Turning -90 degrees about x sends the plan's +y to -z and the extrusion's +z to +y.
    static const Mat3 STAND = Transform3D::basis_from_euler_yxz(Vec3(-HALF_PI, 0.0f, 0.0f));
    auto* node = root->emplace_child<MeshInstance3D>("Hull", PolygonMesh::extrude(plan, y0, y1));
    node->set_material_override(std::move(m));
    // STAND must be applied first, hence on the right; the yaw then turns a hull that is already
    // upright.
    node->set_transform(Transform3D(at.basis * STAND, at.origin));
    return node;
}

// A river tram's deckhouse; gives the height of its fittings above the deck line.
float tram_fittings(Node3D* f, float length, float beam, float fb, const std::shared_ptr<Material>& white) {
    const float hb = beam * 0.5f, hl = length * 0.5f;
    // The cabin sits 1.6 m aft of the middle. At length 30 it is 18 m long, from z -7.4 to 10.6;
    // it ends before the stern only for lengths above 8.
    const float cl = 0.6f * length, cz = 1.6f;
    const float front = cz - cl * 0.5f, rear = cz + cl * 0.5f;
    Maps::_box_mat(f, Vec3(0.0f, fb + 0.45f, cz), Vec3(beam - 1.0f, 0.9f, cl), white);
    Maps::_box_mat(f, Vec3(0.0f, fb + 1.45f, cz), Vec3(beam - 1.12f, 1.1f, cl - 0.2f),
                   Maps::_glass_mat(true));
    std::vector<Transform3D> pillars;
    // The 0.01 keeps the last pair of pillars when the summed steps land a hair past rear.
    for (float z = front; z <= rear + 0.01f; z += 2.2f)
        for (float s : {-1.0f, 1.0f})
            pillars.push_back(Transform3D::translated({s * (beam - 1.0f) * 0.5f, fb + 1.45f, z}));
    Maps::_multi_box(f, Vec3(0.12f, 1.1f, 0.14f), pillars, white);
    Maps::_box_mat(f, Vec3(0.0f, fb + 2.1f, cz), Vec3(beam - 0.5f, 0.2f, cl + 1.2f), white);
    Maps::_box_mat(f, Vec3(0.0f, fb + 2.75f, front + 1.6f), Vec3(2.4f, 1.1f, 2.0f), Maps::_glass_mat());
    Maps::_box_mat(f, Vec3(0.0f, fb + 3.38f, front + 1.6f), Vec3(2.6f, 0.16f, 2.2f), white);
    Maps::_cyl(f, Vec3(0.0f, fb + 4.6f, rear - 0.5f), 0.03f, 0.04f, 4.6f, Color(0.85f, 0.85f, 0.85f), 6);
    Maps::_box_mat(f, Vec3(0.45f, fb + 6.4f, rear - 0.5f), Vec3(0.9f, 0.55f, 0.02f),
                   Maps::_fabric_mat(Color(0.75f, 0.12f, 0.12f)));

    std::vector<Transform3D> posts;
    // Remembers the last post actually placed, so the rail ends there and not at the cabin front.
    float last = -hl + 2.5f;
    for (float z = -hl + 2.5f; z < front; z += 1.2f) {
        last = z;
        for (float s : {-1.0f, 1.0f})
            posts.push_back(Transform3D::translated({s * (hb - 0.25f), fb + 0.5f, z}));
    }
    // No post fits at lengths of 4.5 or less. At length 30 five pairs stand from z -12.5 to -7.7,
    // giving a 4.8 m rail; a single pair would give length zero, which the minimum of 0.06
    // prevents.
    if (!posts.empty()) {
        Maps::_multi_box(f, Vec3(0.05f, 1.0f, 0.05f), posts, white);
        const float first = -hl + 2.5f;
        std::vector<Transform3D> rails;
        for (float s : {-1.0f, 1.0f})
            rails.push_back(Transform3D::translated({s * (hb - 0.25f), fb + 1.0f, (first + last) * 0.5f}));
        Maps::_multi_box(f, Vec3(0.06f, 0.06f, std::max(last - first, 0.06f)), rails, white);
    }
    const std::string buoy = real("lifebuoy/lifebuoy_1k.gltf");
    for (float s : {-1.0f, 1.0f})
        Maps::_spawn_real(f, buoy, Vec3(s * ((beam - 1.0f) * 0.5f + 0.08f), fb + 0.1f, cz + 3.0f),
                          s * HALF_PI);
    // Includes fb and just covers the wheelhouse roof at fb + 3.46; the thin mast and flag rise
    // above it.
    return fb + 3.5f;
}

// A motor boat's deck, windscreen, console and outboard; gives the height of its fittings.
float launch_fittings(Node3D* f, float length, float beam, float fb, const std::shared_ptr<Material>& white) {
    Maps::_box_mat(f, Vec3(0.0f, fb + 0.02f, 0.6f), Vec3(beam - 0.5f, 0.04f, 0.55f * length),
                   Maps::_pbr("Planks037A", Vec3(1.0f, 2.0f, 1.0f)));
    // The positive turn about x, about 29 degrees, leans the top of the glass back toward the
    // stern.
    Maps::_box_mat(f, Vec3(0.0f, fb + 0.3f, -0.6f), Vec3(beam - 0.4f, 0.5f, 0.04f), Maps::_glass_mat())
        ->set_rotation({0.5f, 0.0f, 0.0f});
    Maps::_box_mat(f, Vec3(0.0f, fb + 0.25f, 1.2f), Vec3(beam - 0.7f, 0.5f, 0.6f), white);
    Maps::_box_mat(f, Vec3(0.0f, fb + 0.1f, length * 0.5f + 0.25f), Vec3(0.4f, 0.9f, 0.5f),
                   Maps::_mat(Color(0.08f, 0.08f, 0.09f)));
    return fb + 0.6f;
}

}  // namespace

void Maps::_emb_boat(Node3D* root, std::vector<ColliderBox>& col, const Vec3& c, float yaw, float length,
                     float beam, bool big, const Color& paint) {
    const float hb = beam * 0.5f, hl = length * 0.5f;
    const float fb = big ? 1.1f : 0.55f;
    const Transform3D at(yaw_basis(yaw), c);
    hull_part(root, hull_plan(hb, hl, 1.0f), -0.6f, fb, at, plain_material(paint, 0.1f, 0.35f));
    // Growing the plan by 1.2% lifts the stripe off the hull's sides, which would otherwise
    // coincide with it.
    hull_part(root, hull_plan(hb, hl, 1.012f), fb - 0.42f, fb - 0.22f, at, _mat(Color(0.08f, 0.13f, 0.26f)));

    auto* fittings = root->emplace_child<Node3D>("Boat");
    // Uses the plain transform without the hull's extra tilt, so y stays up for the fittings.
    fittings->set_transform(at);
    // Made per boat, never cached.
    const auto white = plain_material(Color(0.93f, 0.93f, 0.92f), 0.0f, 0.4f);
    const float height = big ? tram_fittings(fittings, length, beam, fb, white)
                             : launch_fittings(fittings, length, beam, fb, white);

    Vec2 half(hb, hl);
    // The collider cannot turn, so a boat lying across z swaps its extents: 5 by 30 m at a quarter
    // turn becomes 30 along x. The fit is exact only at quarter turns.
    if (std::abs(std::sin(yaw)) > 0.5f) std::swap(half.x, half.y);
    // The box starts at the hull's bottom, 0.6 below c.y, so the same 0.6 is added to the height:
    // a big boat gets 4.6 + 0.6 = 5.2 m.
    col.push_back(
        {Vec3(c.x - half.x, c.y - 0.6f, c.z - half.y), Vec3(2.0f * half.x, height + 0.6f, 2.0f * half.y)});
}

}  // namespace kestro
