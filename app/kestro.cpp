#include <SDL.h>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/args.h"
#include "engine/os/os.h"
#include "engine/os/window.h"
#include "engine/render/canvas.h"
#include "engine/render/frame_capture.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/main.h"
#include "scripts/settings.h"

using namespace kestro;

int main(int argc, char** argv) {
    Args::init(argc, argv);
    global_rng().set_seed(static_cast<uint64_t>(SDL_GetPerformanceCounter()));
    const bool headless = OS::is_headless();

    Window window;
    if (!window.open("KESTRO", 1280, 720, headless)) return 1;

    // The global services come first in the top level, so they are processed before the root.
    SceneTree tree;
    UIManager ui(&tree);
    tree.root()->emplace_child<Settings>();
    tree.root()->emplace_child<Controls>();
    tree.root()->emplace_child<AudioSys>();
    Main* game = tree.root()->emplace_child<Main>();
    game->set_vsync_applier([&window](bool on) { window.set_vsync(on); });
    game->set_png_writer(FrameCapture::save_png);

    // Render settings are read once at start-up: FXAA stands in for temporal anti-aliasing.
    // Released before the window closes: its GL objects need the context.
    auto renderer = std::make_unique<Renderer>();
    if (window.has_gl()) {
        if (!renderer->init()) Log::warn("renderer: " + renderer->error());
        Renderer::Options options;
        const Json taa = Settings::instance()->getv("graphics.taa", false);
        options.fxaa = taa.is_boolean() && taa.get<bool>();
        options.deband = true;
        renderer->set_options(options);
    }
    Canvas canvas;

    bool running = true;
    int64_t last_us = Clock::ticks_usec();
    while (running && !game->quit_requested()) {
        running = Input::poll(tree);
        int64_t now_us = Clock::ticks_usec();
        double dt = (now_us - last_us) / 1e6;
        last_us = now_us;
        tree.frame(dt);
        const int w = window.width(), h = window.height();
        ui.set_window_size(Vec2(w, h));
        ui.update(dt);
        ui.layout();
        canvas.clear();
        ui.draw(canvas);
        if (window.has_gl()) {
            renderer->render(tree.root(), w, h, dt);
            renderer->draw_overlays(&canvas, w, h);
            // F12 waits for the frame to be drawn, then reads it back before the swap.
            if (game->screenshot_pending()) game->save_screenshot(w, h, FrameCapture::read_pixels(w, h));
            window.swap();
        } else {
            if (game->screenshot_pending()) game->save_screenshot(0, 0, {});
            SDL_Delay(16);
        }
    }
    renderer.reset();
    window.close();
    SDL_Quit();
    return 0;
}
