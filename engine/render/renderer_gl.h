#pragma once

#include <epoxy/gl.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/gpu_cache.h"
#include "engine/render/light_clusters.h"
#include "engine/render/particle_sim.h"
#include "engine/render/post_process.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_collector.h"
#include "engine/render/shader_program.h"
#include "engine/render/shadow_cascades.h"

namespace kestro {

class Canvas;
class CanvasRenderer;
class StandardMaterial;

// The state and passes behind Renderer (see there for what one frame does): the renderer's GL side,
// included only inside engine/render.
class RendererGL {
public:
    using Options = Renderer::Options;
    using ProgramRecipe = Renderer::ProgramRecipe;

    RendererGL();
    ~RendererGL();
    RendererGL(const RendererGL&) = delete;
    RendererGL& operator=(const RendererGL&) = delete;

    // Needs a current OpenGL 3.3 context; false (with error()) when the base programs do not build.
    bool init();
    const std::string& error() const { return _error; }
    void set_options(const Options& o) { _options = o; }
    const Options& options() const { return _options; }

    // Draws the world under root, seen from its current camera, into the framebuffer `target` (0 = the
    // window) of the given size. `dt` advances particles. Without a camera the frame is the clear colour.
    void render(Node* root, int width, int height, double dt = 1.0 / 60.0, GLuint target = 0);
    // Draws the canvas layers and the screen effects found under root, by order, over the frame.
    void draw_overlays(const Canvas* canvas, int width, int height, GLuint target = 0);
    const FrameStats& stats() const { return _stats; }

    // The surface programs that drawing the scene under root would still have to build. No GL.
    std::vector<ProgramRecipe> missing_programs(Node* root) const;
    // Takes a program linked elsewhere from a recipe; dropped when the cache got one meanwhile.
    void adopt_program(const std::string& key, GLuint id);
    // Forgets the drawn shadow cascades, so the next frame redraws them all.
    void invalidate_shadows() { _cascades.invalidate(); }

private:
    struct Batch;
    struct CasterPlace {
        size_t hash;
        AABB box;
    };
    struct Transparent;
    struct InstanceData {
        Mat4 model;
        Vec4 color;
    };
    struct MultiBuffer {
        GLuint vbo = 0;
        uint64_t version = 0;
        uint64_t used_frame = 0;
    };

    // The colour, depth and shadow programs one material needs (depth and shadow not when blended).
    struct Variants {
        uint32_t bits[3] = {};
        int count = 0;
    };
    static Variants variants(uint32_t bits, bool shadows);
    ProgramRecipe program_recipe(uint32_t bits, const std::string& custom) const;
    ShaderProgram* surface_program(uint32_t bits, const std::string& custom);
    ShaderProgram* install(const std::string& key, std::unique_ptr<ShaderProgram> p);
    uint32_t material_bits(const Material* m, bool instanced_color_ok) const;
    void bind_material(ShaderProgram& p, const Material* m, uint32_t bits);
    void draw_mesh(const GpuMesh& gm, GLuint instance_vbo, size_t first_instance, size_t count,
                   const Mat4& parent);
    void build_batches(const Mat4& view_proj, const Vec3& cam_pos);
    void upload_frame_block(int width, int height);
    void upload_lights(const Mat4& view, float fov_y, float aspect, float near, float far);
    // True when the sky changed and its map was redrawn.
    bool update_sky_map();
    void compute_ambient_cube();
    void draw_shadows();
    void cull_casters(const Mat4& light_vp);
    void order_small_pieces_first();
    enum Pass { PASS_COLOR, PASS_DEPTH, PASS_SHADOW };
    void draw_opaque(int pass, const Mat4* light_vp);
    void set_programs(Batch& b, const std::string& custom);
    void draw_transparent();
    void draw_sky();
    bool panorama_sky() const;
    GLuint sky_texture();  // the sky's panorama, or a white texture
    void draw_labels();
    GLuint multi_buffer(const MultiMeshInstance3D& mm);
    void plan_shadows(const std::unordered_map<const void*, CasterPlace>& casters, float ground_y);
    // Books the time since the last stage ended on `stage` when stages are timed.
    void end_stage(FrameStage stage);

    bool _started = false;  // init() ran, so GL objects may exist
    std::string _error;
    Options _options;
    FrameStats _stats;
    FrameScene _scene;
    GpuCache _gpu;
    LightClusters _clusters;
    ShadowCascades _cascades;
    ParticleSim _particles;
    std::unique_ptr<PostProcess> _post;
    std::unique_ptr<CanvasRenderer> _canvas;
    std::map<std::string, std::unique_ptr<ShaderProgram>> _programs;
    std::set<std::string> _broken_programs;  // custom variants that did not build
    // Gradient and panorama skies ([1]) are programs of their own: a software rasteriser runs both
    // sides of a branch.
    ShaderProgram _sky[2];
    ShaderProgram _sky_map_program[2];
    ShaderProgram _label_program;
    RenderTarget _hdr;
    RenderTarget _sky_map;
    size_t _sky_hash = 0;
    Vec4 _ambient_cube[6] = {};
    // Every shadow caster's placement (hash and world box) last frame, to find the ones that moved.
    std::unordered_map<const void*, CasterPlace> _caster_places;
    GLuint _shadow_tex = 0;
    GLuint _shadow_fbo = 0;
    int _shadow_size = 1024;
    GLuint _frame_ubo = 0;
    GLuint _light_tbo[3] = {0, 0, 0};  // buffers: cluster heads, indices, light data
    GLuint _light_tex[3] = {0, 0, 0};
    GLuint _instance_vbo = 0;
    GLuint _shadow_vbo = 0;  // the casters of the cascade being drawn
    GLuint _empty_vao = 0;
    GLuint _white_tex = 0;
    GLuint _label_vbo = 0;
    GLuint _label_vao = 0;
    std::shared_ptr<Mesh> _quad;
    std::vector<InstanceData> _instances;
    std::vector<InstanceData> _shadow_instances;
    std::vector<Batch> _batches;
    std::vector<Transparent> _transparent;
    std::unordered_map<const MultiMeshInstance3D*, MultiBuffer> _multi_buffers;
    std::vector<std::shared_ptr<StandardMaterial>> _frame_materials;  // sprite looks made this frame
    bool _shadows_on = false;
    bool _ssao_on = false;
    float _time = 0.0f;
    std::chrono::steady_clock::time_point _stage_start;
    Mat4 _view{1.0f}, _proj{1.0f};
};

}  // namespace kestro
