#pragma once

// Small bridges between Bullet and the physics nodes; used only inside engine/physics.

#include <btBulletCollisionCommon.h>

#include <cstdint>

#include "engine/math/transform.h"
#include "engine/physics/collision_shape_3d.h"

namespace kestro {

inline Vec3 to_vec3(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btVector3 to_bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// Rotation (scale removed) and origin of a transform.
inline btTransform to_bt(const Transform3D& t) {
    Quat q = t.rotation();
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), to_bt(t.origin));
}

// Only the object's own layer against the query's mask: a body with mask 0 still gets hit.
inline bool layer_matches(const btBroadphaseProxy* proxy, uint32_t mask) {
    return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0;
}

inline CollisionShape3D* shape_of(const btCollisionObject* object) {
    return object ? static_cast<CollisionShape3D*>(object->getUserPointer()) : nullptr;
}

inline Node* body_of(const btCollisionObject* object) {
    CollisionShape3D* shape = shape_of(object);
    return shape ? shape->parent() : nullptr;
}

}  // namespace kestro
