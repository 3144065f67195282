#pragma once

#include <memory>

#include "engine/scene/node_3d.h"
#include "engine/scene/standard_material.h"

namespace kestro {

// A particle emitter record: what to emit and how it moves. Each particle is a quad drawn with
// `material` (texture, blending, billboard, unshaded, fog) times its own colour; the renderer runs
// the simulation.
class Particles3D : public Node3D {
public:
    explicit Particles3D(std::string name = "Particles3D") : Node3D(std::move(name)) {}

    bool emitting = true;
    int amount = 8;
    float lifetime = 1.0f;
    float preprocess = 0.0f;     // seconds simulated before the first frame
    float explosiveness = 0.0f;  // 0 even over the lifetime, 1 all at once
    float randomness = 0.0f;
    float lifetime_randomness = 0.0f;
    // Particles stay where they were emitted when the emitter moves.
    bool world_space = true;

    Vec3 emission_box_extents{1.0f};  // half extents, local
    Vec3 direction{1, 0, 0};
    float spread_deg = 45.0f;
    float initial_velocity_min = 0.0f;
    float initial_velocity_max = 0.0f;
    Vec3 gravity{0, -9.8f, 0};
    float scale_min = 1.0f;
    float scale_max = 1.0f;
    Color color{1, 1, 1, 1};
    float hue_variation = 0.0f;  // +- on the hue, 0..1 of a turn

    Vec2 quad_size{1.0f};
    std::shared_ptr<StandardMaterial> material;  // shared
    bool cast_shadow = true;
    AABB visibility_box{Vec3(-4.0f), Vec3(8.0f)};

    // The visibility box: particles are culled with it.
    std::optional<AABB> local_bounds() const override { return visibility_box; }

protected:
    std::unique_ptr<Node3D> clone_self() const override;
};

}  // namespace kestro
