#pragma once

#include <memory>
#include <vector>

#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node_3d.h"

namespace kestro {

// Draws one shared mesh. The material of surface i is the whole-node override when set, else this
// node's override of surface i, else the mesh's own material of surface i.
class MeshInstance3D : public Node3D {
public:
    explicit MeshInstance3D(std::string name = "MeshInstance3D", std::shared_ptr<Mesh> mesh = nullptr);

    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    void set_mesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }

    const std::shared_ptr<Material>& material_override() const { return _material_override; }
    void set_material_override(std::shared_ptr<Material> m) { _material_override = std::move(m); }
    // Null when surface i has no override of this node.
    std::shared_ptr<Material> surface_override_material(size_t i) const;
    void set_surface_override_material(size_t i, std::shared_ptr<Material> m);
    std::shared_ptr<Material> active_material(size_t i) const;

    bool cast_shadow() const { return _cast_shadow; }
    void set_cast_shadow(bool on) { _cast_shadow = on; }

    std::optional<AABB> local_bounds() const override;

protected:
    std::unique_ptr<Node3D> clone_self() const override;

private:
    std::shared_ptr<Mesh> _mesh;                                // shared with other nodes
    std::shared_ptr<Material> _material_override;               // shared
    std::vector<std::shared_ptr<Material>> _surface_overrides;  // shared; index = surface
    bool _cast_shadow = true;
};

}  // namespace kestro
