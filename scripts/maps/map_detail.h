#pragma once

// Small helpers shared by the map builders and the prop kit; not part of the Maps interface.

#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/math/transform.h"

namespace kestro {
class Node3D;
class MeshInstance3D;
class OmniLight3D;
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
// Every mesh node at or below `root`, depth first in tree order.
std::vector<MeshInstance3D*> mesh_nodes(Node3D* root);

}  // namespace kestro::map_detail
