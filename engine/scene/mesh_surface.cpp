/*
 * Measures one surface and expands its triangles into plain corner positions, reading through the
 * index list when there is one.
 */
#include "engine/scene/mesh_surface.h"

namespace kestro {

AABB MeshSurface::bounds() const {
    if (vertices.empty()) return {};
    // Starting from a real vertex, not zero, keeps the origin out of the box.
    Vec3 lo = vertices[0], hi = vertices[0];
    for (const Vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return AABB::from_min_max(lo, hi);
}

size_t MeshSurface::triangle_count() const {
    return primitive == PrimitiveType::Triangles ? index_or_vertex_count() / 3 : 0;
}

std::vector<Vec3> MeshSurface::triangle_vertices() const {
    std::vector<Vec3> out;
    // An upper limit, as dropped triangles shorten the result. Leftover corners are already
    // excluded: 8 indices give n = 6.
    const size_t n = triangle_count() * 3;
    out.reserve(n);
    auto at = [&](size_t i) { return indices.empty() ? i : size_t(indices[i]); };
    for (size_t i = 0; i < n; i += 3) {
        const size_t a = at(i), b = at(i + 1), c = at(i + 2);
        // A triangle with a stray index is dropped whole, so the others keep their corners.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        out.insert(out.end(), {vertices[a], vertices[b], vertices[c]});
    }
    return out;
}

}  // namespace kestro
