/*
 * Switches a layer's visibility and, on hiding, makes the managers drop its controls.
 */
#include "engine/ui/ui_layer.h"

#include "engine/ui/control.h"
#include "engine/ui/ui_manager.h"

namespace kestro {

namespace {
void forget_controls_below(const Node& n) {
    for (const auto& child : n.children()) {
        // forget_everywhere() covers a control's descendants too, so the walk stops there.
        if (auto* c = dynamic_cast<const Control*>(child.get()))
            UIManager::forget_everywhere(c);
        else
            forget_controls_below(*child);
    }
}
}  // namespace

void UILayer::set_visible(bool v) {
    if (_visible == v) return;
    _visible = v;
    if (!v) forget_controls_below(*this);
}

}  // namespace kestro
