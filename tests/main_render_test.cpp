#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/assets/image_loader.h"
#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/render/canvas.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/ui/ui_manager.h"
#include "render_gl_context.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/gate_line.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/maps/maps.h"
#include "scripts/screenshot.h"
#include "scripts/settings.h"
#include "tests/window_frame.h"

using namespace kestro;
namespace fs = std::filesystem;

// The start-up menu, then a flight on the hangar, drawn headless through the renderer and the UI, then saved
// with F12 the way the game saves it. KESTRO_RENDER_SHOTS keeps a copy for a look.
TEST(Main, ScreenshotOfAFlight) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
    const int W = 640, H = 360;
    const fs::path dir = fs::temp_directory_path() / ("kestro_main_shot_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    setenv("KESTRO_USER_DIR", dir.c_str(), 1);
    Paths::reload();
    {
        SceneTree tree;
        UIManager ui(&tree);
        tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        Main* main = tree.root()->emplace_child<Main>();
        main->set_png_writer(FrameCapture::save_png);
        Renderer renderer;
        ASSERT_TRUE(renderer.init()) << renderer.error();
        RenderTarget target;
        ASSERT_TRUE(target.create(W, H, GL_RGBA8, false));
        const char* keep = std::getenv("KESTRO_RENDER_SHOTS");
        auto draw = [&](const char* name) {
            for (int i = 0; i < 3; ++i) tree.frame(1.0 / 60.0);
            ui.set_window_size(Vec2(W, H));
            std::vector<uint8_t> pixels = test::window_frame(tree, ui, renderer, target, W, H);
            if (keep) FrameCapture::save_png(std::string(keep) + "/" + name, W, H, pixels);
            return pixels;
        };
        draw("main_menu.png");  // the start-up frame: the menu over the empty world
        main->start_flight(0);
        main->hud->note("Скриншот: проверка");
        const std::vector<uint8_t> rgba = draw("main_flight.png");
        ASSERT_EQ(rgba.size(), size_t(W * H * 4));

        // The next gate glows cyan somewhere in the view, and the picture is no flat fill.
        int cyan = 0, distinct = 0;
        uint8_t prev = rgba[0];
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i] < 140 && rgba[i + 1] > 170 && rgba[i + 2] > 190) ++cyan;
            if (rgba[i] != prev) ++distinct;
            prev = rgba[i];
        }
        EXPECT_GT(cyan, 20);
        EXPECT_GT(distinct, W * H / 20);

        // The pause menu dims the whole view.
        main->pause();
        const std::vector<uint8_t> paused = draw("pause_menu.png");
        auto brightness = [](const std::vector<uint8_t>& px) {
            double sum = 0.0;
            for (size_t i = 0; i < px.size(); i += 4) sum += px[i] + px[i + 1] + px[i + 2];
            return sum / (px.size() / 4);
        };
        EXPECT_LT(brightness(paused), brightness(rgba) * 0.6);
        main->resume();

        Clock::set_fake_msec(777);
        main->save_screenshot(W, H, rgba);
        Clock::set_fake_msec(std::nullopt);
        const std::string path = Screenshot::path(777);
        ASSERT_TRUE(Files::exists(path));
        EXPECT_EQ(main->hud->note_text(), "Скриншот: " + path);
        const auto img = ImageLoader::load(path);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, W);
    }
    fs::remove_all(dir);
}

namespace {

struct Rgb {
    double r, g, b;
    double hue() const {  // degrees
        const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
        if (hi - lo < 1e-9) return 0.0;
        double h = hi == r   ? (g - b) / (hi - lo)
                   : hi == g ? 2.0 + (b - r) / (hi - lo)
                             : 4.0 + (r - g) / (hi - lo);
        return std::fmod(h * 60.0 + 360.0, 360.0);
    }
    double saturation() const {
        const double hi = std::max({r, g, b});
        return hi > 0.0 ? (hi - std::min({r, g, b})) / hi : 0.0;
    }
    double brightness() const { return (r + g + b) / 3.0; }
};

// The median of each channel over the chosen pixels.
Rgb median_of(const std::vector<uint8_t>& px, const std::vector<size_t>& at) {
    std::vector<int> ch[3];
    for (size_t i : at)
        for (int c = 0; c < 3; ++c) ch[c].push_back(px[4 * i + c]);
    Rgb out{0, 0, 0};
    double* dst[3] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; ++c) {
        if (ch[c].empty()) continue;
        std::nth_element(ch[c].begin(), ch[c].begin() + ch[c].size() / 2, ch[c].end());
        *dst[c] = ch[c][ch[c].size() / 2];
    }
    return out;
}

// Pixels where two frames differ clearly: what the one thing hidden between them covered.
std::vector<size_t> covered_by(const std::vector<uint8_t>& with, const std::vector<uint8_t>& without,
                               int least) {
    std::vector<size_t> at;
    for (size_t i = 0; i < with.size() / 4; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(with[4 * i + c] - without[4 * i + c]);
        if (d > least) at.push_back(i);
    }
    return at;
}

}  // namespace

// The hangar in flight from the spawn, without assets, through the chase camera. Worked out by hand from
// the colours, the lights and the tone mapping (filmic curve, white 1.15, contrast 1.1, saturation 1.12):
// - an idle ring, (1.0, 0.6, 0.1) at emission 1.2, is (1.2, 0.39, 0.01) in light before its lit face adds
//   to it: it reads (255, 146..153, 0), hue 34..36 degrees, orange as it is given;
// - the slab (untinted without its textures) between the lamps at z = 24 and 40 takes 0.6..1.0 of the
//   lamps' (1.0, 0.85, 0.62) and 0.39 of the sun: (255, 229..234, 180..184), a warm lit floor, mean 223;
// - the ribbon, (0.35, 0.95, 1.0) in 1.4 times its light at opacity 0.9 over that floor: (84, 255, 255)
//   at its core, whiter only at its thin edges.
// A curve on each channel alone read the rings yellow (255, 233, 37), the slab white (255, 252, 235).
TEST(Main, HangarFromTheSpawnReadsInItsOwnColours) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
    const int W = 1280, H = 720;  // the ribbon keeps a quarter degree on screen: a few pixels here
    const fs::path dir = fs::temp_directory_path() / ("kestro_hangar_shot_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    setenv("KESTRO_USER_DIR", dir.c_str(), 1);
    // The plain materials' colours: an empty asset folder, whatever the checkout's content holds, and no
    // textured material an earlier test left in the map kit's cache.
    setenv("KESTRO_DATA", dir.c_str(), 1);
    Paths::reload();
    Maps::clear_caches();
    {
        SceneTree tree;
        Settings* settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        Main* main = tree.root()->emplace_child<Main>();
        Renderer renderer;
        ASSERT_TRUE(renderer.init()) << renderer.error();
        RenderTarget target;
        ASSERT_TRUE(target.create(W, H, GL_RGBA8, false));
        settings->setv("camera.view", "chase");
        main->start_flight(0, false);             // the chase camera, not the demo's
        main->drone->set_physics_process(false);  // standing on the pad
        auto draw = [&](const char* name, int frames) {
            for (int i = 0; i < frames; ++i) tree.frame(1.0 / 60.0);
            renderer.render(tree.root(), W, H, 1.0 / 60.0, target.framebuffer());
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            std::vector<uint8_t> px = FrameCapture::read_pixels(W, H);
            if (const char* keep = std::getenv("KESTRO_RENDER_SHOTS"))
                FrameCapture::save_png(std::string(keep) + "/" + name, W, H, px);
            return px;
        };
        const std::vector<uint8_t> full = draw("hangar_spawn.png", 120);  // the chase camera settles
        // The idle rings (all but the next, gate 0) and the ribbon, each found by hiding it.
        std::vector<MeshInstance3D*>& gates = main->map_meta.gate_nodes;
        for (size_t i = 1; i < gates.size(); ++i) gates[i]->set_visible(false);
        const std::vector<size_t> rings = covered_by(full, draw("hangar_no_rings.png", 1), 90);
        for (size_t i = 1; i < gates.size(); ++i) gates[i]->set_visible(true);
        main->gate_line->set_visible(false);
        const std::vector<size_t> ribbon = covered_by(full, draw("hangar_no_ribbon.png", 1), 30);
        main->gate_line->set_visible(true);
        // The slab between the start patch and the lamp at z = 24, found by projecting it into the view.
        const Mat4 to_screen = main->chase_cam->projection(float(W) / H) * main->chase_cam->view();
        std::vector<size_t> slab;
        for (float x = -6.0f; x <= 6.0f; x += 0.25f) {
            for (float z = 24.0f; z <= 34.0f; z += 0.25f) {
                const glm::vec4 c = to_screen * glm::vec4(x, 0.02f, z, 1.0f);
                if (c.w <= 0.0f) continue;
                const int px = int((c.x / c.w * 0.5f + 0.5f) * W),
                          py = int((0.5f - c.y / c.w * 0.5f) * H);  // rows from the top
                if (px < 0 || px >= W || py < 0 || py >= H) continue;
                const size_t i = size_t(py) * W + px;
                if (std::find(rings.begin(), rings.end(), i) == rings.end() &&
                    std::find(ribbon.begin(), ribbon.end(), i) == ribbon.end())
                    slab.push_back(i);
            }
        }
        ASSERT_GT(rings.size(), 100u);
        ASSERT_GT(ribbon.size(), 50u);
        ASSERT_GT(slab.size(), 100u);
        const Rgb ring = median_of(full, rings), line = median_of(full, ribbon),
                  floor = median_of(full, slab);
        EXPECT_GE(ring.r, 235.0);
        EXPECT_GT(ring.g, 135.0);
        EXPECT_LT(ring.g, 180.0);
        EXPECT_GT(ring.hue(), 28.0) << "the idle rings read orange";
        EXPECT_LT(ring.hue(), 42.0) << "the idle rings read orange, not yellow";
        EXPECT_GE(floor.r, 240.0);
        EXPECT_LT(floor.b, 205.0) << "the lamps' warm light, not white";
        EXPECT_GT(floor.brightness(), 205.0);
        EXPECT_LT(floor.brightness(), 240.0);
        EXPECT_LT(line.r, 140.0) << "the ribbon reads light cyan, not white";
        EXPECT_GT(line.g, 230.0);
        EXPECT_GT(line.b, 230.0);
    }
    unsetenv("KESTRO_DATA");
    Paths::reload();
    Maps::clear_caches();
    fs::remove_all(dir);
}
