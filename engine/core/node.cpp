/*
 * Keeps the ownership tree: parents hold their children by unique_ptr, and children point back
 * with raw pointers. Adding and removing move that ownership and run the enter or exit callbacks
 * through the subtree when a tree is involved. A node freed with queue_free is detached at once
 * and parked in a static queue until flush_queued_frees, so it can free itself inside its own
 * callback.
 */
#include "engine/core/node.h"

#include <algorithm>

#include "engine/core/scene_tree.h"

namespace kestro {

namespace {
std::vector<std::unique_ptr<Node>>& free_queue() {
    static std::vector<std::unique_ptr<Node>> queue;
    return queue;
}
}  // namespace

void flush_queued_frees() {
    // Freeing may queue more (a destructor freeing a sibling), so drain until empty.
    while (!free_queue().empty()) {
        // Moved out first, because destructors may push to the queue while the batch is being
        // destroyed.
        auto batch = std::move(free_queue());
        free_queue().clear();
        batch.clear();
    }
}

Node::Node(std::string name) : _name(std::move(name)) {}

Node::~Node() {
    // A derived node's members are gone already: listeners it owns must not hear its dying children.
    _life.reset();
    // Children go before the parent's members do.
    while (!_children.empty()) _children.pop_back();
}

void Node::add_child_node(std::unique_ptr<Node> child) {
    Node* raw = child.get();
    if (raw->_parent) raw->_parent->remove_child(raw).release();
    raw->_parent = this;
    _children.push_back(std::move(child));
    if (_tree) raw->propagate_enter(_tree);
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
    if (it == _children.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    _children.erase(it);
    // The parent link is cleared only after this, so exit_tree can still reach the ancestors.
    if (owned->_tree) owned->propagate_exit();
    owned->_parent = nullptr;
    return owned;
}

void Node::move_child(Node* child, size_t index) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
    if (it == _children.end()) return;
    std::unique_ptr<Node> owned = std::move(*it);
    _children.erase(it);
    // The index counts places after the removal: in A, B, C, moving A to 1 gives B, A, C. Too
    // large an index means last.
    index = std::min(index, _children.size());
    _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
}

size_t Node::index_in_parent() const {
    if (!_parent) return 0;
    for (size_t i = 0; i < _parent->_children.size(); ++i)
        if (_parent->_children[i].get() == this) return i;
    return 0;
}

Node* Node::find_child(const std::string& name, bool recursive) const {
    // All direct children are compared before going deeper, so a near match wins over one buried
    // in an earlier branch.
    for (auto& c : _children)
        if (c->_name == name) return c.get();
    if (recursive)
        for (auto& c : _children)
            if (Node* found = c->find_child(name, true)) return found;
    return nullptr;
}

std::string Node::path() const {
    return _parent ? _parent->path() + "/" + _name : "/" + _name;
}

void Node::queue_free() {
    if (_parent) {
        free_queue().push_back(_parent->remove_child(this));
    } else if (_tree && _tree->root() == this) {
        return;  // the root lives as long as its tree
    }
}

ProcessMode Node::effective_mode() const {
    // The nearest node with a mode of its own decides; if all inherit up to the top, the result is
    // Pausable.
    for (const Node* n = this; n; n = n->_parent)
        if (n->_mode != ProcessMode::Inherit) return n->_mode;
    return ProcessMode::Pausable;
}

bool Node::can_process() const {
    if (!_tree || !_tree->paused()) return true;
    return effective_mode() == ProcessMode::Always;
}

void Node::propagate_enter(SceneTree* tree) {
    // Set before enter_tree, so the callback can use the tree and children it adds enter at once.
    _tree = tree;
    enter_tree();
    // A child added during enter_tree has already entered through add_child_node.
    for (size_t i = 0; i < _children.size(); ++i)
        if (!_children[i]->_tree) _children[i]->propagate_enter(tree);
}

void Node::propagate_exit() {
    // Children leave before their parent, last to first, and each node keeps its tree pointer
    // until its own exit_tree has returned.
    for (size_t i = _children.size(); i-- > 0;) _children[i]->propagate_exit();
    exit_tree();
    _tree = nullptr;
}

}  // namespace kestro
