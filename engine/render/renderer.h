#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestro {

class Canvas;
class Node;
class RendererGL;

// The stages of a frame, in the order drawn.
enum class FrameStage { Prepare, Shadows, DepthPrepass, Ssao, Opaque, Sky, Transparent, Glow, Final, Count };

// What one frame cost, for the benchmarks and the tests.
struct FrameStats {
    int draw_calls = 0;
    int instances = 0;
    int lights = 0;
    int shadow_cascades_drawn = 0;
    int programs = 0;
    int programs_compiled = 0;  // by this frame itself, on the main thread
    // Wall time of each stage, filled only with Options::time_stages.
    double stage_ms[static_cast<int>(FrameStage::Count)] = {};
};

// The forward renderer: turns the scene data under a root into a frame. One frame:
// collect the tree; cull; batch opaque surfaces by program, material and mesh into instanced draws;
// redraw the shadow cascades whose view moved or whose casters moved; with SSAO on a depth pre-pass
// and SSAO at half size, else none (instances come nearest first); opaque shading with clustered omni
// lights; sky behind; transparent surfaces, particles, sprites and labels
// sorted back to front; then glow, tone map, colour adjustment, FXAA and dither. Overlays (canvas layers
// and full-screen effects) are drawn over the result by order number.
class Renderer {
public:
    struct Options {
        bool fxaa = true;
        bool deband = true;
        bool shadows = true;  // off wins over the sun's own switch
        // Waits for the GL after each stage to time it alone: slower, for benchmarks.
        bool time_stages = false;
    };
    // A surface program the cache lacks, as the texts a context sharing this one can link.
    struct ProgramRecipe {
        std::string key, vertex, fragment, defines;
    };

    Renderer();
    // Frees its GL objects: the context it was made in must still be current.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current OpenGL 3.3 context; false (with error()) when the base programs do not build.
    bool init();
    const std::string& error() const;
    void set_options(const Options& o);
    const Options& options() const;

    // Draws the world under root, seen from its current camera, into the framebuffer `target` (0 = the
    // window; a GL framebuffer name) of the given size. `dt` advances particles. Without a camera the
    // frame is the clear colour.
    void render(Node* root, int width, int height, double dt = 1.0 / 60.0, uint32_t target = 0);
    // Draws the canvas layers and the screen effects found under root, by order, over the frame.
    void draw_overlays(const Canvas* canvas, int width, int height, uint32_t target = 0);
    const FrameStats& stats() const;

    // The surface programs that drawing the scene under root would still have to build. No GL.
    std::vector<ProgramRecipe> missing_programs(Node* root) const;
    // Takes a program (a GL program name) linked elsewhere from a recipe; dropped when the cache got one
    // meanwhile.
    void adopt_program(const std::string& key, uint32_t id);
    // Forgets the drawn shadow cascades, so the next frame redraws them all.
    void invalidate_shadows();

private:
    std::unique_ptr<RendererGL> _gl;
};

}  // namespace kestro
