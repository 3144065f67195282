#pragma once

#include "engine/ui/text_field.h"

namespace kestro {

// A one-line text field: caret, selection (shift + arrows, mouse drag, Ctrl+A), clipboard (Ctrl+C/X/V),
// and a length limit counted in code points, so Cyrillic names fit as many letters as Latin ones.
// Theme ("LineEdit"): the TextField entries. `text_submitted` fires when the user presses Enter.
class LineEdit : public TextField {
public:
    explicit LineEdit(std::string name = "LineEdit");
    std::string_view theme_type() const override { return "LineEdit"; }

    Signal<const std::string&> text_submitted;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;

protected:
    Vec2 content_minimum_size() const override;
    size_t cp_at(Vec2 local) const override;
    void keep_caret_visible() override;

private:
    float _scroll_x = 0.0f;
};

}  // namespace kestro
