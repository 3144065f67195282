#pragma once

#include "engine/ui/container.h"

namespace kestro {

// Keeps each child at its minimum size in the middle of this control.
class CenterContainer : public Container {
public:
    explicit CenterContainer(std::string name = "CenterContainer") : Container(std::move(name)) {}
    std::string_view theme_type() const override { return "CenterContainer"; }
    void layout_children() override;

protected:
    Vec2 content_minimum_size() const override;
};

}  // namespace kestro
