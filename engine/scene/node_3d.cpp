/*
 * Gives each node a local transform and works out world data on demand by walking the tree. Walks
 * up the parents combine transforms and visibility; depth-first walks down gather matching nodes
 * and bounds. No global transform is stored, so a moved parent shows at the next query.
 * duplicate() rebuilds a subtree through the virtual clone_self(), which lets each class copy its
 * own fields.
 */
#include "engine/scene/node_3d.h"

namespace kestro {

namespace {
// Sets only the length of each column; a skewed basis stays skewed.
Mat3 orthonormal(const Mat3& basis) {
    return Mat3(safe_normalize(basis[0]), safe_normalize(basis[1]), safe_normalize(basis[2]));
}

template <class Pred>
void collect(Node* node, const Pred& pred, std::vector<Node3D*>& out) {
    if (auto* n3 = dynamic_cast<Node3D*>(node); n3 && pred(*n3)) out.push_back(n3);
    for (const auto& c : node->children()) collect(c.get(), pred, out);
}

// The space a node's transform is relative to: its nearest 3-D ancestor's global transform.
Transform3D parent_space(const Node* node) {
    for (const Node* a = node->parent(); a; a = a->parent()) {
        if (auto* n3 = dynamic_cast<const Node3D*>(a)) return n3->global_transform();
    }
    return {};
}

void merge_into(std::optional<AABB>& acc, const AABB& box) {
    // The first box starts the union, so the origin is not pulled in.
    acc = acc ? acc->merged(box) : box;
}

void gather_bounds(const Node* node, const Transform3D& parent_xf, std::optional<AABB>& acc) {
    Transform3D xf = parent_xf;
    if (auto* n3 = dynamic_cast<const Node3D*>(node)) {
        // Plain nodes skip this and pass their parent's space on unchanged. Visibility is not
        // checked, so hidden nodes count too.
        xf = parent_xf * n3->transform();
        if (auto local = n3->local_bounds()) merge_into(acc, local->transformed(xf));
    }
    for (const auto& c : node->children()) gather_bounds(c.get(), xf, acc);
}
}  // namespace

Node3D::Node3D(std::string name) : Node(std::move(name)) {}

Vec3 Node3D::rotation() const {
    return Transform3D::euler_yxz_from_basis(orthonormal(_transform.basis));
}

void Node3D::set_rotation(const Vec3& euler_yxz) {
    // Read before the basis is overwritten, since the scale is stored nowhere else.
    Vec3 s = scale();
    Mat3 r = Transform3D::basis_from_euler_yxz(euler_yxz);
    _transform.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
}

void Node3D::set_scale(const Vec3& s) {
    Mat3 r = orthonormal(_transform.basis);
    _transform.basis = Mat3(r[0] * s.x, r[1] * s.y, r[2] * s.z);
}

Transform3D Node3D::global_transform() const {
    return transform_relative_to(nullptr);
}

Transform3D Node3D::transform_relative_to(const Node3D* ancestor) const {
    Transform3D xf = _transform;
    // An `ancestor` that is not above this node is never met, so the walk runs to the root and
    // gives the global transform. That is how global_transform() uses null.
    for (const Node* p = parent(); p && p != ancestor; p = p->parent()) {
        // The parent goes on the left: a child at x = 1 under a parent at x = 10 with scale 2
        // lands at 12.
        if (auto* n3 = dynamic_cast<const Node3D*>(p)) xf = n3->transform() * xf;
    }
    return xf;
}

void Node3D::set_global_transform(const Transform3D& t) {
    // Solves parent * local = t for the local transform, so the parent space must be invertible.
    _transform = parent_space(this).inverse() * t;
}

bool Node3D::is_visible_in_tree() const {
    for (const Node* n = this; n; n = n->parent()) {
        if (auto* n3 = dynamic_cast<const Node3D*>(n); n3 && !n3->_visible) return false;
    }
    return true;
}

const Json* Node3D::tag(const std::string& name) const {
    auto it = _tags.find(name);
    return it == _tags.end() ? nullptr : &it->second;
}

std::vector<Node3D*> Node3D::find_all_by_tag(const std::string& tag) {
    std::vector<Node3D*> out;
    collect(
        this, [&](const Node3D& n) { return n.has_tag(tag); }, out);
    return out;
}

std::vector<Node3D*> Node3D::find_all_by_name(const std::string& name) {
    std::vector<Node3D*> out;
    collect(
        this, [&](const Node3D& n) { return n.name() == name; }, out);
    return out;
}

Node3D* Node3D::find_by_name(const std::string& name) {
    auto all = find_all_by_name(name);
    // Gathers all matches before taking the first in tree order, so the whole subtree is visited
    // even on an early hit.
    return all.empty() ? nullptr : all.front();
}

std::optional<AABB> Node3D::world_bounds() const {
    return subtree_bounds(parent_space(this));
}

std::optional<AABB> Node3D::subtree_bounds(const Transform3D& base) const {
    std::optional<AABB> acc;
    gather_bounds(this, base, acc);
    return acc;
}

std::unique_ptr<Node3D> Node3D::duplicate() const {
    // A subclass with fields of its own must override clone_self(), or its copy loses them.
    std::unique_ptr<Node3D> copy = clone_self();
    for (const auto& c : children()) {
        // Skipping a plain child also skips the 3-D nodes below it.
        if (auto* n3 = dynamic_cast<const Node3D*>(c.get())) copy->add_child(n3->duplicate());
    }
    return copy;
}

std::unique_ptr<Node3D> Node3D::clone_self() const {
    auto n = std::make_unique<Node3D>();
    copy_base_to(*n);
    return n;
}

void Node3D::copy_base_to(Node3D& to) const {
    to.set_name(name());
    to._transform = _transform;
    to._visible = _visible;
    to._tags = _tags;
}

Json Node3D::transforms_to_json(const std::vector<Transform3D>& xforms) {
    Json list = Json::array();
    for (const Transform3D& t : xforms) {
        Json row = Json::array();
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) row.push_back(t.basis[c][r]);
        for (int r = 0; r < 3; ++r) row.push_back(t.origin[r]);
        list.push_back(std::move(row));
    }
    return list;
}

std::vector<Transform3D> Node3D::transforms_from_json(const Json& value) {
    std::vector<Transform3D> out;
    if (!value.is_array()) return out;
    for (const Json& row : value) {
        // Skipped rows leave no gap: a bad second row of three gives two transforms, so positions
        // in the list can shift.
        if (!row.is_array() || row.size() != 12) continue;
        bool numbers = true;
        for (const Json& v : row) numbers = numbers && v.is_number();
        if (!numbers) continue;
        Transform3D t;
        // Mirrors the writing order, column by column: c = 1, r = 2 reads number 5, and the origin
        // follows at 9 to 11.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) t.basis[c][r] = row[c * 3 + r].get<float>();
        for (int r = 0; r < 3; ++r) t.origin[r] = row[9 + r].get<float>();
        out.push_back(t);
    }
    return out;
}

}  // namespace kestro
