/*
 * Keeps the transforms and colours of many copies of one mesh. The colour list is either empty or
 * as long as the transform list, and the setters keep it so; each change they make raises the
 * version count.
 */
#include "engine/scene/multi_mesh_instance_3d.h"

namespace kestro {

MultiMeshInstance3D::MultiMeshInstance3D(std::string name, std::shared_ptr<Mesh> mesh)
    : GeometryInstance3D(std::move(name), std::move(mesh)) {}

void MultiMeshInstance3D::set_instances(std::vector<Transform3D> xforms, std::vector<Color> colors) {
    // A colour list that does not match is padded with white rather than read past its end.
    if (!colors.empty()) colors.resize(xforms.size(), Color());
    _xforms = std::move(xforms);
    _colors = std::move(colors);
    ++_instances_version;
}

void MultiMeshInstance3D::set_instance_transform(size_t i, const Transform3D& t) {
    if (i >= _xforms.size()) return;
    _xforms[i] = t;
    ++_instances_version;
}

void MultiMeshInstance3D::set_instance_color(size_t i, const Color& c) {
    if (i >= _xforms.size()) return;
    // The first single colour gives the other instances the default one, so the lists match and
    // the index below is in range.
    if (_colors.empty()) _colors.assign(_xforms.size(), Color());
    _colors[i] = c;
    ++_instances_version;
}

std::optional<AABB> MultiMeshInstance3D::local_bounds() const {
    if (_custom_bounds) return _custom_bounds;
    if (!mesh() || mesh()->surface_count() == 0 || _xforms.empty()) return std::nullopt;
    AABB box = mesh()->bounds();
    AABB acc = box.transformed(_xforms[0]);
    // Walks all instances on each call, as nothing is cached; a custom box avoids that.
    for (size_t i = 1; i < _xforms.size(); ++i) acc = acc.merged(box.transformed(_xforms[i]));
    return acc;
}

std::unique_ptr<Node3D> MultiMeshInstance3D::clone_self() const {
    auto n = std::make_unique<MultiMeshInstance3D>();
    copy_geometry_to(*n);
    // The version is not copied: the new node counts from 1.
    n->_xforms = _xforms;
    n->_colors = _colors;
    n->_custom_bounds = _custom_bounds;
    return n;
}

}  // namespace kestro
