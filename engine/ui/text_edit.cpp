/*
 * Edits wrapped text by laying it out into visual lines on demand and mapping between three
 * positions: code points in the buffer, bytes in the UTF-8 text and pixels in the field. The
 * buffer counts code points while layout and drawing count bytes, so byte_offset and Utf8::length
 * convert at each crossing. Lines are not cached; what persists here is the vertical scroll, which
 * the wheel and keep_caret_visible change.
 */
#include "engine/ui/text_edit.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "engine/io/utf8.h"
#include "engine/ui/ui_manager.h"

namespace kestro {

TextEdit::TextEdit(std::string name) : TextField(std::move(name)) {
    set_clip_contents(true);
}

float TextEdit::line_step() const {
    return theme_font()->line_height(theme_font_size()) + float(theme_constant("line_spacing"));
}

Vec2 TextEdit::content_minimum_size() const {
    return frame_minimum_size(line_step());
}

std::vector<TextLayout::Line> TextEdit::layout(const std::string& t) const {
    // The 2 pixels held back equal the caret's drawn width, so it still fits after a full line.
    // The floor of 1 keeps the wrap width positive in a tiny field.
    return TextLayout::lines(*theme_font(), theme_font_size(), t, true,
                             std::max(1.0f, inner_rect().size.x - 2.0f));
}

std::vector<std::string> TextEdit::visual_lines() const {
    const std::string t = text();
    std::vector<std::string> out;
    for (const auto& l : layout(t)) out.push_back(t.substr(l.begin, l.end - l.begin));
    return out;
}

size_t TextEdit::line_of(const std::vector<TextLayout::Line>& ls, size_t byte) const {
    size_t at = 0;
    for (size_t i = 0; i < ls.size(); ++i)
        if (ls[i].begin <= byte) at = i;
    return at;
}

size_t TextEdit::cp_at(Vec2 local) const {
    const std::string t = text();
    const auto ls = layout(t);
    const Rect2 inner = inner_rect();
    const float y = local.y - inner.pos.y + _scroll_y;
    const size_t line = size_t(std::clamp(int(std::floor(y / line_step())), 0, int(ls.size()) - 1));
    const auto& l = ls[line];
    const std::string_view text = std::string_view(t).substr(l.begin, l.end - l.begin);
    const size_t byte =
        l.begin + TextLayout::offset_at(*theme_font(), theme_font_size(), text, local.x - inner.pos.x);
    return Utf8::length(t.substr(0, byte));
}

void TextEdit::keep_caret_visible() {
    const size_t line = line_of(layout(text()), buffer().byte_offset(buffer().cursor()));
    const float top = float(line) * line_step();
    const float room = inner_rect().size.y;
    if (top < _scroll_y) _scroll_y = top;
    if (top + line_step() > _scroll_y + room) _scroll_y = top + line_step() - room;
    _scroll_y = std::max(0.0f, _scroll_y);
}

void TextEdit::draw(Canvas& canvas) {
    draw_frame(canvas);
    const Rect2 inner = inner_rect();
    const auto font = theme_font();
    const int px = theme_font_size();
    const std::string t = text();
    const TextBuffer& buf = buffer();
    const auto ls = layout(t);
    canvas.push_clip(inner);
    if (show_placeholder())
        canvas.draw_text(*font, px, {inner.pos.x, inner.pos.y + font->ascent(px)}, placeholder(),
                         theme_color("font_placeholder_color"));
    const size_t caret_byte = buf.byte_offset(buf.cursor());
    const size_t caret_line = line_of(ls, caret_byte);
    auto [sel_a, sel_b] = buf.selection();
    const size_t sa = buf.byte_offset(sel_a), sb = buf.byte_offset(sel_b);
    for (size_t i = 0; i < ls.size(); ++i) {
        const auto& l = ls[i];
        const float top = inner.pos.y + float(i) * line_step() - _scroll_y;
        // Skips lines that lie wholly above or below the view.
        if (top + line_step() < inner.pos.y || top > inner.end().y) continue;
        const std::string_view line = std::string_view(t).substr(l.begin, l.end - l.begin);
        // Clamps the byte to this line, so a selection that starts earlier or ends later is
        // painted from the line's start or to its end.
        const auto x_of = [&](size_t byte) {
            return inner.pos.x + font->width(line.substr(0, std::clamp(byte, l.begin, l.end) - l.begin), px);
        };
        // Painted before the text so the glyphs stay on top.
        if (buf.has_selection() && has_focus() && sb > l.begin && sa < l.end)
            canvas.draw_rect({x_of(sa), top, x_of(sb) - x_of(sa), font->line_height(px)},
                             theme_color("selection_color"));
        canvas.draw_text(*font, px, {inner.pos.x, top + font->ascent(px)}, line, theme_color("font_color"));
        if (has_focus() && editable() && i == caret_line)
            canvas.draw_rect({std::round(x_of(caret_byte)), top, 2.0f, font->line_height(px)},
                             theme_color("caret_color"));
    }
    canvas.pop_clip();
}

// One wheel unit moves two lines. Ten lines of 20 in a room of 100 allow offsets up to 100; when
// the text fits, the event is reported as unhandled.
bool TextEdit::wheel_input(const InputEvent& ev) {
    const float total = float(layout(text()).size()) * line_step();
    const float max = std::max(0.0f, total - inner_rect().size.y);
    if (max <= 0.0f) return false;
    _scroll_y = std::clamp(_scroll_y - ev.value * line_step() * 2.0f, 0.0f, max);
    return true;
}

void TextEdit::move_by_line(int dir, bool extend) {
    const std::string t = text();
    const auto ls = layout(t);
    const size_t caret = buffer().byte_offset(buffer().cursor());
    const size_t line = line_of(ls, caret);
    const int to = int(line) + dir;
    // On the first or last line the caret and selection stay as they are.
    if (to < 0 || to >= int(ls.size())) return;
    const Rect2 inner = inner_rect();
    // The x is taken from the present caret on each move, so passing through a short line does not
    // remember the earlier column.
    const float x = theme_font()->width(std::string_view(t).substr(ls[line].begin, caret - ls[line].begin),
                                        theme_font_size());
    buffer().set_cursor(cp_at({inner.pos.x + x, inner.pos.y + (float(to) + 0.5f) * line_step() - _scroll_y}),
                        extend);
    keep_caret_visible();
}

bool TextEdit::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    if (ev.kind == K::MouseWheel) return wheel_input(ev);
    if (caret_mouse_input(ev, local)) return true;
    if (ev.kind != K::Key && ev.kind != K::Text) return false;
    if (ev.kind == K::Key && passes_through(ev.scancode)) return false;
    // Handled before the shared editing keys because the buffer knows nothing of visual lines. The
    // release is consumed too.
    if (ev.kind == K::Key && (ev.scancode == SDL_SCANCODE_UP || ev.scancode == SDL_SCANCODE_DOWN)) {
        if (ev.pressed) move_by_line(ev.scancode == SDL_SCANCODE_UP ? -1 : 1, ui() && ui()->shift_down());
        return true;
    }
    const std::string t = text();
    const auto ls = layout(t);
    const auto& line = ls[line_of(ls, buffer().byte_offset(buffer().cursor()))];
    // Home and End get the bounds of the visual line, converted from bytes to code points.
    edit_input(ev, true, Utf8::length(t.substr(0, line.begin)), Utf8::length(t.substr(0, line.end)));
    return true;
}

}  // namespace kestro
