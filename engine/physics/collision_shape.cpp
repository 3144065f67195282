/*
 * Builds the Bullet shapes that placements share: a box with a minimum thickness, or a triangle
 * mesh with its search tree. The triangle storage is kept beside the tree because Bullet only
 * points into it.
 */
#include "engine/physics/collision_shape.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace kestro {

namespace {
// The margin lives inside a box, so it only has to stay small against thin boxes.
constexpr float BOX_MARGIN = 0.004f;
constexpr float MIN_HALF_EXTENT = 0.0005f;

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

CollisionShape::~CollisionShape() = default;

std::shared_ptr<CollisionShape> CollisionShape::make_box(const Vec3& half_extents) {
    std::shared_ptr<CollisionShape> s(new CollisionShape());
    s->_kind = Kind::Box;
    s->_half = glm::max(glm::abs(half_extents), Vec3(MIN_HALF_EXTENT));
    auto box = std::make_unique<btBoxShape>(btVector3(s->_half.x, s->_half.y, s->_half.z));
    float smallest = std::min({s->_half.x, s->_half.y, s->_half.z});
    // For a smallest half extent of 0.002 the margin is 0.001, so half of the thinnest side is
    // left as the box's core.
    box->setMargin(std::min(BOX_MARGIN, 0.5f * smallest));
    s->_shape = std::move(box);
    return s;
}

std::shared_ptr<CollisionShape> CollisionShape::make_triangle_soup(const std::vector<Vec3>& vertices) {
    auto mesh = std::make_unique<btTriangleMesh>(true, false);
    size_t triangles = 0;
    // A trailing group of one or two vertices is ignored: 7 vertices give 2 triangles.
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Vec3 &a = vertices[i], &b = vertices[i + 1], &c = vertices[i + 2];
        // One NaN or infinite vertex would spoil the bounds the tree is built from.
        if (!finite(a) || !finite(b) || !finite(c)) continue;
        mesh->addTriangle(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), btVector3(c.x, c.y, c.z));
        ++triangles;
    }
    if (triangles == 0) return nullptr;
    std::shared_ptr<CollisionShape> s(new CollisionShape());
    s->_kind = Kind::TriangleSoup;
    s->_triangles = triangles;
    // The tree is built right here, so the mesh has to be full by now.
    auto soup = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true, true);
    soup->setMargin(0.0f);  // exact surfaces; the query shapes carry the margin
    s->_mesh = std::move(mesh);
    s->_shape = std::move(soup);
    return s;
}

}  // namespace kestro
