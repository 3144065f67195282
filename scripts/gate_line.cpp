#include "scripts/gate_line.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/scene/mesh.h"
#include "engine/scene/standard_material.h"

namespace kestro {

namespace {

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The fade over the last fade_end points, by how many points are left; with no fade only the last point
// is out, the limit of a fade that shortens toward nothing.
float fade_out(int left, float fade_end) {
    if (!(fade_end > 0.0f)) return left > 0 ? 1.0f : 0.0f;
    return std::clamp(left / fade_end, 0.0f, 1.0f);
}

constexpr float MIN_DISTANCE = 0.6f;
constexpr float CURVE_MAX_HALF = 0.6f;
constexpr float PATH_WIDEN = 1.3f;
constexpr float PATH_MAX_HALF = 0.8f;
constexpr float MIN_HALF = 0.0015f;

}  // namespace

// In double: 60 m must give 50 segments, and 60 / 1.2f in float falls just short.
GateLine::GateLine() : MeshInstance3D("GateLine", std::make_shared<Mesh>()) {
    auto mat = std::make_shared<StandardMaterial>();
    mat->unshaded = true;
    mat->transparency = Transparency::AlphaBlend;
    mat->cull = CullMode::Disabled;
    mat->vertex_color_as_albedo = true;  // the strip's colours, turned into light by upload()
    mat->render_priority = 2;
    mat->cast_shadow = false;
    MeshSurface surface;
    surface.material = mat;
    mesh()->add_surface(std::move(surface));
    set_cast_shadow(false);
}

int GateLine::segments_for(float distance) {
    return std::clamp(static_cast<int>(static_cast<double>(distance) / 1.2), 24, 120);
}

void GateLine::update(const Vec3& from, const Vec3& from_dir, const Vec3& to, const Vec3& to_dir,
                      const std::optional<Vec3>& cam) {
    clear();
    const float dist = glm::distance(from, to);
    if (dist < MIN_DISTANCE || !cam) return;
    const float k = 0.85f * dist;
    const Vec3 t0 = safe_normalize(from_dir) * k;
    const Vec3 t1 = safe_normalize(to_dir) * k;
    const int n = segments_for(dist);
    _strip.reserve(2 * (n + 1));
    for (int i = 0; i <= n; ++i) {
        const float u = static_cast<float>(i) / n;
        const float u2 = u * u, u3 = u2 * u;
        const Vec3 p =
            from * (2 * u3 - 3 * u2 + 1) + t0 * (u3 - 2 * u2 + u) + to * (-2 * u3 + 3 * u2) + t1 * (u3 - u2);
        const Vec3 d = from * (6 * u2 - 6 * u) + t0 * (3 * u2 - 4 * u + 1) + to * (-6 * u2 + 6 * u) +
                       t1 * (3 * u2 - 2 * u);
        const float w = std::clamp(glm::distance(p, *cam) * PX_WIDTH, MIN_HALF, CURVE_MAX_HALF);
        const float a = smoothstep(0.02f, 0.16f, u) * (1.0f - smoothstep(0.9f, 1.0f, u)) * 0.9f;
        add_pair(p, d, *cam, w, a);
    }
    upload();
}

void GateLine::update_path(const std::vector<Vec3>& points, const std::optional<Vec3>& cam, float fade_end) {
    clear();
    const int n = static_cast<int>(points.size());
    if (n < 2 || !cam) return;
    _strip.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
        const Vec3& p = points[i];
        const Vec3 d = points[std::min(i + 1, n - 1)] - points[std::max(i - 1, 0)];
        const float w = std::clamp(glm::distance(p, *cam) * PX_WIDTH * PATH_WIDEN, MIN_HALF, PATH_MAX_HALF);
        const float a = 0.85f * std::clamp(i / 6.0f, 0.0f, 1.0f) * fade_out(n - 1 - i, fade_end);
        add_pair(p, d, *cam, w, a);
    }
    upload();
}

void GateLine::clear() {
    _strip.clear();
    upload();
}

void GateLine::upload() {
    MeshSurface& s = mesh()->edit_surface(0);
    s.vertices.clear();
    s.colors.clear();
    s.indices.clear();
    // Vertex colours reach the shader as light, as a model's do: the colour goes into light here, and
    // the ribbon is drawn brighter than its colour by more light, not by a brighter colour.
    const Color light = COLOR.to_linear();
    for (const Vertex& v : _strip) {
        s.vertices.push_back(v.pos);
        s.colors.push_back(Color(light.r * BRIGHTER, light.g * BRIGHTER, light.b * BRIGHTER, v.color.a));
    }
    for (uint32_t i = 0; i + 3 < _strip.size(); i += 2) {
        s.indices.insert(s.indices.end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
    }
}

void GateLine::add_pair(const Vec3& p, const Vec3& dir, const Vec3& cam, float half_width, float alpha) {
    Vec3 side = glm::cross(dir, cam - p);
    if (glm::dot(side, side) < 1e-8f) side = glm::cross(Vec3(0, 1, 0), dir);
    side = safe_normalize(side) * half_width;
    const Color c = COLOR.with_alpha(alpha);
    _strip.push_back({p - side, c});
    _strip.push_back({p + side, c});
}

}  // namespace kestro
