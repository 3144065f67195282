#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/math/transform.h"
#include "engine/scene/node_3d.h"

namespace kestro {

class MeshInstance3D;

// A gate of the course: centre, unit horizontal pass direction, pass radius and, for a rectangular
// opening, its half width and half height.
struct Gate {
    Vec3 pos{0.0f};
    Vec3 dir{0.0f, 0.0f, -1.0f};
    float r = 2.0f;
    float hw = 0.0f;
    float hh = 0.0f;
    bool is_rect() const { return hw > 0.0f; }
};

// An axis-aligned world box: minimum corner and size. The flight model tests these only on a map
// without exact collision.
using ColliderBox = AABB;

// A tree trunk as a vertical cylinder: axis at (x, z), trunk radius, and the tree's height above its
// base; the top is the ground height under the trunk plus `height`. Counts on every map.
struct TreeObstacle {
    float x = 0.0f;
    float z = 0.0f;
    float trunk_r = 0.35f;
    float height = 0.0f;
};

// (x, z) to a height in metres. An empty ground function means flat ground at 0; an empty water
// function means no water (where there is none a water function gives -1e9).
using HeightFunc = std::function<double(double, double)>;

// The result of building a map (and the record the builders fill while building it).
struct MapMeta {
    std::unique_ptr<Node3D> node;  // owned until the caller attaches it to the world
    Vec3 spawn{0.0f, 0.12f, 8.0f};
    float spawn_yaw = 0.0f;
    std::vector<Gate> gates;                  // the course, in flying order
    std::vector<MeshInstance3D*> gate_nodes;  // not owned: the drawn ring of each gate, same index
    std::vector<Gate> std_gates;              // the map's own course, before a user track replaced it
    bool custom = false;                      // a user track (even an empty one) was given
    bool mesh_collision = false;              // the collision body got at least one shape
    HeightFunc ground_func;
    HeightFunc water_func;
    std::vector<ColliderBox> colliders;
    std::vector<TreeObstacle> trees;
};

}  // namespace kestro
