/*
 * Opens a second OpenGL context on a hidden window so that another thread can work on objects the
 * main window's context also sees.
 */
#include "engine/os/shared_gl_context.h"

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/os/window.h"

namespace kestro {

std::unique_ptr<SharedGLContext> SharedGLContext::create(Window& main) {
    if (!main.has_gl()) return nullptr;
    std::unique_ptr<SharedGLContext> c(new SharedGLContext());
    // The new context shares with whichever one is current on this thread, so the main one has to
    // be bound before it.
    main.make_current();
    c->_window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (c->_window) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        c->_gl = SDL_GL_CreateContext(c->_window);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    // Creating a context also makes it current, so the main window's has to be put back.
    main.make_current();
    if (!c->_gl) {
        Log::warn(std::string("shared OpenGL context: ") + SDL_GetError());
        return nullptr;
    }
    return c;
}

SharedGLContext::~SharedGLContext() {
    if (_gl) SDL_GL_DeleteContext(_gl);
    if (_window) SDL_DestroyWindow(_window);
}

bool SharedGLContext::make_current() {
    return SDL_GL_MakeCurrent(_window, _gl) == 0;
}

void SharedGLContext::release() {
    SDL_GL_MakeCurrent(_window, nullptr);
}

}  // namespace kestro
