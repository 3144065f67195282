#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/transform.h"
#include "engine/scene/material.h"

namespace kestro {

enum class PrimitiveType { Triangles, Lines, Points };

// One draw of a mesh: vertex arrays (normals, tangents, uvs, colours empty or one per vertex), an
// optional index list, and the surface's own material. Front faces wind counter-clockwise; uv (0, 0)
// is the picture's top-left corner.
struct MeshSurface {
    PrimitiveType primitive = PrimitiveType::Triangles;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec4> tangents;  // xyz tangent, w the bitangent's sign
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    std::shared_ptr<Material> material;

    // Bounds of the vertices; an empty surface gives the zero box at the origin.
    AABB bounds() const;
    size_t index_or_vertex_count() const { return indices.empty() ? vertices.size() : indices.size(); }
    size_t triangle_count() const;
    // Triangle corners in draw order, three per triangle; nothing for lines and points.
    std::vector<Vec3> triangle_vertices() const;
};

}  // namespace kestro
