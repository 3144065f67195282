#pragma once

#include <cstdint>
#include <string>

#include "engine/core/key.h"

namespace kestro {

// One input event as the tree's three input phases see it. Keys are physical: `Key` values.
struct InputEvent {
    enum class Kind {
        Key,
        MouseButton,
        MouseMotion,
        MouseWheel,
        Touch,
        TouchDrag,
        JoyButton,
        JoyAxis,
        JoyDevice,
        Text,
        Back,  // the phone's back request
    };

    Kind kind = Kind::Key;
    bool pressed = false;        // key, mouse button, touch, joy button; device connected for JoyDevice
    bool echo = false;           // key repeat
    int scancode = 0;            // Key: a Key value as a number
    int button = 0;              // mouse button (1 left, 2 middle, 3 right) or joy button index
    int index = 0;               // touch finger index
    int device = -1;             // joystick instance id
    int axis = 0;                // JoyAxis
    float value = 0.0f;          // JoyAxis in -1..1, wheel steps
    float x = 0.0f, y = 0.0f;    // pointer position in window pixels
    float dx = 0.0f, dy = 0.0f;  // motion
    std::string text;            // Text (UTF-8)

    bool is_key(int sc) const { return kind == Kind::Key && scancode == sc; }
    bool is_key_press(int sc) const { return is_key(sc) && pressed && !echo; }
    Key key() const { return kind == Kind::Key ? static_cast<Key>(scancode) : Key::None; }
    bool is_key(Key k) const { return is_key(static_cast<int>(k)); }
    bool is_key_press(Key k) const { return is_key_press(static_cast<int>(k)); }
};

}  // namespace kestro
