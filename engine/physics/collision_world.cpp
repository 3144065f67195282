#include "engine/physics/collision_world.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <unordered_map>

#include "engine/physics/bullet_glue.h"

namespace kestro {

namespace {
std::unordered_map<const SceneTree*, std::unique_ptr<CollisionWorld>>& worlds() {
    static std::unordered_map<const SceneTree*, std::unique_ptr<CollisionWorld>> map;
    return map;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    ClosestRay(const btVector3& from, const btVector3& to, uint32_t mask)
        : ClosestRayResultCallback(from, to), mask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return layer_matches(proxy, mask); }
    uint32_t mask;
};

struct SphereContacts : btCollisionWorld::ContactResultCallback {
    SphereContacts(const btCollisionObject* probe, uint32_t mask) : probe(probe), mask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return layer_matches(proxy, mask); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        if (cp.getDistance() >= 0.0f) return 0;
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        Node* body = body_of(other);
        if (body && std::find(bodies.begin(), bodies.end(), body) == bodies.end()) bodies.push_back(body);
        return 0;
    }
    const btCollisionObject* probe;
    uint32_t mask;
    std::vector<Node*> bodies;
};
}  // namespace

CollisionWorld::CollisionWorld(const SceneTree* tree)
    : _tree(tree),
      _config(std::make_unique<btDefaultCollisionConfiguration>()),
      _dispatcher(std::make_unique<btCollisionDispatcher>(_config.get())),
      _broadphase(std::make_unique<btDbvtBroadphase>()),
      _world(std::make_unique<btCollisionWorld>(_dispatcher.get(), _broadphase.get(), _config.get())) {}

CollisionWorld::~CollisionWorld() = default;

CollisionWorld* CollisionWorld::of(const SceneTree* tree) {
    auto it = worlds().find(tree);
    return it == worlds().end() ? nullptr : it->second.get();
}

CollisionWorld* CollisionWorld::acquire(const SceneTree* tree) {
    auto& slot = worlds()[tree];
    if (!slot) slot.reset(new CollisionWorld(tree));
    return slot.get();
}

void CollisionWorld::add(btCollisionObject* object, uint32_t layer) {
    // The broadphase pairs nothing: every body is static and queries filter by layer themselves.
    _world->addCollisionObject(object, static_cast<int>(layer), 0);
}

void CollisionWorld::remove(btCollisionObject* object) {
    _world->removeCollisionObject(object);
    if (_world->getNumCollisionObjects() == 0) worlds().erase(_tree);
}

size_t CollisionWorld::object_count() const {
    return static_cast<size_t>(_world->getNumCollisionObjects());
}

std::optional<RayHit> CollisionWorld::ray_cast(const Vec3& from, const Vec3& to, uint32_t mask) const {
    ClosestRay cb(to_bt(from), to_bt(to), mask);
    _world->rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
    if (!cb.hasHit()) return std::nullopt;
    RayHit hit;
    hit.point = to_vec3(cb.m_hitPointWorld);
    hit.normal = safe_normalize(to_vec3(cb.m_hitNormalWorld));
    hit.shape = shape_of(cb.m_collisionObject);
    hit.collider = body_of(cb.m_collisionObject);
    return hit;
}

std::vector<Node*> CollisionWorld::overlap_sphere(const Vec3& center, float radius, uint32_t mask) const {
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(center)));
    SphereContacts cb(&probe, mask);
    _world->contactTest(&probe, cb);
    return std::move(cb.bodies);
}

}  // namespace kestro
