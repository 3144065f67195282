#include "engine/scene/mesh_instance_3d.h"

namespace kestro {

MeshInstance3D::MeshInstance3D(std::string name, std::shared_ptr<Mesh> mesh)
    : Node3D(std::move(name)), _mesh(std::move(mesh)) {}

std::shared_ptr<Material> MeshInstance3D::surface_override_material(size_t i) const {
    return i < _surface_overrides.size() ? _surface_overrides[i] : nullptr;
}

void MeshInstance3D::set_surface_override_material(size_t i, std::shared_ptr<Material> m) {
    if (i >= _surface_overrides.size()) _surface_overrides.resize(i + 1);
    _surface_overrides[i] = std::move(m);
}

std::shared_ptr<Material> MeshInstance3D::active_material(size_t i) const {
    if (_material_override) return _material_override;
    if (auto own = surface_override_material(i)) return own;
    return _mesh ? _mesh->surface_material(i) : nullptr;
}

std::optional<AABB> MeshInstance3D::local_bounds() const {
    if (!_mesh || _mesh->surface_count() == 0) return std::nullopt;
    return _mesh->bounds();
}

std::unique_ptr<Node3D> MeshInstance3D::clone_self() const {
    auto n = std::make_unique<MeshInstance3D>();
    copy_base_to(*n);
    n->_mesh = _mesh;
    n->_material_override = _material_override;
    n->_surface_overrides = _surface_overrides;
    n->_cast_shadow = _cast_shadow;
    return n;
}

}  // namespace kestro
