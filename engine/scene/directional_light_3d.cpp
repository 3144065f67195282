/*
 * Derives the light's direction from its global transform and clones the node, adding its own
 * shadow settings to what copy_light_to carries over.
 */
#include "engine/scene/directional_light_3d.h"

namespace kestro {

Vec3 DirectionalLight3D::direction() const {
    // Normalising keeps the result at unit length when a parent is scaled.
    return safe_normalize(global_transform().xform_dir(Vec3(0, 0, -1)));
}

std::unique_ptr<Node3D> DirectionalLight3D::clone_self() const {
    auto n = std::make_unique<DirectionalLight3D>();
    copy_light_to(*n);
    n->angular_size_deg = angular_size_deg;
    n->shadow_split_count = shadow_split_count;
    n->shadow_max_distance = shadow_max_distance;
    n->shadow_blur = shadow_blur;
    return n;
}

}  // namespace kestro
