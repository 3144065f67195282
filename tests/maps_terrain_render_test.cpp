#include <gtest/gtest.h>

#include <cmath>

#include "maps_render.h"
#include "terrain_content.h"

using namespace kestro;
using namespace kestro::fixtures;

namespace {

// Share of pixels in the lower half of a frame that are not the sky's colour at the frame's top.
float ground_share(const std::vector<uint8_t>& px, int w, int h) {
    const uint8_t* sky = &px[(static_cast<size_t>(w) * 2 + w / 2) * 4];
    int ground = 0;
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            ground += std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) > 30;
        }
    return static_cast<float>(ground) / (w * (h - h / 2));
}

}  // namespace

// The three terrain maps with the generated terrain, by day, from the drone's camera 1.4 m over the
// spawn along its heading: ground fills the lower half, lit, and neither black nor blown out.
TEST_F(MapsRender, TerrainMapsFromTheSpawnWithTheGeneratedTerrain) {
    DataRoot data;
    write_skies(data);
    write_terrain_content(data);
    struct Case {
        int id;
        const char* file;
    };
    for (const Case& c :
         {Case{5, "mountains_day.png"}, Case{6, "desert_day.png"}, Case{4, "hillclimb_day.png"}}) {
        SceneTree tree;
        MapMeta meta = Maps::build(c.id, 1.0f);
        Node3D* map = tree.root()->add_child(std::move(meta.node));
        const Vec3 eye = meta.spawn + Vec3(0.0f, 1.4f, 0.0f);
        const Vec3 ahead(-std::sin(meta.spawn_yaw), -0.08f, -std::cos(meta.spawn_yaw));
        Camera3D* cam = add_camera(map, eye, eye + ahead * 10.0f);
        cam->fov_deg = 90.0f;
        cam->far = 2000.0f;
        add_world_fx(map, cam, "map", "clear", meta.spawn);
        std::vector<uint8_t> px = draw(tree, c.file, 4);
        const float mean = mean_of(px);
        EXPECT_GT(mean, 60.0f) << c.file;
        EXPECT_LT(mean, 230.0f) << c.file;
        EXPECT_GT(ground_share(px, W, H), 0.8f) << c.file;
    }
    EXPECT_EQ(log.find("shader"), std::string::npos) << log;
}
