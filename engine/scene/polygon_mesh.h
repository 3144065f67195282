#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/scene/mesh_surface.h"

namespace kestro {

class Mesh;

// Flat-shaded meshes from plane polygons: ear-clipping triangulation of simple (also concave)
// polygons and their extrusion into closed prisms. Every triangle faces along its own normal under
// the engine's counter-clockwise front faces.
class PolygonMesh {
public:
    using Polygon = std::vector<Vec2>;
    using Triangle = std::array<Vec2, 3>;

    // Twice the signed area of the closed polygon: positive when it runs counter-clockwise.
    static float signed_area2(const Polygon& poly);
    // Triangles covering a simple polygon of either direction, each counter-clockwise. Collinear
    // runs and repeated points make no triangles of zero area.
    static std::vector<Triangle> triangulate(const Polygon& poly);
    // One triangle into `out`, its corners ordered to face along `n`, each with `n` and texture
    // coordinates in metres taken across the normal's dominant axis.
    static void tri(MeshSurface& out, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n);
    // The polygon (x, y) extruded along z from z0 to z1 into a closed prism: two caps and the sides,
    // sharing no vertices. Null when the polygon has fewer than three points.
    static std::shared_ptr<Mesh> extrude(const Polygon& poly, float z0, float z1);
};

}  // namespace kestro
