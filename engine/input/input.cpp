/*
 * Keeps one process-wide picture of held keys, mouse buttons, touches and game controllers, and
 * answers queries from it. Input::poll drains SDL's queue, has the single SdlInput turn each event
 * into zero or more InputEvents, feeds each one into the state and then pushes it into the scene
 * tree. The queries only read that state, so their answers change when feed or clear runs.
 */
#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "engine/core/scene_tree.h"
#include "engine/input/sdl_input.h"
#include "engine/os/os.h"

namespace kestro {

namespace {

struct PadState {
    std::string name;
    std::array<float, Input::JOY_AXES> axes{};
    std::array<bool, Input::JOY_BUTTONS> buttons{};
    int axis_count = 0;  // a device reports every axis it has when it connects
};

struct State {
    std::set<int> keys;
    std::set<int> mouse_buttons;
    Vec2 mouse{0.0f};
    std::map<int, Vec2> touches;
    std::map<int, PadState> pads;
};

State& state() {
    static State s;
    return s;
}

SdlInput& sdl() {
    static SdlInput s;
    return s;
}

// A window that loses focus never sees the key-up events, so the held keys are let go here: a throttle
// key held while switching windows would otherwise stay down.
std::vector<InputEvent> release_held_keys() {
    std::vector<InputEvent> out;
    for (int sc : state().keys) {
        InputEvent ev;
        // The event counts as a release only if a fresh InputEvent has pressed false; otherwise
        // feed would insert the key again.
        ev.kind = InputEvent::Kind::Key;
        ev.scancode = sc;
        out.push_back(ev);
    }
    return out;
}

bool window_close_request(const SDL_Event& ev) {
    return ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE;
}

// The pointer is good only until that pad's entry is erased or the state is cleared, so callers
// use it at once.
const PadState* pad(int id) {
    auto it = state().pads.find(id);
    return it == state().pads.end() ? nullptr : &it->second;
}

}  // namespace

bool Input::poll(SceneTree& tree) {
    sdl().init();
    bool keep_running = true;
    SDL_Event sdl_ev;
    while (SDL_PollEvent(&sdl_ev)) {
        // The hidden window of the background linking keeps SDL from sending its quit event when the
        // game's window is closed, so the close request itself counts.
        if (sdl_ev.type == SDL_QUIT || window_close_request(sdl_ev)) keep_running = false;
        const bool focus_lost =
            sdl_ev.type == SDL_WINDOWEVENT && sdl_ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
        // The events are collected in a vector first, because feed erases from the very key set
        // release_held_keys walks.
        const std::vector<InputEvent> events = focus_lost ? release_held_keys() : sdl().translate(sdl_ev);
        for (const InputEvent& ev : events) {
            // The state changes before the tree sees the event, so a handler that queries Input
            // finds it already applied.
            feed(ev);
            tree.push_input(ev);
        }
    }
    // A close request does not cut the loop short: the rest of the queue is still delivered before
    // false is returned.
    return keep_running && !OS::quit_signalled();
}

void Input::feed(const InputEvent& ev) {
    using K = InputEvent::Kind;
    State& s = state();
    switch (ev.kind) {
        case K::Key:
            if (ev.pressed)
                s.keys.insert(ev.scancode);
            else
                s.keys.erase(ev.scancode);
            break;
        case K::MouseButton:
            if (ev.pressed)
                s.mouse_buttons.insert(ev.button);
            else
                s.mouse_buttons.erase(ev.button);
            s.mouse = {ev.x, ev.y};
            break;
        case K::MouseMotion:
            s.mouse = {ev.x, ev.y};
            break;
        case K::Touch:
        case K::TouchDrag:
            if (ev.pressed)
                s.touches[ev.index] = {ev.x, ev.y};
            else
                s.touches.erase(ev.index);
            break;
        case K::JoyDevice:
            // A connect replaces any entry under this id with zeroed axes and buttons; the axis
            // events that follow it fill in the starting values.
            if (ev.pressed)
                s.pads[ev.device] = PadState{ev.text, {}, {}, 0};
            else
                s.pads.erase(ev.device);
            break;
        case K::JoyAxis:
            // Events for a pad without an entry are dropped, never creating one, and the range
            // check guards the fixed array.
            if (auto it = s.pads.find(ev.device); it != s.pads.end() && ev.axis >= 0 && ev.axis < JOY_AXES) {
                it->second.axes[ev.axis] = ev.value;
                // Highest axis seen plus one: axis 3 raises a count of 2 to 4, and a later event
                // for axis 0 leaves it at 4.
                it->second.axis_count = std::max(it->second.axis_count, ev.axis + 1);
            }
            break;
        case K::JoyButton:
            if (auto it = s.pads.find(ev.device);
                it != s.pads.end() && ev.button >= 0 && ev.button < JOY_BUTTONS)
                it->second.buttons[ev.button] = ev.pressed;
            break;
        default:
            break;
    }
}

void Input::clear() {
    // SdlInput keeps its open joysticks, so their axis and button events are ignored until a new
    // connect event is fed.
    state() = State{};
}

bool Input::is_key_pressed(int scancode) {
    return state().keys.count(scancode) > 0;
}
bool Input::is_mouse_button_pressed(int button) {
    return state().mouse_buttons.count(button) > 0;
}
Vec2 Input::mouse_position() {
    return state().mouse;
}
bool Input::is_touch_down(int index) {
    return state().touches.count(index) > 0;
}

// An unknown touch also reads as zero, so is_touch_down is needed to tell it from a finger at the
// origin.
Vec2 Input::touch_position(int index) {
    auto it = state().touches.find(index);
    return it == state().touches.end() ? Vec2{0.0f} : it->second;
}

std::vector<int> Input::connected_joypads() {
    std::vector<int> ids;
    for (const auto& [id, p] : state().pads) ids.push_back(id);
    return ids;
}

bool Input::is_joy_connected(int id) {
    return pad(id) != nullptr;
}

std::string Input::joy_name(int id) {
    const PadState* p = pad(id);
    return p ? p->name : "";
}

float Input::joy_axis(int id, int axis) {
    const PadState* p = pad(id);
    return p && axis >= 0 && axis < JOY_AXES ? p->axes[axis] : 0.0f;
}

bool Input::joy_has_axis(int id, int axis) {
    const PadState* p = pad(id);
    return p && axis >= 0 && axis < p->axis_count;
}

bool Input::is_joy_button_pressed(int id, int button) {
    const PadState* p = pad(id);
    return p && button >= 0 && button < JOY_BUTTONS && p->buttons[button];
}

}  // namespace kestro
