/*
 * Shares the frame, mouse selection and key handling between text fields, while subclasses supply
 * cp_at and keep_caret_visible for their own layout. Keys go through edit_input, which blocks
 * edits in a read-only field, passes the rest to the buffer, then brings the caret into view and
 * signals changed text.
 */
#include "engine/ui/text_field.h"

#include <SDL2/SDL_scancode.h>

#include <cmath>

#include "engine/ui/ui_manager.h"

namespace kestro {

TextField::TextField(std::string name) : Control(std::move(name)) {
    set_focus_mode(FocusMode::All);
    set_cursor_shape(CursorShape::IBeam);
}

// Uses the "normal" margins in every state, so text does not shift when focus changes the frame.
Rect2 TextField::inner_rect() const {
    const StyleBox* box = theme_stylebox("normal");
    const Rect2 all({0, 0}, size());
    return box ? box->content_rect(all) : all;
}

void TextField::draw_frame(Canvas& canvas) const {
    const char* name = !_editable ? "read_only" : has_focus() ? "focus" : "normal";
    const StyleBox* box = theme_stylebox(name);
    if (!box) box = theme_stylebox("normal");
    if (box) box->draw(canvas, {{0, 0}, size()});
}

// Rounded up to whole pixels: a line of 18.4 with margins of 8 by 6 gives 48 by 25.
Vec2 TextField::frame_minimum_size(float line_height) const {
    const StyleBox* box = theme_stylebox("normal");
    const Vec2 margins = box ? box->margin_size() : Vec2(0.0f);
    return glm::ceil(Vec2(40.0f, line_height) + margins);
}

bool TextField::caret_mouse_input(const InputEvent& ev, Vec2 local) {
    if (ev.kind == InputEvent::Kind::MouseButton && ev.button == 1) {
        _dragging = ev.pressed;
        // The press drops the old selection; the first motion then anchors at this caret.
        if (ev.pressed) _buf.set_cursor(cp_at(local), false);
        return true;
    }
    if (ev.kind == InputEvent::Kind::MouseMotion && _dragging) {
        _buf.set_cursor(cp_at(local), true);
        keep_caret_visible();
        return true;
    }
    return false;
}

bool TextField::passes_through(int sc) {
    return sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_TAB ||
           (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) || sc == SDL_SCANCODE_LCTRL ||
           sc == SDL_SCANCODE_RCTRL || sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT;
}

// Must cover the editing keys of TextBuffer::handle, or a read-only field would accept them. Enter
// in a one-line field is left out, so it can still submit.
bool TextField::changes_text(const InputEvent& ev, bool ctrl, bool multiline) const {
    if (ev.kind == InputEvent::Kind::Text) return true;
    const int sc = ev.scancode;
    const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
    return sc == SDL_SCANCODE_BACKSPACE || sc == SDL_SCANCODE_DELETE || (multiline && enter) ||
           (ctrl && (sc == SDL_SCANCODE_X || sc == SDL_SCANCODE_V));
}

TextBuffer::Edit TextField::edit_input(const InputEvent& ev, bool multiline, size_t line_start,
                                       size_t line_end) {
    UIManager* m = ui();
    const bool shift = m && m->shift_down(), ctrl = m && m->ctrl_down();
    if (!_editable && changes_text(ev, ctrl, multiline)) return TextBuffer::Edit::None;
    const auto edit = _buf.handle(ev, shift, ctrl, multiline, line_start, line_end);
    if (edit == TextBuffer::Edit::Changed || edit == TextBuffer::Edit::Moved) keep_caret_visible();
    // Emitted last, once the caret has been brought into view.
    if (edit == TextBuffer::Edit::Changed) text_changed.emit(_buf.text());
    return edit;
}

}  // namespace kestro
