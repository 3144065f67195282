/*
 * Turns the visible meshes under a map's root into one static collision body. The walk goes down
 * the node tree multiplying transforms, and each mesh, or each instance of a multimesh, is reduced
 * to a mask of its solid surfaces. That mask and the scale then choose between a box, a triangle
 * soup shared through a cache, and a soup baked for that one placement. The cache is static and
 * lives only for one build, so two builds must not overlap.
 */
#include "scripts/map_collision.h"

#include <cmath>

#include "engine/physics/collision_shape.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/node_3d.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"

namespace kestro {

std::map<MapCollision::CacheKey, std::shared_ptr<CollisionShape>> MapCollision::_cache;

namespace {
// The tolerance is relative, 0.1% of x: a scale of (2, 2.001, 2) passes, (2, 2.003, 2) does not.
// With x at zero the tolerance is zero too, so the answer is false.
bool is_uniform(const Vec3& s) {
    float tolerance = 0.001f * std::abs(s.x);
    return std::abs(s.x - s.y) < tolerance && std::abs(s.x - s.z) < tolerance;
}

Transform3D without_scale(const Transform3D& t) {
    return {glm::mat3_cast(t.rotation()), t.origin};
}
}  // namespace

// Without a root the result is 0 and the body is dropped. The body joins the tree only after the
// walk, so the child lists being iterated don't change. Shapes outlive the final cache clear
// because the body was handed shared pointers.
int MapCollision::build(Node3D* root) {
    _cache.clear();
    auto body = std::make_unique<StaticBody3D>("MapCollision");
    body->set_collision_layer(LAYER);
    body->set_collision_mask(0);
    if (root) _walk(root, Transform3D(), body.get());
    int count = static_cast<int>(body->child_count());
    if (root) root->add_child(std::move(body));
    _cache.clear();
    return count;
}

// A surface with no material counts as solid. Blended transparency alone doesn't let the drone
// through: a standard material must also be unshaded.
bool MapCollision::is_solid(const Material* material) {
    if (!material) return true;
    if (auto* standard = dynamic_cast<const StandardMaterial*>(material)) {
        if (standard->transparency == Transparency::AlphaScissor) return false;
        if (standard->transparency == Transparency::AlphaHash) return false;
        if (standard->billboard != BillboardMode::Disabled) return false;
        return !(standard->transparency != Transparency::Disabled && standard->unshaded);
    }
    if (auto* shader = dynamic_cast<const ShaderMaterial*>(material)) return !shader->writes_alpha;
    return true;
}

void MapCollision::_walk(Node* node, const Transform3D& parent_xform, StaticBody3D* body) {
    Transform3D xform = parent_xform;
    if (auto* spatial = dynamic_cast<Node3D*>(node)) {
        // Returning here skips the whole subtree, as the tag below does. A node that isn't a
        // Node3D only passes its parent's transform on.
        if (!spatial->is_visible()) return;
        xform = parent_xform * spatial->transform();
        if (spatial->has_tag("no_collide")) return;  // water planes
        _mesh_node_shapes(node, xform, body);
    }
    for (const auto& child : node->children()) _walk(child.get(), xform, body);
}

void MapCollision::_mesh_node_shapes(Node* node, const Transform3D& xform, StaticBody3D* body) {
    if (auto* mi = dynamic_cast<MeshInstance3D*>(node)) {
        if (mi->mesh())
            _add_mesh_shapes(
                *mi->mesh(), [mi](size_t i) { return mi->active_material(i); }, xform, body);
        return;
    }
    auto* mm = dynamic_cast<MultiMeshInstance3D*>(node);
    if (!mm || !mm->mesh()) return;
    // A non-empty "xforms" array takes precedence over the instance transforms; both are relative
    // to the node.
    const Json* listed = mm->tag("xforms");
    std::vector<Transform3D> xforms = listed && listed->is_array() && !listed->empty()
                                          ? Node3D::transforms_from_json(*listed)
                                          : mm->instance_transforms();
    MaterialOf material_of = [mm](size_t i) { return mm->active_material(i); };
    for (const Transform3D& instance : xforms)
        _add_mesh_shapes(*mm->mesh(), material_of, xform * instance, body);
}

void MapCollision::_add_mesh_shapes(const Mesh& mesh, const MaterialOf& material_of, const Transform3D& xform,
                                    StaticBody3D* body) {
    // One character per surface: "101" means the middle one is passable. A mesh with no solid
    // surface adds nothing.
    std::string mask;
    for (size_t i = 0; i < mesh.surface_count(); ++i) mask += is_solid(material_of(i).get()) ? '1' : '0';
    if (mask.find('1') == std::string::npos) return;
    Vec3 scale = xform.scale();
    if (mesh.kind() == MeshKind::Box) {
        // The scale goes into the half extents, so the placement must not carry it again: size (2,
        // 4, 6) scaled by (3, 1, 1) gives (3, 2, 3). One solid surface is enough for the full box.
        Vec3 half = mesh.params().size * 0.5f * glm::abs(scale);
        _add_shape(body, mesh, CollisionShape::make_box(half), without_scale(xform));
        return;
    }
    if (is_uniform(scale)) {
        if (auto soup = _shared_soup(mesh, mask)) _add_shape(body, mesh, std::move(soup), xform);
        return;
    }
    // Uneven scale is baked into the vertices, hence the identity placement and no sharing.
    std::vector<Vec3> baked = _solid_triangles(mesh, mask);
    for (Vec3& v : baked) v = xform.xform(v);
    if (auto soup = CollisionShape::make_triangle_soup(baked))
        _add_shape(body, mesh, std::move(soup), Transform3D());
}

std::shared_ptr<CollisionShape> MapCollision::_shared_soup(const Mesh& mesh, const std::string& mask) {
    // The mask is part of the key because the same mesh can be solid in different surfaces under
    // other materials. An empty result is cached as well.
    CacheKey key{mesh.id(), mask};
    auto it = _cache.find(key);
    if (it != _cache.end()) return it->second;
    auto soup = CollisionShape::make_triangle_soup(_solid_triangles(mesh, mask));
    _cache.emplace(std::move(key), soup);
    return soup;
}

std::vector<Vec3> MapCollision::_solid_triangles(const Mesh& mesh, const std::string& mask) {
    if (mask.find('0') == std::string::npos) return mesh.triangle_vertices();
    std::vector<Vec3> out;
    for (size_t i = 0; i < mesh.surface_count(); ++i) {
        if (mask[i] != '1') continue;
        std::vector<Vec3> tris = mesh.surface(i).triangle_vertices();
        out.insert(out.end(), tris.begin(), tris.end());
    }
    return out;
}

void MapCollision::_add_shape(StaticBody3D* body, const Mesh& mesh, std::shared_ptr<CollisionShape> shape,
                              const Transform3D& placement) {
    const std::string& label =
        mesh.resource_name().empty() ? std::string(mesh.kind_name()) : mesh.resource_name();
    // The child count in front keeps names distinct when meshes share a label.
    std::string name = "S";
    name += std::to_string(body->child_count());
    name += '_';
    name += label;
    body->add_shape(name, std::move(shape), placement);
}

}  // namespace kestro
