#pragma once

#include <memory>
#include <vector>

#include "engine/scene/mesh.h"

namespace kestro {

// Generators of the primitive meshes. Every result is a new one-surface mesh (normals, tangents and
// uvs filled, no material) that keeps its kind and parameters.
class PrimitiveMesh {
public:
    // Centred on the origin.
    static std::shared_ptr<Mesh> box(const Vec3& size);
    // Along y, centred on the origin; a radius of 0 makes a cone. `rings` splits the side along y.
    static std::shared_ptr<Mesh> cylinder(float top_radius, float bottom_radius, float height,
                                          int radial_segments = 10, int rings = 1, bool caps = true);
    // An ellipsoid `height` tall when height != 2 * radius; `rings` bands from pole to pole.
    static std::shared_ptr<Mesh> sphere(float radius, float height, int radial_segments = 64, int rings = 32);
    // The ring lies in the xz plane around y; the tube spans inner_radius..outer_radius from the axis.
    static std::shared_ptr<Mesh> torus(float inner_radius, float outer_radius, int rings = 64,
                                       int ring_segments = 32);
    // Horizontal, facing +y, size.x along x and size.y along z, split into (subdivide + 1) cells a side.
    static std::shared_ptr<Mesh> plane(const Vec2& size, int subdivide_width = 0, int subdivide_depth = 0);
    // Upright, facing +z, size.x wide and size.y tall.
    static std::shared_ptr<Mesh> quad(const Vec2& size);
    // A gable prism: the triangle (0, top at left_to_right across x) extruded along z, centred.
    static std::shared_ptr<Mesh> prism(const Vec3& size, float left_to_right = 0.5f);
    // A triangle strip through the points with a colour per vertex (colours may be empty); fewer
    // than three points give a mesh without triangles.
    static std::shared_ptr<Mesh> triangle_strip(const std::vector<Vec3>& points,
                                                const std::vector<Color>& colors);
};

}  // namespace kestro
