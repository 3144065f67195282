#pragma once

#include <string>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"

namespace kestro::test {

// A made-up transmitter on the input layer: named axes and buttons, plugged in and out mid-run. Every
// event goes to the input state and through the tree, as the main loop's poll does.
struct FakeRadio {
    SceneTree& tree;
    int id = 0;
    std::string name = "FrSky TX16S";

    void send(const InputEvent& ev) {
        Input::feed(ev);
        tree.push_input(ev);
    }
    void plug(bool connected = true) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::JoyDevice;
        ev.device = id;
        ev.pressed = connected;
        ev.text = name;
        send(ev);
    }
    void unplug() { plug(false); }
    void axis(int a, float v) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::JoyAxis;
        ev.device = id;
        ev.axis = a;
        ev.value = v;
        send(ev);
    }
    void button(int b, bool down) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::JoyButton;
        ev.device = id;
        ev.button = b;
        ev.pressed = down;
        send(ev);
    }
};

}  // namespace kestro::test
