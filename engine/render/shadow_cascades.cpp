#include "engine/render/shadow_cascades.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace kestro {

std::array<float, ShadowCascades::COUNT + 1> ShadowCascades::split_distances(float near, float max_distance,
                                                                             float blend) {
    std::array<float, COUNT + 1> s{};
    near = std::max(near, 0.01f);
    max_distance = std::max(max_distance, near * 2.0f);
    for (int i = 0; i <= COUNT; ++i) {
        float f = static_cast<float>(i) / COUNT;
        float log_split = near * std::pow(max_distance / near, f);
        float even_split = near + (max_distance - near) * f;
        s[i] = blend * log_split + (1.0f - blend) * even_split;
    }
    s[0] = near;
    s[COUNT] = max_distance;
    return s;
}

// A light basis that depends on the sun direction alone, so turning the camera never turns the map.
static Mat3 light_basis(const Vec3& dir) {
    Vec3 fwd = safe_normalize(dir);
    Vec3 up = std::abs(fwd.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    Vec3 right = safe_normalize(glm::cross(fwd, up));
    up = glm::cross(right, fwd);
    return Mat3(right, up, -fwd);  // columns: light x, y, z (looking down -z)
}

void ShadowCascades::update(const Camera& cam, const Vec3& sun_dir, float max_distance, int map_size) {
    _splits = split_distances(cam.near, max_distance);
    const Mat3 basis = light_basis(sun_dir);
    const Mat3 to_light = glm::transpose(basis);
    const float ty = std::tan(cam.fov_y * 0.5f);
    const float tx = ty * cam.aspect;
    const Vec3 cam_pos = Vec3(cam.world[3]);
    const Vec3 cam_fwd = safe_normalize(-Vec3(cam.world[2]));
    _cam_pos = cam_pos;
    _cam_fwd = cam_fwd;
    _sun_dir = safe_normalize(sun_dir);
    for (int i = 0; i < COUNT; ++i) {
        const float n = _splits[i], f = _splits[i + 1];
        // The bounding sphere of a frustum slice sits on the view axis; its radius does not depend on
        // where the camera looks, which keeps the texel size fixed.
        const float k2 = tx * tx + ty * ty;
        float centre_z = std::min(0.5f * (n + f) * (1.0f + k2), f);
        float radius = std::sqrt((f - centre_z) * (f - centre_z) + f * f * k2);
        radius = std::ceil(radius * 16.0f) / 16.0f;
        const Vec3 centre = cam_pos + cam_fwd * centre_z;
        const float texel = 2.0f * radius / static_cast<float>(std::max(map_size, 1));
        Vec3 lc = to_light * centre;
        glm::ivec3 cell(static_cast<int>(std::floor(lc.x / texel)),
                        static_cast<int>(std::floor(lc.y / texel)), static_cast<int>(std::floor(lc.z)));
        Vec3 snapped(cell.x * texel, cell.y * texel, static_cast<float>(cell.z));
        // Light view: light-space axes with the snapped centre at the origin.
        Mat4 view(1.0f);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) view[c][r] = to_light[c][r];
        view[3] = Vec4(-snapped, 1.0f);
        Mat4 proj =
            glm::ortho(-radius, radius, -radius, radius, -radius - CASTER_REACH - 1.0f, radius + 1.0f);
        Cascade& cs = _cascades[i];
        cs.view_proj = proj * view;
        cs.texel = texel;
        cs.key = Key{cell, radius, safe_normalize(sun_dir), true};
    }
}

void ShadowCascades::caster_moved(const AABB& box, float ground_y) {
    // The shadow runs from the box along the sun down to the ground; a slice is touched where the view
    // depth of that sweep overlaps it.
    const Vec3 c = box.center();
    const Vec3 h = box.size * 0.5f;
    const float rise = std::max(box.position.y - ground_y, 0.0f);
    const float run = std::min(rise / std::max(-_sun_dir.y, 0.1f), CASTER_REACH);
    const float d0 = glm::dot(c - _cam_pos, _cam_fwd);
    const float d1 = glm::dot(c + _sun_dir * run - _cam_pos, _cam_fwd);
    const float reach = glm::dot(glm::abs(h), glm::abs(_cam_fwd)) + 1.0f;  // the box and a soft edge
    const float lo = std::min(d0, d1) - reach, hi = std::max(d0, d1) + reach;
    for (int i = 0; i < COUNT; ++i)
        if (lo <= _splits[i + 1] && hi >= _splits[i]) _cascades[i].caster_moved = true;
}

bool ShadowCascades::must_redraw(const Cascade& c, int i) const {
    const Key& now = c.key;
    const Key& was = c.drawn_key;
    if (!was.valid || was.radius != now.radius || c.caster_moved) return true;
    // The sun turning by less than a texel at the far end of the caster reach leaves the map as it is.
    const float sun_shift = glm::length(now.dir - was.dir) * (2.0f * now.radius + CASTER_REACH);
    if (was.cell == now.cell && sun_shift < c.texel) return false;
    const auto k = static_cast<size_t>(i);
    return static_cast<int>(_frame % static_cast<uint64_t>(VIEW_PERIOD[k])) == VIEW_PHASE[k];
}

void ShadowCascades::plan() {
    for (int i = 0; i < COUNT; ++i) _cascades[i].due = must_redraw(_cascades[i], i);
    ++_frame;
}

void ShadowCascades::mark_drawn(int i) {
    Cascade& c = _cascades[i];
    c.drawn_key = c.key;
    c.drawn_view_proj = c.view_proj;
    c.caster_moved = false;
    c.due = false;
}

void ShadowCascades::invalidate() {
    for (auto& c : _cascades) c.drawn_key = Key{};
}

}  // namespace kestro
