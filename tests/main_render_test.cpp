#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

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
#include "engine/ui/ui_manager.h"
#include "render_gl_context.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/screenshot.h"
#include "scripts/settings.h"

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
            Canvas canvas;
            ui.set_window_size(Vec2(W, H));
            ui.layout();
            ui.draw(canvas);
            renderer.render(tree.root(), W, H, 1.0 / 60.0, target.framebuffer());
            renderer.draw_overlays(&canvas, W, H, target.framebuffer());
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            std::vector<uint8_t> pixels = FrameCapture::read_pixels(W, H);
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
