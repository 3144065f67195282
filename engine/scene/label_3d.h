#pragma once

#include <string>

#include "engine/scene/material.h"
#include "engine/scene/node_3d.h"

namespace kestro {

// Text in the world, facing its +z (or the camera when billboarded). Sizes are in font pixels;
// `pixel_size` is the metres one pixel covers.
class Label3D : public Node3D {
public:
    explicit Label3D(std::string name = "Label3D", std::string text = "")
        : Node3D(std::move(name)), text(std::move(text)) {}

    std::string text;  // UTF-8
    int font_size = 32;
    float pixel_size = 0.005f;
    Color color{1, 1, 1, 1};
    int outline_size = 12;
    Color outline_color{0, 0, 0, 1};
    BillboardMode billboard = BillboardMode::Disabled;
    bool double_sided = true;
    bool no_depth_test = false;  // seen through walls
    bool fixed_size = false;     // the same size on screen at any distance

protected:
    std::unique_ptr<Node3D> clone_self() const override;
};

}  // namespace kestro
