#pragma once

#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/math/transform.h"
#include "engine/physics/collision_shape.h"

class btCollisionObject;
class btCollisionShape;

namespace kestro {

class CollisionWorld;

// One placed shape of a StaticBody3D, in world axes. It collides while its body is in a tree and is
// taken out of the world the moment it leaves the tree.
class CollisionShape3D : public Node {
public:
    // The placement may scale the shape (a shared triangle soup at a uniform scale, a scaled box).
    CollisionShape3D(std::string name, std::shared_ptr<CollisionShape> shape, const Transform3D& placement);
    ~CollisionShape3D() override;

    const std::shared_ptr<CollisionShape>& shape() const { return _shape; }
    const Transform3D& placement() const { return _placement; }
    bool is_registered() const { return _world != nullptr; }

    void enter_tree() override;
    void exit_tree() override;

private:
    friend class StaticBody3D;
    void register_in_world();
    void unregister();

    std::shared_ptr<CollisionShape> _shape;  // shared with other placements of the same soup
    Transform3D _placement;
    std::unique_ptr<btCollisionShape> _scaled;   // owned: the scaled view, when the placement scales
    std::unique_ptr<btCollisionObject> _object;  // owned
    CollisionWorld* _world = nullptr;            // not owned: set while registered
};

}  // namespace kestro
