#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/math/transform.h"
#include "engine/physics/collision_shape.h"

namespace kestro {

class CollisionShape3D;

// A body that never moves; its children are its shapes, placed in world axes. It is found by the
// queries whose mask shares a bit with its layer; its own mask says what it would detect itself.
class StaticBody3D : public Node {
public:
    explicit StaticBody3D(std::string name = "StaticBody3D");

    uint32_t collision_layer() const { return _layer; }
    // Shapes already in the world keep the layer they entered with until the body re-enters.
    void set_collision_layer(uint32_t layer) { _layer = layer; }
    uint32_t collision_mask() const { return _mask; }
    void set_collision_mask(uint32_t mask) { _mask = mask; }

    // Adds a shape node as the last child and returns it.
    CollisionShape3D* add_shape(std::string name, std::shared_ptr<CollisionShape> shape,
                                const Transform3D& placement);

private:
    uint32_t _layer = 1;
    uint32_t _mask = 1;
};

}  // namespace kestro
