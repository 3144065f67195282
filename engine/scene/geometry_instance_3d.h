#pragma once

#include <memory>

#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node_3d.h"

namespace kestro {

// What every node that draws one shared mesh has: the mesh, a whole-node material override and
// whether it casts sun shadows.
class GeometryInstance3D : public Node3D {
public:
    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    void set_mesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }

    const std::shared_ptr<Material>& material_override() const { return _material_override; }
    void set_material_override(std::shared_ptr<Material> m) { _material_override = std::move(m); }
    // The override when set, else the mesh's material of surface i.
    virtual std::shared_ptr<Material> active_material(size_t i) const;

    bool cast_shadow() const { return _cast_shadow; }
    void set_cast_shadow(bool on) { _cast_shadow = on; }

protected:
    GeometryInstance3D(std::string name, std::shared_ptr<Mesh> mesh);
    void copy_geometry_to(GeometryInstance3D& n) const;

private:
    std::shared_ptr<Mesh> _mesh;                   // shared with other nodes
    std::shared_ptr<Material> _material_override;  // shared
    bool _cast_shadow = true;
};

}  // namespace kestro
