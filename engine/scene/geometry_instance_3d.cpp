/*
 * Resolves which material a surface draws with and copies the shared drawing state for subclasses
 * that clone themselves.
 */
#include "engine/scene/geometry_instance_3d.h"

namespace kestro {

GeometryInstance3D::GeometryInstance3D(std::string name, std::shared_ptr<Mesh> mesh)
    : Node3D(std::move(name)), _mesh(std::move(mesh)) {}

std::shared_ptr<Material> GeometryInstance3D::active_material(size_t i) const {
    // The override wins for every index, even without a mesh; with neither the result is null.
    if (_material_override) return _material_override;
    return _mesh ? _mesh->surface_material(i) : nullptr;
}

void GeometryInstance3D::copy_geometry_to(GeometryInstance3D& n) const {
    copy_base_to(n);
    // Copies the pointers only, so both nodes draw the same mesh and material objects.
    n._mesh = _mesh;
    n._material_override = _material_override;
    n._cast_shadow = _cast_shadow;
}

}  // namespace kestro
