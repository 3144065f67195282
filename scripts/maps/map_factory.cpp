/*
 * Builds a fenced factory yard with warehouses, an office, tanks, chimneys, container stacks and
 * scattered props. _map_factory calls the helpers in a fixed order, and one seeded generator runs
 * through them, so an extra draw in one place changes what is placed after it. Solid parts add
 * boxes, given as lowest corner and size, to meta.colliders. The halls share one cut version of
 * their cladding, made with the first hall and kept in _wh_cut_mesh.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;

namespace {

const Color PALETTE[] = {
    {0.52f, 0.16f, 0.11f}, {0.09f, 0.24f, 0.4f},  {0.44f, 0.38f, 0.13f},
    {0.16f, 0.32f, 0.2f},  {0.32f, 0.33f, 0.34f},
};
// Highest valid index, not a count; it must follow the length of PALETTE, because container_stack
// uses it as the upper bound of its draw.
constexpr int PALETTE_LAST = 4;
constexpr int PALETTE_INSIDE_LAST = 3;  // the halls hold the first four colours

constexpr float HALL_XS[] = {-96.0f, -48.0f, 0.0f, 48.0f, 96.0f};
// The order matters: the halls' contents come from the shared generator in turn, so swapping two
// entries changes what both hold.
constexpr float HALLS_FILLED[] = {0.0f, -48.0f, 48.0f};
constexpr float FRONT_Z = 40.0f;
constexpr float HALL_W = 16.0f;
constexpr float HALL_D = 46.0f;
constexpr float CONTAINER_H = 2.62f;

const Vec3 FACTORY_SPAWN{0.0f, 0.12f, 105.0f};

std::string real(const char* name) {
    return std::string(Maps::REAL) + name + "/" + name + "_1k.gltf";
}

float draw(Rng& rng, float a, float b) {
    return static_cast<float>(rng.randf_range(a, b));
}
float draw01(Rng& rng) {
    return static_cast<float>(rng.randf());
}

std::shared_ptr<StandardMaterial> surface(const char* set, float u, float v, float w, const Color& tint) {
    return Maps::_pbr(set, Vec3(u, v, w), false, tint);
}

void label(Node3D* parent, const std::string& text, const Vec3& pos, float yaw, int font_size, float pixel,
           const Color& c, int outline, const Color& outline_c) {
    auto* l = parent->emplace_child<Label3D>("Label", text);
    l->set_position(pos);
    l->set_rotation(Vec3(0.0f, yaw, 0.0f));
    l->font_size = font_size;
    l->pixel_size = pixel;
    l->color = c;
    l->outline_size = outline;
    l->outline_color = outline_c;
}

// Boxes of one size at many places, as one instanced mesh.
void box_row(Node3D* parent, const Vec3& size, const std::vector<Vec3>& at, std::shared_ptr<Material> m) {
    std::vector<Transform3D> xforms;
    for (const Vec3& p : at) xforms.push_back(Transform3D::translated(p));
    Maps::_multi_box(parent, size, xforms, std::move(m));
}

// The local transforms from `ancestor` (its own included) down to `node`.
Transform3D relative_to(const Node3D* node, const Node3D* ancestor) {
    // With the hall as ancestor the result is in the space of the hall's parent, the same space
    // front_z is given in.
    return ancestor->transform() * node->transform_relative_to(ancestor);
}

bool contains_metal(const std::string& name) {
    std::string lower(name);
    // std::tolower is undefined for most negative values, and plain char may be signed, so the
    // lambda takes unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("metal") != std::string::npos;
}

// The cladding: the first mesh whose first material is "Metal", else the first node named like metal.
MeshInstance3D* find_cladding(Node3D* hall) {
    // Two passes, so a material match anywhere in the tree beats a name match that comes earlier.
    // Both require a mesh with a surface, which open_front relies on when it reads surface 0.
    std::vector<MeshInstance3D*> meshes = mesh_nodes(hall);
    for (MeshInstance3D* mi : meshes)
        if (mi->mesh() && mi->mesh()->surface_count() > 0 && mi->mesh()->surface_material(0) &&
            mi->mesh()->surface_material(0)->resource_name() == "Metal")
            return mi;
    for (MeshInstance3D* mi : meshes)
        if (mi->mesh() && mi->mesh()->surface_count() > 0 && contains_metal(mi->name())) return mi;
    return nullptr;
}

// The cladding with the triangles of the front end removed, the other surfaces unchanged; none when
// the first surface has no index list.
std::shared_ptr<Mesh> open_front(const MeshInstance3D& mi, const Transform3D& xf, float front_z) {
    const Mesh& src = *mi.mesh();
    const MeshSurface& first = src.surface(0);
    if (first.indices.empty()) return nullptr;
    std::vector<uint32_t> kept;
    kept.reserve(first.indices.size());
    int removed = 0;
    const size_t total = first.indices.size() / 3;
    for (size_t t = 0; t < total; ++t) {
        const uint32_t* tri = &first.indices[t * 3];
        if (std::max({tri[0], tri[1], tri[2]}) >= first.vertices.size()) continue;  // broken file
        Vec3 a = xf.xform(first.vertices[tri[0]]);
        Vec3 b = xf.xform(first.vertices[tri[1]]);
        Vec3 c = xf.xform(first.vertices[tri[2]]);
        Vec3 mid = (a + b + c) / 3.0f;
        // The cross product is not of unit length, so nz divides by its length to get the cosine
        // between the normal and the z axis; above 0.5 means within 60 degrees. A triangle of
        // almost no area gets 0 and is kept. The absolute value makes the winding irrelevant.
        Vec3 n = glm::cross(b - a, c - a);
        float n2 = glm::dot(n, n);
        float nz = n2 > 0.000001f ? std::abs(n.z) / std::sqrt(n2) : 0.0f;
        // With front_z = 40 this takes triangles centred beyond z = 39.3 that face along z. The
        // height limits spare those at floor level and those above the opening.
        if (mid.z > front_z - 0.7f && mid.y > 0.08f && mid.y < 4.95f && nz > 0.5f) {
            ++removed;
            continue;
        }
        kept.insert(kept.end(), tri, tri + 3);
    }
    // Works on a copy, so the mesh that came with the model keeps its front.
    auto out = std::make_shared<Mesh>(src);
    out->edit_surface(0).indices = std::move(kept);
    char line[128];
    std::snprintf(line, sizeof line, "СКЛАД: срезано %d из %zu треугольников торца", removed, total);
    Log::line(line);
    return out;
}

// Places two containers on each side and a crate every 8 units, on alternating sides. Containers
// are centred 5.4 from the middle and crates 2.6 to 3.4, which leaves the centre line open. With
// front_z = 40 the containers stand at z = 30 and 14, the crates at 34, 26, 18 and 10.
void warehouse_inside(Node3D* root, float cx, float front_z, std::vector<ColliderBox>& col, Rng& rng) {
    for (float side : {-1.0f, 1.0f})
        for (int i = 0; i < 2; ++i) {
            Color c = PALETTE[rng.randi_range(0, PALETTE_INSIDE_LAST)];
            Maps::_factory_container(root, Vec3(cx + 5.4f * side, 0.03f, front_z - 10.0f - 16.0f * i), c,
                                     &col);
        }
    for (int i = 0; i < 4; ++i) {
        float side = i % 2 == 0 ? -1.0f : 1.0f;
        float off = draw(rng, 2.6f, 3.4f);
        float yaw = draw01(rng) * TAU;
        Maps::_spawn_real(root, real("plastic_crate_03"),
                          Vec3(cx + side * off, 0.03f, front_z - 6.0f - 8.0f * i), yaw, 0.85f, &col, 0.8f);
    }
}

// Values from `from` to `to` inclusive every `step`.
std::vector<float> every(float from, float to, float step) {
    // The margin of 0.001 keeps the end point when repeated addition drifts slightly past it. The
    // end appears only when the steps meet it: 51 to 69 by 4 stops at 67. The step must be
    // positive, or the loop does not finish.
    std::vector<float> out;
    for (float v = from; v <= to + 0.001f; v += step) out.push_back(v);
    return out;
}

// Builds an office block around b: a solid body, pilasters, glazing, entrance and roof. Storeys
// are 3.6 high, so three floors give h = 11.6. The body is the one part that gets a collider; the
// rest is trim on its faces and roof.
void factory_office(Node3D* root, const Vec3& b, float w, float d, int floors,
                    std::vector<ColliderBox>& col) {
    const float h = 3.6f * floors + 0.8f;
    auto body = surface("Concrete034", w / 4, h / 4, d / 6, Color(0.64f, 0.63f, 0.6f));
    auto band = surface("Concrete034", w / 4, 0.5f, 1, Color(0.5f, 0.5f, 0.48f));
    auto frame = surface("Metal032", 2, 1, 1, Color(0.22f, 0.24f, 0.26f));
    Maps::_box_mat(root, Vec3(b.x, h / 2, b.z), Vec3(w, h, d), body, &col);
    Maps::_box_mat(root, Vec3(b.x, 0.5f, b.z), Vec3(w + 0.5f, 1.0f, d + 0.5f),
                   surface("Concrete034", w / 4, 1, 1, Color(0.4f, 0.4f, 0.39f)));
    for (int f = 1; f <= floors; ++f)
        Maps::_box_mat(root, Vec3(b.x, 0.55f + 3.6f * f, b.z), Vec3(w + 0.4f, 0.42f, d + 0.4f), band);

    const float py = h / 2 + 0.2f;
    std::vector<Vec3> west, front;
    for (float z : every(b.z - d / 2, b.z + d / 2, 4.0f)) west.emplace_back(b.x - w / 2 - 0.28f, py, z);
    // Pilasters near the middle are skipped to leave the entrance free; with b.x = 62 and w = 34
    // those at x = 61 and 65 drop out.
    for (float x : every(b.x - w / 2, b.x + w / 2, 4.0f))
        if (std::abs(x - b.x) >= 3.2f) front.emplace_back(x, py, b.z + d / 2 + 0.28f);
    box_row(root, Vec3(0.5f, h - 0.4f, 0.45f), west, body);
    box_row(root, Vec3(0.45f, h - 0.4f, 0.5f), front, body);

    auto warm = Maps::_glass_mat(true);
    std::vector<Vec3> along, ends;
    for (int f = 0; f < floors; ++f) {
        float y = 2.0f + 3.6f * f;
        for (float s : {-1.0f, 1.0f}) {
            // The panes are 0.06 thick and start at the wall; the frame bars collected below are
            // 0.12 thick, so they stand out in front of the glass.
            Maps::_box_mat(root, Vec3(b.x, y, b.z + s * (d / 2 + 0.03f)), Vec3(w - 2, 2.1f, 0.06f), warm);
            Maps::_box_mat(root, Vec3(b.x + s * (w / 2 + 0.03f), y, b.z), Vec3(0.06f, 2.1f, d - 2), warm);
            for (float x = b.x - w / 2 + 2; x < b.x + w / 2 - 1; x += 4.0f)
                along.emplace_back(x, y, b.z + s * (d / 2 + 0.06f));
            for (float z = b.z - d / 2 + 2; z < b.z + d / 2 - 1; z += 4.0f)
                ends.emplace_back(b.x + s * (w / 2 + 0.06f), y, z);
        }
    }
    box_row(root, Vec3(0.2f, 2.4f, 0.12f), along, frame);
    box_row(root, Vec3(0.12f, 2.4f, 0.2f), ends, frame);

    const float fz = b.z + d / 2;
    Maps::_box_mat(root, Vec3(b.x, 0.15f, fz + 1.6f), Vec3(11, 0.3f, 3.2f),
                   surface("Concrete048", 5, 1, 2, Color(0.8f, 0.79f, 0.76f)));
    Maps::_box_mat(root, Vec3(b.x, 1.6f, fz + 0.1f), Vec3(4.2f, 3.0f, 0.14f), warm);
    Maps::_box_mat(root, Vec3(b.x, 3.8f, fz + 2.2f), Vec3(9, 0.4f, 4.4f),
                   surface("Metal032", 4, 1, 2, Color(0.3f, 0.32f, 0.34f)));
    for (float s : {-1.0f, 1.0f})
        Maps::_cyl(root, Vec3(b.x + 3.6f * s, 1.9f, fz + 4.0f), 0.12f, 0.12f, 3.8f, Color(0.5f, 0.5f, 0.5f),
                   8);

    // The parapet is set in by half its thickness of 0.4, which keeps its outer faces flush with
    // the walls.
    for (float s : {-1.0f, 1.0f}) {
        Maps::_box_mat(root, Vec3(b.x + s * (w / 2 - 0.2f), h + 0.4f, b.z), Vec3(0.4f, 0.8f, d), body);
        Maps::_box_mat(root, Vec3(b.x, h + 0.4f, b.z + s * (d / 2 - 0.2f)), Vec3(w, 0.8f, 0.4f), body);
    }
    Maps::_box_mat(root, Vec3(b.x + w / 2 - 6, h + 2.0f, b.z - d / 2 + 5), Vec3(7, 4, 6), body);
    Maps::_box_mat(root, Vec3(b.x + w / 2 - 6, h + 4.1f, b.z - d / 2 + 5), Vec3(7.6f, 0.3f, 6.6f), band);
    const std::string aircon = real("exterior_aircon_unit");
    for (int i = 0; i < 5; ++i)
        Maps::_spawn_real(root, aircon, Vec3(b.x - 12 + 6.0f * i, h + 0.8f, b.z - 3), 0.0f, 1.4f, nullptr,
                          0.0f);
    Maps::_spawn_real(root, aircon, Vec3(b.x + w / 2 + 0.4f, 6.0f, b.z + 2.0f), HALF_PI, 1.4f, nullptr, 0.0f);

    label(root, "ЗАВОД №9", Vec3(b.x, h - 0.9f, fz + 0.7f), 0.0f, 76, 0.017f, Color(0.9f, 0.9f, 0.92f), 12,
          Color(0.05f, 0.05f, 0.05f, 0.8f));
    label(root, "ЗАВОД №9", Vec3(b.x - w / 2 - 0.7f, h - 0.5f, b.z + 1.0f), -HALF_PI, 86, 0.02f,
          Color(0.95f, 0.82f, 0.35f), 14, Color(0.05f, 0.05f, 0.05f, 0.85f));
}

// Builds an upright tank on p with dome, ladder and railing. The dome is centred on the top rim,
// so its lower half is hidden in the cylinder. The ladder stands on the +x side with rungs every h
// / 20 from 0.7 up: for h = 15 the last is at 13.45. The collider is a square box as high as the
// wall, without the dome.
void factory_tank(Node3D* root, const Vec3& p, float r, float h, std::vector<ColliderBox>& col) {
    auto steel = surface("Metal032", 1.7f * r, h / 2.5f, 1, Color(0.78f, 0.79f, 0.8f));
    auto rail = surface("Metal032", 1, 1, 1, Color(0.5f, 0.52f, 0.54f));
    mesh_at(root, "Tank", PrimitiveMesh::cylinder(r, r, h, 32), p + Vec3(0, h / 2, 0), steel);
    col.push_back({p - Vec3(r, 0, r), Vec3(2 * r, h, 2 * r)});
    mesh_at(root, "TankDome", PrimitiveMesh::sphere(r, 0.8f * r, 32, 12), p + Vec3(0, h, 0), steel);
    std::vector<Vec3> rungs;
    for (int i = 0; i < 18; ++i) rungs.push_back(p + Vec3(r + 0.25f, 0.7f + i * h / 20, 0));
    box_row(root, Vec3(0.12f, 0.08f, 0.7f), rungs, rail);
    for (float s : {-1.0f, 1.0f})
        Maps::_box_mat(root, p + Vec3(r + 0.25f, h / 2, 0.35f * s), Vec3(0.08f, h, 0.08f), rail);
    mesh_at(root, "TankRailing", PrimitiveMesh::torus(r + 0.1f, r + 0.16f, 32, 6), p + Vec3(0, h - 0.7f, 0),
            rail);
}

// The shaft narrows from r at the foot to 0.62 * r at the top, and the collider keeps the foot's
// width all the way up.
void factory_chimney(Node3D* root, const Vec3& p, float h, float r, std::vector<ColliderBox>& col) {
    mesh_at(root, "Chimney", PrimitiveMesh::cylinder(0.62f * r, r, h, 28), p + Vec3(0, h / 2, 0),
            surface("Concrete034", 10, h / 3, 1, Color(0.78f, 0.75f, 0.71f)));
    col.push_back({p - Vec3(r, 0, r), Vec3(2 * r, h, 2 * r)});
    for (int i = 0; i < 4; ++i) {
        float y = 0.35f * h + 0.16f * h * i;
        // Shaft radius at height y, plus 3 percent so the band shows. For h = 56 and r = 3.4 the
        // first band is at y = 19.6, where the shaft is 2.95 and the band 3.04.
        float at = 1.03f * (r + (0.62f * r - r) * y / h);
        mesh_at(root, "ChimneyBand", PrimitiveMesh::cylinder(at, at, 0.055f * h, 28), p + Vec3(0, y, 0),
                Maps::_mat(Color(0.62f, 0.13f, 0.1f)));
    }
    add_omni(root, "ChimneyLight", p + Vec3(0, h + 1, 0), Color(1.0f, 0.15f, 0.1f), 2.0f, 12.0f, 1.0f);
    mesh_at(root, "ChimneyBeacon", PrimitiveMesh::sphere(0.45f, 0.9f, 16, 8), p + Vec3(0, h + 1, 0),
            Maps::_emat(Color(1.0f, 0.1f, 0.05f), 4.0f));
}

// A portal crane over g: four legs, 64 apart along x and 12 along z, carry the beam. The legs
// alone get colliders.
void factory_gantry(Node3D* root, const Vec3& g, std::vector<ColliderBox>& col) {
    auto yellow = surface("Metal032", 6, 2, 2, Color(0.86f, 0.62f, 0.12f));
    auto dark = surface("Metal032", 3, 3, 1, Color(0.26f, 0.28f, 0.3f));
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            Maps::_box_mat(root, g + Vec3(32 * sx, 9.5f, 6 * sz), Vec3(1.5f, 19, 1.5f), yellow, &col);
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            Maps::_box_mat(root, g + Vec3(32 * sx, 7, 8 * sz), Vec3(0.7f, 16, 0.7f), dark)
                ->set_rotation(Vec3(0.5f * sz, 0, 0));
    Maps::_box_mat(root, g + Vec3(0, 19, 0), Vec3(68, 2, 2), yellow);
    Maps::_box_mat(root, g + Vec3(0, 17, 0), Vec3(68, 0.6f, 1.2f), dark);
    Maps::_box_mat(root, g + Vec3(-4, 17.4f, 0), Vec3(4.5f, 1.8f, 3.4f), dark);
    // The cable reaches from 17.5 down to 5.5, so its ends sit inside the trolley and the load.
    Maps::_box_mat(root, g + Vec3(-4, 11.5f, 0), Vec3(0.08f, 12, 0.08f), dark);
    Maps::_box_mat(root, g + Vec3(-4, 5.5f, 0), Vec3(2.2f, 1.0f, 1.6f),
                   surface("Metal032", 2, 1, 1, Color(0.72f, 0.3f, 0.12f)));
    Maps::_box_mat(root, g + Vec3(24, 10, 5.5f), Vec3(4, 0.3f, 4), dark);
}

void factory_truck(Node3D* root, const Vec3& p, float yaw, std::vector<ColliderBox>& col, const Color& tint) {
    auto* truck = root->emplace_child<Node3D>("Truck");
    truck->set_transform(Transform3D(yaw_basis(yaw), p));
    auto paint = surface("Metal032", 3, 2, 2, tint);
    auto dark = surface("Metal032", 2, 2, 1, Color(0.16f, 0.17f, 0.18f));
    struct Part {
        Vec3 pos, size;
        int look;  // 0 dark, 1 paint, 2 glass
    };
    static const Part PARTS[] = {
        {{0, 0.95f, 0}, {2.2f, 0.5f, 8.2f}, 0},       {{0, 2.2f, 2.7f}, {2.4f, 2.4f, 2.5f}, 1},
        {{0, 2.9f, 3.96f}, {2.0f, 1.0f, 0.08f}, 2},   {{0, 1.2f, 4.15f}, {2.3f, 0.5f, 0.25f}, 0},
        {{0, 1.55f, -1.6f}, {2.45f, 0.35f, 6.4f}, 0}, {{0, 3.05f, -1.6f}, {2.45f, 2.6f, 6.2f}, 1},
        {{0, 4.35f, -1.6f}, {2.5f, 0.18f, 6.3f}, 0},
    };
    // The order must match the numbers in Part::look.
    const std::shared_ptr<Material> looks[] = {dark, paint, Maps::_glass_mat(false)};
    for (const Part& part : PARTS) Maps::_box_mat(truck, part.pos, part.size, looks[part.look]);
    // One mesh serves the six wheels; the quarter turn about z lays the cylinder's axis across the
    // truck.
    std::shared_ptr<Mesh> wheel = PrimitiveMesh::cylinder(0.55f, 0.55f, 0.42f, 18);
    for (float z : {3.0f, -0.6f, -3.0f})
        for (float s : {-1.0f, 1.0f})
            mesh_at(truck, "Wheel", wheel, Vec3(1.15f * s, 0.55f, z), dark)
                ->set_rotation(Vec3(0, 0, HALF_PI));
    // This box is in map space and does not turn with the truck. It suits a truck standing along
    // z, and the calls pass a yaw of 0 or PI.
    col.push_back({p + Vec3(-1.5f, 0, -4.6f), Vec3(3.0f, 4.5f, 9.0f)});
}

// A stack of 1 to `tiers` containers at p, each of a drawn colour.
void container_stack(Node3D* root, const Vec3& p, int tiers, Rng& rng, std::vector<ColliderBox>& col) {
    // Places one container per tier, CONTAINER_H apart, and draws one colour for each; with tiers
    // at 0 nothing is drawn or placed.
    for (int t = 0; t < tiers; ++t) {
        Color c = PALETTE[rng.randi_range(0, PALETTE_LAST)];
        Maps::_factory_container(root, p + Vec3(0, CONTAINER_H * t, 0), c, &col);
    }
}

struct FenceRun {
    Vec3 a, b;
};
// The runs are parallel to x or z, with a gap from x = -11 to 11 at z = 148 for the gate.
const FenceRun FENCE[] = {
    {{-158, 0, 148}, {-11, 0, 148}}, {{11, 0, 148}, {158, 0, 148}},     {{-158, 0, 148}, {-158, 0, -178}},
    {{158, 0, 148}, {158, 0, -178}}, {{-158, 0, -178}, {158, 0, -178}},
};

// Fixed real props: path name below REAL, position, yaw, scale, footprint shrink (0: no collider).
struct Prop {
    const char* name;
    Vec3 pos;
    float yaw, scale, shrink;
};
const Prop YARD_KIT[] = {
    {"old_military_compressor", {-30, 0.15f, -78}, -HALF_PI, 1.0f, 0.85f},
    {"portable_generator", {-24, 0.15f, -74}, 0.3f, 1.6f, 0.85f},
    {"metal_tool_chest", {-22, 0.15f, -84}, 0.0f, 1.4f, 0.85f},
};

void place(Node3D* root, const Prop& prop, std::vector<ColliderBox>& col) {
    Maps::_spawn_real(root, real(prop.name), prop.pos, prop.yaw, prop.scale, prop.shrink > 0 ? &col : nullptr,
                      prop.shrink);
}

// A seeded scatter: `count` draws of a spot, a model choice of two (when `alt` is set) and a yaw.
struct Scatter {
    float x0, x1, z0, z1;
    const char* name;
    float scale;
    const char* alt;  // picked when u >= 0.5
    float alt_scale;
    float shrink;
};

// A spot takes four draws, or three without `alt`, because the choice is then skipped. Adding an
// `alt` to a scatter therefore shifts everything drawn later. The values are drawn in separate
// statements to fix their order.
void scatter(Node3D* root, const Scatter& s, int count, Rng& rng, std::vector<ColliderBox>& col) {
    for (int i = 0; i < count; ++i) {
        float x = draw(rng, s.x0, s.x1);
        float z = draw(rng, s.z0, s.z1);
        bool first = !s.alt || draw01(rng) < 0.5f;
        float yaw = draw01(rng) * TAU;
        place(root, {first ? s.name : s.alt, Vec3(x, 0, z), yaw, first ? s.scale : s.alt_scale, s.shrink},
              col);
    }
}

}  // namespace

// Splits the run into panels of about 8 units, at least one. The stretch from x = -158 to -11 is
// 147 long, so 18 panels stand 8.17 apart. They keep unit scale; the spacing takes up the
// difference.
void Maps::_factory_fence(Node3D* root, const Vec3& a, const Vec3& b, std::vector<ColliderBox>* col) {
    const int n = std::max(1, static_cast<int>(std::lround(glm::length(b - a) / 8.0f)));
    const Vec3 s = (b - a) / static_cast<float>(n);
    // Turns the model's x axis along the run; z is negated because a positive yaw swings +x
    // towards -z.
    const float yaw = std::atan2(-s.z, s.x);
    const std::string model = real("modular_chainlink_fence");
    for (int i = 0; i < n; ++i) {
        Vec3 m = a + s * (i + 0.5f);
        _spawn_real(root, model, m, yaw, 1.0f, nullptr, 0.0f);
        // Along x or z this gives a wall 0.2 thick, and the extra 0.2 in length makes neighbours
        // overlap. A slanting run would get boxes as wide as each panel's whole extent.
        Vec3 size(std::abs(s.x) + 0.2f, 2.52f, std::abs(s.z) + 0.2f);
        if (col) col->push_back({Vec3(m.x - size.x / 2, 0.0f, m.z - size.z / 2), size});
    }
}

// Sets up a hall reaching from front_z back by HALL_D, with its front cut open. The model is
// duplicated, so each hall has nodes of its own. Without the model it returns early and leaves no
// colliders, lamps or sign.
void Maps::_warehouse(Node3D* root, float cx, float front_z, std::vector<ColliderBox>& col) {
    const Node3D* model = _model(WH);
    if (!model) return;
    Node3D* hall = root->add_child(model->duplicate());
    hall->set_position(Vec3(cx - HALL_W / 2, 0.03f, front_z));
    if (MeshInstance3D* cladding = find_cladding(hall)) {
        // One cut serves every hall: they differ only in x, and the cut only looks at z and y.
        if (!_wh_cut_done) {
            // The flag is set even when no cut came out, so a failed attempt is not repeated and
            // the halls keep their closed front. The sharing holds because _map_factory passes the
            // same FRONT_Z for each hall.
            _wh_cut_mesh = open_front(*cladding, relative_to(cladding, hall), front_z);
            _wh_cut_done = true;
        }
        if (_wh_cut_mesh) cladding->set_mesh(_wh_cut_mesh);
    }
    const float z0 = front_z - HALL_D;
    // Two sides, back and roof; the front gets no box, in keeping with the opening cut above.
    col.push_back({{cx - 8.15f, 0, z0}, {0.35f, 5.1f, HALL_D}});
    col.push_back({{cx + 7.8f, 0, z0}, {0.35f, 5.1f, HALL_D}});
    col.push_back({{cx - 8, 0, z0 - 0.15f}, {HALL_W, 5.1f, 0.35f}});
    col.push_back({{cx - 8, 4.85f, z0}, {HALL_W, 0.35f, HALL_D}});
    for (int i = 0; i < 5; ++i)
        add_omni(root, "HallLamp", Vec3(cx, 4.35f, front_z - 4.5f - 9.5f * i), Color(0.76f, 0.86f, 1.0f),
                 3.6f, 15.0f, 1.1f);
    // Counts the halls from the west by their spacing of 48: x = -96 gives 1, 0 gives 3 and 96
    // gives 5.
    int number = static_cast<int>(std::lround((cx + 96.0f) / 48.0f + 1.0f));
    label(root, "СКЛАД " + std::to_string(number), Vec3(cx, 5.55f, front_z + 0.2f), 0.0f, 96, 0.016f,
          Color(0.96f, 0.8f, 0.3f), 14, Color(0.04f, 0.04f, 0.04f, 0.9f));
}

// `density` scales the four scatters and the dead trees; buildings, stacks and lamps ignore it.
void Maps::_map_factory(Node3D* root, MapMeta& meta, float density) {
    Rng rng(seed_of(2));
    std::vector<ColliderBox>& col = meta.colliders;
    const Color road_tint(0.72f, 0.72f, 0.72f);

    _env(root, "sunset", Vec3(-0.52f, 1.06f, 0.0f), 1.15f, Color(0.82f, 0.76f, 0.69f), 680.0f, 1.02f, 0.0012f,
         Color(1.0f, 0.86f, 0.7f));
    _ground(root, 900.0f, "Asphalt033", 7.0f, 0.0f, Color(0.86f, 0.86f, 0.84f));
    _box_mat(root, Vec3(0, 0.03f, 105), Vec3(16, 0.06f, 130), surface("Asphalt033", 2.3f, 20, 1, road_tint));
    std::vector<Vec3> dashes;
    // The road's top is at 0.06 and the dashes start at 0.065, so they stay visible on it.
    for (int i = 0; i < 5; ++i) dashes.emplace_back(0, 0.075f, 136 - 22.0f * i);
    box_row(root, Vec3(0.22f, 0.02f, 7.0f), dashes, _mat(Color(0.86f, 0.72f, 0.2f)));
    _box_mat(root, Vec3(0, 0.03f, -110), Vec3(340, 0.06f, 13), surface("Asphalt033", 48, 1.9f, 1, road_tint));

    for (float cx : HALL_XS) _warehouse(root, cx, FRONT_Z, col);
    for (float cx : HALLS_FILLED) warehouse_inside(root, cx, FRONT_Z, col, rng);

    factory_office(root, Vec3(62, 0, 60), 34, 18, 3, col);
    factory_tank(root, Vec3(58, 0, -118), 8, 15, col);
    factory_tank(root, Vec3(80, 0, -118), 8, 15, col);
    factory_tank(root, Vec3(69, 0, -142), 6, 11, col);
    _box_mat(root, Vec3(69, 0.6f, -128), Vec3(46, 1.2f, 50),
             surface("Concrete034", 11, 1.2f, 12, Color(0.62f, 0.61f, 0.58f)));
    auto pipe = surface("Metal032", 4, 1, 1, Color(0.72f, 0.48f, 0.2f));
    _pipe_between(root, Vec3(58, 1.4f, -118), Vec3(80, 1.4f, -118), 0.28f, pipe);
    _pipe_between(root, Vec3(80, 1.4f, -118), Vec3(80, 1.4f, -142), 0.28f, pipe);
    factory_chimney(root, Vec3(-22, 0, -152), 56, 3.4f, col);
    factory_chimney(root, Vec3(-48, 0, -152), 44, 3.0f, col);

    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 6; ++i) {
            // About one slot in ten stays empty, and the skip comes before the slot's other draws.
            if (draw01(rng) < 0.1f) continue;
            Vec3 p(24.0f + 16.0f * row + draw(rng, -0.3f, 0.3f), 0, -14 - 14.2f * i);
            // The tier count is 1 to 3: a draw of 0.2 gives 1 + 0, 0.5 gives 1 + 1 and 0.9 gives 1
            // + 2.
            container_stack(root, p, 1 + static_cast<int>(draw01(rng) * 2.8f), rng, col);
        }

    factory_gantry(root, Vec3(44, 0, -54), col);
    for (const FenceRun& run : FENCE) _factory_fence(root, run.a, run.b, &col);
    _box_mat(root, Vec3(-19, 1.4f, 143), Vec3(7, 2.8f, 5),
             surface("Concrete034", 3, 1, 2, Color(0.8f, 0.78f, 0.72f)), &col);
    _box_mat(root, Vec3(-19, 3.0f, 143), Vec3(8, 0.3f, 6),
             surface("Metal032", 4, 1, 3, Color(0.4f, 0.42f, 0.44f)));
    _box_mat(root, Vec3(-19, 1.8f, 145.4f), Vec3(4.6f, 1.2f, 0.1f), _glass_mat(true));
    _cyl(root, Vec3(-10.5f, 1.1f, 148), 0.12f, 0.12f, 1.2f, Color(0.9f, 0.75f, 0.2f), 8);
    _box_mat(root, Vec3(-2.0f, 1.35f, 148), Vec3(16, 0.16f, 0.16f), _emat(Color(0.95f, 0.7f, 0.15f), 0.6f));
    for (int i = 0; i < 7; ++i) {
        float z = 132 - 44.0f * i;
        place(root, {"street_lamp_01", Vec3(-11.5f, 0, z), PI, 3.0f, 0.3f}, col);
        // Set back by half the spacing of 44, so the lamps on the two sides alternate.
        place(root, {"street_lamp_01", Vec3(11.5f, 0, z - 22), 0.0f, 3.0f, 0.3f}, col);
    }
    for (int i = 0; i < 4; ++i)
        place(root, {"modular_electricity_poles", Vec3(-150, 0, 60 - 70.0f * i), HALF_PI, 1, 0}, col);

    // When _ext returns false, a truck made of boxes fills the spot. The forklifts and the
    // building below have no such fallback.
    if (!_ext(root, "cargo_truck", Vec3(11.8f, 0, 84), 0.0f, &col))
        factory_truck(root, Vec3(11.5f, 0, 86), 0.0f, col, Color(0.12f, 0.26f, 0.48f));
    if (!_ext(root, "container_trailer", Vec3(12.8f, 0, -26), PI, &col))
        factory_truck(root, Vec3(12.5f, 0, -26), PI, col, Color(0.62f, 0.16f, 0.12f));
    _ext(root, "forklift", Vec3(20.5f, 0, -2.0f), 0.9f * PI, &col);
    _ext(root, "forklift", Vec3(31.0f, 0, -36.0f), -HALF_PI, &col);
    _ext(root, "forklift", Vec3(-4.0f, 0.15f, 30.0f), 0.3f, &col);
    _ext(root, "industrial_building", Vec3(-128, 0, -40), 0.4f, &col);
    factory_truck(root, Vec3(-14, 0, -72), 0.0f, col, Color(0.72f, 0.7f, 0.64f));
    auto rack = surface("Metal032", 4, 1, 1, Color(0.34f, 0.35f, 0.36f));
    for (int i = 0; i < 5; ++i) {
        // Three pipes to a layer: i = 3 and 4 lie in the second layer at y = 1.25. The shift of
        // 0.2 per pipe leaves the ends uneven.
        float x = -13 + (i % 3) * 0.82f, y = 0.45f + (i / 3) * 0.8f;
        _pipe_between(root, Vec3(x, y, 96 - 0.2f * i), Vec3(x, y, 82 - 0.2f * i), 0.38f, rack);
    }

    scatter(root, {-15.5f, -9, -88, 28, "Barrel_01", 1, "Barrel_02", 1, 0.8f}, static_cast<int>(30 * density),
            rng, col);
    scatter(root, {20, 92, -100, -14, "plastic_crate_03", 2.0f, "industrial_pastic_container", 1.2f, 0.8f},
            static_cast<int>(18 * density), rng, col);
    // No `alt` and a shrink of 0: the tyres take three draws each and get no colliders.
    scatter(root, {-135, -108, 38, 82, "old_tyre", 1, nullptr, 1, 0.0f}, static_cast<int>(8 * density), rng,
            col);
    scatter(root, {-15, -9.5f, -80, 20, "industrial_storage_cart", 1, "hand_truck", 1, 0.7f},
            static_cast<int>(7 * density), rng, col);

    for (const Prop& prop : YARD_KIT) place(root, prop, col);
    for (float z : {98.0f, 44.0f, -8.0f, -60.0f})
        place(root, {"water_manhole_cover", Vec3(4.2f, 0.07f, z), 0, 1, 0}, col);
    for (int i = 0; i < 6; ++i)
        place(root, {"plastic_crate_03", Vec3(36 + 0.9f * i, 0.02f, 82), 0.2f * i, 2.0f, 0.8f}, col);

    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i)
            container_stack(root, Vec3(17.0f + 5.0f * row, 0, 40 - 14.0f * i),
                            1 + static_cast<int>(draw01(rng) * 2.5f), rng, col);

    for (int i = 0; i < 7; ++i)
        place(root, {"concrete_road_barrier", Vec3(-9.4f, 0, 100 - 7.0f * i), HALF_PI, 1, 0.85f}, col);

    // A spot inside or behind the yard is dropped without a retry, so fewer than 26 * density
    // trees may appear. Those kept stand at least 165 out along x or in front of z = 152. A
    // dropped spot has still used two draws.
    for (int i = 0; i < static_cast<int>(26 * density); ++i) {
        float x = draw(rng, -230, 230);
        float z = draw(rng, -230, 180);
        if (std::abs(x) < 165 && z < 152) continue;
        float h = draw(rng, 6, 12);
        float yaw = draw01(rng) * TAU;
        _tree(root, "tree_dead.png", Vec3(x, 0, z), h, yaw, meta.trees, Color(1.0f, 0.92f, 0.82f), 0.3f);
    }

    // The pad below has the same x and z as FACTORY_SPAWN, but written as separate numbers, so
    // both must move together.
    meta.spawn = FACTORY_SPAWN;
    meta.spawn_yaw = 0.0f;
    _start_pad(root, Vec3(0, 0.03f, 105));
}

}  // namespace kestro
