#pragma once

#include "engine/ui/control.h"

namespace kestro {

// A control that places its children itself; the mouse passes through it to what lies below.
class Container : public Control {
public:
    explicit Container(std::string name = "Container");
    // Puts `child` into `area` by its size flags: fill it, or keep the minimum size at the begin,
    // centre or end of it.
    static void fit_child(Control& child, const Rect2& area);

protected:
    // The visible control children, in order.
    std::vector<Control*> visible_children() const;
};

}  // namespace kestro
