#pragma once

// Map pieces drawn headless at a small size, saved when KESTRO_RENDER_SHOTS names a folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "map_fixtures.h"
#include "scripts/maps/maps.h"
#include "scripts/world_fx.h"
#include "tests/render_gl_context.h"

namespace kestro::fixtures {

// Map pieces drawn headless at a small size.
class MapsRender : public ::testing::Test {
protected:
    static constexpr int W = 320, H = 180;
    void SetUp() override {
        if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
        ASSERT_TRUE(renderer.init()) << renderer.error();
        ASSERT_TRUE(target.create(W, H, GL_RGBA8, false));
        Log::set_capture(&log);
    }
    void TearDown() override { Log::set_capture(nullptr); }
    // Runs `frames` frames of the tree, draws the last with its overlays, saves it when asked.
    std::vector<uint8_t> draw(SceneTree& tree, const std::string& file, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            tree.frame(1.0 / 30.0);
            renderer.render(tree.root(), W, H, 1.0 / 30.0, target.framebuffer());
        }
        renderer.draw_overlays(nullptr, W, H, target.framebuffer());
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        std::vector<uint8_t> px = FrameCapture::read_pixels(W, H);
        if (const char* dir = std::getenv("KESTRO_RENDER_SHOTS"))
            FrameCapture::save_png(std::string(dir) + "/" + file, W, H, px);
        return px;
    }
    static Camera3D* add_camera(Node* parent, const Vec3& at, const Vec3& target) {
        auto* cam = parent->emplace_child<Camera3D>("Cam");
        cam->set_transform(Transform3D::translated(at).looking_at(target));
        cam->make_current();
        return cam;
    }
    // A built map seen from the drone's camera at `eye` looking at `at`, under a time of day and a
    // weather, after frames enough for the rain to fall into view.
    std::vector<uint8_t> shoot_map(int id, const Vec3& eye, const Vec3& at, const char* time,
                                   const char* weather, const std::string& file) {
        SceneTree tree;
        MapMeta meta = Maps::build(id, 1.0f);
        Node3D* map = tree.root()->add_child(std::move(meta.node));
        Camera3D* cam = add_camera(map, eye, at);
        cam->fov_deg = 90.0f;
        add_world_fx(map, cam, time, weather, meta.spawn);
        return draw(tree, file, 12);
    }
    // The four skies the world effects turn to, each a plain gradient.
    static void write_skies(const DataRoot& data) {
        write_hdr(data.file("assets/sky/day.hdr"), Color(0.25f, 0.45f, 0.9f), Color(0.85f, 0.88f, 0.92f));
        write_hdr(data.file("assets/sky/night.hdr"), Color(0.01f, 0.015f, 0.04f), Color(0.04f, 0.05f, 0.08f));
        write_hdr(data.file("assets/sky/sunset.hdr"), Color(0.35f, 0.4f, 0.6f), Color(0.95f, 0.7f, 0.5f));
        write_hdr(data.file("assets/sky/misty.hdr"), Color(0.55f, 0.57f, 0.6f), Color(0.7f, 0.72f, 0.74f));
    }
    // The flight's world effects, as the root controller sets them up, seen through `cam`.
    static void add_world_fx(Node3D* map, Camera3D* cam, const char* time, const char* weather,
                             const Vec3& spawn) {
        auto* fx = map->emplace_child<WorldFx>();
        fx->time_of_day = time;
        fx->weather = weather;
        fx->spawn = spawn;
        fx->drone_camera = [cam]() { return cam; };
        fx->setup(map);
    }
    // Mean brightness of a frame, 0..255.
    static float mean_of(const std::vector<uint8_t>& px) {
        double sum = 0.0;
        for (size_t i = 0; i < px.size(); i += 4) sum += (px[i] + px[i + 1] + px[i + 2]) / 3.0;
        return static_cast<float>(sum / static_cast<double>(px.size() / 4));
    }
    Renderer renderer;
    RenderTarget target;
    std::string log;
};

}  // namespace kestro::fixtures
