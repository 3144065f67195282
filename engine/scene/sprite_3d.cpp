#include "engine/scene/sprite_3d.h"

namespace kestro {

Vec2 Sprite3D::world_size() const {
    if (size.x > 0 && size.y > 0) return size;
    if (!texture) return Vec2(0.0f);
    return Vec2(texture->width(), texture->height()) * pixel_size;
}

std::optional<AABB> Sprite3D::local_bounds() const {
    const Vec2 s = world_size();
    if (s.x <= 0 || s.y <= 0) return std::nullopt;
    // A billboard turns about its centre: bound every way it can face. Turning about y sweeps a
    // circle of its half width; facing the camera fully, a sphere through its corners.
    Vec3 half(s.x * 0.5f, s.y * 0.5f, 0.0f);
    if (billboard == BillboardMode::FixedY) half.z = half.x;
    if (billboard == BillboardMode::Enabled) half = Vec3(glm::length(s) * 0.5f);
    return AABB(-half, half * 2.0f);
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
