/*
 * Lays all visible children over each other in the same rectangle, the panel less its box margins.
 * The minimum size is therefore the largest child minimum on each axis plus those margins, not a
 * sum. Without a theme box the margins are zero.
 */
#include "engine/ui/panel_container.h"

namespace kestro {

PanelContainer::PanelContainer(std::string name) : Container(std::move(name)) {
    set_mouse_filter(MouseFilter::Stop);
}

Vec2 PanelContainer::content_minimum_size() const {
    Vec2 m(0.0f);
    for (Control* c : visible_children()) m = glm::max(m, c->combined_minimum_size());
    const StyleBox* box = theme_stylebox("panel");
    return m + (box ? box->margin_size() : Vec2(0.0f));
}

void PanelContainer::layout_children() {
    const StyleBox* box = theme_stylebox("panel");
    const Rect2 all({0, 0}, size());
    const Rect2 inner = box ? box->content_rect(all) : all;
    for (Control* c : visible_children()) fit_child(*c, inner);
}

void PanelContainer::draw(Canvas& canvas) {
    if (const StyleBox* box = theme_stylebox("panel")) box->draw(canvas, {{0, 0}, size()});
}

}  // namespace kestro
