#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace kestro {

// The pop-up list of an option button: one row per entry on a panel ("PopupMenu" kind: "panel",
// "hover", "font_color", "font_hover_color", "font_size", "v_separation"), shown above everything.
// Mouse or Up/Down + Enter choose; Esc or a click outside closes it.
class PopupList : public Control {
public:
    explicit PopupList(const Control* owner);
    std::string_view theme_type() const override { return "PopupMenu"; }

    // Opens below the owner (above it when there is no room), at least as wide as the owner.
    void open(const std::vector<std::string>& items, int selected, std::function<void(int)> on_choose);
    void close();
    int highlighted() const { return _hover; }
    const Control* owner() const { return _owner; }
    // The row rectangle of entry i, in this control's coordinates.
    Rect2 row_rect(int i) const;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;
    void mouse_exited() override {}

private:
    const Theme::Value* look(ThemeKind kind, std::string_view name) const;
    const StyleBox* box(std::string_view name) const;
    Color color(std::string_view name) const;
    int font_px() const;
    float row_height() const;
    int row_at(Vec2 local) const;
    void choose(int i);

    const Control* _owner;  // not owned: the option button this list belongs to
    std::vector<std::string> _items;
    int _hover = -1;
    std::function<void(int)> _on_choose;
};

}  // namespace kestro
