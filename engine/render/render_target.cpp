/*
 * Owns the GL objects of an offscreen target and rebuilds them when the request changes. ensure()
 * compares the request with the stored size, format and levels, and falls through to create(),
 * which drops the old objects first. bind() then chooses the colour mip to draw into, using the
 * same level sizes create() allocated with.
 */
#include "engine/render/render_target.h"

#include <algorithm>

namespace kestro {

// release() makes GL calls just for names that are set, so a target that was never created needs
// no context here.
RenderTarget::~RenderTarget() {
    release();
}

void RenderTarget::release() {
    if (_fbo) glDeleteFramebuffers(1, &_fbo);
    if (_color) glDeleteTextures(1, &_color);
    if (_depth) glDeleteTextures(1, &_depth);
    // Zeroed names turn a second release() into a no-op and make the next ensure() build afresh.
    _fbo = _color = _depth = 0;
    _w = _h = 0;
}

bool RenderTarget::ensure(int width, int height, GLenum color_format, bool with_depth, int levels) {
    if (_fbo && _w == width && _h == height && _format == color_format && _with_depth == with_depth &&
        _levels == levels)
        return true;
    return create(width, height, color_format, with_depth, levels);
}

static GLenum pixel_type_of(GLenum format) {
    switch (format) {
        case GL_RGBA8:
        case GL_R8:
            return GL_UNSIGNED_BYTE;
        default:
            return GL_FLOAT;
    }
}

static GLenum pixel_format_of(GLenum format) {
    switch (format) {
        case GL_R8:
        case GL_R16F:
        case GL_R32F:
            return GL_RED;
        case GL_R11F_G11F_B10F:
            return GL_RGB;
        default:
            return GL_RGBA;
    }
}

bool RenderTarget::create(int width, int height, GLenum color_format, bool with_depth, int levels) {
    release();
    _w = std::max(width, 1);
    _h = std::max(height, 1);
    _format = color_format;
    _with_depth = with_depth;
    _levels = std::max(levels, 1);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    if (color_format) {
        glGenTextures(1, &_color);
        glBindTexture(GL_TEXTURE_2D, _color);
        for (int l = 0; l < _levels; ++l)
            glTexImage2D(GL_TEXTURE_2D, l, static_cast<GLint>(color_format), level_width(l), level_height(l),
                         0, pixel_format_of(color_format), pixel_type_of(color_format), nullptr);
        // Without this cap GL expects a chain down to 1x1 and treats a shorter one as incomplete
        // for mipmap filtering.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, _levels - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        _levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color, 0);
    } else {
        // With no colour attachment, drawing and reading are switched off so that the framebuffer
        // can count as complete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (with_depth) {
        glGenTextures(1, &_depth);
        glBindTexture(GL_TEXTURE_2D, _depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, _w, _h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _depth, 0);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

// Each level halves and rounds down, stopping at 1: a width of 300 gives 150, 75, 37.
int RenderTarget::level_width(int level) const {
    return std::max(_w >> level, 1);
}
int RenderTarget::level_height(int level) const {
    return std::max(_h >> level, 1);
}

void RenderTarget::bind(int level) const {
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    // The colour attachment remembers the last level bound, so it is set again on each bind, level
    // 0 included.
    if (_color) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color, level);
    glViewport(0, 0, level_width(level), level_height(level));
}

}  // namespace kestro
