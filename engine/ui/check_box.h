#pragma once

#include "engine/ui/button.h"

namespace kestro {

// A toggle button with a box icon before its text: "checked" / "unchecked" (and their "_disabled"
// forms) from the theme.
class CheckBox : public Button {
public:
    explicit CheckBox(std::string text = "", std::string name = "CheckBox");
    std::string_view theme_type() const override { return "CheckBox"; }
    bool checked() const { return pressed_state(); }
    void set_checked(bool on) { set_pressed_state(on); }

protected:
    Vec2 icon_size() const override;
    void draw_icon(Canvas& canvas, Vec2 at) override;

private:
    std::shared_ptr<const CanvasPicture> icon() const;
};

}  // namespace kestro
