#include "engine/render/light_clusters.h"

#include <algorithm>
#include <array>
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

// Squared distance from a point to the box [lo, hi].
static float distance2_to_box(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    const Vec3 d = glm::max(glm::max(lo - p, p - hi), Vec3(0.0f));
    return glm::dot(d, d);
}

void LightClusters::build(const std::vector<PointLight>& lights, const Mat4& view, float fov_y, float aspect,
                          float near, float far) {
    // Slices grow from half a metre: finer ones nearer the camera hold no pixels worth it.
    _near = std::max(near, FIRST_SLICE);
    _far = std::max(far, _near * 2.0f);
    _tan_y = std::tan(fov_y * 0.5f);
    _tan_x = _tan_y * aspect;
    _pairs.clear();
    std::array<float, SLICES + 1> slice_depth;
    for (int s = 0; s <= SLICES; ++s)
        slice_depth[s] = _near * std::pow(_far / _near, static_cast<float>(s) / SLICES);
    slice_depth[0] = 0.0f;  // the first slice holds everything nearer too
    for (uint32_t li = 0; li < lights.size(); ++li) {
        const PointLight& l = lights[li];
        if (l.range <= 0.0f || l.energy <= 0.0f) continue;
        Vec3 c = Vec3(view * Vec4(l.position, 1.0f));
        float d_near = -c.z - l.range, d_far = -c.z + l.range;
        if (d_far <= 0.0f || d_near >= _far) continue;
        d_near = std::max(d_near, _near);
        d_far = std::min(d_far, _far);
        int x0, x1, y0, y1;
        tile_span(c.x, d_near, d_far, l.range, _tan_x, TILES_X, x0, x1);
        tile_span(c.y, d_near, d_far, l.range, _tan_y, TILES_Y, y0, y1);
        const int s0 = slice_of(d_near), s1 = slice_of(d_far);
        const float r2 = l.range * l.range;
        // The spans above hold the sphere's whole box; each cluster cell is then tested against the
        // sphere itself (by the cell's box in camera space), which keeps far fewer lights per cluster.
        for (int s = s0; s <= s1; ++s) {
            const float z0 = slice_depth[s], z1 = slice_depth[s + 1];
            for (int y = y0; y <= y1; ++y) {
                const float ny0 = (2.0f * y / TILES_Y - 1.0f) * _tan_y,
                            ny1 = (2.0f * (y + 1) / TILES_Y - 1.0f) * _tan_y;
                for (int x = x0; x <= x1; ++x) {
                    const float nx0 = (2.0f * x / TILES_X - 1.0f) * _tan_x,
                                nx1 = (2.0f * (x + 1) / TILES_X - 1.0f) * _tan_x;
                    const Vec3 lo(std::min(nx0 * z0, nx0 * z1), std::min(ny0 * z0, ny0 * z1), -z1);
                    const Vec3 hi(std::max(nx1 * z0, nx1 * z1), std::max(ny1 * z0, ny1 * z1), -z0);
                    if (distance2_to_box(c, lo, hi) <= r2) _pairs.emplace_back(cluster_index(x, y, s), li);
                }
            }
        }
    }
    // Counting sort by cluster; lights keep their order within a cluster.
    std::fill(_counts.begin(), _counts.end(), 0u);
    for (const auto& [cluster, light] : _pairs) ++_counts[cluster];
    uint32_t offset = 0;
    for (int i = 0; i < COUNT; ++i) {
        _offsets[i] = offset;
        offset += _counts[i];
    }
    _indices.resize(_pairs.size());
    std::vector<uint32_t> next(_offsets);
    for (const auto& [cluster, light] : _pairs) _indices[next[cluster]++] = light;
}

}  // namespace kestro
