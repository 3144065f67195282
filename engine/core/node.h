#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_event.h"

namespace kestro {

class SceneTree;

enum class ProcessMode { Inherit, Pausable, Always };

// A scene-tree object. A node owns its children; callbacks are off until switched on.
class Node {
public:
    explicit Node(std::string name = "Node");
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& name() const { return _name; }
    void set_name(std::string name) { _name = std::move(name); }
    Node* parent() const { return _parent; }
    SceneTree* tree() const { return _tree; }
    bool is_inside_tree() const { return _tree != nullptr; }

    // Adds as the last child and returns the raw pointer; the child enters the tree if this node is in one.
    template <class T>
    T* add_child(std::unique_ptr<T> child) {
        T* raw = child.get();
        add_child_node(std::unique_ptr<Node>(std::move(child)));
        return raw;
    }
    template <class T, class... A>
    T* emplace_child(A&&... args) {
        return add_child(std::make_unique<T>(std::forward<A>(args)...));
    }
    std::unique_ptr<Node> remove_child(Node* child);
    void move_child(Node* child, size_t index);
    const std::vector<std::unique_ptr<Node>>& children() const { return _children; }
    size_t child_count() const { return _children.size(); }
    Node* child(size_t i) const { return i < _children.size() ? _children[i].get() : nullptr; }
    size_t index_in_parent() const;
    Node* find_child(const std::string& name, bool recursive = true) const;
    std::string path() const;

    // Detaches at once (no more callbacks, unreachable) and frees at the end of the frame.
    void queue_free();

    void set_process(bool on) { _process_on = on; }
    void set_physics_process(bool on) { _physics_on = on; }
    void set_process_input(bool on) { _input_on = on; }
    void set_process_unhandled_input(bool on) { _unhandled_on = on; }
    bool is_processing() const { return _process_on; }
    bool is_physics_processing() const { return _physics_on; }
    bool is_processing_input() const { return _input_on; }
    bool is_processing_unhandled_input() const { return _unhandled_on; }

    ProcessMode process_mode() const { return _mode; }
    void set_process_mode(ProcessMode mode) { _mode = mode; }
    // Per-frame callbacks run by rising priority, in tree order within one priority.
    int process_priority() const { return _priority; }
    void set_process_priority(int priority) { _priority = priority; }
    // Whether callbacks run now, given the tree's pause flag and the inherited mode.
    bool can_process() const;

    // A token that dies with the node; Signal uses it to drop the node's listeners.
    std::weak_ptr<void> lifetime() const { return _life; }

    // Callbacks.
    virtual void enter_tree() {}
    virtual void exit_tree() {}
    virtual void process(double /*dt*/) {}
    virtual void physics_process(double /*dt*/) {}
    // Return true to consume the event.
    virtual bool input(const InputEvent& /*ev*/) { return false; }
    virtual bool unhandled_input(const InputEvent& /*ev*/) { return false; }

private:
    friend class SceneTree;
    void add_child_node(std::unique_ptr<Node> child);
    void propagate_enter(SceneTree* tree);
    void propagate_exit();
    ProcessMode effective_mode() const;

    std::string _name;
    Node* _parent = nullptr;                       // not owned
    SceneTree* _tree = nullptr;                    // not owned
    std::vector<std::unique_ptr<Node>> _children;  // owned
    ProcessMode _mode = ProcessMode::Inherit;
    bool _process_on = false;
    bool _physics_on = false;
    bool _input_on = false;
    bool _unhandled_on = false;
    int _priority = 0;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

// Frees the nodes queued with queue_free; the tree calls it at the end of every frame.
void flush_queued_frees();

}  // namespace kestro
