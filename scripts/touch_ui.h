#pragma once

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kestro {

// The on-screen sticks for a phone: two floating sticks (throttle and yaw on the left, pitch and roll on
// the right) and four round buttons in a row at the top right. Fingers write the touch stick record and
// the arm request of Controls. Touches are its own while it shows; every mouse event passes below.
class TouchUI : public Control {
public:
    static constexpr float BTN_R = 44.0f;
    static constexpr float BTN_HIT = 1.25f * BTN_R;
    static constexpr float BTN_Y = 118.0f;
    static constexpr float STICK_R = 210.0f;  // times "control.touch_size"
    static constexpr float REST_SHARE_H = 0.34f;
    static constexpr float REST_BOTTOM = 56.0f;
    static constexpr float REST_SIDE = 40.0f;
    static constexpr float KNOB_SHARE = 0.26f;
    static constexpr int TEXT_PX = 16;
    static constexpr Color RING{1.0f, 1.0f, 1.0f, 0.28f};
    static constexpr Color KNOB{1.0f, 0.72f, 0.18f, 0.75f};
    static constexpr Color BTN_FILL{0.06f, 0.08f, 0.11f, 0.55f};
    static constexpr Color BTN_RING{1.0f, 0.72f, 0.18f, 0.8f};
    static constexpr Color TEXT{1.0f, 1.0f, 1.0f, 0.85f};

    enum class Action { Arm, Reset, Camera, Pause };
    struct ButtonSpot {
        Action action;
        Vec2 centre;
        const char* label;
    };

    TouchUI();

    // Frees both sticks: roll, pitch and yaw back to 0, the throttle too with the spring option.
    void release_all();

    // In UI units of the current screen.
    float stick_radius() const;
    Vec2 rest_centre(bool left) const;
    // The four buttons in the order a touch tests them.
    std::vector<ButtonSpot> buttons() const;
    bool left_held() const { return _left.finger >= 0; }
    bool right_held() const { return _right.finger >= 0; }

    Signal<> reset_pressed;
    Signal<> pause_pressed;
    Signal<> camera_pressed;

    bool input(const InputEvent& ev) override;
    void draw(Canvas& canvas) override;

private:
    struct Stick {
        int finger = -1;
        Vec2 base{0.0f};
        Vec2 now{0.0f};
    };

    Vec2 _screen() const;
    Vec2 _to_ui(const InputEvent& ev) const;
    void _down(int finger, Vec2 p);
    void _up(int finger);
    void _drag(int finger, Vec2 p);
    bool _press_button(Vec2 p);
    void _act(Action action);
    void _draw_stick(Canvas& canvas, const Stick& s, bool left) const;

    Stick _left;
    Stick _right;
    double _thr0 = 0.0;
};

}  // namespace kestro
