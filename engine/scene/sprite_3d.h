#pragma once

#include <memory>

#include "engine/scene/material.h"
#include "engine/scene/node_3d.h"
#include "engine/scene/texture.h"

namespace kestro {

// A textured rectangle centred on the node, camera-facing by default. Its size is the texture's
// pixels times `pixel_size`, or `size` when that is set (non-zero).
class Sprite3D : public Node3D {
public:
    explicit Sprite3D(std::string name = "Sprite3D") : Node3D(std::move(name)) {}

    std::shared_ptr<Texture> texture;  // shared
    float pixel_size = 0.01f;
    Vec2 size{0.0f};
    Color modulate{1, 1, 1, 1};
    BillboardMode billboard = BillboardMode::Enabled;
    bool unshaded = true;
    bool alpha_blend = true;
    bool double_sided = true;
    bool fog_disabled = false;
    bool no_depth_test = false;
    bool cast_shadow = false;

    // Width and height in metres.
    Vec2 world_size() const;
    std::optional<AABB> local_bounds() const override;

protected:
    std::unique_ptr<Node3D> clone_self() const override;
};

}  // namespace kestro
