/*
 * Moves a float along a line or an ease curve over time, handing each value to a callback, and
 * ends with a signal.
 */
#include "engine/ui/tween.h"

#include <algorithm>

namespace kestro {

Tween::Tween(float from, float to, double seconds, std::function<void(float)> apply, Ease ease)
    : Node("Tween"), _from(from), _to(to), _seconds(seconds), _apply(std::move(apply)), _ease(ease) {
    set_process(true);
    if (_apply) _apply(_from);
}

void Tween::step(double dt) {
    if (_done) return;
    _time += dt;
    float t = _seconds > 0.0 ? float(std::min(1.0, _time / _seconds)) : 1.0f;
    if (_ease == Ease::InOut) t = t * t * (3.0f - 2.0f * t);
    if (_apply) _apply(_from + (_to - _from) * t);
    if (_time < _seconds) return;
    // Set before the signal, so that a step() called from a handler returns at once.
    _done = true;
    set_process(false);
    const auto alive = lifetime();
    finished.emit();
    if (alive.expired()) return;  // a handler freed this fade (or its owner) at once
    if (!_keep && parent()) queue_free();
}

}  // namespace kestro
