/*
 * Places a shared shape in the world as a static Bullet object. The constructor builds everything
 * that does not need a tree; entering the tree registers the object with that tree's collision
 * world and leaving takes it out, with _world set only in between. A node without a shape gets no
 * object and never registers.
 */
#include "engine/physics/collision_shape_3d.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>

#include "engine/physics/bullet_glue.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"

namespace kestro {

namespace {
bool is_unit_scale(const Vec3& s) {
    return glm::all(glm::lessThan(glm::abs(s - Vec3(1.0f)), Vec3(1e-5f)));
}
}  // namespace

CollisionShape3D::CollisionShape3D(std::string name, std::shared_ptr<CollisionShape> shape,
                                   const Transform3D& placement)
    : Node(std::move(name)), _shape(std::move(shape)), _placement(placement) {
    if (!_shape) return;
    Vec3 scale = _placement.scale();
    btCollisionShape* placed = _shape->bullet();
    if (!is_unit_scale(scale)) {
        if (_shape->kind() == CollisionShape::Kind::Box) {
            Vec3 half = _shape->half_extents() * scale;
            auto box = std::make_unique<btBoxShape>(to_bt(half));
            box->setMargin(_shape->bullet()->getMargin());
            _scaled = std::move(box);
        } else {
            // The wrapper scales the shared soup's tree without copying it, so _shape must outlive
            // _scaled.
            _scaled = std::make_unique<btScaledBvhTriangleMeshShape>(
                static_cast<btBvhTriangleMeshShape*>(_shape->bullet()), to_bt(scale));
        }
        placed = _scaled.get();
    }
    _object = std::make_unique<btCollisionObject>();
    _object->setCollisionShape(placed);
    _object->setWorldTransform(to_bt(_placement));
    // Queries find their way back from a hit to this node, and to its parent body, through this
    // pointer.
    _object->setUserPointer(this);
    _object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
}

CollisionShape3D::~CollisionShape3D() {
    unregister();
}

void CollisionShape3D::enter_tree() {
    register_in_world();
}

void CollisionShape3D::exit_tree() {
    unregister();
}

void CollisionShape3D::register_in_world() {
    auto* body = dynamic_cast<StaticBody3D*>(parent());
    // A second call changes nothing, since a set _world ends it here.
    if (!body || !_object || _world || !tree()) return;
    _world = CollisionWorld::acquire(tree());
    _world->add(_object.get(), body->collision_layer());
}

void CollisionShape3D::unregister() {
    if (!_world) return;
    CollisionWorld* world = _world;
    // Removing the last object destroys the world, so the member is cleared first and nothing uses
    // the world afterwards.
    _world = nullptr;
    world->remove(_object.get());
}

}  // namespace kestro
