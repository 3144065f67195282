#pragma once

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kestro {

// A push button (or a toggle) with one theme box per state ("normal", "hover", "pressed", "disabled",
// and the "focus" ring over them) and a text colour per state. It acts on the release of a press that
// began on it while the mouse is still over it, or on Enter / Space while focused. `pressed` and
// `toggled` fire only from the user, never from a setter.
class Button : public Control {
public:
    explicit Button(std::string text = "", std::string name = "Button");
    std::string_view theme_type() const override { return "Button"; }

    void set_text(std::string t) { _text = std::move(t); }
    const std::string& text() const { return _text; }
    void set_text_alignment(HAlign a) { _align = a; }
    HAlign text_alignment() const { return _align; }
    void set_disabled(bool d);
    bool disabled() const { return _disabled; }
    void set_toggle_mode(bool t) { _toggle = t; }
    bool toggle_mode() const { return _toggle; }
    // The toggle state; a setter, so it notifies nobody.
    void set_pressed_state(bool on) { _on = on; }
    bool pressed_state() const { return _on; }
    // Whether Space acts like Enter on the focused button (not where Space is the pilot's arm key).
    void set_space_activates(bool on) { _space_activates = on; }

    Signal<> pressed;
    Signal<bool> toggled;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;
    void mouse_entered() override { _hover = true; }
    void mouse_exited() override { _hover = false; }
    void press_cancelled() override { _pressing = false; }

protected:
    enum class State { Normal, Hover, Pressed, HoverPressed, Disabled };
    State state() const;
    // The user's action: flips a toggle, then notifies.
    virtual void activate();
    // Room at the left for an icon (check boxes) and its gap.
    virtual Vec2 icon_size() const { return {0.0f, 0.0f}; }
    virtual void draw_icon(Canvas& /*canvas*/, Vec2 /*at*/) {}
    // Room at the right (the option list's arrow).
    virtual float trailing_width() const { return 0.0f; }
    Vec2 content_minimum_size() const override;
    const StyleBox* state_box() const;

private:
    std::string _text;
    HAlign _align = HAlign::Center;
    bool _disabled = false;
    bool _toggle = false;
    bool _on = false;
    bool _hover = false;
    bool _pressing = false;
    bool _space_activates = true;
};

}  // namespace kestro
