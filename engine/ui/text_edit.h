#pragma once

#include "engine/ui/text_field.h"
#include "engine/ui/text_layout.h"

namespace kestro {

// A multi-line text field that wraps at word boundaries (long codes break anywhere), with the same
// caret, selection and clipboard as LineEdit plus Up / Down by visual line, Enter for a new line and the
// wheel to scroll. Theme ("TextEdit"): the TextField entries.
class TextEdit : public TextField {
public:
    explicit TextEdit(std::string name = "TextEdit");
    std::string_view theme_type() const override { return "TextEdit"; }

    // The visual lines at the current width.
    std::vector<std::string> visual_lines() const;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;

protected:
    Vec2 content_minimum_size() const override;
    size_t cp_at(Vec2 local) const override;
    void keep_caret_visible() override;

private:
    std::vector<TextLayout::Line> layout(const std::string& t) const;
    // Visual line holding the byte offset.
    size_t line_of(const std::vector<TextLayout::Line>& ls, size_t byte) const;
    float line_step() const;
    bool wheel_input(const InputEvent& ev);
    // Up / Down: the caret to the same x on the line above or below.
    void move_by_line(int dir, bool extend);

    float _scroll_y = 0.0f;
};

}  // namespace kestro
