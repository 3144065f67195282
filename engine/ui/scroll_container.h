#pragma once

#include "engine/ui/container.h"

namespace kestro {

// A vertical scroll area: its first child is as wide as the area (less the bar) and as tall as it needs;
// what lies outside is clipped. Scrolls by the wheel, by dragging the bar, or by dragging the content.
class ScrollContainer : public Container {
public:
    static constexpr float BAR_WIDTH = 12.0f;
    static constexpr float WHEEL_STEP = 60.0f;

    explicit ScrollContainer(std::string name = "ScrollContainer");
    std::string_view theme_type() const override { return "ScrollContainer"; }

    float scroll() const { return _scroll; }
    void set_scroll(float y);
    float max_scroll() const;
    // Scrolls just enough for `c` (a descendant) to show whole.
    void ensure_visible(const Control& c);

    void layout_children() override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;
    void mouse_exited() override { _bar_hovered = false; }
    void press_cancelled() override { _drag = Drag::None; }

protected:
    Vec2 content_minimum_size() const override;

private:
    Control* content() const;
    bool bar_shown() const { return max_scroll() > 0.0f; }
    Rect2 bar_rect() const;
    Rect2 grabber_rect() const;
    const StyleBox* theme_stylebox_as_bar(std::string_view name) const;

    float _scroll = 0.0f;
    float _content_h = 0.0f;
    enum class Drag { None, Bar, Content } _drag = Drag::None;
    float _drag_from = 0.0f, _drag_scroll = 0.0f;
    bool _bar_hovered = false;
};

}  // namespace kestro
