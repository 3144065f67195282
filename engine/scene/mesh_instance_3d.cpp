/*
 * Adds per-surface materials to a node that draws a shared mesh. Overrides live in this node, so
 * setting one leaves the mesh and its other users alone.
 */
#include "engine/scene/mesh_instance_3d.h"

namespace kestro {

MeshInstance3D::MeshInstance3D(std::string name, std::shared_ptr<Mesh> mesh)
    : GeometryInstance3D(std::move(name), std::move(mesh)) {}

std::shared_ptr<Material> MeshInstance3D::surface_override_material(size_t i) const {
    return i < _surface_overrides.size() ? _surface_overrides[i] : nullptr;
}

void MeshInstance3D::set_surface_override_material(size_t i, std::shared_ptr<Material> m) {
    // Slots opened by the growth are null, which reads as no override: setting index 2 first
    // leaves 0 and 1 on the mesh's materials.
    if (i >= _surface_overrides.size()) _surface_overrides.resize(i + 1);
    _surface_overrides[i] = std::move(m);
}

std::shared_ptr<Material> MeshInstance3D::active_material(size_t i) const {
    if (material_override()) return material_override();
    if (auto own = surface_override_material(i)) return own;
    return mesh() ? mesh()->surface_material(i) : nullptr;
}

std::optional<AABB> MeshInstance3D::local_bounds() const {
    // No surfaces means no bounds, rather than a zero box at the origin.
    if (!mesh() || mesh()->surface_count() == 0) return std::nullopt;
    return mesh()->bounds();
}

std::unique_ptr<Node3D> MeshInstance3D::clone_self() const {
    auto n = std::make_unique<MeshInstance3D>();
    copy_geometry_to(*n);
    n->_surface_overrides = _surface_overrides;
    return n;
}

}  // namespace kestro
