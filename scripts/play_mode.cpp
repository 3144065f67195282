#include "scripts/play_mode.h"

namespace kestro {

PlayMode::PlayMode(std::string name, WhilePaused rule) : Node(std::move(name)), _rule(rule) {
    // Main runs while paused and its children inherit that; a mode that stops says so itself.
    set_process_mode(rule == WhilePaused::Stops ? ProcessMode::Pausable : ProcessMode::Always);
    set_process_input(true);
}

PlayMode::~PlayMode() {
    if (_ended) return;
    _ended = true;
    ended.emit();
}

void PlayMode::abort() {
    _end(false);
}

void PlayMode::finish() {
    _end(true);
}

void PlayMode::_end(bool with_finished) {
    if (_ended) return;
    _ended = true;
    // Main forgets the mode before it reacts to the end, so a new mode may start from finished.
    ended.emit();
    if (with_finished) finished.emit();
    queue_free();
}

}  // namespace kestro
