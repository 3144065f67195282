/*
 * Maps between pixels and a numeric value, and turns clicks, drags and keys into changes of it.
 * User input runs from gui_input() to set_from_user(), which snaps the value and emits only if it
 * really changed. Every write to _value passes through snapped(), so it stays inside the range.
 * knob_x() and value_at() are inverse mappings and must share the same knob width and travel, or
 * the knob would drift away from the pointer.
 */
#include "engine/ui/h_slider.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

namespace kestro {

HSlider::HSlider(std::string name) : Control(std::move(name)) {
    set_focus_mode(FocusMode::All);
}

// A max below min collapses the range to the single value min. The current value is snapped again
// to fit, without a signal.
void HSlider::set_range(double min, double max, double step) {
    _min = min;
    _max = std::max(min, max);
    _step = std::max(0.0, step);
    _value = snapped(_value);
}

// Steps count from _min, not from zero. The second clamp keeps rounding inside the range: with 0
// to 10 in steps of 4, 10 rounds to 12 and comes back to 10, while 9 gives 8. Infinities and NaN
// become _min.
double HSlider::snapped(double v) const {
    if (!std::isfinite(v)) v = _min;
    v = std::clamp(v, _min, _max);
    if (_step > 0.0) v = std::clamp(_min + std::round((v - _min) / _step) * _step, _min, _max);
    return v;
}

Vec2 HSlider::knob_size() const {
    auto pic = theme_icon("grabber");
    return pic ? Vec2(float(pic->width), float(pic->height)) : Vec2(16.0f, 16.0f);
}

Vec2 HSlider::content_minimum_size() const {
    const StyleBox* track = theme_stylebox("slider");
    const float track_h = track ? track->margin_size().y : 4.0f;
    const Vec2 knob = knob_size();
    return {knob.x, std::max(knob.y, track_h)};
}

float HSlider::knob_x(double v) const {
    const float half = knob_size().x * 0.5f;
    const double span = _max - _min;
    const float t = span > 0.0 ? float((std::clamp(v, _min, _max) - _min) / span) : 0.0f;
    return half + t * std::max(0.0f, size().x - 2.0f * half);
}

// With a width of 216 and a 16 pixel knob the travel is 200, so x = 108 gives half the range. The
// travel is at least 1 to avoid dividing by zero in a narrow slider.
double HSlider::value_at(float x) const {
    const float half = knob_size().x * 0.5f;
    const float travel = std::max(1.0f, size().x - 2.0f * half);
    const double t = std::clamp(double((x - half) / travel), 0.0, 1.0);
    return snapped(_min + t * (_max - _min));
}

void HSlider::set_from_user(double v) {
    v = snapped(v);
    if (v == _value) return;
    _value = v;
    value_changed.emit(_value);
}

void HSlider::draw(Canvas& canvas) {
    const bool hot = _editable && (_hover || _dragging || has_focus());
    const float mid = size().y * 0.5f;
    const float x = knob_x(_value);
    if (const StyleBox* track = theme_stylebox("slider")) {
        const float h = track->margin_size().y;
        track->draw(canvas, {0.0f, std::round(mid - h * 0.5f), size().x, h});
        if (const StyleBox* fill = theme_stylebox(hot ? "grabber_area_highlight" : "grabber_area"))
            fill->draw(canvas, {0.0f, std::round(mid - h * 0.5f), x, h});
    }
    auto knob = theme_icon(!_editable ? "grabber_disabled" : hot ? "grabber_highlight" : "grabber");
    if (!knob) knob = theme_icon("grabber");
    if (knob) {
        const Vec2 s(float(knob->width), float(knob->height));
        canvas.draw_image({glm::round(Vec2(x, mid) - s * 0.5f), s}, knob);
    } else {
        canvas.draw_circle({x, mid}, 8.0f, theme_color("grabber_color"));
    }
}

bool HSlider::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    if (!_editable) return ev.kind == K::MouseButton;
    if (ev.kind == K::MouseButton && ev.button == 1) {
        _dragging = ev.pressed;
        if (ev.pressed) set_from_user(value_at(local.x));
        return true;
    }
    if (ev.kind == K::MouseMotion && _dragging) {
        set_from_user(value_at(local.x));
        return true;
    }
    if (ev.kind == K::Key && ev.pressed) {
        // Without a step, a key press moves by a hundredth of the range.
        const double unit = _step > 0.0 ? _step : (_max - _min) / 100.0;
        if (ev.scancode == SDL_SCANCODE_LEFT)
            set_from_user(_value - unit);
        else if (ev.scancode == SDL_SCANCODE_RIGHT)
            set_from_user(_value + unit);
        else if (ev.scancode == SDL_SCANCODE_HOME)
            set_from_user(_min);
        else if (ev.scancode == SDL_SCANCODE_END)
            set_from_user(_max);
        else
            return false;
        return true;
    }
    return false;
}

}  // namespace kestro
