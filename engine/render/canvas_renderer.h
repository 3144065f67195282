#pragma once

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/gpu_cache.h"
#include "engine/render/shader_program.h"

namespace kestro {

class ScreenEffect;

// The GL side of the 2-D canvas and of the full-screen overlay effects. Canvas commands are batched
// into one vertex stream per run of equal state (mode, texture, clip); rounded boxes draw one quad
// each with the signed-distance shader.
class CanvasRenderer {
public:
    CanvasRenderer() = default;
    ~CanvasRenderer();
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    bool init(std::string& error);
    void begin(int width, int height, GLuint target);
    void draw_layer(const CanvasLayer& layer, GpuCache& gpu);
    // Copies what is drawn so far and runs the effect over it. A shader that does not build is
    // reported once and skipped.
    void draw_effect(const ScreenEffect& fx, float time);
    void end();
    int draw_calls() const { return _draw_calls; }

private:
    struct Vertex {
        Vec2 pos;
        Vec2 uv;
        Vec4 color;
    };
    void set_state(int mode, GLuint texture, const CanvasCommand& cmd);
    void flush();
    void quad(const Rect2& r, const Rect2& uv, const Color& c);
    void draw_box(const CanvasBox& box);
    void draw_polyline(const CanvasPolyline& line);
    void draw_text(const CanvasText& text, const CanvasCommand& cmd, GpuCache& gpu);
    ShaderProgram* effect_program(const ScreenEffect& fx);

    ShaderProgram _program;
    std::map<std::string, std::unique_ptr<ShaderProgram>> _effects;  // by code text
    std::map<std::string, bool> _failed;
    GLuint _vao = 0, _vbo = 0, _fs_vao = 0;
    GLuint _screen_copy = 0;
    int _copy_w = 0, _copy_h = 0;
    bool _copy_mips = false;
    std::vector<Vertex> _verts;
    int _mode = -1;
    GLuint _texture = 0;
    bool _clipped = false;
    Rect2 _clip;
    int _w = 0, _h = 0;
    GLuint _target = 0;
    int _draw_calls = 0;
};

}  // namespace kestro
