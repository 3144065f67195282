#pragma once

#include <functional>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace kestro {

// A small float animator for fades: moves a value from `from` to `to` over `seconds` (linear or eased
// in and out), handing each step to `apply`. Runs as a node, so it follows its parent's pause mode;
// frees itself when done unless kept.
class Tween : public Node {
public:
    enum class Ease { Linear, InOut };

    Tween(float from, float to, double seconds, std::function<void(float)> apply, Ease ease = Ease::Linear);
    void set_keep_when_done(bool keep) { _keep = keep; }
    bool done() const { return _done; }
    // Advances by dt; the node's process callback does this every frame.
    void step(double dt);
    void process(double dt) override { step(dt); }

    Signal<> finished;

private:
    float _from, _to;
    double _seconds, _time = 0.0;
    std::function<void(float)> _apply;
    Ease _ease;
    bool _keep = false;
    bool _done = false;
};

}  // namespace kestro
