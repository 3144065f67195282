#include "engine/render/light_clusters.h"

#include <algorithm>
#include <cmath>

namespace kestro {

float light_attenuation(float distance, float range, float exponent) {
    if (range <= 0.0f || distance >= range) return 0.0f;
    const float k = distance / range;
    return std::pow(1.0f - k * k, std::max(exponent, 0.01f)) / std::max(distance * distance, 1.0f);
}

int LightClusters::slice_of(float view_depth) const {
    if (view_depth <= _near) return 0;
    float s = std::log(view_depth / _near) / std::log(_far / _near) * SLICES;
    return std::clamp(static_cast<int>(s), 0, SLICES - 1);
}

int LightClusters::cluster_of(const Vec3& p) const {
    float depth = -p.z;
    if (depth <= 0.0f) return -1;
    float nx = p.x / (depth * _tan_x), ny = p.y / (depth * _tan_y);
    if (std::abs(nx) > 1.0f || std::abs(ny) > 1.0f) return -1;
    int tx = std::clamp(static_cast<int>((nx * 0.5f + 0.5f) * TILES_X), 0, TILES_X - 1);
    int ty = std::clamp(static_cast<int>((ny * 0.5f + 0.5f) * TILES_Y), 0, TILES_Y - 1);
    return cluster_index(tx, ty, slice_of(depth));
}

// Tile range [lo, hi] covered by a sphere along one screen axis, conservative: the sphere's box in
// camera space projected at its nearest depth.
static void tile_span(float centre, float depth_near, float depth_far, float radius, float tan_half,
                      int tiles, int& lo, int& hi) {
    float a = centre - radius, b = centre + radius;
    // The widest projection of [a, b] over the depth range [depth_near, depth_far].
    float lo_ndc = std::min(a / (depth_near * tan_half), a / (depth_far * tan_half));
    float hi_ndc = std::max(b / (depth_near * tan_half), b / (depth_far * tan_half));
    lo = std::clamp(static_cast<int>(std::floor((lo_ndc * 0.5f + 0.5f) * tiles)), 0, tiles - 1);
    hi = std::clamp(static_cast<int>(std::floor((hi_ndc * 0.5f + 0.5f) * tiles)), 0, tiles - 1);
    if (lo_ndc > 1.0f || hi_ndc < -1.0f) hi = lo - 1;  // off screen on this axis
}

void LightClusters::build(const std::vector<PointLight>& lights, const Mat4& view, float fov_y, float aspect,
                          float near, float far) {
    _near = std::max(near, 0.001f);
    _far = std::max(far, _near * 2.0f);
    _tan_y = std::tan(fov_y * 0.5f);
    _tan_x = _tan_y * aspect;
    for (auto& b : _bins) b.clear();
    for (uint32_t li = 0; li < lights.size(); ++li) {
        const PointLight& l = lights[li];
        if (l.range <= 0.0f || l.energy <= 0.0f) continue;
        Vec3 c = Vec3(view * Vec4(l.position, 1.0f));
        float d_near = -c.z - l.range, d_far = -c.z + l.range;
        if (d_far <= _near || d_near >= _far) continue;
        d_near = std::max(d_near, _near);
        d_far = std::min(d_far, _far);
        int x0, x1, y0, y1;
        tile_span(c.x, d_near, d_far, l.range, _tan_x, TILES_X, x0, x1);
        tile_span(c.y, d_near, d_far, l.range, _tan_y, TILES_Y, y0, y1);
        int s0 = slice_of(d_near), s1 = slice_of(d_far);
        for (int s = s0; s <= s1; ++s)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) _bins[cluster_index(x, y, s)].push_back(li);
    }
    _indices.clear();
    for (int i = 0; i < COUNT; ++i) {
        _offsets[i] = static_cast<uint32_t>(_indices.size());
        _counts[i] = static_cast<uint32_t>(_bins[i].size());
        _indices.insert(_indices.end(), _bins[i].begin(), _bins[i].end());
    }
}

}  // namespace kestro
