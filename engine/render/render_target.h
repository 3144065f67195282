#pragma once

#include <epoxy/gl.h>

namespace kestro {

// An offscreen framebuffer: one colour texture (optionally mipmapped) and an optional depth texture.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // color_format 0 makes a depth-only target. Returns false when the framebuffer is incomplete.
    bool create(int width, int height, GLenum color_format, bool with_depth, int levels = 1);
    // Recreates only when the size differs.
    bool ensure(int width, int height, GLenum color_format, bool with_depth, int levels = 1);
    void release();
    // Binds for drawing into the given mip level and sets the viewport to that level's size.
    void bind(int level = 0) const;
    GLuint color() const { return _color; }
    GLuint depth() const { return _depth; }
    GLuint framebuffer() const { return _fbo; }
    int width() const { return _w; }
    int height() const { return _h; }
    int levels() const { return _levels; }
    int level_width(int level) const;
    int level_height(int level) const;

private:
    GLuint _fbo = 0;
    GLuint _color = 0;
    GLuint _depth = 0;
    GLenum _format = 0;
    bool _with_depth = false;
    int _w = 0, _h = 0, _levels = 1;
};

}  // namespace kestro
