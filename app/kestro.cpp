/*
 * Opens the game and runs frames until one returns false; a failed open exits with 1.
 */
#include <SDL.h>

#include "app/game_app.h"
#include "engine/core/rng.h"
#include "engine/os/args.h"
#include "engine/os/os.h"

using namespace kestro;

int main(int argc, char** argv) {
    OS::catch_quit_signals();
    Args::init(argc, argv);
    global_rng().set_seed(static_cast<uint64_t>(SDL_GetPerformanceCounter()));
    {
        GameApp app;
        if (!app.open(OS::is_headless())) return 1;
        OS::defer_quit_signals();
        while (app.frame()) {
        }
    }
    // The block above has already destroyed the app, so its window closes while SDL is still up.
    SDL_Quit();
    return 0;
}
