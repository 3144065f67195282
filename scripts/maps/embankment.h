#pragma once

// The embankment's frame and constants, shared by its builder files; not part of the Maps interface.
// x runs across the river (+x the east bank), z along it; the banks lie at y 0.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/rng.h"
#include "engine/math/math_types.h"
#include "engine/math/transform.h"
#include "engine/scene/polygon_mesh.h"
#include "scripts/map_meta.h"

namespace kestro {
class Material;
class MeshInstance3D;
class Node3D;
}  // namespace kestro

namespace kestro::emb {

constexpr int EMB_ID = 7;
constexpr float EMB_HW = 40.0f;     // half width of the water
constexpr float EMB_WATER = -4.5f;  // water level
constexpr float EMB_BED = -7.0f;    // river bed
constexpr float EMB_LEN = 460.0f;   // half length of the built-up stretch
constexpr float EMB_FAR = 800.0f;   // half length of river, walls, streets and promenades
constexpr float EMB_BRIDGE_Z = -120.0f;
constexpr float EMB_BRIDGE_HW = 11.0f;
constexpr float EMB_SPRING = -3.6f;  // where the arches meet the piers
constexpr float EMB_CROWN = -0.55f;  // the arches' intrados at mid-span
constexpr float EMB_DECK = 0.25f;    // the stone bridge's road surface
constexpr float EMB_FOOT_Z = 190.0f;
constexpr float EMB_FOOT_Y = 6.0f;  // the footbridge's walking surface

inline const std::vector<float> EMB_SIDE_Z = {-360, -240, -120, 0, 120, 240, 360};

struct Stair {
    float side;   // +1 east, -1 west
    float z_top;  // the flight's top, at the wall
};
inline const std::vector<Stair> EMB_STAIRS = {{1, -28}, {-1, 112}, {1, -296}};

struct Span {
    float a, b;
};
// The stone bridge's three arch openings across x, in this order.
inline const std::vector<Span> EMB_SPANS = {{16, 40}, {-12, 12}, {-40, -16}};

// What is left of [z0, z1] once every hole is cut out, in increasing z. A hole that only touches a
// piece leaves it whole.
std::vector<Span> spans(float z0, float z1, const std::vector<Span>& holes);
// The intrados height at x of the circular arch over the opening a..b, from the springs to the crown.
float arch_y(float x, float a, float b);
// The stretches of a bank's promenade where nothing stands, by side.
std::vector<Span> busy_stretches(float side);
// A z strictly inside none of the stretches.
bool free_at(float z, const std::vector<Span>& busy);

// A box by its corners, its collider box into `col` when given.
MeshInstance3D* box_between(Node3D* root, const Vec3& lo, const Vec3& hi, std::shared_ptr<Material> m,
                            std::vector<ColliderBox>* col = nullptr);
// A prism standing upright: the polygon, in (x, z) offsets from `at`, extruded from y0 to y1 above it.
MeshInstance3D* upright_prism(Node3D* root, const PolygonMesh::Polygon& xz, float y0, float y1,
                              const Transform3D& at, std::shared_ptr<Material> m);

// A real prop's path below the asset folder.
std::string real(const char* rel);

// The map's draws, as written: U(a, b), u = U(0, 1), I(a, b) inclusive.
inline float U(Rng& rng, float a, float b) {
    return static_cast<float>(rng.randf_range(a, b));
}
inline float u(Rng& rng) {
    return static_cast<float>(rng.randf());
}
inline int I(Rng& rng, int a, int b) {
    return static_cast<int>(rng.randi_range(a, b));
}

}  // namespace kestro::emb
