#pragma once

#include <array>

#include "engine/math/math_types.h"

namespace kestro {

// The maths of the sun's cascaded shadow maps: parallel split distances, one stable orthographic view
// per cascade (a bounding sphere of its slice, snapped to whole texels so the edges do not crawl), and
// which cascades moved since they were last drawn.
class ShadowCascades {
public:
    static constexpr int COUNT = 4;
    // How far behind a slice (toward the sun) casters are still caught, metres.
    static constexpr float CASTER_REACH = 120.0f;

    struct Camera {
        Mat4 world{1.0f};  // camera to world
        float fov_y = 1.2f;
        float aspect = 16.0f / 9.0f;
        float near = 0.05f;
    };

    // Split planes from the near plane to max_distance: a blend of logarithmic and even splits.
    static std::array<float, COUNT + 1> split_distances(float near, float max_distance, float blend = 0.75f);

    // Recomputes every cascade; sun_dir is the direction the light travels.
    void update(const Camera& cam, const Vec3& sun_dir, float max_distance, int map_size);
    const Mat4& view_proj(int i) const { return _cascades[i].view_proj; }
    float split_far(int i) const { return _splits[i + 1]; }
    // World size of one shadow texel in the cascade (for biasing and for widening the soft edge).
    float texel_size(int i) const { return _cascades[i].texel; }
    // True when the cascade's view differs from the one last marked drawn.
    bool moved(int i) const { return !(_cascades[i].key == _cascades[i].drawn_key); }
    void mark_drawn(int i) { _cascades[i].drawn_key = _cascades[i].key; }
    void invalidate();

private:
    struct Key {
        glm::ivec3 cell{0};
        float radius = 0.0f;
        Vec3 dir{0.0f};
        bool valid = false;
        bool operator==(const Key&) const = default;
    };
    struct Cascade {
        Mat4 view_proj{1.0f};
        float texel = 1.0f;
        Key key;
        Key drawn_key;
    };
    std::array<float, COUNT + 1> _splits{};
    std::array<Cascade, COUNT> _cascades{};
};

}  // namespace kestro
