#pragma once

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "engine/os/window.h"

// One headless OpenGL 3.3 context for every render test of the run: SDL's offscreen video driver
// over Mesa's software rasteriser. Null when the machine cannot make one.
inline kestro::Window* render_test_window() {
    static std::unique_ptr<kestro::Window> window = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto w = std::make_unique<kestro::Window>();
        if (!w->open("render test", 64, 64, false)) w.reset();
        return w;
    }();
    // A test that opened a window of its own took the thread's context.
    if (window) window->make_current();
    return window.get();
}
