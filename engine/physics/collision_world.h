#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/math_types.h"

class btCollisionObject;
class btCollisionWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;

namespace kestro {

class HeightCache;
class Node;
class SceneTree;

struct RayHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};  // faces the ray's start, also on a triangle's back face
    Node* collider = nullptr;       // the body
    Node* shape = nullptr;          // the shape node of the body that was hit
};

// The collision space of one scene tree. It exists while at least one shape is registered in it:
// bodies register their shapes when they enter the tree and take them out at once when they leave.
class CollisionWorld {
public:
    static constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;

    // The world of `tree`, or none while nothing collides in it.
    static CollisionWorld* of(const SceneTree* tree);

    ~CollisionWorld();
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    // The first hit from `from` to `to` on the layers of `mask`.
    std::optional<RayHit> ray_cast(const Vec3& from, const Vec3& to, uint32_t mask = ALL_LAYERS) const;
    // The same for the ray from `from` straight down to the height `to_y`, read from the world's height
    // cache for that mask wherever the cache can tell it (the flight model asks this every substep).
    std::optional<RayHit> ray_cast_down(const Vec3& from, float to_y, uint32_t mask = ALL_LAYERS) const;
    // Off, every downward query casts the ray (to compare the two); on by default.
    void set_height_cache(bool on) { _use_heights = on; }
    // The bodies on the layers of `mask` that the sphere reaches into, each once.
    std::vector<Node*> overlap_sphere(const Vec3& center, float radius, uint32_t mask = ALL_LAYERS) const;
    size_t object_count() const;

private:
    friend class CollisionShape3D;
    friend class BoxQuery;
    friend class HeightCache;

    explicit CollisionWorld(const SceneTree* tree);
    static CollisionWorld* acquire(const SceneTree* tree);
    void add(btCollisionObject* object, uint32_t layer);
    // Forgets the world itself once its last object is gone.
    void remove(btCollisionObject* object);
    // The world ready for a query: the broadphase tree rebalanced after shapes came or went.
    btCollisionWorld* bullet() const;

    const SceneTree* _tree;                                    // not owned: the tree this world serves
    std::unique_ptr<btDefaultCollisionConfiguration> _config;  // owned, like the three below
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btDbvtBroadphase> _broadphase;
    std::unique_ptr<btCollisionWorld> _world;
    mutable bool _unbalanced = false;  // shapes were added since the tree was last rebalanced
    uint64_t _revision = 0;            // grows whenever a shape comes or goes
    mutable std::vector<std::unique_ptr<HeightCache>> _heights;  // owned: one per mask asked for
    bool _use_heights = true;
};

}  // namespace kestro
