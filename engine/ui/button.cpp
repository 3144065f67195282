/*
 * Turns mouse and key events into a few flags, derives one state from them, and lets that state
 * choose the box and text colour at draw time. Mouse release and key press both end in activate(),
 * which flips a toggle and emits the signals. Subclasses reserve room through icon_size() and
 * trailing_width(), which measuring and drawing both read.
 */
#include "engine/ui/button.h"

#include <SDL2/SDL_scancode.h>

#include <cmath>

namespace kestro {

Button::Button(std::string text, std::string name) : Control(std::move(name)), _text(std::move(text)) {
    set_focus_mode(FocusMode::All);
}

// Disabling drops a press in progress, so a release that arrives after the button is enabled again
// does not activate it.
void Button::set_disabled(bool d) {
    _disabled = d;
    if (d) _pressing = false;
}

Button::State Button::state() const {
    if (_disabled) return State::Disabled;
    const bool down = _pressing || (_toggle && _on);
    if (down) return _hover ? State::HoverPressed : State::Pressed;
    return _hover ? State::Hover : State::Normal;
}

const StyleBox* Button::state_box() const {
    // Indexed by State, so the order must follow the enum; HoverPressed shares the "pressed" box.
    static const char* BOXES[] = {"normal", "hover", "pressed", "pressed", "disabled"};
    return theme_stylebox(BOXES[int(state())]);
}

Vec2 Button::content_minimum_size() const {
    const auto font = theme_font();
    const int px = theme_font_size();
    const Vec2 icon = icon_size();
    const float gap = icon.x > 0.0f && !_text.empty() ? float(theme_constant("h_separation")) : 0.0f;
    Vec2 m(font->width(_text, px) + icon.x + gap + trailing_width(), std::max(font->line_height(px), icon.y));
    // Measured with the "normal" box whatever the state, so hovering or pressing does not change
    // the minimum size.
    const StyleBox* box = theme_stylebox("normal");
    return glm::ceil(m + (box ? box->margin_size() : Vec2(0.0f)));
}

void Button::draw(Canvas& canvas) {
    const Rect2 all({0, 0}, size());
    const StyleBox* box = state_box();
    if (box) box->draw(canvas, all);
    if (has_focus() && !_disabled)
        if (const StyleBox* ring = theme_stylebox("focus")) ring->draw(canvas, all);

    // Also indexed by State and bound to the enum's order.
    static const char* COLORS[] = {"font_color", "font_hover_color", "font_pressed_color",
                                   "font_hover_pressed_color", "font_disabled_color"};
    const char* color_name = COLORS[int(state())];
    if (state() == State::Normal && has_focus()) color_name = "font_focus_color";
    const Color color =
        theme_lookup(ThemeKind::Color, color_name) ? theme_color(color_name) : theme_color("font_color");

    const StyleBox* layout_box = box ? box : theme_stylebox("normal");
    const Rect2 inner = layout_box ? layout_box->content_rect(all) : all;
    const auto font = theme_font();
    const int px = theme_font_size();
    const Vec2 icon = icon_size();
    const float gap = icon.x > 0.0f && !_text.empty() ? float(theme_constant("h_separation")) : 0.0f;
    const float text_w = font->width(_text, px);
    const float body = icon.x + gap + text_w;
    const float room = inner.size.x - trailing_width();
    float x = inner.pos.x;
    // Floored so that centred content starts a whole number of pixels from the inner edge.
    if (_align == HAlign::Center) x += std::floor((room - body) * 0.5f);
    if (_align == HAlign::Right) x += room - body;
    const float mid = inner.pos.y + inner.size.y * 0.5f;
    if (icon.x > 0.0f) draw_icon(canvas, {x, std::round(mid - icon.y * 0.5f)});
    // Centres the span from ascent to descent on `mid`: with mid 20, ascent 12 and descent 4 the
    // baseline is 24, and the text covers 12 to 28.
    const float baseline = std::round(mid + (font->ascent(px) - font->descent(px)) * 0.5f);
    canvas.draw_text(*font, px, {x + icon.x + gap, baseline}, _text, color);
}

void Button::activate() {
    // A handler may free this button (a screen rebuilding its rows): stop once it is gone.
    const auto alive = lifetime();
    if (_toggle) {
        // Flipped before the signal, so handlers that read pressed_state() see the new value.
        _on = !_on;
        toggled.emit(_on);
        if (alive.expired()) return;
    }
    pressed.emit();
}

bool Button::gui_input(const InputEvent& ev, Vec2 local) {
    // A disabled button still accepts mouse buttons but does nothing with them; other events are
    // declined.
    if (_disabled) return ev.kind == InputEvent::Kind::MouseButton;
    if (ev.kind == InputEvent::Kind::MouseButton && ev.button == 1) {
        if (ev.pressed) {
            _pressing = true;
            return true;
        }
        // The flag is cleared before activate(), which may destroy this object; no member may be
        // touched after that call.
        const bool was = _pressing;
        _pressing = false;
        if (was && has_point(local)) activate();
        return true;
    }
    if (ev.kind == InputEvent::Kind::MouseMotion) {
        // Tracks the pointer during a press, so the look follows it off the button and back.
        if (_pressing) _hover = has_point(local);
        return false;
    }
    // Echoes are skipped, so holding the key down activates once.
    const bool key = ev.kind == InputEvent::Kind::Key && ev.pressed && !ev.echo;
    if (key && (ev.scancode == SDL_SCANCODE_RETURN || ev.scancode == SDL_SCANCODE_KP_ENTER ||
                (_space_activates && ev.scancode == SDL_SCANCODE_SPACE))) {
        activate();
        return true;
    }
    return false;
}

}  // namespace kestro
