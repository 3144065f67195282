/*
 * Turns recorded canvas layers into OpenGL draws. After a successful init, a frame runs begin,
 * then draw_layer and draw_effect in the order they should stack, then end. draw_layer appends
 * triangles to _verts, and set_state flushes them when the mode, texture or clip differs from the
 * pending batch, so neighbouring commands with equal state share one draw call. Boxes and effects
 * need uniforms of their own, so they flush first, draw at once and set _mode to -1, which makes
 * the next command start a fresh batch.
 */
#include "engine/render/canvas_renderer.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/render/render_shaders.h"
#include "engine/render/screen_effect.h"

namespace kestro {

namespace {
// The numbers go to the shader as u_mode, so they must match what the canvas shader tests for. The
// -1 kept in _mode equals none of them.
enum Mode { SOLID = 0, BOX = 1, PICTURE = 2, GLYPH = 3, LINE = 4 };
Vec4 rgba(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}
// Boxes draw outside the batched stream, so they set the clip themselves too.
void apply_scissor(bool clipped, const Rect2& clip, int h) {
    if (!clipped) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // The clip has y down from the top, but glScissor counts from the bottom edge. With h = 720, a
    // clip at y = 100 that is 50 high ends at 150, so its scissor box starts at 720 - 150 = 570.
    glScissor(static_cast<GLint>(std::floor(clip.pos.x)), static_cast<GLint>(std::floor(h - clip.end().y)),
              static_cast<GLsizei>(std::ceil(clip.size.x)), static_cast<GLsizei>(std::ceil(clip.size.y)));
}
}  // namespace

// Needs the GL context still current. Names that were never created are 0, which the glDelete
// calls ignore.
CanvasRenderer::~CanvasRenderer() {
    glDeleteBuffers(1, &_vbo);
    glDeleteVertexArrays(1, &_vao);
    glDeleteVertexArrays(1, &_fs_vao);
    glDeleteTextures(1, &_screen_copy);
}

bool CanvasRenderer::init(std::string& error) {
    // Building the shader comes first, so a failure leaves no GL objects behind and `error` is
    // written in that case alone.
    if (!_program.build(shaders::CANVAS_VS, shaders::CANVAS_FS)) {
        error = "canvas: " + _program.error();
        return false;
    }
    glGenVertexArrays(1, &_vao);
    glGenVertexArrays(1, &_fs_vao);
    glGenBuffers(1, &_vbo);
    glBindVertexArray(_vao);
    // glVertexAttribPointer stores the buffer bound at that moment in the VAO, so both binds must
    // come before the attribute setup.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    glBindVertexArray(0);
    return true;
}

// Setting _mode to -1 is enough to forget the last frame's texture and clip, since the first
// set_state then cannot match.
void CanvasRenderer::begin(int width, int height, GLuint target) {
    _w = width;
    _h = height;
    _target = target;
    _draw_calls = 0;
    _mode = -1;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha uses GL_ONE as its source factor so that coverage adds up in the target: 0.5 over 0.5
    // gives 0.75, where GL_SRC_ALPHA would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The last batch has no later state change to push it out, so it is drawn here.
void CanvasRenderer::end() {
    flush();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

// Draws the pending vertices with the stored state, binding all it needs again because boxes,
// effects and texture uploads may have changed the GL bindings in between.
void CanvasRenderer::flush() {
    if (_verts.empty()) return;
    _program.use();
    _program.set("u_screen", Vec2(_w, _h));
    _program.set("u_mode", _mode);
    _program.set("u_tex", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture);
    apply_scissor(_clipped, _clip, _h);
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_verts.size() * sizeof(Vertex)), _verts.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_verts.size()));
    ++_draw_calls;
    _verts.clear();
}

// Must run before a command's vertices are appended: flush draws the old ones with the old state,
// and the new state is stored after that. Clip rectangles are compared only when both sides are
// clipped.
void CanvasRenderer::set_state(int mode, GLuint texture, const CanvasCommand& cmd) {
    const bool same_clip = cmd.clipped == _clipped &&
                           (!cmd.clipped || (cmd.clip.pos == _clip.pos && cmd.clip.size == _clip.size));
    if (mode == _mode && texture == _texture && same_clip) return;
    flush();
    _mode = mode;
    _texture = texture;
    _clipped = cmd.clipped;
    _clip = cmd.clip;
}

// Appends two triangles that share the diagonal from a to b. Their winding does not matter, as
// begin turns face culling off.
void CanvasRenderer::quad(const Rect2& r, const Rect2& uv, const Color& c) {
    const Vec4 col = rgba(c);
    const Vec2 a = r.pos, b = r.end(), ua = uv.pos, ub = uv.end();
    const Vertex v[6] = {{a, ua, col}, {{b.x, a.y}, {ub.x, ua.y}, col}, {b, ub, col}, {a, ua, col},
                         {b, ub, col}, {{a.x, b.y}, {ua.x, ub.y}, col}};
    _verts.insert(_verts.end(), v, v + 6);
}

// Uses _verts as scratch space for one quad at a time. It must be empty on entry, because the draw
// below takes the first six vertices of the buffer.
void CanvasRenderer::draw_box(const CanvasBox& box) {
    flush();
    apply_scissor(_clipped, _clip, _h);
    _program.use();
    _program.set("u_screen", Vec2(_w, _h));
    _program.set("u_mode", static_cast<int>(BOX));
    const BoxShape& s = box.shape;
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    auto draw_one = [&](const Rect2& rect, float feather, const Color& fill) {
        _program.set("u_rect", Vec4(rect.pos, rect.size));
        _program.set("u_radius", s.radius);
        _program.set("u_border", Vec4(s.border_left, s.border_top, s.border_right, s.border_bottom));
        _program.set("u_fill", rgba(fill));
        _program.set("u_border_color", rgba(s.border));
        _program.set("u_feather", feather);
        // The quad must reach past the shape, or the soft edge would be cut off. A 100x40 shadow
        // with feather 8 grows by 9 on each side to 118x58, while the box itself grows by 1.
        const float grow = feather + 1.0f;
        quad(Rect2(rect.pos - Vec2(grow), rect.size + Vec2(grow * 2.0f)), Rect2(), Color());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_verts.size() * sizeof(Vertex)), _verts.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        ++_draw_calls;
        _verts.clear();
    };
    if (s.shadow_size > 0.0f && s.shadow.a > 0.0f)
        draw_one(Rect2(box.rect.pos + s.shadow_offset, box.rect.size), s.shadow_size, s.shadow);
    draw_one(box.rect, 0.0f, s.fill);
    _mode = -1;  // state above was the box's own
}

void CanvasRenderer::draw_polyline(const CanvasPolyline& line) {
    const size_t n = line.points.size();
    if (n < 2) return;
    // The extra half pixel on each side leaves room for the anti-aliased edge: a width of 3 gives
    // half = 2, so the quad is 4 pixels across.
    const float half = line.width * 0.5f + 0.5f;
    const Vec4 col = rgba(line.color);
    // A closed line has one more segment, and the modulo below wraps it: with 4 points, i = 3
    // joins point 3 to point 0.
    const size_t segments = line.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        Vec2 a = line.points[i], b = line.points[(i + 1) % n];
        Vec2 d = b - a;
        float len = glm::length(d);
        // Repeated points give no direction, and dividing by their length would put NaN into the
        // vertices.
        if (len < 1e-4f) continue;
        d /= len;
        // Segments run half a width past their ends so joints have no gaps.
        a -= d * (line.width * 0.5f);
        b += d * (line.width * 0.5f);
        Vec2 nrm(-d.y * half, d.x * half);
        // Here uv holds no texture position: x runs from -1 to 1 across the line, and y carries
        // the half width in pixels.
        const Vertex v[6] = {{a - nrm, {-1, half}, col}, {b - nrm, {-1, half}, col},
                             {b + nrm, {1, half}, col},  {a - nrm, {-1, half}, col},
                             {b + nrm, {1, half}, col},  {a + nrm, {1, half}, col}};
        _verts.insert(_verts.end(), v, v + 6);
    }
}

// The outline pass covers the whole text before the fill starts, so no glyph's outline lands on
// its neighbour's fill. set_state runs per glyph because a text may mix atlases, and glyphs in a
// row from one atlas still share a batch.
void CanvasRenderer::draw_text(const CanvasText& text, const CanvasCommand& cmd, GpuCache& gpu) {
    auto emit = [&](Vec2 offset, const Color& color) {
        for (const GlyphQuad& g : text.glyphs) {
            if (!g.atlas) continue;
            const GlyphAtlas& at = *g.atlas;
            GLuint tex = gpu.bitmap(&at, at.width(), at.height(), 1, at.pixels().data(), at.version());
            set_state(GLYPH, tex, cmd);
            const Vec2 inv(1.0f / at.width(), 1.0f / at.height());
            quad(Rect2(g.dst.pos + offset, g.dst.size), Rect2(g.src.pos * inv, g.src.size * inv), color);
        }
    };
    if (text.outline_px > 0.0f && text.outline_color.a > 0.0f) {
        static const Vec2 DIRS[8] = {{1, 0},
                                     {-1, 0},
                                     {0, 1},
                                     {0, -1},
                                     {0.707f, 0.707f},
                                     {-0.707f, 0.707f},
                                     {0.707f, -0.707f},
                                     {-0.707f, -0.707f}};
        for (const Vec2& d : DIRS) emit(d * text.outline_px, text.outline_color);
    }
    emit(Vec2(0.0f), text.color);
}

void CanvasRenderer::draw_layer(const CanvasLayer& layer, GpuCache& gpu) {
    for (const CanvasCommand& cmd : layer.commands) {
        std::visit(
            [&](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, CanvasRect>) {
                    set_state(SOLID, 0, cmd);
                    quad(item.rect, Rect2(), item.color);
                } else if constexpr (std::is_same_v<T, CanvasBox>) {
                    set_state(BOX, 0, cmd);
                    draw_box(item);
                } else if constexpr (std::is_same_v<T, CanvasImage>) {
                    // Leaves the lambda, so just this command is skipped and the layer goes on.
                    if (!item.image || item.image->width <= 0) return;
                    const CanvasPicture& pic = *item.image;
                    set_state(PICTURE,
                              gpu.bitmap(&pic, pic.width, pic.height, 4, pic.rgba.data(), pic.version), cmd);
                    quad(item.rect, item.uv, item.modulate);
                } else if constexpr (std::is_same_v<T, CanvasPolyline>) {
                    set_state(LINE, 0, cmd);
                    draw_polyline(item);
                } else if constexpr (std::is_same_v<T, CanvasTriangles>) {
                    set_state(SOLID, 0, cmd);
                    const bool per_vertex = item.colors.size() == item.points.size();
                    // Drops a trailing incomplete triangle, which would shift the corners of
                    // whatever joins the batch next: 7 points give n = 6.
                    const size_t n = item.points.size() / 3 * 3;
                    for (size_t i = 0; i < n; ++i)
                        _verts.push_back(
                            {item.points[i], Vec2(0.0f), rgba(per_vertex ? item.colors[i] : item.color)});
                } else if constexpr (std::is_same_v<T, CanvasText>) {
                    draw_text(item, cmd, gpu);
                }
            },
            cmd.item);
    }
}

// Effects with the same code text share one program, which the map owns. A failed text is
// remembered in _failed, so it is neither built nor logged again.
ShaderProgram* CanvasRenderer::effect_program(const ScreenEffect& fx) {
    auto it = _effects.find(fx.code);
    if (it != _effects.end()) return it->second.get();
    if (_failed.count(fx.code)) return nullptr;
    auto p = std::make_unique<ShaderProgram>();
    if (!p->build(shaders::FULLSCREEN_VS, std::string(shaders::SCREEN_EFFECT_PRELUDE) + fx.code)) {
        Log::warn("screen effect " + fx.name() + ": " + p->error());
        _failed[fx.code] = true;
        return nullptr;
    }
    return _effects.emplace(fx.code, std::move(p)).first->second.get();
}

void CanvasRenderer::draw_effect(const ScreenEffect& fx, float time) {
    flush();
    ShaderProgram* p = effect_program(fx);
    if (!p) return;
    glDisable(GL_SCISSOR_TEST);
    _clipped = false;
    _mode = -1;
    if (!_screen_copy) glGenTextures(1, &_screen_copy);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _screen_copy);
    // Storage is allocated again only when the size or the mipmap choice changes; otherwise the
    // copy below reuses it.
    if (_copy_w != _w || _copy_h != _h || _copy_mips != fx.mipmaps) {
        _copy_w = _w;
        _copy_h = _h;
        _copy_mips = fx.mipmaps;
        // Counts levels down to 1x1. For 1280x720, 1280 >> 10 is 1 and 1280 >> 11 is 0, so levels
        // ends at 11 and the top level index is 10.
        int levels = 1;
        if (fx.mipmaps)
            while ((std::max(_w, _h) >> levels) > 0) ++levels;
        for (int l = 0; l < levels; ++l)
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, std::max(_w >> l, 1), std::max(_h >> l, 1), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        fx.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _target);
    // The effect samples this copy because reading a texture while drawing into it is undefined in
    // OpenGL. Mipmaps are rebuilt afterwards, as the copy fills level 0 alone.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, _w, _h);
    if (fx.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    p->use();
    p->set("SCREEN_TEXTURE", 0);
    p->set("SCREEN_SIZE", Vec2(_w, _h));
    p->set("TIME", time);
    for (const auto& [name, v] : fx.uniforms) p->set_by_type(name, v);
    // No attributes are enabled on _fs_vao, so the three vertices take nothing from a buffer, but
    // a core profile still needs a VAO bound to draw.
    glBindVertexArray(_fs_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++_draw_calls;
}

}  // namespace kestro
