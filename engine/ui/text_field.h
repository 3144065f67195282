#pragma once

#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/text_buffer.h"

namespace kestro {

// What the one-line and the multi-line text fields share: the text buffer with its code-point limit,
// the placeholder, the read-only switch, the framed look, placing the caret by mouse press and drag, and
// the editing keys with their notification. Theme: "normal", "focus", "read_only" boxes; "font_color",
// "font_placeholder_color", "selection_color", "caret_color". `text_changed` fires only on user edits.
class TextField : public Control {
public:
    void set_text(const std::string& t) { _buf.set_text(t); }
    std::string text() const { return _buf.text(); }
    void set_max_length(size_t cps) { _buf.set_max_length(cps); }
    size_t max_length() const { return _buf.max_length(); }
    void set_placeholder(std::string p) { _placeholder = std::move(p); }
    void set_editable(bool e) { _editable = e; }
    bool editable() const { return _editable; }
    TextBuffer& buffer() { return _buf; }
    const TextBuffer& buffer() const { return _buf; }

    Signal<const std::string&> text_changed;

    void press_cancelled() override { _dragging = false; }

protected:
    explicit TextField(std::string name);

    // The area inside the "normal" box's margins, in local coordinates.
    Rect2 inner_rect() const;
    // The box of the current state: "read_only", "focus" or "normal".
    void draw_frame(Canvas& canvas) const;
    // 40 px wide and `line_height` tall inside the box's margins.
    Vec2 frame_minimum_size(float line_height) const;
    bool show_placeholder() const { return _buf.length() == 0 && !_placeholder.empty(); }
    const std::string& placeholder() const { return _placeholder; }

    // A press puts the caret under the mouse and a drag extends the selection. True when it used `ev`.
    bool caret_mouse_input(const InputEvent& ev, Vec2 local);
    // Keys the field leaves to the rest of the game: focus travel, closing, function keys, modifiers.
    static bool passes_through(int scancode);
    // Typing and the editing keys; a read-only field swallows the keys that would change it. Home and
    // End go to `line_start`/`line_end` (code points).
    TextBuffer::Edit edit_input(const InputEvent& ev, bool multiline, size_t line_start, size_t line_end);

    virtual size_t cp_at(Vec2 local) const = 0;
    virtual void keep_caret_visible() = 0;

private:
    bool changes_text(const InputEvent& ev, bool ctrl, bool multiline) const;

    TextBuffer _buf;
    std::string _placeholder;
    bool _editable = true;
    bool _dragging = false;
};

}  // namespace kestro
