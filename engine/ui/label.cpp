/*
 * Breaks text into lines and draws them with alignment, shadow and colour runs. Measuring, line
 * queries and drawing all go through layout(), which rebuilds its cached lines only when one of
 * its inputs changed. Lines and colour marks are both byte offsets into _text, so text and marks
 * must be replaced together and the cache marked dirty.
 */
#include "engine/ui/label.h"

#include <cmath>

namespace kestro {

Label::Label(std::string text, std::string name) : Control(std::move(name)), _text(std::move(text)) {
    set_mouse_filter(MouseFilter::Ignore);
}

void Label::set_text(std::string text) {
    // Equal text is skipped only when no marks exist, since setting plain text must also drop the
    // old colours.
    if (text == _text && _marks.empty()) return;
    _text = std::move(text);
    _marks.clear();
    _dirty = true;
}

void Label::set_marked_text(std::string text, std::vector<ColorMark> marks) {
    _text = std::move(text);
    _marks = std::move(marks);
    _dirty = true;
}

// The returned reference is to the cache, so its contents change at the next rebuild. Unwrapped
// text uses 0 as its width, so resizing such a label does not lay it out again.
const std::vector<TextLayout::Line>& Label::layout() const {
    const auto font = theme_font();
    const int px = theme_font_size();
    const float width = _wrap ? size().x : 0.0f;
    if (_dirty || font.get() != _cached_font || px != _cached_px || width != _cached_width) {
        _lines = TextLayout::lines(*font, px, _text, _wrap, width);
        _cached_font = font.get();
        _cached_px = px;
        _cached_width = width;
        _dirty = false;
    }
    return _lines;
}

std::vector<std::string> Label::lines() const {
    std::vector<std::string> out;
    for (const auto& l : layout()) out.push_back(_text.substr(l.begin, l.end - l.begin));
    return out;
}

float Label::line_step(int px) const {
    return theme_font()->line_height(px) + float(theme_constant("line_spacing"));
}

Vec2 Label::content_minimum_size() const {
    const int px = theme_font_size();
    const auto& ls = layout();
    float w = 0.0f;
    for (const auto& l : ls) w = std::max(w, l.width);
    // Spacing goes between lines and not after the last: a 20 pixel line height with spacing 4 and
    // three lines gives 20 + 2 * 24 = 68.
    const float h = theme_font()->line_height(px) + line_step(px) * float(ls.size() - 1);
    // A wrapping label takes whatever width it is given.
    return {_wrap ? 1.0f : std::ceil(w), std::ceil(h)};
}

// Marks must be in ascending order, because the scan stops at the first one beyond pos. For a line
// of bytes 0 to 10 with marks at 3 and 6, the pieces are 0-3, 3-6 and 6-10. A colour begun on an
// earlier line carries on, as the scan starts from the first mark each time.
void Label::draw_line(Canvas& canvas, const Font& font, int px, const TextLayout::Line& line, Vec2 at,
                      const Color& outline, float outline_px) const {
    const Color base = theme_color("font_color");
    // Colour runs: each mark colours up to the next one.
    size_t pos = line.begin;
    while (pos < line.end) {
        Color color = base;
        size_t next = line.end;
        for (size_t m = 0; m < _marks.size(); ++m) {
            if (_marks[m].begin <= pos)
                color = _marks[m].color.value_or(base);
            else {
                next = std::min(next, _marks[m].begin);
                break;
            }
        }
        const std::string_view piece = std::string_view(_text).substr(pos, next - pos);
        canvas.draw_text(font, px, at, piece, color, outline, outline_px);
        at.x += font.width(piece, px);
        pos = next;
    }
}

void Label::draw(Canvas& canvas) {
    const auto font = theme_font();
    const int px = theme_font_size();
    const auto& ls = layout();
    const float step = line_step(px);
    const float total = font->line_height(px) + step * float(ls.size() - 1);
    float y = 0.0f;
    if (_valign == VAlign::Center) y = std::floor((size().y - total) * 0.5f);
    if (_valign == VAlign::Bottom) y = size().y - total;
    const Color outline = theme_color("font_outline_color");
    const float outline_px = float(theme_constant("outline_size"));
    const Color shadow = theme_color("font_shadow_color");
    const Vec2 shadow_offset(float(theme_constant("shadow_offset_x")),
                             float(theme_constant("shadow_offset_y")));
    // The lookup makes sure the theme really has a shadow entry, so whatever theme_color() returns
    // for a missing one never draws a shadow.
    const bool has_shadow = theme_lookup(ThemeKind::Color, "font_shadow_color") && shadow.a > 0.0f;
    for (const auto& line : ls) {
        float x = 0.0f;
        if (_halign == HAlign::Center) x = std::floor((size().x - line.width) * 0.5f);
        if (_halign == HAlign::Right) x = size().x - line.width;
        // y is the top of the line, while text is placed by its baseline, hence the added ascent.
        const Vec2 at(x, y + font->ascent(px));
        if (has_shadow)
            canvas.draw_text(*font, px, at + shadow_offset,
                             std::string_view(_text).substr(line.begin, line.end - line.begin), shadow);
        draw_line(canvas, *font, px, line, at, outline, outline_px);
        y += step;
    }
}

}  // namespace kestro
