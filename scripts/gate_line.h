#pragma once

#include <optional>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/scene/mesh_instance_3d.h"

namespace kestro {

// The glowing guidance ribbon: a curve from the drone to the next gate, or a ribbon along given points.
// Its half width follows the distance to the camera, so it keeps about the same width on screen.
class GateLine : public MeshInstance3D {
public:
    struct Vertex {
        Vec3 pos;
        Color color;
    };

    static constexpr Color COLOR{0.35f, 0.95f, 1.0f};
    static constexpr float PX_WIDTH = 0.0022f;  // half width per metre from the camera
    static constexpr float BRIGHTER = 1.4f;     // drawn brighter than its colour

    GateLine();

    // A curve from `from` leaving along from_dir to `to` arriving along to_dir; cam is the camera's
    // position (none: nothing is drawn).
    void update(const Vec3& from, const Vec3& from_dir, const Vec3& to, const Vec3& to_dir,
                const std::optional<Vec3>& cam);
    void update_path(const std::vector<Vec3>& points, const std::optional<Vec3>& cam, float fade_end = 40.0f);
    void clear();

    // A triangle strip, two vertices per sample point.
    const std::vector<Vertex>& strip() const { return _strip; }
    static int segments_for(float distance);

private:
    void add_pair(const Vec3& p, const Vec3& dir, const Vec3& cam, float half_width, float alpha);
    // The strip into the mesh as a triangle list.
    void upload();

    std::vector<Vertex> _strip;
};

}  // namespace kestro
