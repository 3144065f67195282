#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/node.h"
#include "engine/math/transform.h"

namespace kestro {

// A node placed in 3-D: a local transform (basis + origin) relative to its parent, a visibility flag
// and named metadata tags ("no_collide", "xforms", "model"). Pure CPU data: nothing here needs GL.
class Node3D : public Node {
public:
    explicit Node3D(std::string name = "Node3D");

    const Transform3D& transform() const { return _transform; }
    void set_transform(const Transform3D& t) { _transform = t; }
    Vec3 position() const { return _transform.origin; }
    void set_position(const Vec3& p) { _transform.origin = p; }
    // Euler YXZ angles of the basis with scale removed; setting keeps the scale.
    Vec3 rotation() const;
    void set_rotation(const Vec3& euler_yxz);
    Vec3 scale() const { return _transform.scale(); }
    // Keeps the rotation.
    void set_scale(const Vec3& s);

    // This node's space to world space; plain (non-3-D) ancestors count as identity. Walks up the
    // parents, so the cost is the depth.
    Transform3D global_transform() const;
    void set_global_transform(const Transform3D& t);
    Vec3 global_position() const { return global_transform().origin; }
    // This node's space relative to `ancestor`'s space (`ancestor`'s own transform excluded).
    Transform3D transform_relative_to(const Node3D* ancestor) const;

    bool is_visible() const { return _visible; }
    void set_visible(bool v) { _visible = v; }
    // False when this node or any 3-D ancestor is hidden.
    bool is_visible_in_tree() const;

    void set_tag(const std::string& name, Json value) { _tags[name] = std::move(value); }
    bool has_tag(const std::string& name) const { return _tags.count(name) != 0; }
    // Null when absent.
    const Json* tag(const std::string& name) const;
    void remove_tag(const std::string& name) { _tags.erase(name); }
    const std::map<std::string, Json>& tags() const { return _tags; }

    // Depth-first, this node included, in tree order.
    std::vector<Node3D*> find_all_by_tag(const std::string& tag);
    std::vector<Node3D*> find_all_by_name(const std::string& name);
    Node3D* find_by_name(const std::string& name);

    // What this node itself draws, in its own space; none for a plain node.
    virtual std::optional<AABB> local_bounds() const { return std::nullopt; }
    // Union of everything drawn in this subtree, in world space; none when nothing is drawn.
    std::optional<AABB> world_bounds() const;
    // The same union in the space that `base` maps this node's parent space into (identity: the
    // parent's space, so a model's bounds include its root's own transform).
    std::optional<AABB> subtree_bounds(const Transform3D& base = Transform3D()) const;

    // A deep copy of this subtree (3-D nodes only; other children are skipped). Shared resources stay
    // shared; tags, transforms and flags are copied.
    std::unique_ptr<Node3D> duplicate() const;

    // "xforms" tag values: a list of transforms as arrays of 12 numbers (basis columns, then origin).
    static Json transforms_to_json(const std::vector<Transform3D>& xforms);
    // Entries that are not 12 numbers are skipped.
    static std::vector<Transform3D> transforms_from_json(const Json& value);

protected:
    // A new node of the same class with this node's own fields (children excluded).
    virtual std::unique_ptr<Node3D> clone_self() const;
    // Copies the Node3D fields (name, transform, visibility, tags) into `to`.
    void copy_base_to(Node3D& to) const;

private:
    Transform3D _transform;
    bool _visible = true;
    std::map<std::string, Json> _tags;
};

}  // namespace kestro
