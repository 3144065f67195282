#pragma once

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/text_buffer.h"
#include "engine/ui/text_layout.h"

namespace kestro {

// A multi-line text field that wraps at word boundaries (long codes break anywhere), with the same
// caret, selection and clipboard as LineEdit plus Up / Down by visual line, Enter for a new line and the
// wheel to scroll. Theme ("TextEdit"): the LineEdit entries.
class TextEdit : public Control {
public:
    explicit TextEdit(std::string name = "TextEdit");
    std::string_view theme_type() const override { return "TextEdit"; }

    void set_text(const std::string& t) { _buf.set_text(t); }
    std::string text() const { return _buf.text(); }
    void set_max_length(size_t cps) { _buf.set_max_length(cps); }
    void set_editable(bool e) { _editable = e; }
    bool editable() const { return _editable; }
    void set_placeholder(std::string p) { _placeholder = std::move(p); }
    TextBuffer& buffer() { return _buf; }
    // The visual lines at the current width.
    std::vector<std::string> visual_lines() const;

    Signal<const std::string&> text_changed;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;

protected:
    Vec2 content_minimum_size() const override;

private:
    Rect2 inner_rect() const;
    std::vector<TextLayout::Line> layout(const std::string& t) const;
    // Visual line holding the caret and the caret's x there.
    size_t line_of(const std::vector<TextLayout::Line>& ls, size_t byte) const;
    size_t cp_at(Vec2 local) const;
    void keep_caret_visible();
    float line_step() const;

    TextBuffer _buf;
    std::string _placeholder;
    bool _editable = true;
    bool _dragging = false;
    float _scroll_y = 0.0f;
};

}  // namespace kestro
