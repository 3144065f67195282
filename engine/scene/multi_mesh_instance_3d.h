#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/scene/geometry_instance_3d.h"

namespace kestro {

// One shared mesh drawn many times, each instance with its own transform (in this node's space)
// and, when colours are used, its own colour. `instances_version` grows on every change of the
// instance data so the renderer re-uploads its instance buffer only then.
class MultiMeshInstance3D : public GeometryInstance3D {
public:
    explicit MultiMeshInstance3D(std::string name = "MultiMeshInstance3D",
                                 std::shared_ptr<Mesh> mesh = nullptr);

    // Colours may be empty (no instance colours) or one per transform.
    void set_instances(std::vector<Transform3D> xforms, std::vector<Color> colors = {});
    size_t instance_count() const { return _xforms.size(); }
    const std::vector<Transform3D>& instance_transforms() const { return _xforms; }
    const std::vector<Color>& instance_colors() const { return _colors; }
    bool uses_colors() const { return !_colors.empty(); }
    void set_instance_transform(size_t i, const Transform3D& t);
    void set_instance_color(size_t i, const Color& c);
    uint64_t instances_version() const { return _instances_version; }

    // A fixed culling box in this node's space replaces the computed one.
    void set_custom_bounds(std::optional<AABB> box) { _custom_bounds = box; }
    const std::optional<AABB>& custom_bounds() const { return _custom_bounds; }

    // The custom box when set, else the union of the mesh's box through every instance.
    std::optional<AABB> local_bounds() const override;

protected:
    std::unique_ptr<Node3D> clone_self() const override;

private:
    std::vector<Transform3D> _xforms;
    std::vector<Color> _colors;
    uint64_t _instances_version = 1;
    std::optional<AABB> _custom_bounds;
};

}  // namespace kestro
