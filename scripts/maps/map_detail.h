#pragma once

// Small helpers shared by the map builders and the prop kit; not part of the Maps interface.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/math/transform.h"

namespace kestro {
class Material;
class Mesh;
class Node3D;
class MeshInstance3D;
class OmniLight3D;
class StandardMaterial;
}  // namespace kestro

namespace kestro::map_detail {

// The colour of every standard course's gates.
inline const Color COURSE_COLOR{1.0f, 0.55f, 0.1f};
constexpr float HALF_PI = PI * 0.5f;

// A graphics switch; without a settings store (tools, tests) every switch is at its default, on.
bool graphics_on(const char* key);
float fog_setting();
Color lightened(const Color& c, float t);
Color darkened(const Color& c, float t);
std::string vec_key(const Vec3& v);
Mat3 yaw_basis(float yaw);
// A point light without shadows.
OmniLight3D* add_omni(Node3D* parent, const char* name, const Vec3& pos, const Color& c, float energy,
                      float range, float attenuation);
// A mesh node under `parent` at `pos` drawn with `m`.
MeshInstance3D* mesh_at(Node3D* parent, const char* name, std::shared_ptr<Mesh> mesh, const Vec3& pos,
                        std::shared_ptr<Material> m);
// A plain material kept out of the run's cache, for callers that own their sharing (car paints, boats).
std::shared_ptr<StandardMaterial> plain_material(const Color& c, float metallic, float roughness);
// Every mesh node at or below `root`, depth first in tree order.
std::vector<MeshInstance3D*> mesh_nodes(Node3D* root);

}  // namespace kestro::map_detail
