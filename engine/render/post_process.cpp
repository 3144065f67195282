/*
 * Runs the screen-sized passes by drawing one triangle per pass into a render target, each pass
 * reading the texture an earlier one filled. init() comes first, since it makes the vertex array
 * and builds the programs. glow() turns the HDR image into one small summed picture, whose texture
 * compose() takes along with the image itself. compose() leaves depth test, blending and culling
 * as it finds them; glow() switches them off even when it returns 0, so it is called before
 * compose() in either case.
 */
#include "engine/render/post_process.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_shaders.h"

namespace kestro {

namespace {

// No vertex buffer is read, as the shader builds its corners from gl_VertexID, but a core profile
// still needs a vertex array bound to draw.
void full_screen(GLuint vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The unit stays active afterwards, and glTexParameteri and plain glBindTexture act on it. Passes
// with two textures therefore bind unit 1 first and end on unit 0.
void bind_texture(int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

bool PostProcess::init(std::string& error) {
    glGenVertexArrays(1, &_vao);
    struct Stage {
        ShaderProgram* program;
        std::string fragment;
    };
    const std::string down = shaders::GLOW_DOWN_FUNCTION;
    // The SSAO fragment reads u_proj, so it gets the frame block in front; both blur stages need
    // the shared function ahead of their main.
    const Stage stages[] = {{&_ssao, std::string(shaders::FRAME_BLOCK) + shaders::SSAO_FS},
                            {&_bright, shaders::GLOW_BRIGHT_FS},
                            {&_down, down + shaders::GLOW_DOWN_FS},
                            {&_tail, down + shaders::GLOW_TAIL_FS},
                            {&_combine, shaders::GLOW_COMBINE_FS},
                            {&_tonemap, shaders::TONEMAP_FS},
                            {&_fxaa, shaders::FXAA_FS}};
    for (const Stage& s : stages) {
        if (!s.program->build(shaders::FULLSCREEN_VS, s.fragment)) {
            error = "post: " + s.program->error();
            return false;
        }
        s.program->bind_block("Frame", 0);
    }
    return true;
}

GLuint PostProcess::ssao(GLuint depth, int width, int height, float radius, float intensity) {
    // A one-pixel side would halve to 0, so it is held at 1.
    _ao.ensure(std::max(width / 2, 1), std::max(height / 2, 1), GL_R8, false);
    _ao.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    _ssao.use();
    bind_texture(0, depth);
    _ssao.set("u_depth", 0);
    _ssao.set("u_radius", radius);
    _ssao.set("u_intensity", intensity);
    full_screen(_vao);
    return _ao.color();
}

GLuint PostProcess::glow(GLuint hdr, int width, int height, const Params& p) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (!p.glow) return 0;
    _glow.ensure(std::max(width / 4, 1), std::max(height / 4, 1), GL_R11F_G11F_B10F, false, CHAIN_LEVELS);
    _glow.bind(0);
    _bright.use();
    bind_texture(0, hdr);
    _bright.set("u_hdr", 0);
    _bright.set("u_bloom", p.glow_bloom);
    _bright.set("u_texel", Vec2(1.0f / width, 1.0f / height));
    full_screen(_vao);
    // Each level is drawn from the one above it; the source is fenced off by the level range so the
    // pass never reads what it writes.
    _down.use();
    _down.set("u_src", 0);
    bind_texture(0, _glow.color());
    for (int l = 1; l < CHAIN_LEVELS; ++l) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, l - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, l - 1);
        _glow.bind(l);
        _down.set("u_level", static_cast<float>(l - 1));
        // The offset is a texel of the level being read, not of the smaller one being drawn.
        _down.set("u_texel", Vec2(1.0f / _glow.level_width(l - 1), 1.0f / _glow.level_height(l - 1)));
        full_screen(_vao);
    }
    // The level range is stored in the texture, so it is opened again here: the tail pass reads
    // the last level and sum_glow() reads them all.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, CHAIN_LEVELS - 1);
    const int last = CHAIN_LEVELS - 1;
    const Vec4 tail = tail_sizes();
    _glow_tail.ensure(static_cast<int>(tail.x + tail.z), static_cast<int>(tail.y), GL_R11F_G11F_B10F, false);
    _glow_tail.bind();
    bind_texture(0, _glow.color());  // a new target leaves its own texture bound
    _tail.use();
    _tail.set("u_src", 0);
    _tail.set("u_level", static_cast<float>(last));
    _tail.set("u_src_size", Vec2(_glow.level_width(last), _glow.level_height(last)));
    _tail.set("u_mid_size", Vec2(tail.x, tail.y));
    _tail.set("u_last_size", Vec2(tail.z, tail.w));
    full_screen(_vao);
    sum_glow(p);
    return _glow_sum.color();
}

// Follows the current size of _glow, so _glow.ensure() has to run first. A last level of 120x67
// gives 60x33 and 30x16, which sit side by side in a 90x33 texture.
Vec4 PostProcess::tail_sizes() const {
    const int last = CHAIN_LEVELS - 1;
    const int mid_w = std::max(_glow.level_width(last) / 2, 1), mid_h = std::max(_glow.level_height(last) / 2, 1);
    return Vec4(mid_w, mid_h, std::max(mid_w / 2, 1), std::max(mid_h / 2, 1));
}

// The levels' weights grow by a factor with strength and sum to one.
void PostProcess::sum_glow(const Params& p) {
    // The combine shader takes exactly four weights and a fifth, so these counts change together
    // with it.
    constexpr int LEVELS = CHAIN_LEVELS + TAIL_LEVELS;
    const float step = 1.0f + p.glow_strength * 0.5f;
    float w[LEVELS], total = 0.0f;
    // Strength 1 gives a step of 1.5 and weights 1, 1.5, 2.25, 3.375 and 5.0625; over their total
    // of 13.1875 the widest level gets about 0.38. Strength 0 gives each level 0.2.
    for (int l = 0; l < LEVELS; ++l) total += w[l] = std::pow(step, static_cast<float>(l));
    _glow_sum.ensure(_glow.width(), _glow.height(), GL_RGBA16F, false);
    _glow_sum.bind();
    _combine.use();
    bind_texture(1, _glow_tail.color());
    bind_texture(0, _glow.color());
    _combine.set("u_glow", 0);
    _combine.set("u_glow_tail", 1);
    _combine.set("u_glow_weights", Vec4(w[0], w[1], w[2], w[3]) / total);
    _combine.set("u_glow_weight4", w[4] / total);
    _combine.set("u_tail_sizes", tail_sizes());
    full_screen(_vao);
}

void PostProcess::compose(GLuint hdr, GLuint glow, int width, int height, const Params& p, GLuint target) {
    if (p.fxaa) {
        _ldr.ensure(width, height, GL_RGBA8, false);
        _ldr.bind();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
    }
    _tonemap.use();
    bind_texture(1, glow);
    bind_texture(0, hdr);
    _tonemap.set("u_hdr", 0);
    _tonemap.set("u_glow", 1);
    _tonemap.set("u_glow_on", glow ? 1 : 0);
    _tonemap.set("u_glow_intensity", p.glow_intensity);
    _tonemap.set("u_glow_strength", p.glow_strength);
    _tonemap.set("u_exposure", p.exposure);
    _tonemap.set("u_white", std::max(p.white, 0.01f));
    _tonemap.set("u_aces", p.aces ? 1 : 0);
    _tonemap.set("u_adjust", p.adjust);
    // Noise goes in with the last pass only, or FXAA would take it for contrast.
    _tonemap.set("u_dither", p.dither && !p.fxaa ? 1 : 0);
    _tonemap.set("u_luma_alpha", p.fxaa ? 1 : 0);
    full_screen(_vao);
    if (!p.fxaa) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    _fxaa.use();
    // Unit 0 is still active from binding the HDR image above.
    glBindTexture(GL_TEXTURE_2D, _ldr.color());
    _fxaa.set("u_ldr", 0);
    _fxaa.set("u_texel", Vec2(1.0f / width, 1.0f / height));
    _fxaa.set("u_dither", p.dither ? 1 : 0);
    full_screen(_vao);
}

}  // namespace kestro
