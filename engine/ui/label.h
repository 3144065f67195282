#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ui/control.h"
#include "engine/ui/text_layout.h"

namespace kestro {

// Text with alignment, optional word-wise wrapping, extra line spacing, an outline or shadow, and
// colour runs (all in "font_color" unless marked). The mouse passes through it.
class Label : public Control {
public:
    explicit Label(std::string text = "", std::string name = "Label");
    std::string_view theme_type() const override { return "Label"; }

    void set_text(std::string text);
    const std::string& text() const { return _text; }
    void set_horizontal_alignment(HAlign a) { _halign = a; }
    HAlign horizontal_alignment() const { return _halign; }
    void set_vertical_alignment(VAlign a) { _valign = a; }
    void set_autowrap(bool on) { _wrap = on; }
    bool autowrap() const { return _wrap; }

    // The lines as laid out at the current width.
    std::vector<std::string> lines() const;
    int line_count() const { return int(layout().size()); }

    void draw(Canvas& canvas) override;
    bool width_changes_minimum() const override { return _wrap; }

protected:
    struct ColorMark {
        size_t begin;                // byte offset where this colour starts
        std::optional<Color> color;  // nothing: back to "font_color"
    };
    // Replaces the text and its colour runs together (coloured labels).
    void set_marked_text(std::string text, std::vector<ColorMark> marks);
    Vec2 content_minimum_size() const override;

private:
    const std::vector<TextLayout::Line>& layout() const;
    float line_step(int px) const;
    void draw_line(Canvas& canvas, const Font& font, int px, const TextLayout::Line& line, Vec2 at,
                   const Color& outline, float outline_px) const;

    std::string _text;
    std::vector<ColorMark> _marks;
    HAlign _halign = HAlign::Left;
    VAlign _valign = VAlign::Top;
    bool _wrap = false;
    // Layout cache, rebuilt when the text, font, size or width changes.
    mutable std::vector<TextLayout::Line> _lines;
    mutable const Font* _cached_font = nullptr;
    mutable int _cached_px = 0;
    mutable float _cached_width = -1.0f;
    mutable bool _dirty = true;
};

}  // namespace kestro
