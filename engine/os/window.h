#pragma once

#include <string>

struct SDL_Window;
union SDL_Event;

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
    // True when the driver took the swap interval asked for.
    bool set_vsync(bool on);
    // The display's refresh rate; 0 when the driver reports none.
    double refresh_hz() const;
    // Draws go to this window's context again (after another window took the thread's current one).
    void make_current();
    // Shows the frame once the one before it has been drawn, so the driver never holds more than
    // the frame being shown and the next one.
    void swap();
    // True once after the window showed again, was uncovered or changed size: what it shows may be
    // gone, so the next frame must be drawn even if it looks like the last.
    bool take_redraw_request();
    int width() const;
    int height() const;
    SDL_Window* sdl_window() const { return _window; }

private:
    static int _watch(void* self, SDL_Event* ev);

    SDL_Window* _window = nullptr;  // owned
    void* _gl = nullptr;            // owned SDL_GLContext
    void* _last_frame = nullptr;    // owned GLsync: set after the last swap
    bool _redraw = true;
    int _w = 0, _h = 0;
};

}  // namespace kestro
