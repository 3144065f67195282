/*
 * Sweeps a box through the collision world and lists where it overlaps colliders, using a shape
 * and a collision object kept between queries. cast_motion gives two fractions that bracket the
 * first touch, and collide gives the contacts at one placement. Both let their callbacks filter by
 * the mask against each object's layer. collide writes into the query's own arrays, so the span it
 * returns holds only until the next collide or the end of the query.
 */
#include "engine/physics/box_query.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

#include "engine/physics/bullet_glue.h"

namespace kestro {

namespace {
constexpr float MAX_MARGIN = 0.004f;
constexpr float MARGIN_SHARE = 0.1f;
// How far past the first touch the unsafe fraction reaches, as a share of the margin: deep enough for
// the overlap test to see the contact, shallow enough that the shapes' cores stay apart and the
// contact normal stays true.
constexpr float CAST_REACH_SHARE = 0.5f;

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    ClosestSweep(const btVector3& from, const btVector3& to, uint32_t mask)
        : ClosestConvexResultCallback(from, to), mask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return layer_matches(proxy, mask); }
    uint32_t mask;
};

// Keeps the deepest MAX_PAIRS contacts in the query's own arrays.
struct DeepestContacts : btCollisionWorld::ContactResultCallback {
    DeepestContacts(const btCollisionObject* probe, uint32_t mask,
                    std::array<ContactPair, BoxQuery::MAX_PAIRS>& pairs,
                    std::array<float, BoxQuery::MAX_PAIRS>& depths)
        : probe(probe), mask(mask), pairs(pairs), depths(depths) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return layer_matches(proxy, mask); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet gives penetration as a negative distance. The negated test below also turns away
        // NaN, along with shapes that only touch.
        float depth = -cp.getDistance();
        if (!(depth > 0.0f)) return 0;
        // Bullet may pass the probe as either side of the pair, so the points are sorted by owner.
        bool probe_is_a = a->getCollisionObject() == probe;
        ContactPair pair{to_vec3(probe_is_a ? cp.getPositionWorldOnA() : cp.getPositionWorldOnB()),
                         to_vec3(probe_is_a ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA())};
        int slot = count;
        if (count < BoxQuery::MAX_PAIRS) {
            ++count;
        } else {
            // With the arrays full, a new contact takes the shallowest slot, and only if it is
            // deeper: against a shallowest of 0.01, a depth of 0.03 goes in and 0.005 is dropped.
            slot = static_cast<int>(std::min_element(depths.begin(), depths.end()) - depths.begin());
            if (depths[slot] >= depth) return 0;
        }
        pairs[slot] = pair;
        depths[slot] = depth;
        return 0;
    }
    const btCollisionObject* probe;
    uint32_t mask;
    std::array<ContactPair, BoxQuery::MAX_PAIRS>& pairs;
    std::array<float, BoxQuery::MAX_PAIRS>& depths;
    int count = 0;
};
}  // namespace

BoxQuery::BoxQuery(const Vec3& half_extents, uint32_t mask) : _mask(mask) {
    _object = std::make_unique<btCollisionObject>();
    set_half_extents(half_extents);
}

BoxQuery::~BoxQuery() = default;

void BoxQuery::set_half_extents(const Vec3& half_extents) {
    _half = glm::max(glm::abs(half_extents), Vec3(0.0005f));
    auto shape = std::make_unique<btBoxShape>(to_bt(_half));
    // A smallest half extent of 0.02 gives a margin of 0.002, while one of 0.5 is capped at 0.004.
    // setMargin keeps a box's outer size, so the margin is taken from its core.
    shape->setMargin(std::min(MAX_MARGIN, MARGIN_SHARE * std::min({_half.x, _half.y, _half.z})));
    // The object points at the new shape before the move below frees the old one.
    _object->setCollisionShape(shape.get());
    _shape = std::move(shape);
}

std::optional<CastFractions> BoxQuery::cast_motion(const CollisionWorld* world, const Transform3D& from,
                                                   const Vec3& motion) {
    if (!world) return std::nullopt;
    float length = glm::length(motion);
    // Catches zero and NaN lengths before the division by length further down.
    if (!(length > 0.0f)) return CastFractions{};
    btTransform start = to_bt(from);
    btTransform end = start;
    end.setOrigin(start.getOrigin() + to_bt(motion));
    ClosestSweep cb(start.getOrigin(), end.getOrigin(), _mask);
    world->bullet()->convexSweepTest(_shape.get(), start, end, cb, 0.0f);
    if (!cb.hasHit()) return CastFractions{};
    float hit = cb.m_closestHitFraction;
    if (hit <= 0.0f) return CastFractions{0.0f, 0.0f};  // touching already at the start
    // With a margin of 0.004, a motion of length 1 and a hit at 0.5, reach is 0.002 and the
    // fractions are 0.498 and 0.502.
    float reach = CAST_REACH_SHARE * _shape->getMargin() / length;
    return CastFractions{std::max(0.0f, hit - reach), std::min(1.0f, hit + reach)};
}

std::span<const ContactPair> BoxQuery::collide(const CollisionWorld* world, const Transform3D& at) {
    _count = 0;
    if (!world) return {};
    _object->setWorldTransform(to_bt(at));
    DeepestContacts cb(_object.get(), _mask, _pairs, _depths);
    world->bullet()->contactTest(_object.get(), cb);
    _count = cb.count;
    return {_pairs.data(), static_cast<size_t>(_count)};
}

}  // namespace kestro
