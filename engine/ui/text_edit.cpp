#include "engine/ui/text_edit.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "engine/io/utf8.h"
#include "engine/ui/ui_manager.h"

namespace kestro {

TextEdit::TextEdit(std::string name) : Control(std::move(name)) {
    set_focus_mode(FocusMode::All);
    set_cursor_shape(CursorShape::IBeam);
    set_clip_contents(true);
}

Rect2 TextEdit::inner_rect() const {
    const StyleBox* box = theme_stylebox("normal");
    const Rect2 all({0, 0}, size());
    return box ? box->content_rect(all) : all;
}

float TextEdit::line_step() const {
    return theme_font()->line_height(theme_font_size()) + float(theme_constant("line_spacing"));
}

Vec2 TextEdit::content_minimum_size() const {
    const StyleBox* box = theme_stylebox("normal");
    const Vec2 margins = box ? box->margin_size() : Vec2(0.0f);
    return glm::ceil(Vec2(40.0f, line_step()) + margins);
}

std::vector<TextLayout::Line> TextEdit::layout(const std::string& t) const {
    return TextLayout::lines(*theme_font(), theme_font_size(), t, true,
                             std::max(1.0f, inner_rect().size.x - 2.0f));
}

std::vector<std::string> TextEdit::visual_lines() const {
    const std::string t = _buf.text();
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
    const std::string t = _buf.text();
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
    const std::string t = _buf.text();
    const size_t line = line_of(layout(t), _buf.byte_offset(_buf.cursor()));
    const float top = float(line) * line_step();
    const float room = inner_rect().size.y;
    if (top < _scroll_y) _scroll_y = top;
    if (top + line_step() > _scroll_y + room) _scroll_y = top + line_step() - room;
    _scroll_y = std::max(0.0f, _scroll_y);
}

void TextEdit::draw(Canvas& canvas) {
    const Rect2 all({0, 0}, size());
    const char* box_name = !_editable ? "read_only" : has_focus() ? "focus" : "normal";
    const StyleBox* box = theme_stylebox(box_name);
    if (!box) box = theme_stylebox("normal");
    if (box) box->draw(canvas, all);
    const Rect2 inner = inner_rect();
    const auto font = theme_font();
    const int px = theme_font_size();
    const std::string t = _buf.text();
    const auto ls = layout(t);
    canvas.push_clip(inner);
    if (t.empty() && !_placeholder.empty())
        canvas.draw_text(*font, px, {inner.pos.x, inner.pos.y + font->ascent(px)}, _placeholder,
                         theme_color("font_placeholder_color"));
    const size_t caret_byte = _buf.byte_offset(_buf.cursor());
    const size_t caret_line = line_of(ls, caret_byte);
    auto [sel_a, sel_b] = _buf.selection();
    const size_t sa = _buf.byte_offset(sel_a), sb = _buf.byte_offset(sel_b);
    for (size_t i = 0; i < ls.size(); ++i) {
        const auto& l = ls[i];
        const float top = inner.pos.y + float(i) * line_step() - _scroll_y;
        if (top + line_step() < inner.pos.y || top > inner.end().y) continue;
        const std::string_view line = std::string_view(t).substr(l.begin, l.end - l.begin);
        const auto x_of = [&](size_t byte) {
            return inner.pos.x + font->width(line.substr(0, std::clamp(byte, l.begin, l.end) - l.begin), px);
        };
        if (_buf.has_selection() && has_focus() && sb > l.begin && sa < l.end)
            canvas.draw_rect({x_of(sa), top, x_of(sb) - x_of(sa), font->line_height(px)},
                             theme_color("selection_color"));
        canvas.draw_text(*font, px, {inner.pos.x, top + font->ascent(px)}, line, theme_color("font_color"));
        if (has_focus() && _editable && i == caret_line)
            canvas.draw_rect({std::round(x_of(caret_byte)), top, 2.0f, font->line_height(px)},
                             theme_color("caret_color"));
    }
    canvas.pop_clip();
}

bool TextEdit::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    if (ev.kind == K::MouseWheel) {
        const float total = float(layout(_buf.text()).size()) * line_step();
        const float max = std::max(0.0f, total - inner_rect().size.y);
        if (max <= 0.0f) return false;
        _scroll_y = std::clamp(_scroll_y - ev.value * line_step() * 2.0f, 0.0f, max);
        return true;
    }
    if (ev.kind == K::MouseButton && ev.button == 1) {
        _dragging = ev.pressed;
        if (ev.pressed) _buf.set_cursor(cp_at(local), false);
        return true;
    }
    if (ev.kind == K::MouseMotion && _dragging) {
        _buf.set_cursor(cp_at(local), true);
        keep_caret_visible();
        return true;
    }
    if (ev.kind != K::Key && ev.kind != K::Text) return false;
    if (ev.kind == K::Key && (ev.scancode == SDL_SCANCODE_ESCAPE || ev.scancode == SDL_SCANCODE_TAB ||
                              (ev.scancode >= SDL_SCANCODE_F1 && ev.scancode <= SDL_SCANCODE_F12)))
        return false;
    UIManager* m = ui();
    const bool shift = m && m->shift_down(), ctrl = m && m->ctrl_down();
    const std::string t = _buf.text();
    const auto ls = layout(t);
    const size_t line = line_of(ls, _buf.byte_offset(_buf.cursor()));
    if (ev.kind == K::Key && ev.pressed &&
        (ev.scancode == SDL_SCANCODE_UP || ev.scancode == SDL_SCANCODE_DOWN)) {
        const int to = int(line) + (ev.scancode == SDL_SCANCODE_UP ? -1 : 1);
        if (to >= 0 && to < int(ls.size())) {
            const Rect2 inner = inner_rect();
            const float x = theme_font()->width(
                std::string_view(t).substr(ls[line].begin, _buf.byte_offset(_buf.cursor()) - ls[line].begin),
                theme_font_size());
            _buf.set_cursor(
                cp_at({inner.pos.x + x, inner.pos.y + (float(to) + 0.5f) * line_step() - _scroll_y}), shift);
            keep_caret_visible();
        }
        return true;
    }
    const bool editing = ev.kind == K::Text || ev.scancode == SDL_SCANCODE_BACKSPACE ||
                         ev.scancode == SDL_SCANCODE_DELETE || ev.scancode == SDL_SCANCODE_RETURN ||
                         ev.scancode == SDL_SCANCODE_KP_ENTER ||
                         (ctrl && (ev.scancode == SDL_SCANCODE_X || ev.scancode == SDL_SCANCODE_V));
    if (!_editable && editing) return true;
    const size_t start = Utf8::length(t.substr(0, ls[line].begin));
    const size_t end = Utf8::length(t.substr(0, ls[line].end));
    const auto edit = _buf.handle(ev, shift, ctrl, true, start, end);
    if (edit != TextBuffer::Edit::None) keep_caret_visible();
    if (edit == TextBuffer::Edit::Changed) text_changed.emit(_buf.text());
    return true;
}

}  // namespace kestro
