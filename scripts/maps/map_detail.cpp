/*
 * Gives the map builders their common tools: settings lookups, colour mixing, text keys, rotations
 * and short ways to build nodes and materials. add_omni and mesh_at hang the new node under the
 * given parent and hand back a plain pointer for further set-up, while the parent's child list
 * keeps the node.
 */
#include "scripts/maps/map_detail.h"

#include <cstdio>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/standard_material.h"
#include "scripts/settings.h"

namespace kestro::map_detail {

bool graphics_on(const char* key) {
    return Settings::read<bool>(key);
}

float fog_setting() {
    return Settings::read<float>("graphics.fog");
}

// Moves each channel the fraction t of its way to 1 and sets alpha to 1: 0.4 with t = 0.5 becomes
// 0.7.
Color lightened(const Color& c, float t) {
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, 1};
}
Color darkened(const Color& c, float t) {
    return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), 1};
}

// %g keeps six significant digits, so vectors that differ beyond them get the same key.
std::string vec_key(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g,%g,%g", v.x, v.y, v.z);
    return buf;
}

Mat3 yaw_basis(float yaw) {
    return Transform3D::basis_from_euler_yxz(Vec3(0.0f, yaw, 0.0f));
}

OmniLight3D* add_omni(Node3D* parent, const char* name, const Vec3& pos, const Color& c, float energy,
                      float range, float attenuation) {
    auto* light = parent->emplace_child<OmniLight3D>(name);
    light->set_position(pos);
    light->color = c;
    light->energy = energy;
    light->range = range;
    light->attenuation = attenuation;
    light->shadow_enabled = false;
    return light;
}

MeshInstance3D* mesh_at(Node3D* parent, const char* name, std::shared_ptr<Mesh> mesh, const Vec3& pos,
                        std::shared_ptr<Material> m) {
    auto* node = parent->emplace_child<MeshInstance3D>(name, std::move(mesh));
    node->set_material_override(std::move(m));
    node->set_position(pos);
    return node;
}

std::shared_ptr<StandardMaterial> plain_material(const Color& c, float metallic, float roughness) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    m->metallic = metallic;
    m->roughness = roughness;
    return m;
}

namespace {
// A node goes in before its children, and nodes that are no mesh are still searched below.
void collect_meshes(Node* node, std::vector<MeshInstance3D*>& out) {
    if (auto* m = dynamic_cast<MeshInstance3D*>(node)) out.push_back(m);
    for (const auto& c : node->children()) collect_meshes(c.get(), out);
}
}  // namespace

std::vector<MeshInstance3D*> mesh_nodes(Node3D* root) {
    std::vector<MeshInstance3D*> out;
    collect_meshes(root, out);
    return out;
}

}  // namespace kestro::map_detail
