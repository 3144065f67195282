#pragma once

#include "engine/ui/container.h"

namespace kestro {

// Draws its theme box ("panel") and keeps its children inside the box's content margins. A panel stops
// the mouse, so clicks do not fall through it onto the screen below.
class PanelContainer : public Container {
public:
    explicit PanelContainer(std::string name = "PanelContainer");
    std::string_view theme_type() const override { return "PanelContainer"; }
    void draw(Canvas& canvas) override;
    void layout_children() override;

protected:
    Vec2 content_minimum_size() const override;
};

}  // namespace kestro
