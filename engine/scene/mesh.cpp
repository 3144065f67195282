/*
 * Stores a mesh's surfaces and answers questions about all of them together. Edits call
 * mark_changed() for users of the resource, and those that can move vertices also mark the cached
 * box stale, which bounds() rebuilds on its next call.
 */
#include "engine/scene/mesh.h"

namespace kestro {

size_t Mesh::add_surface(MeshSurface surface) {
    _surfaces.push_back(std::move(surface));
    _bounds_dirty = true;
    mark_changed();
    return _surfaces.size() - 1;
}

// Needs i below surface_count(). The box is marked stale before the caller writes, so fetch the
// reference again for edits made after a bounds() call.
MeshSurface& Mesh::edit_surface(size_t i) {
    _bounds_dirty = true;
    mark_changed();
    return _surfaces[i];
}

std::shared_ptr<Material> Mesh::surface_material(size_t i) const {
    return i < _surfaces.size() ? _surfaces[i].material : nullptr;
}

void Mesh::set_surface_material(size_t i, std::shared_ptr<Material> material) {
    if (i >= _surfaces.size()) return;
    _surfaces[i].material = std::move(material);
    mark_changed();
}

void Mesh::clear_surfaces() {
    _surfaces.clear();
    _bounds_dirty = true;
    mark_changed();
}

AABB Mesh::bounds() const {
    if (_bounds_dirty) {
        bool first = true;
        _bounds = {};
        for (const MeshSurface& s : _surfaces) {
            // An empty surface reports a zero box at the origin, which would stretch a mesh
            // spanning x 5..6 to 0..6.
            if (s.vertices.empty()) continue;
            _bounds = first ? s.bounds() : _bounds.merged(s.bounds());
            first = false;
        }
        _bounds_dirty = false;
    }
    return _bounds;
}

size_t Mesh::triangle_count() const {
    size_t n = 0;
    for (const MeshSurface& s : _surfaces) n += s.triangle_count();
    return n;
}

std::vector<Vec3> Mesh::triangle_vertices() const {
    std::vector<Vec3> out;
    for (const MeshSurface& s : _surfaces) {
        std::vector<Vec3> tri = s.triangle_vertices();
        out.insert(out.end(), tri.begin(), tri.end());
    }
    return out;
}

void Mesh::set_primitive(MeshKind kind, const PrimitiveParams& params) {
    _kind = kind;
    _params = params;
}

const char* Mesh::kind_name() const {
    // Indexed by the enum value, so the order must match MeshKind.
    static const char* const NAMES[] = {"ArrayMesh", "BoxMesh",  "CylinderMesh", "SphereMesh", "TorusMesh",
                                        "PlaneMesh", "QuadMesh", "PrismMesh",    "StripMesh"};
    return NAMES[static_cast<int>(_kind)];
}

}  // namespace kestro
