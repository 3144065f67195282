#pragma once

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/text_buffer.h"

namespace kestro {

// A one-line text field: caret, selection (shift + arrows, mouse drag, Ctrl+A), clipboard (Ctrl+C/X/V),
// and a length limit counted in code points, so Cyrillic names fit as many letters as Latin ones.
// Theme ("LineEdit"): "normal", "focus", "read_only" boxes; "font_color", "font_placeholder_color",
// "selection_color", "caret_color". `text_changed` and `text_submitted` fire only on user edits.
class LineEdit : public Control {
public:
    explicit LineEdit(std::string name = "LineEdit");
    std::string_view theme_type() const override { return "LineEdit"; }

    void set_text(const std::string& t) { _buf.set_text(t); }
    std::string text() const { return _buf.text(); }
    void set_max_length(size_t cps) { _buf.set_max_length(cps); }
    size_t max_length() const { return _buf.max_length(); }
    void set_placeholder(std::string p) { _placeholder = std::move(p); }
    void set_editable(bool e) { _editable = e; }
    bool editable() const { return _editable; }
    TextBuffer& buffer() { return _buf; }

    Signal<const std::string&> text_changed;
    Signal<const std::string&> text_submitted;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;

protected:
    Vec2 content_minimum_size() const override;

private:
    Rect2 inner_rect() const;
    size_t cp_at(float local_x) const;
    void keep_caret_visible();

    TextBuffer _buf;
    std::string _placeholder;
    bool _editable = true;
    bool _dragging = false;
    float _scroll_x = 0.0f;
};

}  // namespace kestro
