#include "engine/scene/sprite_3d.h"

#include <algorithm>

namespace kestro {

Vec2 Sprite3D::world_size() const {
    if (size.x > 0 && size.y > 0) return size;
    if (!texture) return Vec2(0.0f);
    return Vec2(texture->width(), texture->height()) * pixel_size;
}

std::optional<AABB> Sprite3D::local_bounds() const {
    Vec2 s = world_size();
    if (s.x <= 0 || s.y <= 0) return std::nullopt;
    // A billboard may turn any way about its centre: bound the sphere it can sweep.
    float half = billboard == BillboardMode::Disabled ? 0.0f : 0.5f * std::max(s.x, s.y);
    Vec3 ext = billboard == BillboardMode::Disabled ? Vec3(s.x * 0.5f, s.y * 0.5f, 0.0f) : Vec3(half);
    return AABB(-ext, ext * 2.0f);
}

std::unique_ptr<Node3D> Sprite3D::clone_self() const {
    auto n = std::make_unique<Sprite3D>();
    copy_base_to(*n);
    n->texture = texture;
    n->pixel_size = pixel_size;
    n->size = size;
    n->modulate = modulate;
    n->billboard = billboard;
    n->unshaded = unshaded;
    n->alpha_blend = alpha_blend;
    n->double_sided = double_sided;
    n->fog_disabled = fog_disabled;
    n->no_depth_test = no_depth_test;
    n->cast_shadow = cast_shadow;
    return n;
}

}  // namespace kestro
