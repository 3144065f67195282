#pragma once

#include <epoxy/gl.h>

#include <string>

#include "engine/render/render_target.h"
#include "engine/render/shader_program.h"

namespace kestro {

// The full-screen passes after the 3-D image: SSAO at half size (before shading, from the depth
// pre-pass), glow at quarter size (threshold, a blurred mip chain, summed), and at most two passes to
// the screen: tone map + glow + colour adjustment (+ dither when FXAA is off), then FXAA + dither.
class PostProcess {
public:
    static constexpr int GLOW_LEVELS = 5;

    struct Params {
        bool aces = true;
        float exposure = 1.0f;
        float white = 1.0f;
        bool glow = false;
        float glow_intensity = 0.8f;
        float glow_strength = 1.0f;
        float glow_bloom = 0.0f;
        Vec3 adjust{1.0f, 1.0f, 1.0f};  // brightness, contrast, saturation
        bool fxaa = true;
        bool dither = true;
    };

    // Needs the frame uniform block bound at binding 0 for SSAO.
    bool init(std::string& error);
    // Ambient occlusion from a depth texture; the result's red channel multiplies ambient light.
    GLuint ssao(GLuint depth, int width, int height, float radius, float intensity);
    void finish(GLuint hdr, int width, int height, const Params& p, GLuint target);

private:
    GLuint _vao = 0;
    ShaderProgram _ssao, _bright, _down, _combine, _tonemap, _fxaa;
    RenderTarget _ao, _glow, _glow_sum, _ldr;
};

}  // namespace kestro
