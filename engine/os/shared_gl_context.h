#pragma once

#include <memory>

struct SDL_Window;

namespace kestro {

class Window;

// A second OpenGL context that shares programs, buffers and textures with a window's context, on a
// hidden window of its own, for work on another thread. Made and freed on the main thread; made
// current and released on the thread that uses it.
class SharedGLContext {
public:
    // Null when the driver cannot share contexts. The window's context stays current.
    static std::unique_ptr<SharedGLContext> create(Window& main);
    ~SharedGLContext();
    SharedGLContext(const SharedGLContext&) = delete;
    SharedGLContext& operator=(const SharedGLContext&) = delete;

    bool make_current();
    void release();

private:
    SharedGLContext() = default;

    SDL_Window* _window = nullptr;  // owned
    void* _gl = nullptr;            // owned SDL_GLContext
};

}  // namespace kestro
