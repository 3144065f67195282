#pragma once

#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/math/math_types.h"

namespace kestro {

class SceneTree;

// What the player holds right now: keys (physical scancodes), mouse, touches and game controllers.
// The state follows the events fed to it, so the tree's input chain and these queries always agree.
class Input {
public:
    static constexpr int JOY_AXES = 10;
    static constexpr int JOY_BUTTONS = 20;

    // The main loop's one call per frame: reads every pending SDL event, turns it into InputEvents,
    // updates the state and pushes each through the tree's input chain. False once the window is
    // asked to close or the process to stop (OS::quit_signalled).
    static bool poll(SceneTree& tree);
    // Updates the state from one event; poll calls it, tests feed events directly.
    static void feed(const InputEvent& ev);
    // Forgets everything held and every device (tests; a fresh start).
    static void clear();

    static bool is_key_pressed(int scancode);
    static bool is_key_pressed(Key key) { return is_key_pressed(static_cast<int>(key)); }
    static bool is_mouse_button_pressed(int button);
    static Vec2 mouse_position();
    static bool is_touch_down(int index);
    static Vec2 touch_position(int index);

    // Game controllers by their stable id (InputEvent::device).
    static std::vector<int> connected_joypads();
    static bool is_joy_connected(int id);
    static std::string joy_name(int id);
    // -1..1; 0 for an unknown device or axis.
    static float joy_axis(int id, int axis);
    // Whether the device has that axis (it reported it on connecting, or since).
    static bool joy_has_axis(int id, int axis);
    static bool is_joy_button_pressed(int id, int button);
};

}  // namespace kestro
