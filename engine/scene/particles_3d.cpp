/*
 * Clones an emitter by assigning its settings one by one to a default-constructed node, so a field
 * added to the class must be listed here too or clones keep its default.
 */
#include "engine/scene/particles_3d.h"

namespace kestro {

std::unique_ptr<Node3D> Particles3D::clone_self() const {
    auto n = std::make_unique<Particles3D>();
    copy_base_to(*n);
    n->emitting = emitting;
    n->amount = amount;
    n->lifetime = lifetime;
    n->preprocess = preprocess;
    n->explosiveness = explosiveness;
    n->randomness = randomness;
    n->lifetime_randomness = lifetime_randomness;
    n->world_space = world_space;
    n->emission_box_extents = emission_box_extents;
    n->direction = direction;
    n->spread_deg = spread_deg;
    n->initial_velocity_min = initial_velocity_min;
    n->initial_velocity_max = initial_velocity_max;
    n->gravity = gravity;
    n->scale_min = scale_min;
    n->scale_max = scale_max;
    n->color = color;
    n->hue_variation = hue_variation;
    n->quad_size = quad_size;
    // Copies the pointer, not the material: an edit to it shows on both emitters.
    n->material = material;
    n->cast_shadow = cast_shadow;
    n->visibility_box = visibility_box;
    return n;
}

}  // namespace kestro
