/*
 * Turns touch events into stick values and button actions, and draws the outcome. input() converts
 * a touch to UI units; a press is offered to the buttons first and then to the stick of the screen
 * half it fell in, while drags and lifts find their stick by finger index. Values go straight into
 * the touch record of Controls, and the knobs are drawn from that record, not from finger
 * positions. Without a Controls instance the writes are skipped and the knobs show default Sticks.
 */
#include "scripts/touch_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/font.h"
#include "engine/ui/ui_manager.h"
#include "scripts/controls.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

constexpr float CAPTION_LIFT = 12.0f;
constexpr float LABEL_DROP = 6.0f;
constexpr int RING_SEGMENTS = 72;

// Centre x of each button, from the right edge, in the order a touch tests them.
struct ButtonPlace {
    TouchUI::Action action;
    float from_right;
    const char* label;
};
const ButtonPlace BUTTONS[] = {
    {TouchUI::Action::Arm, 64.0f, "АРМ"},
    {TouchUI::Action::Reset, 170.0f, "R"},
    {TouchUI::Action::Camera, 276.0f, "CAM"},
    {TouchUI::Action::Pause, 382.0f, "II"},
};

Sticks* touch() {
    Controls* c = Controls::instance();
    return c ? &c->touch : nullptr;
}

bool spring() {
    return Settings::read<bool>("control.touch_thr_spring");
}

}  // namespace

TouchUI::TouchUI() : Control("TouchUI") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_theme(UIKit::theme());
    // The mouse reaches what lies below; only touches are taken.
    set_mouse_filter(MouseFilter::Ignore);
    set_process_mode(ProcessMode::Always);
    set_process_input(true);
    hide();
}

Vec2 TouchUI::_screen() const {
    if (UIManager* m = ui()) return m->ui_size();
    return Vec2(UIManager::REF_WIDTH, UIManager::REF_HEIGHT);
}

// Button centres and _screen() are in UI units, so the event point must be too: at scale 2 an
// event at (400, 236) becomes (200, 118).
Vec2 TouchUI::_to_ui(const InputEvent& ev) const {
    const UIManager* m = ui();
    return Vec2(ev.x, ev.y) / (m ? m->scale() : 1.0f);
}

float TouchUI::stick_radius() const {
    return STICK_R * Settings::read<float>("control.touch_size");
}

Vec2 TouchUI::rest_centre(bool left) const {
    const Vec2 s = _screen();
    const float r = std::min(stick_radius(), REST_SHARE_H * s.y);
    return {left ? r + REST_SIDE : s.x - r - REST_SIDE, s.y - r - REST_BOTTOM};
}

std::vector<TouchUI::ButtonSpot> TouchUI::buttons() const {
    const float w = _screen().x;
    std::vector<ButtonSpot> out;
    for (const ButtonPlace& b : BUTTONS) out.push_back({b.action, {w - b.from_right, BTN_Y}, b.label});
    return out;
}

// Forgets the fingers even if they still touch the screen: their further drags match no stick
// until they are lifted and pressed again.
void TouchUI::release_all() {
    _left.finger = -1;
    _right.finger = -1;
    if (Sticks* t = touch()) {
        t->yaw = t->roll = t->pitch = 0.0;
        if (spring()) t->throttle = 0.0;
    }
}

bool TouchUI::input(const InputEvent& ev) {
    using K = InputEvent::Kind;
    if (!is_visible() || (ev.kind != K::Touch && ev.kind != K::TouchDrag)) return false;
    const Vec2 p = _to_ui(ev);
    if (ev.kind == K::TouchDrag) {
        _drag(ev.index, p);
    } else if (ev.pressed) {
        _down(ev.index, p);
    } else {
        _up(ev.index);
    }
    return true;
}

bool TouchUI::_press_button(Vec2 p) {
    for (const ButtonSpot& b : buttons()) {
        // Hit circles (radius 55) are wider than the drawn ones and overlap a little, as the
        // centres lie 106 apart. Table order decides there: a touch midway between Arm and Reset
        // goes to Arm.
        if (glm::distance(p, b.centre) > BTN_HIT) continue;
        _act(b.action);
        return true;
    }
    return false;
}

void TouchUI::_act(Action action) {
    switch (action) {
        case Action::Arm:
            if (Controls* c = Controls::instance()) c->touch_arm = true;
            break;
        case Action::Reset:
            // release_all() zeroes the throttle only with the spring option, so a reset does it
            // here in every case.
            if (Sticks* t = touch()) t->throttle = 0.0;
            release_all();
            reset_pressed.emit();
            break;
        case Action::Camera:
            camera_pressed.emit();
            break;
        case Action::Pause:
            release_all();
            pause_pressed.emit();
            break;
    }
}

void TouchUI::_down(int finger, Vec2 p) {
    // A finger that hit a button is stored in no stick, so its later drag and lift change nothing.
    if (_press_button(p)) return;
    // A finger in a half whose stick is held takes nothing: it never moves over to the other stick.
    const bool left = p.x < _screen().x * 0.5f;
    Stick& s = left ? _left : _right;
    if (s.finger >= 0) return;
    s = Stick{finger, p, p};
    // The throttle moves relative to its value at touch-down, so putting a finger down never makes
    // it jump.
    if (left) _thr0 = touch() ? touch()->throttle : 0.0;
}

void TouchUI::_up(int finger) {
    Sticks* t = touch();
    if (finger == _left.finger) {
        _left.finger = -1;
        if (t) {
            t->yaw = 0.0;
            if (spring()) t->throttle = 0.0;
        }
    } else if (finger == _right.finger) {
        _right.finger = -1;
        if (t) t->roll = t->pitch = 0.0;
    }
}

// The left axes are clamped one by one, the right stick to a circle. One radius of travel is half
// the throttle range: from 0.3, dragging up by half a radius gives 0.3 + 0.25 = 0.55.
void TouchUI::_drag(int finger, Vec2 p) {
    Sticks* t = touch();
    const float r = stick_radius();
    if (finger == _left.finger) {
        _left.now = p;
        const Vec2 off = (p - _left.base) / r;
        if (t) {
            t->yaw = std::clamp(double(off.x), -1.0, 1.0);
            t->throttle = std::clamp(_thr0 - 0.5 * off.y, 0.0, 1.0);
        }
    } else if (finger == _right.finger) {
        _right.now = p;
        Vec2 off = (p - _right.base) / r;
        // Keeps the direction at full deflection: (1.2, -1.6) has length 2 and becomes (0.6,
        // -0.8), so roll 0.6 and pitch 0.8, since screen y grows downwards.
        if (glm::length(off) > 1.0f) off = glm::normalize(off);
        if (t) {
            t->roll = off.x;
            t->pitch = -off.y;
        }
    }
}

void TouchUI::_draw_stick(Canvas& canvas, const Stick& s, bool left) const {
    const float r = stick_radius();
    const Vec2 c = s.finger >= 0 ? s.base : rest_centre(left);
    canvas.draw_arc(c, r, 0.0f, 2.0f * float(M_PI), RING_SEGMENTS, RING, 3.0f);
    const Sticks* t = touch();
    const Sticks v = t ? *t : Sticks{};
    // Throttle 0.5 sits at the ring's centre; 0 and 1 lie half a radius below and above it.
    const Vec2 knob =
        left ? Vec2(float(v.yaw), float(0.5 - v.throttle)) : Vec2(float(v.roll), float(-v.pitch));
    canvas.draw_circle(c + knob * r, KNOB_SHARE * r, KNOB);
    const std::string caption =
        left ? UIKit::format("ГАЗ %d%%  ·  РЫСК", int(std::lround(v.throttle * 100.0))) : "ТАНГАЖ · КРЕН";
    canvas.draw_text(*theme_font(), TEXT_PX, {c.x - r, c.y - r - CAPTION_LIFT}, caption, TEXT);
}

void TouchUI::draw(Canvas& canvas) {
    _draw_stick(canvas, _left, true);
    _draw_stick(canvas, _right, false);
    const auto font = theme_font();
    for (const ButtonSpot& b : buttons()) {
        canvas.draw_circle(b.centre, BTN_R, BTN_FILL);
        canvas.draw_arc(b.centre, BTN_R, 0.0f, 2.0f * float(M_PI), RING_SEGMENTS, BTN_RING, 2.5f);
        const float w = font->width(b.label, TEXT_PX);
        canvas.draw_text(*font, TEXT_PX, {b.centre.x - w * 0.5f, b.centre.y + LABEL_DROP}, b.label, TEXT);
    }
}

}  // namespace kestro
