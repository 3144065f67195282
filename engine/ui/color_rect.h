#pragma once

#include "engine/ui/control.h"

namespace kestro {

// A plain rectangle of one colour (backgrounds, dimming layers, bars).
class ColorRect : public Control {
public:
    explicit ColorRect(const Color& color = {}, std::string name = "ColorRect")
        : Control(std::move(name)), _color(color) {}
    void set_color(const Color& c) { _color = c; }
    const Color& color() const { return _color; }
    void draw(Canvas& canvas) override { canvas.draw_rect({{0, 0}, size()}, _color); }

private:
    Color _color;
};

}  // namespace kestro
