#pragma once

#include "engine/core/signal.h"
#include "engine/ui/container.h"

namespace kestro {

// Pages with a row of tabs on top; a tab's title is its page's name, and only the current page shows
// (the first one at the start). Tabs take no keyboard focus.
class TabContainer : public Container {
public:
    explicit TabContainer(std::string name = "TabContainer");
    std::string_view theme_type() const override { return "TabContainer"; }

    int current_tab() const { return _current; }
    // Sets the page without notifying.
    void set_current_tab(int index);
    int tab_count() const { return int(pages().size()); }
    Signal<int> tab_changed;  // user clicks only

    void layout_children() override;
    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;
    void mouse_exited() override { _hover = -1; }

protected:
    Vec2 content_minimum_size() const override;

private:
    std::vector<Control*> pages() const;
    float bar_height() const;
    // Tab rectangles across the top, one per page.
    std::vector<Rect2> tab_rects() const;
    int tab_at(Vec2 local) const;
    void sync_pages();

    int _current = 0;
    int _hover = -1;
};

}  // namespace kestro
