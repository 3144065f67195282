#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/args.h"
#include "engine/os/os.h"
#include "engine/os/window.h"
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
    tree.root()->emplace_child<Settings>();
    tree.root()->emplace_child<Controls>();
    tree.root()->emplace_child<AudioSys>();
    Main* game = tree.root()->emplace_child<Main>();
    game->set_vsync_applier([&window](bool on) { window.set_vsync(on); });
    // No main menu yet: the hangar flight starts at once.
    game->start_flight(0);

    bool running = true;
    int64_t last_us = Clock::ticks_usec();
    while (running && !game->quit_requested()) {
        running = Input::poll(tree);
        int64_t now_us = Clock::ticks_usec();
        double dt = (now_us - last_us) / 1e6;
        last_us = now_us;
        tree.frame(dt);
        if (window.has_gl()) {
            glViewport(0, 0, window.width(), window.height());
            glClearColor(0.04f, 0.05f, 0.07f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            window.swap();
        } else {
            SDL_Delay(16);
        }
    }
    window.close();
    SDL_Quit();
    return 0;
}
