#pragma once

#include "engine/scene/light_3d.h"

namespace kestro {

// The sun: shines along its turned -z axis, with cascaded shadows.
class DirectionalLight3D : public Light3D {
public:
    explicit DirectionalLight3D(std::string name = "DirectionalLight3D") : Light3D(std::move(name)) {}

    float angular_size_deg = 0.0f;  // softens shadow edges
    int shadow_split_count = 4;     // cascades: 1, 2 or 4
    float shadow_max_distance = 100.0f;
    float shadow_blur = 1.0f;

    // Unit world direction the light travels in.
    Vec3 direction() const;

protected:
    std::unique_ptr<Node3D> clone_self() const override;
};

}  // namespace kestro
