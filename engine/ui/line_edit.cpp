#include "engine/ui/line_edit.h"

#include <SDL2/SDL_scancode.h>

#include <cmath>

#include "engine/io/utf8.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_manager.h"

namespace kestro {

namespace {
// Keys a focused text field leaves to the rest of the game (focus travel, closing, function keys).
bool passes_through(int sc) {
    return sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_TAB || sc == SDL_SCANCODE_UP ||
           sc == SDL_SCANCODE_DOWN || (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) ||
           sc == SDL_SCANCODE_LCTRL || sc == SDL_SCANCODE_RCTRL || sc == SDL_SCANCODE_LSHIFT ||
           sc == SDL_SCANCODE_RSHIFT;
}
}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
    set_focus_mode(FocusMode::All);
    set_cursor_shape(CursorShape::IBeam);
}

Rect2 LineEdit::inner_rect() const {
    const StyleBox* box = theme_stylebox("normal");
    const Rect2 all({0, 0}, size());
    return box ? box->content_rect(all) : all;
}

Vec2 LineEdit::content_minimum_size() const {
    const StyleBox* box = theme_stylebox("normal");
    const Vec2 margins = box ? box->margin_size() : Vec2(0.0f);
    return glm::ceil(Vec2(40.0f, theme_font()->line_height(theme_font_size())) + margins);
}

size_t LineEdit::cp_at(float local_x) const {
    const std::string t = _buf.text();
    const size_t byte =
        TextLayout::offset_at(*theme_font(), theme_font_size(), t, local_x - inner_rect().pos.x + _scroll_x);
    return Utf8::length(t.substr(0, byte));
}

void LineEdit::keep_caret_visible() {
    const std::string t = _buf.text();
    const float caret = theme_font()->width(std::string_view(t).substr(0, _buf.byte_offset(_buf.cursor())),
                                            theme_font_size());
    const float room = inner_rect().size.x;
    if (caret - _scroll_x > room - 2.0f) _scroll_x = caret - room + 2.0f;
    if (caret < _scroll_x) _scroll_x = caret;
    _scroll_x = std::max(0.0f, _scroll_x);
}

void LineEdit::draw(Canvas& canvas) {
    const Rect2 all({0, 0}, size());
    const char* box_name = !_editable ? "read_only" : has_focus() ? "focus" : "normal";
    const StyleBox* box = theme_stylebox(box_name);
    if (!box) box = theme_stylebox("normal");
    if (box) box->draw(canvas, all);
    const Rect2 inner = inner_rect();
    const auto font = theme_font();
    const int px = theme_font_size();
    const float baseline =
        std::round(inner.pos.y + inner.size.y * 0.5f + (font->ascent(px) - font->descent(px)) * 0.5f);
    const std::string t = _buf.text();
    canvas.push_clip(inner);
    const float x0 = inner.pos.x - _scroll_x;
    if (t.empty() && !_placeholder.empty()) {
        canvas.draw_text(*font, px, {inner.pos.x, baseline}, _placeholder,
                         theme_color("font_placeholder_color"));
    }
    const auto x_of = [&](size_t cp) {
        return x0 + font->width(std::string_view(t).substr(0, _buf.byte_offset(cp)), px);
    };
    if (_buf.has_selection() && has_focus()) {
        auto [a, b] = _buf.selection();
        canvas.draw_rect({x_of(a), inner.pos.y, x_of(b) - x_of(a), inner.size.y},
                         theme_color("selection_color"));
    }
    canvas.draw_text(*font, px, {x0, baseline}, t, theme_color("font_color"));
    if (has_focus() && _editable)
        canvas.draw_rect(
            {std::round(x_of(_buf.cursor())), baseline - font->ascent(px), 2.0f, font->line_height(px)},
            theme_color("caret_color"));
    canvas.pop_clip();
}

bool LineEdit::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    if (ev.kind == K::MouseButton && ev.button == 1) {
        _dragging = ev.pressed;
        if (ev.pressed) _buf.set_cursor(cp_at(local.x), false);
        return true;
    }
    if (ev.kind == K::MouseMotion && _dragging) {
        _buf.set_cursor(cp_at(local.x), true);
        keep_caret_visible();
        return true;
    }
    if (ev.kind != K::Key && ev.kind != K::Text) return false;
    if (ev.kind == K::Key && passes_through(ev.scancode)) return false;
    UIManager* m = ui();
    const bool shift = m && m->shift_down(), ctrl = m && m->ctrl_down();
    const bool editing_key = ev.kind == K::Text || ev.scancode == SDL_SCANCODE_BACKSPACE ||
                             ev.scancode == SDL_SCANCODE_DELETE ||
                             (ctrl && (ev.scancode == SDL_SCANCODE_X || ev.scancode == SDL_SCANCODE_V));
    if (!_editable && editing_key) return true;
    switch (_buf.handle(ev, shift, ctrl, false, 0, _buf.length())) {
        case TextBuffer::Edit::Changed:
            keep_caret_visible();
            text_changed.emit(_buf.text());
            break;
        case TextBuffer::Edit::Submit:
            text_submitted.emit(_buf.text());
            break;
        case TextBuffer::Edit::Moved:
            keep_caret_visible();
            break;
        case TextBuffer::Edit::None:
            break;
    }
    return true;  // a focused field takes every other key, so typing never triggers game keys
}

}  // namespace kestro
