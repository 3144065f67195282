#pragma once

#include "engine/core/node.h"

namespace kestro {

// An overlay layer: the controls below it draw together, above layers of lower order (the game's
// orders are 5, 6, 7, 8, 9, 10, 12, 15, 20, 50 and 60; screens without a layer draw at 0).
class UILayer : public Node {
public:
    explicit UILayer(int order = 1, std::string name = "UILayer") : Node(std::move(name)), _order(order) {}
    int order() const { return _order; }
    void set_order(int order) { _order = order; }
    bool is_visible() const { return _visible; }
    // Hiding the layer also takes the keyboard, the hover and a drag from every control below it.
    void set_visible(bool v);

private:
    int _order;
    bool _visible = true;
};

}  // namespace kestro
