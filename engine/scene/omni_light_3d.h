#pragma once

#include "engine/scene/light_3d.h"

namespace kestro {

// A point light that reaches `range` metres; `attenuation` is the falloff exponent.
class OmniLight3D : public Light3D {
public:
    explicit OmniLight3D(std::string name = "OmniLight3D") : Light3D(std::move(name)) {}

    float range = 5.0f;
    float attenuation = 1.0f;

protected:
    std::unique_ptr<Node3D> clone_self() const override;
};

}  // namespace kestro
