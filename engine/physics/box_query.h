#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/math/transform.h"
#include "engine/physics/collision_world.h"

class btBoxShape;
class btCollisionObject;

namespace kestro {

// Fractions of a swept motion: the box travels `safe` of it untouched and touches by `unsafe`.
struct CastFractions {
    float safe = 1.0f;
    float unsafe = 1.0f;
};

// A penetrating contact: the point of the query box deepest in the collider, and the collider's
// surface point it has to reach; (on_collider - on_query) points out of the collider.
struct ContactPair {
    Vec3 on_query{0.0f};
    Vec3 on_collider{0.0f};
};

// A box made once and reused for sweeps and overlap tests (nothing is allocated per query).
class BoxQuery {
public:
    static constexpr int MAX_PAIRS = 16;

    explicit BoxQuery(const Vec3& half_extents = Vec3(0.5f), uint32_t mask = CollisionWorld::ALL_LAYERS);
    ~BoxQuery();
    BoxQuery(const BoxQuery&) = delete;
    BoxQuery& operator=(const BoxQuery&) = delete;

    // The margin is kept to a tenth of the thinnest side, so a small drone's box stays true.
    void set_half_extents(const Vec3& half_extents);
    Vec3 half_extents() const { return _half; }
    void set_mask(uint32_t mask) { _mask = mask; }
    uint32_t mask() const { return _mask; }

    // Sweeps the box (rotation and origin of `from`) along `motion`; both fractions are 1 when it
    // touches nothing. None without a world.
    std::optional<CastFractions> cast_motion(const CollisionWorld* world, const Transform3D& from,
                                             const Vec3& motion);
    // Penetrating contacts of the box at `at`, the deepest ones when there are more than MAX_PAIRS.
    std::span<const ContactPair> collide(const CollisionWorld* world, const Transform3D& at);

private:
    Vec3 _half;
    uint32_t _mask;
    std::unique_ptr<btBoxShape> _shape;          // owned
    std::unique_ptr<btCollisionObject> _object;  // owned, never added to a world
    std::array<ContactPair, MAX_PAIRS> _pairs{};
    std::array<float, MAX_PAIRS> _depths{};
    int _count = 0;
};

}  // namespace kestro
