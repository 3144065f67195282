#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/node.h"

namespace kestro {

// The scene: a root node, a global pause flag, a variable-rate frame and a fixed-rate physics tick.
class SceneTree {
public:
    SceneTree();
    ~SceneTree();

    Node* root() const { return _root.get(); }

    bool paused() const { return _paused; }
    void set_paused(bool paused) { _paused = paused; }

    int physics_ticks_per_second() const { return _ticks_per_second; }
    void set_physics_ticks_per_second(int ticks);
    double physics_step() const { return 1.0 / _ticks_per_second; }

    // One whole frame: the physics ticks that dt owes, the frame callbacks, timers, deferred calls, frees.
    void frame(double dt);
    // The pieces of a frame, for tests and for the main loop's own use.
    void physics_tick();
    void process_frame(double dt);
    void end_frame(double dt);

    // Input in three phases: every node's input, then the UI, then every node's unhandled_input.
    // Returns true when someone consumed the event.
    bool push_input(const InputEvent& ev);
    void set_ui_input_handler(std::function<bool(const InputEvent&)> handler) {
        _ui_input = std::move(handler);
    }
    // Whether the player's last press came from the pointer (a mouse button, the wheel, a touch) rather
    // than the keys; false before any press. A view that opens hands the keys its first entry only then.
    bool last_press_was_pointer() const { return _pointer_last; }

    // One-shot timer on the frame clock; it keeps running while paused.
    void create_timer(double seconds, std::function<void()> callback);
    // Runs after the frame's callbacks, in call order.
    void call_deferred(std::function<void()> fn);
    // The one thread-safe entry: worker threads hand results back to the main thread here.
    void post_from_thread(std::function<void()> fn);

    uint64_t frames_drawn() const { return _frames; }
    uint64_t physics_ticks_done() const { return _ticks; }
    double time_since_start() const { return _time; }

    // Frame and physics callbacks are skipped when a tick has piled up more than this many steps.
    static constexpr int MAX_TICKS_PER_FRAME = 8;

private:
    struct Timer {
        double left;
        std::function<void()> callback;
    };
    template <class Pred>
    std::vector<std::pair<Node*, std::weak_ptr<void>>> collect(Pred pred) const;
    bool still_here(const std::pair<Node*, std::weak_ptr<void>>& entry) const;
    void run_timers(double dt);
    void run_deferred();

    std::unique_ptr<Node> _root;
    bool _paused = false;
    int _ticks_per_second = 60;
    double _accumulator = 0.0;
    uint64_t _frames = 0;
    uint64_t _ticks = 0;
    double _time = 0.0;
    std::vector<Timer> _timers;
    std::vector<std::function<void()>> _deferred;
    std::mutex _inbox_mutex;
    std::vector<std::function<void()>> _inbox;  // guarded by _inbox_mutex
    std::function<bool(const InputEvent&)> _ui_input;
    bool _pointer_last = false;
};

}  // namespace kestro
