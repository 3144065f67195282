/*
 * Makes shape nodes as children of the body itself, so each shape's parent is the body, and hands
 * back the new child.
 */
#include "engine/physics/static_body_3d.h"

#include "engine/physics/collision_shape_3d.h"

namespace kestro {

StaticBody3D::StaticBody3D(std::string name) : Node(std::move(name)) {}

CollisionShape3D* StaticBody3D::add_shape(std::string name, std::shared_ptr<CollisionShape> shape,
                                          const Transform3D& placement) {
    return emplace_child<CollisionShape3D>(std::move(name), std::move(shape), placement);
}

}  // namespace kestro
