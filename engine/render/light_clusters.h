#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/math/math_types.h"

namespace kestro {

// A shadowless omni light as the renderer sees it, in world space.
struct PointLight {
    Vec3 position{0.0f};
    float range = 5.0f;
    Vec3 color{1.0f};
    float energy = 1.0f;
    float attenuation = 1.0f;
};

// The one falloff curve of every omni light: the inverse square (held at 1 within a metre) times a
// cut-off that reaches 0 at the range, its steepness the exponent.
float light_attenuation(float distance, float range, float exponent);

// Screen tiles times exponential depth slices; each cluster lists the lights whose sphere may reach it,
// so a pixel loops only over those. Built on the CPU every frame (cheap: lights times touched clusters).
class LightClusters {
public:
    static constexpr int TILES_X = 32;
    static constexpr int TILES_Y = 18;
    static constexpr int SLICES = 64;
    static constexpr int COUNT = TILES_X * TILES_Y * SLICES;
    static constexpr float FIRST_SLICE = 0.5f;  // metres: depth where the exponential slices begin

    // view: world to camera; the projection is symmetric perspective with the given vertical fov.
    void build(const std::vector<PointLight>& lights, const Mat4& view, float fov_y, float aspect, float near,
               float far);

    // Per cluster: first index into indices() and the count.
    const std::vector<uint32_t>& offsets() const { return _offsets; }
    const std::vector<uint32_t>& counts() const { return _counts; }
    const std::vector<uint32_t>& indices() const { return _indices; }
    int slice_of(float view_depth) const;
    static int cluster_index(int tx, int ty, int slice) { return (slice * TILES_Y + ty) * TILES_X + tx; }
    // The cluster of a point given in camera space (-z ahead); -1 when outside the view.
    int cluster_of(const Vec3& view_pos) const;
    float near() const { return _near; }
    float far() const { return _far; }

private:
    std::vector<uint32_t> _offsets = std::vector<uint32_t>(COUNT, 0);
    std::vector<uint32_t> _counts = std::vector<uint32_t>(COUNT, 0);
    std::vector<uint32_t> _indices;
    std::vector<std::pair<int, uint32_t>> _pairs;  // cluster, light: gathered, then sorted by cluster
    float _near = 0.05f, _far = 1000.0f, _tan_x = 1.0f, _tan_y = 1.0f;
};

}  // namespace kestro
