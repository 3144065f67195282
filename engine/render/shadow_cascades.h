#pragma once

#include <array>

#include "engine/math/math_types.h"
#include "engine/math/transform.h"

namespace kestro {

// The maths of the sun's cascaded shadow maps: parallel split distances, one stable orthographic view
// per cascade (a bounding sphere of its slice, snapped to whole texels so the edges do not crawl), and
// which cascades must be redrawn this frame. The near cascades follow the view every frame; the far ones,
// whose texels are large and whose shadows are far off, follow it every second or fourth frame and are
// sampled meanwhile with the view they were drawn with. A moving caster redraws at once only the
// cascades its shadow can fall in.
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
    // A caster changed (was placed, moved or went) with this world box: the cascades whose slice its
    // shadow can reach, down to ground_y, are redrawn this frame.
    void caster_moved(const AABB& box, float ground_y);
    // Decides, once a frame after update() and caster_moved(), which cascades are redrawn.
    void plan();
    bool due(int i) const { return _cascades[i].due; }
    // The view the cascade's map is sampled with this frame: its new one when due, else the one drawn.
    const Mat4& view_proj(int i) const {
        const Cascade& c = _cascades[i];
        return c.due || !c.drawn_key.valid ? c.view_proj : c.drawn_view_proj;
    }
    float split_far(int i) const { return _splits[i + 1]; }
    // World size of one shadow texel in the cascade (for biasing and for widening the soft edge).
    float texel_size(int i) const { return _cascades[i].texel; }
    // True when the cascade's view differs from the one last marked drawn.
    bool moved(int i) const { return !(_cascades[i].key == _cascades[i].drawn_key); }
    void mark_drawn(int i);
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
        Mat4 drawn_view_proj{1.0f};
        float texel = 1.0f;
        Key key;
        Key drawn_key;
        bool caster_moved = false;
        bool due = false;
    };
    // Frames between redraws of a cascade that only the view or the sun moved.
    // Frames between redraws of a cascade that only the view or the sun moved, and the frame of the
    // period it is redrawn in, staggered so the two far cascades never share a frame.
    static constexpr std::array<int, COUNT> VIEW_PERIOD = {1, 1, 2, 4};
    static constexpr std::array<int, COUNT> VIEW_PHASE = {0, 0, 1, 2};
    bool must_redraw(const Cascade& c, int i) const;

    std::array<float, COUNT + 1> _splits{};
    Vec3 _cam_pos{0.0f}, _cam_fwd{0.0f, 0.0f, -1.0f}, _sun_dir{0.0f, -1.0f, 0.0f};
    uint64_t _frame = 0;
    std::array<Cascade, COUNT> _cascades{};
};

}  // namespace kestro
