#include "engine/render/post_process.h"

#include <algorithm>

#include "engine/render/render_shaders.h"

namespace kestro {

bool PostProcess::init(std::string& error) {
    glGenVertexArrays(1, &_vao);
    struct Stage {
        ShaderProgram* program;
        const char* fragment;
        bool frame_block;
    };
    const Stage stages[] = {
        {&_ssao, shaders::SSAO_FS, true},        {&_bright, shaders::GLOW_BRIGHT_FS, false},
        {&_down, shaders::GLOW_DOWN_FS, false},  {&_combine, shaders::GLOW_COMBINE_FS, false},
        {&_tonemap, shaders::TONEMAP_FS, false}, {&_fxaa, shaders::FXAA_FS, false}};
    for (const Stage& s : stages) {
        std::string fs = std::string(s.frame_block ? shaders::FRAME_BLOCK : "") + s.fragment;
        if (!s.program->build(shaders::FULLSCREEN_VS, fs)) {
            error = "post: " + s.program->error();
            return false;
        }
        s.program->bind_block("Frame", 0);
    }
    return true;
}

static void full_screen(GLuint vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

GLuint PostProcess::ssao(GLuint depth, int width, int height, float radius, float intensity) {
    _ao.ensure(std::max(width / 2, 1), std::max(height / 2, 1), GL_R8, false);
    _ao.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    _ssao.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depth);
    _ssao.set("u_depth", 0);
    _ssao.set("u_radius", radius);
    _ssao.set("u_intensity", intensity);
    full_screen(_vao);
    return _ao.color();
}

void PostProcess::finish(GLuint hdr, int width, int height, const Params& p, GLuint target) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (p.glow) {
        _glow.ensure(std::max(width / 4, 1), std::max(height / 4, 1), GL_R11F_G11F_B10F, false, GLOW_LEVELS);
        _glow.bind(0);
        _bright.use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, hdr);
        _bright.set("u_hdr", 0);
        _bright.set("u_bloom", p.glow_bloom);
        _bright.set("u_texel", Vec2(1.0f / width, 1.0f / height));
        full_screen(_vao);
        // Each level is drawn from the one above it; the source is fenced off by the level range so
        // the pass never reads what it writes.
        _down.use();
        _down.set("u_src", 0);
        glBindTexture(GL_TEXTURE_2D, _glow.color());
        for (int l = 1; l < GLOW_LEVELS; ++l) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, l - 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, l - 1);
            _glow.bind(l);
            _down.set("u_level", static_cast<float>(l - 1));
            _down.set("u_texel", Vec2(1.0f / _glow.level_width(l - 1), 1.0f / _glow.level_height(l - 1)));
            full_screen(_vao);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLOW_LEVELS - 1);
        _glow_sum.ensure(_glow.width(), _glow.height(), GL_RGBA16F, false);
        _glow_sum.bind();
        glBindTexture(GL_TEXTURE_2D, _glow.color());  // a new target leaves its own texture bound
        _combine.use();
        _combine.set("u_glow", 0);
        _combine.set("u_levels", GLOW_LEVELS);
        _combine.set("u_strength", p.glow_strength);
        full_screen(_vao);
    }
    if (p.fxaa) {
        _ldr.ensure(width, height, GL_RGBA8, false);
        _ldr.bind();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
    }
    _tonemap.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hdr);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, p.glow ? _glow_sum.color() : 0);
    _tonemap.set("u_hdr", 0);
    _tonemap.set("u_glow", 1);
    _tonemap.set("u_glow_on", p.glow ? 1 : 0);
    _tonemap.set("u_glow_intensity", p.glow_intensity);
    _tonemap.set("u_glow_strength", p.glow_strength);
    _tonemap.set("u_exposure", p.exposure);
    _tonemap.set("u_white", std::max(p.white, 0.01f));
    _tonemap.set("u_aces", p.aces ? 1 : 0);
    _tonemap.set("u_adjust", p.adjust);
    _tonemap.set("u_dither", p.dither && !p.fxaa ? 1 : 0);
    _tonemap.set("u_luma_alpha", p.fxaa ? 1 : 0);
    full_screen(_vao);
    glActiveTexture(GL_TEXTURE0);
    if (!p.fxaa) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    _fxaa.use();
    glBindTexture(GL_TEXTURE_2D, _ldr.color());
    _fxaa.set("u_ldr", 0);
    _fxaa.set("u_texel", Vec2(1.0f / width, 1.0f / height));
    _fxaa.set("u_dither", p.dither ? 1 : 0);
    full_screen(_vao);
}

}  // namespace kestro
