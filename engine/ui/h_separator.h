#pragma once

#include "engine/ui/control.h"

namespace kestro {

// A horizontal rule across its width, in the middle of "separation" pixels of height; the line is
// "thickness" pixels of "color" (theme kind "HSeparator").
class HSeparator : public Control {
public:
    explicit HSeparator(std::string name = "HSeparator") : Control(std::move(name)) {
        set_mouse_filter(MouseFilter::Ignore);
    }
    std::string_view theme_type() const override { return "HSeparator"; }
    void draw(Canvas& canvas) override;

protected:
    Vec2 content_minimum_size() const override { return {0.0f, float(theme_constant("separation"))}; }
};

}  // namespace kestro
