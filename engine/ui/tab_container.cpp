/*
 * Stacks its pages in one area and shows the one at the current index, with a row of tabs above.
 * Tabs are not controls: their rectangles are computed anew from page names and theme boxes
 * whenever drawing, hit testing or sizing needs them. Tabs and pages are matched by index, so
 * everything goes through pages() to get the same order.
 */
#include "engine/ui/tab_container.h"

#include <algorithm>

namespace kestro {

TabContainer::TabContainer(std::string name) : Container(std::move(name)) {
    set_mouse_filter(MouseFilter::Stop);
}

// Hidden pages are included, since they still need a tab; children that are not controls are
// skipped.
std::vector<Control*> TabContainer::pages() const {
    std::vector<Control*> out;
    for (const auto& n : children())
        if (auto* c = dynamic_cast<Control*>(n.get())) out.push_back(c);
    return out;
}

void TabContainer::set_current_tab(int index) {
    const int n = tab_count();
    // With no pages the upper bound below would be -1, which std::clamp does not allow.
    if (n == 0) return;
    _current = std::clamp(index, 0, n - 1);
    sync_pages();
}

// Pulls the index back into range and sets each page's visibility to match it. With three pages
// and index 2, removing one makes the index 1; an empty list gives 0.
void TabContainer::sync_pages() {
    const auto list = pages();
    _current = std::clamp(_current, 0, std::max(0, int(list.size()) - 1));
    for (size_t i = 0; i < list.size(); ++i) list[i]->set_visible(int(i) == _current);
}

// Uses the selected tab's box for the whole row, so the height does not change with the selection.
float TabContainer::bar_height() const {
    const StyleBox* box = theme_stylebox("tab_selected");
    const int px = theme_font_size();
    return theme_font()->line_height(px) + (box ? box->margin_size().y : 0.0f);
}

std::vector<Rect2> TabContainer::tab_rects() const {
    std::vector<Rect2> out;
    const auto font = theme_font();
    const int px = theme_font_size();
    const float h = bar_height();
    float x = 0.0f;
    for (Control* page : pages()) {
        // The number of rectangles made so far is the index of this page. Widths of 50 and 70 put
        // the second tab at x 50 and end the row at 120.
        const StyleBox* box =
            theme_stylebox(out.size() == size_t(_current) ? "tab_selected" : "tab_unselected");
        const float w = font->width(page->name(), px) + (box ? box->margin_size().x : 0.0f);
        out.push_back({x, 0.0f, w, h});
        x += w;
    }
    return out;
}

int TabContainer::tab_at(Vec2 local) const {
    const auto rects = tab_rects();
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].has_point(local)) return int(i);
    return -1;
}

// Takes the largest minimum among all pages, hidden ones too, so a switch of tab does not depend
// on the new page fitting. A 200 by 100 page with 16 of panel margin on both axes, a bar of 30 and
// tabs 120 wide gives 216 by 146.
Vec2 TabContainer::content_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : pages()) m = glm::max(m, c->combined_minimum_size());
    const StyleBox* panel = theme_stylebox("panel");
    m += panel ? panel->margin_size() : Vec2(0.0f);
    const auto rects = tab_rects();
    const float tabs_w = rects.empty() ? 0.0f : rects.back().end().x;
    return {std::max(m.x, tabs_w), m.y + bar_height()};
}

void TabContainer::layout_children() {
    // Pages may have been added or removed since the last layout, so visibility is settled before
    // the visible page is fitted.
    sync_pages();
    const float top = bar_height();
    const Rect2 page_area(0.0f, top, size().x, std::max(0.0f, size().y - top));
    const StyleBox* panel = theme_stylebox("panel");
    const Rect2 inner = panel ? panel->content_rect(page_area) : page_area;
    for (Control* c : pages())
        if (c->is_visible()) fit_child(*c, inner);
}

void TabContainer::draw(Canvas& canvas) {
    const float top = bar_height();
    if (const StyleBox* panel = theme_stylebox("panel"))
        panel->draw(canvas, {0.0f, top, size().x, size().y - top});
    const auto font = theme_font();
    const int px = theme_font_size();
    const auto list = pages();
    const auto rects = tab_rects();
    for (size_t i = 0; i < rects.size(); ++i) {
        const bool selected = int(i) == _current;
        const bool hovered = !selected && int(i) == _hover;
        const char* box_name = selected ? "tab_selected" : hovered ? "tab_hovered" : "tab_unselected";
        const char* color_name = selected  ? "font_selected_color"
                                 : hovered ? "font_hovered_color"
                                           : "font_unselected_color";
        const StyleBox* box = theme_stylebox(box_name);
        if (box) box->draw(canvas, rects[i]);
        const Vec2 at(rects[i].pos.x + (box ? box->margin_left() : 0.0f),
                      (box ? box->margin_top() : 0.0f) + font->ascent(px));
        canvas.draw_text(*font, px, at, list[i]->name(), theme_color(color_name));
    }
}

bool TabContainer::gui_input(const InputEvent& ev, Vec2 local) {
    if (ev.kind == InputEvent::Kind::MouseMotion) {
        // Motion just updates the highlight and is reported as unhandled, even over a tab.
        _hover = tab_at(local);
        return false;
    }
    if (ev.kind != InputEvent::Kind::MouseButton || ev.button != 1) return false;
    const int tab = tab_at(local);
    if (tab < 0) return false;
    if (ev.pressed && tab != _current) {
        // The page is switched before the signal, so a listener that reads current_tab() gets the
        // new index. A press on the current tab is consumed without a signal.
        set_current_tab(tab);
        tab_changed.emit(tab);
    }
    return true;
}

}  // namespace kestro
