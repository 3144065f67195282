/*
 * Clones an omni light: the copy_light_to helper first, then range and attenuation by hand.
 */
#include "engine/scene/omni_light_3d.h"

namespace kestro {

std::unique_ptr<Node3D> OmniLight3D::clone_self() const {
    auto n = std::make_unique<OmniLight3D>();
    copy_light_to(*n);
    n->range = range;
    n->attenuation = attenuation;
    return n;
}

}  // namespace kestro
