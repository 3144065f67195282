#pragma once

#include <string>

#include "engine/core/node.h"
#include "engine/input/input.h"
#include "scripts/sticks.h"

namespace kestro {

// The pilot's sticks, once per physics tick, from the chosen source: the keyboard, a calibrated game
// controller (a transmitter over USB) or the on-screen touch sticks. A global service created before
// the root; it keeps no flight state.
class Controls : public Node {
public:
    static constexpr int JOY_AXES_MAX = Input::JOY_AXES;
    static constexpr int JOY_BTNS_MAX = Input::JOY_BUTTONS;

    Controls();
    ~Controls() override;
    static Controls* instance();

    // A fresh record every call; dt is the physics tick length.
    Sticks get_sticks(double dt);
    // True once per press of the arm button or per touch arm request.
    bool arm_button_edge();
    bool joy_ok() const;
    std::string joy_name() const;
    // The calibrated value of one channel of device id, before inversion and deadband.
    double raw_channel(int id, const std::string& name) const;

    static double deadband(double v, double db);

    Sticks touch;            // written by the touch controls
    bool touch_arm = false;  // one-shot arm request of the touch controls
    double kb_throttle = 0.0;
    Sticks kb_smooth;         // smoothed keyboard roll, pitch and yaw
    bool joy_silent = false;  // the transmitter has been silent for more than SILENT_S

private:
    static constexpr double SILENT_S = 0.6;

    Sticks _keyboard_sticks(double dt);
    Sticks _joy_sticks(int id) const;
    void _check_silence(int id, double dt);
    double _inverted(const std::string& name, double v) const;

    double _silent_t = 0.0;
    bool _prev_arm_btn = false;
};

}  // namespace kestro
