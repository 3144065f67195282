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
    const Vec3 cam_fwd = -Vec3(cam.world[2]);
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

void ShadowCascades::invalidate() {
    for (auto& c : _cascades) c.drawn_key = Key{};
}

}  // namespace kestro
