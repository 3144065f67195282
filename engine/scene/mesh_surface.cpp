#include "engine/scene/mesh_surface.h"

namespace kestro {

AABB MeshSurface::bounds() const {
    if (vertices.empty()) return {};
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
    size_t n = triangle_count() * 3;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t at = indices.empty() ? static_cast<uint32_t>(i) : indices[i];
        if (at < vertices.size()) out.push_back(vertices[at]);
    }
    // A stray index would break the grouping by three; keep whole triangles only.
    out.resize(out.size() - out.size() % 3);
    return out;
}

}  // namespace kestro
