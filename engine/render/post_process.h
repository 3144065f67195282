#pragma once

#include <epoxy/gl.h>

#include <string>

#include "engine/render/render_target.h"
#include "engine/render/shader_program.h"

namespace kestro {

// The full-screen passes after the 3-D image: SSAO at half size (before shading, from the depth
// pre-pass), glow at quarter size (threshold, a blurred chain of levels, summed) and at most two passes
// to the screen: tone map + glow + colour adjustment (+ dither when FXAA is off), then FXAA + dither.
class PostProcess {
public:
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

    // Needs the frame uniform block bound at binding 0.
    bool init(std::string& error);
    // Ambient occlusion from a depth texture; the result's red channel multiplies ambient light.
    GLuint ssao(GLuint depth, int width, int height, float radius, float intensity);
    // The glow picture of the HDR image, its levels summed (0 when glow is off).
    GLuint glow(GLuint hdr, int width, int height, const Params& p);
    // The HDR image with its glow, tone mapped, adjusted, anti-aliased and dithered, into `target`.
    void compose(GLuint hdr, GLuint glow, int width, int height, const Params& p, GLuint target);

private:
    // The chain's levels are mips of one texture; the two smallest share a second one, side by side.
    static constexpr int CHAIN_LEVELS = 3, TAIL_LEVELS = 2;
    void sum_glow(const Params& p);
    // The two tail levels' sizes in texels: half the chain's last level, then half that.
    Vec4 tail_sizes() const;

    GLuint _vao = 0;
    ShaderProgram _ssao, _bright, _down, _tail, _combine, _tonemap, _fxaa;
    RenderTarget _ao, _glow, _glow_tail, _glow_sum, _ldr;
};

}  // namespace kestro
