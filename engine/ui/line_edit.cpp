/*
 * Shows one line of text in a horizontally scrolled window and forwards editing to the TextField
 * base. _scroll_x is the number of pixels hidden on the left: draw() subtracts it and cp_at() adds
 * it back, so the two must agree for clicks to land on the right letter. The buffer counts code
 * points while the font measures bytes, so positions are converted between them on the way.
 */
#include "engine/ui/line_edit.h"

#include <SDL2/SDL_scancode.h>

#include <cmath>

#include "engine/io/utf8.h"
#include "engine/ui/text_layout.h"

namespace kestro {

LineEdit::LineEdit(std::string name) : TextField(std::move(name)) {}

Vec2 LineEdit::content_minimum_size() const {
    return frame_minimum_size(theme_font()->line_height(theme_font_size()));
}

size_t LineEdit::cp_at(Vec2 local) const {
    const std::string t = text();
    const size_t byte =
        TextLayout::offset_at(*theme_font(), theme_font_size(), t, local.x - inner_rect().pos.x + _scroll_x);
    return Utf8::length(t.substr(0, byte));
}

// Scrolls just far enough, keeping 2 pixels for the caret bar. With 100 pixels of room and the
// caret at 130, the scroll becomes 32 and the caret is drawn at 98.
void LineEdit::keep_caret_visible() {
    const std::string t = text();
    const float caret = theme_font()->width(
        std::string_view(t).substr(0, buffer().byte_offset(buffer().cursor())), theme_font_size());
    const float room = inner_rect().size.x;
    if (caret - _scroll_x > room - 2.0f) _scroll_x = caret - room + 2.0f;
    if (caret < _scroll_x) _scroll_x = caret;
    _scroll_x = std::max(0.0f, _scroll_x);
}

void LineEdit::draw(Canvas& canvas) {
    draw_frame(canvas);
    const Rect2 inner = inner_rect();
    const auto font = theme_font();
    const int px = theme_font_size();
    // Centres the span from ascent to descent: with a height of 30, ascent 16 and descent 4, the
    // baseline is 21 and the text covers 5 to 25.
    const float baseline =
        std::round(inner.pos.y + inner.size.y * 0.5f + (font->ascent(px) - font->descent(px)) * 0.5f);
    const std::string t = text();
    const TextBuffer& buf = buffer();
    canvas.push_clip(inner);
    const float x0 = inner.pos.x - _scroll_x;
    if (show_placeholder())
        canvas.draw_text(*font, px, {inner.pos.x, baseline}, placeholder(),
                         theme_color("font_placeholder_color"));
    const auto x_of = [&](size_t cp) {
        return x0 + font->width(std::string_view(t).substr(0, buf.byte_offset(cp)), px);
    };
    // Drawn before the text so that the letters stay on top of the highlight.
    if (buf.has_selection() && has_focus()) {
        auto [a, b] = buf.selection();
        canvas.draw_rect({x_of(a), inner.pos.y, x_of(b) - x_of(a), inner.size.y},
                         theme_color("selection_color"));
    }
    canvas.draw_text(*font, px, {x0, baseline}, t, theme_color("font_color"));
    if (has_focus() && editable())
        canvas.draw_rect(
            {std::round(x_of(buf.cursor())), baseline - font->ascent(px), 2.0f, font->line_height(px)},
            theme_color("caret_color"));
    canvas.pop_clip();
}

// Mouse handling for the caret comes first. Keys that are passed through must be refused before
// edit_input(), or the field would consume them.
bool LineEdit::gui_input(const InputEvent& ev, Vec2 local) {
    if (caret_mouse_input(ev, local)) return true;
    using K = InputEvent::Kind;
    if (ev.kind != K::Key && ev.kind != K::Text) return false;
    // Up and Down move the focus from a one-line field.
    if (ev.kind == K::Key &&
        (passes_through(ev.scancode) || ev.scancode == SDL_SCANCODE_UP || ev.scancode == SDL_SCANCODE_DOWN))
        return false;
    if (edit_input(ev, false, 0, buffer().length()) == TextBuffer::Edit::Submit) text_submitted.emit(text());
    return true;  // a focused field takes every other key, so typing never triggers game keys
}

}  // namespace kestro
