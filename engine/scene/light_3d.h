#pragma once

#include "engine/scene/node_3d.h"

namespace kestro {

// What every light has: colour, energy and whether it casts shadows.
class Light3D : public Node3D {
public:
    Color color{1, 1, 1, 1};
    float energy = 1.0f;
    bool shadow_enabled = false;

protected:
    explicit Light3D(std::string name) : Node3D(std::move(name)) {}
    void copy_light_to(Light3D& to) const;
};

}  // namespace kestro
