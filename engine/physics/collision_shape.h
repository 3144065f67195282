#pragma once

#include <memory>
#include <vector>

#include "engine/math/math_types.h"

class btCollisionShape;
class btTriangleMesh;

namespace kestro {

// A shape resource; several nodes may place one shape (shared triangle soups of one mesh).
class CollisionShape {
public:
    enum class Kind { Box, TriangleSoup };

    // An exact box: its faces lie at the half extents, the collision margin sits inside them.
    static std::shared_ptr<CollisionShape> make_box(const Vec3& half_extents);
    // Three vertices per triangle; triangles collide from both sides. None when no whole finite
    // triangle is given, so there is never a tree over zero triangles.
    static std::shared_ptr<CollisionShape> make_triangle_soup(const std::vector<Vec3>& vertices);

    ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    Kind kind() const { return _kind; }
    Vec3 half_extents() const { return _half; }
    size_t triangle_count() const { return _triangles; }
    btCollisionShape* bullet() const { return _shape.get(); }

private:
    CollisionShape() = default;

    Kind _kind = Kind::Box;
    Vec3 _half{0.0f};
    size_t _triangles = 0;
    std::unique_ptr<btTriangleMesh> _mesh;     // owned: the triangles the tree points into
    std::unique_ptr<btCollisionShape> _shape;  // owned
};

}  // namespace kestro
