#pragma once

#include <string>

struct SDL_Window;

namespace kestro {

// The game window with its OpenGL 3.3 core context. With headless set, SDL runs without video and
// no context exists; everything else still runs.
class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open(const std::string& title, int width, int height, bool headless);
    void close();
    bool has_gl() const { return _gl != nullptr; }
    void set_vsync(bool on);
    // Draws go to this window's context again (after another window took the thread's current one).
    void make_current();
    void swap();
    int width() const;
    int height() const;
    SDL_Window* sdl_window() const { return _window; }

private:
    SDL_Window* _window = nullptr;  // owned
    void* _gl = nullptr;            // owned SDL_GLContext
    int _w = 0, _h = 0;
};

}  // namespace kestro
