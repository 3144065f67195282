/*
 * Keeps one Bullet collision world per scene tree and answers ray, downward and sphere queries
 * against it. acquire makes a tree's world on first use, and removing its last object erases it
 * again, so callers must not hold on to a world they have no object in. add marks the broadphase
 * as unbalanced, and queries go through bullet(), which rebalances it when needed. Rays walk the
 * broadphase with a box test of their own, and downward rays may be answered from a height cache
 * kept per mask.
 */
#include "engine/physics/collision_world.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "engine/physics/bullet_glue.h"
#include "engine/physics/height_cache.h"

namespace kestro {

namespace {
// Below this many leaves the rebalancing pairs nodes bottom-up, at a cost that grows with its cube.
constexpr int TREE_LEAF_GROUP = 8;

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

// The first entry of the segment from..to (fractions 0..1) into a box in its own axes, with the face
// normal; none when the segment misses or starts inside.
std::optional<std::pair<float, btVector3>> enter_box(const btVector3& from, const btVector3& to,
                                                     const btVector3& half) {
    btVector3 dir = to - from;
    float t_in = 0.0f, t_out = 1.0f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // A segment nearly parallel to these faces cannot be divided by its step: outside the slab
        // it misses, inside it the axis sets no limit.
        if (std::abs(dir[i]) < 1e-12f) {
            if (std::abs(from[i]) > half[i]) return std::nullopt;
            continue;
        }
        // For half extent 1 on x and a segment from -3 to 1 the crossings are 2 / 4 = 0.5 and 4 /
        // 4 = 1, so it enters at 0.5 and the normal is -x.
        float t0 = (-half[i] - from[i]) / dir[i], t1 = (half[i] - from[i]) / dir[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > t_in) {
            t_in = t0;
            axis = i;
        }
        t_out = std::min(t_out, t1);
        // t_in is the latest entry and t_out the earliest exit over the axes so far; once they
        // cross, no point lies in all the slabs.
        if (t_in > t_out) return std::nullopt;
    }
    // No axis raised t_in above 0, so the segment starts in the box or on its face; the ray then
    // goes on to whatever lies behind.
    if (axis < 0) return std::nullopt;
    btVector3 normal(0, 0, 0);
    normal[axis] = dir[axis] > 0 ? -1.0f : 1.0f;
    return std::make_pair(t_in, normal);
}

// Walks the broadphase along the ray; boxes are met by a slab test (Bullet casts a convex shape
// for them, several times slower), everything else by Bullet's own single-object ray test.
struct RayWalk : btBroadphaseRayCallback {
    RayWalk(const btVector3& from, const btVector3& to, uint32_t mask) : closest(from, to, mask) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            // Bullet's tree walk tests bounds with the inverse direction; a large number stands
            // for 1 / 0 on axes the ray does not move along.
            m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = dir.dot(to - from);
        from_xf.setIdentity();
        from_xf.setOrigin(from);
        to_xf.setIdentity();
        to_xf.setOrigin(to);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        if (!closest.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const btCollisionShape* shape = object->getCollisionShape();
        const btTransform& xf = object->getWorldTransform();
        if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) {
            btCollisionWorld::rayTestSingle(from_xf, to_xf, object, shape, xf, closest);
            return true;
        }
        // Moving both ends into the box's axes keeps fractions along the segment, so they compare
        // directly with those of other shapes.
        btTransform inv = xf.inverse();
        auto entry = enter_box(inv * closest.m_rayFromWorld, inv * closest.m_rayToWorld,
                               static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
        // Leaves arrive in tree order, not by distance, so a nearer hit has to replace the one
        // held. The fields filled here are those Bullet's own ray test fills, which lets both
        // paths compete for one result.
        if (entry && entry->first < closest.m_closestHitFraction) {
            closest.m_closestHitFraction = entry->first;
            closest.m_collisionObject = object;
            closest.m_hitNormalWorld = xf.getBasis() * entry->second;
            closest.m_hitPointWorld = closest.m_rayFromWorld.lerp(closest.m_rayToWorld, entry->first);
        }
        return true;
    }
    ClosestRay closest;
    btTransform from_xf, to_xf;
};

struct SphereContacts : btCollisionWorld::ContactResultCallback {
    SphereContacts(const btCollisionObject* probe, uint32_t mask) : probe(probe), mask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return layer_matches(proxy, mask); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Touching without overlap does not count.
        if (cp.getDistance() >= 0.0f) return 0;
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        Node* body = body_of(other);
        // A body with several shapes in reach is listed once.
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
    _unbalanced = true;
    // Adding and removing both change the number, so a result kept with an older one can be told
    // as stale.
    ++_revision;
}

void CollisionWorld::remove(btCollisionObject* object) {
    _world->removeCollisionObject(object);
    ++_revision;
    if (_world->getNumCollisionObjects() > 0) return;
    const SceneTree* tree = _tree;  // the key must outlive this world, which the erase destroys
    // Nothing after this may touch a member.
    worlds().erase(tree);
}

btCollisionWorld* CollisionWorld::bullet() const {
    // Shapes enter one by one in map order, which leaves the tree deep; a query rebalances it once.
    if (_unbalanced) {
        for (btDbvt& set : _broadphase->m_sets) set.optimizeTopDown(TREE_LEAF_GROUP);
        // A const query can thus alter the trees, but only the first one after an add.
        _unbalanced = false;
    }
    return _world.get();
}

size_t CollisionWorld::object_count() const {
    return static_cast<size_t>(_world->getNumCollisionObjects());
}

std::optional<RayHit> CollisionWorld::ray_cast(const Vec3& from, const Vec3& to, uint32_t mask) const {
    RayWalk walk(to_bt(from), to_bt(to), mask);
    // Going through bullet() rather than _world makes sure the walk meets a balanced tree.
    bullet()->getBroadphase()->rayTest(walk.closest.m_rayFromWorld, walk.closest.m_rayToWorld, walk);
    const ClosestRay& cb = walk.closest;
    if (!cb.hasHit()) return std::nullopt;
    RayHit hit;
    hit.point = to_vec3(cb.m_hitPointWorld);
    hit.normal = safe_normalize(to_vec3(cb.m_hitNormalWorld));
    hit.shape = shape_of(cb.m_collisionObject);
    hit.collider = body_of(cb.m_collisionObject);
    return hit;
}

std::optional<RayHit> CollisionWorld::ray_cast_down(const Vec3& from, float to_y, uint32_t mask) const {
    const Vec3 to(from.x, to_y, from.z);
    if (!_use_heights) return ray_cast(from, to, mask);
    auto cache =
        std::find_if(_heights.begin(), _heights.end(), [&](const auto& c) { return c->mask() == mask; });
    // The first downward ray with a given mask makes the cache for it.
    if (cache == _heights.end())
        cache = _heights.insert(_heights.end(), std::make_unique<HeightCache>(*this, mask));
    HeightCache::Lookup known = (*cache)->lookup(from, to_y);
    if (known.answer == HeightCache::Answer::Hit) return known.hit;
    if (known.answer == HeightCache::Answer::Miss) return std::nullopt;
    // The cache knew neither a hit nor a miss, so a real ray decides.
    return ray_cast(from, to, mask);
}

std::vector<Node*> CollisionWorld::overlap_sphere(const Vec3& center, float radius, uint32_t mask) const {
    // A zero or negative radius becomes a tiny sphere, so the query still works as a point test.
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe is never added to the world, so it cannot find itself and leaves the revision
    // alone.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(center)));
    SphereContacts cb(&probe, mask);
    bullet()->contactTest(&probe, cb);
    // bodies is a member of a local, which a plain return would copy.
    return std::move(cb.bodies);
}

}  // namespace kestro
