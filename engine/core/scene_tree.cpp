/*
 * Drives the node tree through frames and input. A frame pays off the time owed in fixed physics
 * ticks, runs the process callbacks, then timers, deferred calls and queued frees. Each dispatch
 * collects nodes with their lifetime tokens first and rechecks every entry before calling it,
 * because a callback may free or detach other nodes. Worker threads touch only the locked inbox,
 * which run_deferred empties on the frame's thread.
 */
#include "engine/core/scene_tree.h"

#include <algorithm>

namespace kestro {

namespace {
template <class Fn>
void preorder(Node* n, Fn&& fn) {
    fn(n);
    for (auto& c : n->children()) preorder(c.get(), fn);
}
}  // namespace

SceneTree::SceneTree() : _root(std::make_unique<Node>("root")) {
    _root->propagate_enter(this);
}

SceneTree::~SceneTree() {
    // Reset before the flush, so nodes that dying ones queue are freed here too, while the tree's
    // other members still exist.
    _root.reset();
    flush_queued_frees();
}

void SceneTree::set_physics_ticks_per_second(int ticks) {
    _ticks_per_second = std::clamp(ticks, 1, 1000);
}

template <class Pred>
std::vector<std::pair<Node*, std::weak_ptr<void>>> SceneTree::collect(Pred pred) const {
    std::vector<std::pair<Node*, std::weak_ptr<void>>> list;
    preorder(_root.get(), [&](Node* n) {
        if (pred(n)) list.emplace_back(n, n->lifetime());
    });
    return list;
}

bool SceneTree::still_here(const std::pair<Node*, std::weak_ptr<void>>& entry) const {
    // The token is tested first because the pointer may dangle. A node waiting in the free queue
    // is still alive, but its tree is null.
    return !entry.second.expired() && entry.first->tree() == this && entry.first->can_process();
}

void SceneTree::frame(double dt) {
    _accumulator += dt;
    const double step = physics_step();
    int ticks = 0;
    while (_accumulator >= step && ticks < MAX_TICKS_PER_FRAME) {
        physics_tick();
        _accumulator -= step;
        ++ticks;
    }
    // At the cap the backlog is cut to one step, so a stall is not chased for many frames: at 60
    // ticks per second a 1 s frame runs 8 ticks and keeps 1/60 s.
    if (ticks == MAX_TICKS_PER_FRAME) _accumulator = std::min(_accumulator, step);
    process_frame(dt);
    end_frame(dt);
}

void SceneTree::physics_tick() {
    const double step = physics_step();
    // The list is fixed before the first call, so a node added during this tick waits for the next
    // one.
    for (auto& entry : collect([](Node* n) { return n->is_physics_processing(); }))
        if (still_here(entry) && entry.first->is_physics_processing()) entry.first->physics_process(step);
    ++_ticks;
}

void SceneTree::process_frame(double dt) {
    auto list = collect([](Node* n) { return n->is_processing(); });
    auto by_priority = [](const auto& a, const auto& b) {
        return a.first->process_priority() < b.first->process_priority();
    };
    // A plain sort could reorder nodes of equal priority, which must stay in tree order.
    if (!std::is_sorted(list.begin(), list.end(), by_priority))
        std::stable_sort(list.begin(), list.end(), by_priority);
    for (auto& entry : list)
        if (still_here(entry) && entry.first->is_processing()) entry.first->process(dt);
}

void SceneTree::end_frame(double dt) {
    run_timers(dt);
    run_deferred();
    flush_queued_frees();
    _time += dt;
    ++_frames;
}

bool SceneTree::push_input(const InputEvent& ev) {
    using K = InputEvent::Kind;
    if ((ev.kind == K::MouseButton && ev.pressed) || ev.kind == K::MouseWheel || ev.kind == K::Touch)
        _pointer_last = true;
    else if (ev.kind == K::Key && ev.pressed)
        _pointer_last = false;
    // Later-added children first and children before their parent: the reverse of the pre-order.
    auto phase = [&](bool unhandled) {
        auto list = collect([&](Node* n) {
            return unhandled ? n->is_processing_unhandled_input() : n->is_processing_input();
        });
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (!still_here(*it)) continue;
            Node* n = it->first;
            if (unhandled ? n->unhandled_input(ev) : n->input(ev)) return true;
        }
        return false;
    };
    if (phase(false)) return true;
    if (_ui_input && _ui_input(ev)) return true;
    // Collected anew after the UI has declined the event, so nodes added or switched on by the
    // earlier phases are included.
    return phase(true);
}

void SceneTree::create_timer(double seconds, std::function<void()> callback) {
    _timers.push_back({seconds, std::move(callback)});
}

void SceneTree::call_deferred(std::function<void()> fn) {
    _deferred.push_back(std::move(fn));
}

void SceneTree::post_from_thread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(_inbox_mutex);
    _inbox.push_back(std::move(fn));
}

void SceneTree::run_timers(double dt) {
    std::vector<std::function<void()>> due;
    for (auto& t : _timers) {
        t.left -= dt;
        if (t.left <= 0.0) due.push_back(std::move(t.callback));
    }
    // Due timers are erased before their callbacks run, since a callback may call create_timer and
    // grow the vector. A timer made there first counts down in the next frame.
    std::erase_if(_timers, [](const Timer& t) { return t.left <= 0.0; });
    for (auto& fn : due) fn();
}

void SceneTree::run_deferred() {
    {
        // The lock covers only the transfer, so the calls themselves run unlocked and may post
        // again; such posts wait for the next frame.
        std::lock_guard<std::mutex> lock(_inbox_mutex);
        for (auto& fn : _inbox) _deferred.push_back(std::move(fn));
        _inbox.clear();
    }
    // Calls deferred by deferred calls run in the same pass, after the others.
    for (size_t i = 0; i < _deferred.size(); ++i) {
        // Moved into a local because the call may defer more and reallocate the vector under its
        // own function.
        auto fn = std::move(_deferred[i]);
        fn();
    }
    _deferred.clear();
}

}  // namespace kestro
