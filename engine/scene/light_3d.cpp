/*
 * Copies the shared light fields after the node fields, leaving children out.
 */
#include "engine/scene/light_3d.h"

namespace kestro {

void Light3D::copy_light_to(Light3D& to) const {
    copy_base_to(to);
    to.color = color;
    to.energy = energy;
    to.shadow_enabled = shadow_enabled;
}

}  // namespace kestro
