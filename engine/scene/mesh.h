#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/mesh_surface.h"
#include "engine/scene/resource.h"

namespace kestro {

// What made a mesh. Array meshes come from code or files; the rest from PrimitiveMesh, which keeps
// the parameters so the collision body can make an exact box from a box.
enum class MeshKind { Array, Box, Cylinder, Sphere, Torus, Plane, Quad, Prism, Strip };

struct PrimitiveParams {
    Vec3 size{0.0f};  // box, prism (x, y, z); plane and quad (x, z or x, y in size.x, size.y)
    float top_radius = 0.0f;
    float bottom_radius = 0.0f;
    float height = 0.0f;
    float radius = 0.0f;  // sphere
    float inner_radius = 0.0f;
    float outer_radius = 0.0f;
    int radial_segments = 0;  // cylinder sides, sphere segments
    int rings = 0;            // sphere rings, torus rings (around the main circle)
    int ring_segments = 0;    // torus segments around the tube
    int subdivide_width = 0;
    int subdivide_depth = 0;
    float left_to_right = 0.5f;  // prism apex position across x, 0..1
};

// Geometry shared between mesh nodes: surfaces, each with its material. Bounds are cached and
// refreshed after an edit.
class Mesh : public Resource {
public:
    Mesh() = default;
    Mesh(const Mesh&) = default;

    size_t add_surface(MeshSurface surface);
    size_t surface_count() const { return _surfaces.size(); }
    const MeshSurface& surface(size_t i) const { return _surfaces[i]; }
    // Write access; counts as a change.
    MeshSurface& edit_surface(size_t i);
    const std::vector<MeshSurface>& surfaces() const { return _surfaces; }
    std::shared_ptr<Material> surface_material(size_t i) const;
    void set_surface_material(size_t i, std::shared_ptr<Material> material);
    void clear_surfaces();

    // Union of all surfaces' vertices.
    AABB bounds() const;
    size_t triangle_count() const;
    // Every triangle of the triangle surfaces, three corners each, in surface order.
    std::vector<Vec3> triangle_vertices() const;

    MeshKind kind() const { return _kind; }
    const PrimitiveParams& params() const { return _params; }
    void set_primitive(MeshKind kind, const PrimitiveParams& params);
    // "BoxMesh", "ArrayMesh", ...: names a shape when the mesh has no resource name.
    const char* kind_name() const;

private:
    std::vector<MeshSurface> _surfaces;
    MeshKind _kind = MeshKind::Array;
    PrimitiveParams _params;
    mutable AABB _bounds;
    mutable bool _bounds_dirty = true;
};

}  // namespace kestro
