#pragma once

#include <memory>
#include <vector>

#include "engine/scene/geometry_instance_3d.h"

namespace kestro {

// Draws one shared mesh. The material of surface i is the whole-node override when set, else this
// node's override of surface i, else the mesh's own material of surface i.
class MeshInstance3D : public GeometryInstance3D {
public:
    explicit MeshInstance3D(std::string name = "MeshInstance3D", std::shared_ptr<Mesh> mesh = nullptr);

    // Null when surface i has no override of this node.
    std::shared_ptr<Material> surface_override_material(size_t i) const;
    void set_surface_override_material(size_t i, std::shared_ptr<Material> m);
    std::shared_ptr<Material> active_material(size_t i) const override;

    std::optional<AABB> local_bounds() const override;

protected:
    std::unique_ptr<Node3D> clone_self() const override;

private:
    std::vector<std::shared_ptr<Material>> _surface_overrides;  // shared; index = surface
};

}  // namespace kestro
