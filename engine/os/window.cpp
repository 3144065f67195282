#include "engine/os/window.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace kestro {

Window::~Window() {
    close();
}

bool Window::open(const std::string& title, int width, int height, bool headless) {
    _w = width;
    _h = height;
    if (headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::warn(std::string("SDL video: ") + SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!_window) {
        Log::warn(std::string("SDL window: ") + SDL_GetError());
        return false;
    }
    _gl = SDL_GL_CreateContext(_window);
    if (!_gl) {
        Log::warn(std::string("OpenGL 3.3 context: ") + SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(_window, _gl);
    return true;
}

void Window::close() {
    if (_gl) SDL_GL_DeleteContext(_gl);
    if (_window) SDL_DestroyWindow(_window);
    _gl = nullptr;
    _window = nullptr;
}

void Window::set_vsync(bool on) {
    if (_gl) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::make_current() {
    if (_gl) SDL_GL_MakeCurrent(_window, _gl);
}

void Window::swap() {
    if (_window) SDL_GL_SwapWindow(_window);
}

int Window::width() const {
    if (!_window) return _w;
    int w, h;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return w;
}

int Window::height() const {
    if (!_window) return _h;
    int w, h;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return h;
}

}  // namespace kestro
