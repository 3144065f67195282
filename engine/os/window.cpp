/*
 * Owns SDL's video start-up, the game window, its OpenGL context and the pacing of frames. open
 * either starts SDL on its dummy driver and keeps just the asked-for size, or builds window,
 * context and event watch in that order. swap hands one fence on from frame to frame, while the
 * event watch sets the redraw flag that take_redraw_request clears. close frees fence, context and
 * window, and also runs from the destructor.
 */
#include "engine/os/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/core/log.h"

namespace kestro {

namespace {
// Longest wait for the previous frame: a frame slower than this lets one more in rather than stall.
constexpr GLuint64 FRAME_WAIT_NS = 2'000'000'000;
}  // namespace

Window::~Window() {
    close();
}

bool Window::open(const std::string& title, int width, int height, bool headless) {
    _w = width;
    _h = height;
    if (headless) {
        // SDL picks its driver while the subsystem starts, so the hint has to come first.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::warn(std::string("SDL video: ") + SDL_GetError());
        return false;
    }
    // The window's pixel format is chosen when it is created, so these attributes must be set
    // before that.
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
    SDL_AddEventWatch(&Window::_watch, this);
    return true;
}

void Window::close() {
    if (_window) SDL_DelEventWatch(&Window::_watch, this);
    // A fence belongs to its context, so it is deleted while that still exists.
    if (_last_frame) glDeleteSync(static_cast<GLsync>(_last_frame));
    _last_frame = nullptr;
    if (_gl) SDL_GL_DeleteContext(_gl);
    if (_window) SDL_DestroyWindow(_window);
    _gl = nullptr;
    _window = nullptr;
}

bool Window::set_vsync(bool on) {
    return _gl && SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

double Window::refresh_hz() const {
    SDL_DisplayMode mode{};
    if (!_window || SDL_GetWindowDisplayMode(_window, &mode) != 0) return 0.0;
    return mode.refresh_rate;
}

void Window::make_current() {
    if (_gl) SDL_GL_MakeCurrent(_window, _gl);
}

void Window::swap() {
    if (!_window) return;
    if (_last_frame) {
        // Drivers that never wait at the swap would otherwise queue frames without end; the queue
        // also has to drain before the context can go at quit.
        glClientWaitSync(static_cast<GLsync>(_last_frame), GL_SYNC_FLUSH_COMMANDS_BIT, FRAME_WAIT_NS);
        glDeleteSync(static_cast<GLsync>(_last_frame));
    }
    SDL_GL_SwapWindow(_window);
    // Set after the swap, this fence marks the frame just shown: the swap for frame 3 waits on the
    // one left by frame 2.
    _last_frame = _gl ? glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
}

bool Window::take_redraw_request() {
    const bool due = _redraw;
    _redraw = false;
    return due;
}

int Window::_watch(void* self, SDL_Event* ev) {
    auto* w = static_cast<Window*>(self);
    // A watch sees the events of every SDL window, the hidden one of a shared context included, so
    // those of others are dropped by id.
    if (ev->type != SDL_WINDOWEVENT || ev->window.windowID != SDL_GetWindowID(w->_window)) return 0;
    switch (ev->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            w->_redraw = true;
            break;
        default:
            break;
    }
    return 0;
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
