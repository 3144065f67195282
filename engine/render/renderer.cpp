/*
 * Draws a scene graph through OpenGL. Each frame render() collects the scene, turns it into
 * batches over one shared instance stream, uploads lights and the frame uniform block, then draws
 * shadows, an optional depth pre-pass, opaque surfaces, sky, transparent surfaces and labels into
 * an HDR target that post-processing writes to the caller's framebuffer. Materials become bit
 * sets, and the bits plus a custom shader name choose a cached program. draw_overlays() adds
 * effects and canvas layers on top from the state render() left. At the end, Renderer forwards its
 * calls to RendererGL.
 */
#include "engine/render/renderer_gl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/norm.hpp>
#include <set>
#include <tuple>

#include "engine/render/canvas.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/font.h"
#include "engine/render/render_shaders.h"
#include "engine/render/screen_effect.h"
#include "engine/render/surface_shaders.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"

namespace kestro {

namespace {

// One bit per feature of a surface draw. material_bits() sets them from a material,
// program_recipe() turns them into defines and the program key, and the passes read them for cull
// and blend state.
enum Bit : uint32_t {
    ALBEDO_TEX = 1u << 0,
    NORMAL_MAP = 1u << 1,
    ROUGH_TEX = 1u << 2,
    AO_TEX = 1u << 3,
    TRIPLANAR = 1u << 4,
    UNSHADED = 1u << 5,
    NO_FOG = 1u << 6,
    VERTEX_COLOR = 1u << 7,
    INST_COLOR = 1u << 8,
    ALPHA_SCISSOR = 1u << 9,
    ALPHA_HASH = 1u << 10,
    ALPHA_BLEND = 1u << 11,
    BACKLIGHT = 1u << 12,
    NO_SPECULAR = 1u << 13,
    BILLBOARD = 1u << 14,
    BILLBOARD_Y = 1u << 15,
    CUSTOM = 1u << 16,
    CUSTOM_VERTEX = 1u << 17,
    DEPTH_ONLY = 1u << 18,
    SHADOW_PASS = 1u << 19,
    DOUBLE_SIDED = 1u << 20,  // draw state only, no define
    ADDITIVE = 1u << 21,      // draw state only
};

// A bit listed here becomes a #define of the same name. A new shader feature needs an entry in
// both the enum and this table; a bit missing here would still change the program key and so
// compile a duplicate.
const struct {
    uint32_t bit;
    const char* define;
} DEFINES[] = {{ALBEDO_TEX, "ALBEDO_TEX"}, {NORMAL_MAP, "NORMAL_MAP"},
               {ROUGH_TEX, "ROUGH_TEX"},   {AO_TEX, "AO_TEX"},
               {TRIPLANAR, "TRIPLANAR"},   {UNSHADED, "UNSHADED"},
               {NO_FOG, "NO_FOG"},         {VERTEX_COLOR, "VERTEX_COLOR"},
               {INST_COLOR, "INST_COLOR"}, {ALPHA_SCISSOR, "ALPHA_SCISSOR"},
               {ALPHA_HASH, "ALPHA_HASH"}, {ALPHA_BLEND, "ALPHA_BLEND"},
               {BACKLIGHT, "BACKLIGHT"},   {NO_SPECULAR, "NO_SPECULAR"},
               {BILLBOARD, "BILLBOARD"},   {BILLBOARD_Y, "BILLBOARD_Y"},
               {CUSTOM, "CUSTOM"},         {CUSTOM_VERTEX, "CUSTOM_VERTEX"},
               {DEPTH_ONLY, "DEPTH_ONLY"}, {SHADOW_PASS, "SHADOW_PASS"}};

// Removed before a program key is made, so a double-sided and a single-sided material with the
// same features share one program.
constexpr uint32_t STATE_BITS = DOUBLE_SIDED | ADDITIVE;
// What a depth-only pass keeps of a material: whatever moves vertices or cuts pixels away.
constexpr uint32_t ALPHA_CUT = ALPHA_SCISSOR | ALPHA_HASH;
// DOUBLE_SIDED is no define, but it has to survive here: build_batches() groups shadow casters by
// their depth bits, and a group is drawn with a single cull state.
constexpr uint32_t DEPTH_KEEP_ALWAYS = BILLBOARD | BILLBOARD_Y | CUSTOM_VERTEX | CUSTOM | DOUBLE_SIDED;
// Added when the material is alpha-cut, because these features belong to the alpha that decides
// which pixels stay.
constexpr uint32_t DEPTH_KEEP_CUT = ALBEDO_TEX | VERTEX_COLOR | INST_COLOR | TRIPLANAR | ALPHA_CUT;

// Sampler units shared by every surface program.
constexpr int UNIT_SKY = 8, UNIT_SHADOW = 9, UNIT_HEADS = 10, UNIT_INDEX = 11, UNIT_LIGHTS = 12,
              UNIT_SSAO = 13;
// Custom materials' textures take units 4 to 7, below UNIT_SKY, so they cannot displace the shared
// samplers.
constexpr int UNIT_CUSTOM = 4;
constexpr size_t MAX_LIGHTS = 1024;
// A multi-mesh with more instances than this is culled one by one; one with exactly 64 is still
// drawn whole.
constexpr size_t CULL_INSTANCES_ABOVE = 64;
constexpr size_t FLUSH_TRIANGLES = 8000;
constexpr int SKY_MAP_W = 128, SKY_MAP_H = 64;

Vec3 linear(const Color& c) {
    const Color l = c.to_linear();
    return {l.r, l.g, l.b};
}
Vec4 linear4(const Color& c) {
    return Vec4(linear(c), c.a);
}
// Picks one channel of a picture's sample by a dot product.
Vec4 channel_mask(TextureChannel c) {
    // The channel's enum value is used as the component index, so it has to lie in 0 to 3.
    Vec4 m(0.0f);
    m[static_cast<int>(c)] = 1.0f;
    return m;
}

// The CPU copy of the "Frame" uniform block, uploaded byte for byte. It holds nothing but Mat4 and
// Vec4, which std140 packs without gaps; a float or Vec3 member would shift what follows. Order
// and array sizes have to match the GLSL block. The four shadow matrices, and the splits and texel
// sizes stored in one Vec4 each, limit the cascades to four.
struct FrameBlock {
    Mat4 view, proj, view_proj, inv_view_proj;
    Mat4 shadow[4];
    Vec4 camera, sun_dir, sun_color, fog, fog2, ambient, splits, shadow_texel, cluster, screen, sky;
    Vec4 sky_top, sky_horizon, sky_ground_bottom, sky_ground_horizon;
    Vec4 ambient_cube[6];
};

// The cluster grid of the shaders is the one LightClusters builds.
std::string cluster_defines() {
    return "#define TILES_X " + std::to_string(LightClusters::TILES_X) + "\n#define TILES_Y " +
           std::to_string(LightClusters::TILES_Y) + "\n#define SLICES " +
           std::to_string(LightClusters::SLICES) + "\n";
}

// Reduces a colour variant to what matters for depth, so many materials share a depth program.
// ALBEDO_TEX | ROUGH_TEX (5) becomes 0; with ALPHA_SCISSOR added (517) it becomes 513, since the
// albedo texture now decides the cut and roughness still does not.
uint32_t depth_bits(uint32_t bits) {
    uint32_t keep = DEPTH_KEEP_ALWAYS | ((bits & ALPHA_CUT) ? DEPTH_KEEP_CUT : 0u);
    return bits & keep;
}

// The six clip planes of a view-projection matrix, pointing inwards. A point is inside when -w <=
// x, y, z <= w in clip space, so each plane is the fourth matrix row plus or minus one of the
// others; the transpose makes rows readable as columns. The planes stay unnormalised, which is
// enough because sees() looks at the sign alone.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
    }
    // Tests the box against one plane at a time, with r as its half-extent along the plane's
    // normal. For the plane (1,0,0,1), a box centred at x = -3 with half-width 1 gives -3 + 1 + 1
    // = -1 and is rejected; with half-width 2 it gives 0 and is kept. A box outside the frustum
    // but not fully behind one plane is kept too, which costs a draw but loses nothing.
    bool sees(const AABB& b) const {
        const Vec3 c = b.center(), e = b.size * 0.5f;
        for (const Vec4& p : planes) {
            const float r = e.x * std::abs(p.x) + e.y * std::abs(p.y) + e.z * std::abs(p.z);
            if (glm::dot(Vec3(p), c) + p.w + r < 0.0f) return false;
        }
        return true;
    }
};

// The axis-aligned box around a transformed box, without visiting its corners: the half-extents
// are summed along the absolute matrix columns. Half-extents (1,2,3) turned 90 degrees about z
// become (2,1,3). Inside the loop the integer c hides the centre c; the return line uses the
// centre again.
AABB world_box(const AABB& local, const Mat4& m) {
    const Vec3 c = Vec3(m * Vec4(local.center(), 1.0f));
    const Vec3 e = local.size * 0.5f;
    Vec3 we(0.0f);
    for (int c = 0; c < 3; ++c) we += glm::abs(Vec3(m[c])) * e[c];
    return AABB(c - we, we * 2.0f);
}

// A missing material and a custom shader material cast; a standard material is the one kind that
// can opt out here.
bool casts_shadow(const Material* m) {
    return !m || m->kind() != MaterialKind::Standard || static_cast<const StandardMaterial*>(m)->cast_shadow;
}

// Orders instances by the distance of their origin from the camera, nearest first.
template <class It>
void sort_near_first(It begin, It end, const Vec3& cam) {
    // Sorts small distance and index pairs instead of whole instances, then copies the instances
    // into place once. Squared distance gives the same order as distance, and the index settles
    // ties, so equal distances keep their order from frame to frame.
    std::vector<std::pair<float, size_t>> keys;
    keys.reserve(static_cast<size_t>(end - begin));
    for (It i = begin; i != end; ++i)
        keys.emplace_back(glm::length2(Vec3(i->model[3]) - cam), static_cast<size_t>(i - begin));
    std::sort(keys.begin(), keys.end());
    std::vector<typename std::iterator_traits<It>::value_type> sorted;
    sorted.reserve(keys.size());
    for (const auto& k : keys) sorted.push_back(begin[static_cast<std::ptrdiff_t>(k.second)]);
    std::copy(sorted.begin(), sorted.end(), begin);
}

// Hashes raw bytes, so the data must have no padding and values that compare equal can still
// differ, such as 0.0 and -0.0. Passing an earlier hash as the seed chains several pieces into one
// value.
size_t hash_bytes(const void* data, size_t n, size_t seed) {
    return std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), n)) ^
           (seed * 0x9e3779b97f4a7c15ull);
}

// An empty string stands for the built-in surface; it is what a null or standard material gives.
std::string custom_shader_of(const Material* m) {
    return m && m->kind() == MaterialKind::Shader ? static_cast<const ShaderMaterial*>(m)->shader
                                                  : std::string();
}

// Particles without a material of their own: unshaded camera-facing quads.
const Material* particle_look(const Particles3D& e) {
    // Built on first use and kept for the life of the process, so the raw pointer handed to
    // batches stays valid.
    static const std::shared_ptr<StandardMaterial> LOOK = [] {
        auto m = std::make_shared<StandardMaterial>();
        m->unshaded = true;
        m->billboard = BillboardMode::Enabled;
        m->transparency = Transparency::AlphaBlend;
        m->cull = CullMode::Disabled;
        return m;
    }();
    return e.material ? e.material.get() : LOOK.get();
}

// Makes a fresh material on each call. Batches hold raw material pointers, so a caller that draws
// with the look has to keep it alive for the frame, as build_batches() does through
// _frame_materials.
std::shared_ptr<StandardMaterial> sprite_look(const Sprite3D& sp) {
    auto look = std::make_shared<StandardMaterial>();
    look->albedo = sp.modulate;
    look->albedo_texture = sp.texture;
    look->unshaded = sp.unshaded;
    look->billboard = sp.billboard;
    look->transparency = sp.alpha_blend ? Transparency::AlphaBlend : Transparency::AlphaScissor;
    look->cull = sp.double_sided ? CullMode::Disabled : CullMode::Back;
    look->fog_disabled = sp.fog_disabled;
    return look;
}

}  // namespace

// One instanced draw: count instances from index first of a buffer, with the programs for the
// passes it may appear in. It owns nothing; material, mesh and field are borrowed for the frame. A
// program pointer stays null when the variant is not wanted or did not build, and the draw loops
// skip such a batch.
struct RendererGL::Batch {
    ShaderProgram* program = nullptr;
    ShaderProgram* depth_program = nullptr;
    ShaderProgram* shadow_program = nullptr;
    uint32_t bits = 0;
    const Material* material = nullptr;
    const GpuMesh* mesh = nullptr;
    GLuint vbo = 0;  // 0: the frame's instance stream
    size_t first = 0, count = 0;
    // Multiplied onto the instance matrices in the shader. It is the node's transform for a
    // multi-mesh buffer, whose instances are local, and the identity for the stream, whose
    // instances are already in world space.
    Mat4 parent{1.0f};
    // Visible batches take part in the camera passes and casters in the shadow pass. One batch can
    // be both, as a small multi-mesh is.
    bool visible = true;
    bool caster = false;
    // Shadow casters drawn from many instances are culled against each cascade: the mesh's own box,
    // and the multi-mesh whose instances they are (null: the frame's instance stream).
    AABB bounds;
    const MultiMeshInstance3D* field = nullptr;
    size_t shadow_first = 0, shadow_count = 0;  // this cascade's share of the shadow stream
    // True for large multi-meshes and for stream batches of two or more instances. A lone stream
    // caster and a small multi-mesh are drawn from their own buffers without another cull.
    bool culled_per_cascade() const { return caster && (field || (vbo == 0 && count > 1)); }
};

// A blended draw with its sort keys: lower priority is drawn earlier, and within one priority the
// farther one is.
struct RendererGL::Transparent {
    Batch batch;
    float distance = 0.0f;
    int priority = 0;
};

RendererGL::RendererGL() = default;

RendererGL::~RendererGL() {
    // A renderer that never started made no GL objects, and may have no context to free them in.
    if (!_started) return;
    glDeleteTextures(1, &_shadow_tex);
    glDeleteFramebuffers(1, &_shadow_fbo);
    glDeleteBuffers(1, &_frame_ubo);
    glDeleteBuffers(3, _light_tbo);
    glDeleteTextures(3, _light_tex);
    glDeleteBuffers(1, &_instance_vbo);
    glDeleteBuffers(1, &_shadow_vbo);
    glDeleteVertexArrays(1, &_empty_vao);
    glDeleteTextures(1, &_white_tex);
    glDeleteBuffers(1, &_label_vbo);
    glDeleteVertexArrays(1, &_label_vao);
    for (auto& [k, b] : _multi_buffers) glDeleteBuffers(1, &b.vbo);
}

bool RendererGL::init() {
    // Set before the first GL object is made, so the destructor also cleans up after an init()
    // that stopped half-way.
    _started = true;
    _post = std::make_unique<PostProcess>();
    _canvas = std::make_unique<CanvasRenderer>();
    if (!_post->init(_error) || !_canvas->init(_error)) return false;
    const std::string fs_head = std::string(shaders::FRAME_BLOCK) + shaders::LIGHTING;
    const std::string sky_fs = std::string(shaders::FRAME_BLOCK) + shaders::SKY_FUNCTION + shaders::SKY_FS;
    const std::string map_fs =
        std::string(shaders::FRAME_BLOCK) + shaders::SKY_FUNCTION + shaders::SKY_MAP_FS;
    const std::string sky_vs = std::string(shaders::FRAME_BLOCK) + shaders::SKY_FUNCTION + shaders::SKY_VS;
    // Index 0 is the gradient sky and index 1 the panorama sky, the same index that panorama_sky()
    // yields when drawing.
    for (int panorama = 0; panorama < 2; ++panorama) {
        const std::string defines = panorama ? "#define PANORAMA\n" : "";
        if (!_sky[panorama].build(sky_vs, sky_fs, defines) ||
            !_sky_map_program[panorama].build(shaders::FULLSCREEN_VS, map_fs, defines)) {
            _error = "sky: " + _sky[panorama].error() + _sky_map_program[panorama].error();
            return false;
        }
        _sky[panorama].bind_block("Frame", 0);
        _sky_map_program[panorama].bind_block("Frame", 0);
    }
    if (!_label_program.build(std::string(shaders::FRAME_BLOCK) + shaders::LABEL_VS, fs_head + shaders::LABEL_FS,
                              cluster_defines())) {
        _error = "label: " + _label_program.error();
        return false;
    }
    _label_program.bind_block("Frame", 0);
    // Builds the plain surface program up front, so an error in the shared surface sources fails
    // init() instead of showing up as missing draws.
    if (!surface_program(0, "")) return false;

    glGenBuffers(1, &_frame_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, _frame_ubo);
    // Reserves the block's full size once; upload_frame_block() then overwrites it in place with
    // glBufferSubData, which cannot grow a buffer.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, _frame_ubo);

    // Cluster heads (offset and count), light indices and light data, in the order in which
    // upload_lights() fills them and binds them to units 10, 11 and 12.
    static const GLenum TBO_FORMATS[3] = {GL_RG32UI, GL_R32UI, GL_RGBA32F};
    glGenBuffers(3, _light_tbo);
    glGenTextures(3, _light_tex);
    for (int i = 0; i < 3; ++i) {
        glBindBuffer(GL_TEXTURE_BUFFER, _light_tbo[i]);
        // Gives the buffer some storage before its texture is attached. Later glBufferData calls
        // replace the contents while the texture keeps pointing at the same buffer object.
        glBufferData(GL_TEXTURE_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
        glBindTexture(GL_TEXTURE_BUFFER, _light_tex[i]);
        glTexBuffer(GL_TEXTURE_BUFFER, TBO_FORMATS[i], _light_tbo[i]);
    }
    glGenBuffers(1, &_instance_vbo);
    glGenBuffers(1, &_shadow_vbo);
    glGenVertexArrays(1, &_empty_vao);
    glGenBuffers(1, &_label_vbo);
    glGenVertexArrays(1, &_label_vao);
    glBindVertexArray(_label_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _label_vbo);
    // Nine floats a vertex: position (3), atlas uv (2) and the glyph's atlas rectangle (4).
    // draw_labels() writes vertices in exactly this layout.
    const GLsizei stride = 9 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);

    // Stands in on unit 0 when the sky has no panorama. A 1x1 image is a complete mip chain by
    // itself, so GL's default mipmapping filter can sample it.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white_tex);
    glBindTexture(GL_TEXTURE_2D, _white_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    glGenTextures(1, &_shadow_tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, _shadow_tex);
    // One layer per cascade; draw_shadows() attaches a single layer at a time.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, _shadow_size, _shadow_size,
                 ShadowCascades::COUNT, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a shadow sampler return the result of the depth comparison instead of the depth, so
    // linear filtering blends lit and shadowed results rather than depths.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &_shadow_fbo);

    // Seven levels take 128x64 down to 2x1. The index of the last one, 6, goes to the shaders in
    // the frame block.
    _sky_map.create(SKY_MAP_W, SKY_MAP_H, GL_RGBA16F, false, 7);
    glBindTexture(GL_TEXTURE_2D, _sky_map.color());
    // Longitude wraps around: clamping, as create() sets it, would leave a seam where the left and
    // right edges of the map meet.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);

    // A unit quad in the xy plane, facing +z: sprites and particles.
    _quad = std::make_shared<Mesh>();
    MeshSurface q;
    q.vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    q.normals.assign(4, Vec3(0, 0, 1));
    q.tangents.assign(4, Vec4(1, 0, 0, 1));
    // v is 1 at the bottom corners and 0 at the top, so the first row of a picture ends up at the
    // top of the quad.
    q.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    q.indices = {0, 1, 2, 0, 2, 3};
    _quad->add_surface(std::move(q));
    return true;
}

// Collects what is needed to build a variant, its key, defines and sources, without touching GL or
// the program cache. That lets surface_program() and missing_programs() agree on the key.
// ALBEDO_TEX | NORMAL_MAP without a custom shader has the key "3|", whether double-sided or not.
RendererGL::ProgramRecipe RendererGL::program_recipe(uint32_t bits, const std::string& custom) const {
    bits &= ~STATE_BITS;
    ProgramRecipe r;
    r.key = std::to_string(bits) + "|" + custom;
    const SurfaceShaderCode* code = custom.empty() ? nullptr : SurfaceShaders::find(custom);
    r.defines = cluster_defines();
    for (const auto& d : DEFINES)
        if (bits & d.bit) r.defines += std::string("#define ") + d.define + "\n";
    r.vertex = std::string(shaders::FRAME_BLOCK) + shaders::SURFACE_VS;
    r.fragment = std::string(shaders::FRAME_BLOCK) + shaders::LIGHTING + shaders::SURFACE_FS;
    // Puts text in place of the 9-character marker //@CUSTOM. The marker has to exist in both
    // surface sources, because std::string::replace throws when find() returns npos.
    auto insert = [](std::string& src, const std::string& text) {
        src.replace(src.find("//@CUSTOM"), 9, text);
    };
    // The marker is replaced even without custom code, by nothing. Depth and shadow variants keep
    // the CUSTOM bits, so code that moves vertices or discards pixels has the same effect there as
    // in the colour pass.
    insert(r.vertex, code && (bits & CUSTOM_VERTEX) ? code->vertex : "");
    insert(r.fragment, code && (bits & CUSTOM) ? code->fragment : "");
    return r;
}

// Returns the cached program for a variant or builds it on the spot, which can stall the frame
// that first needs it. A key that failed before goes straight to the plain variant. The fallback
// recurses once at most, because it passes an empty custom name and a failure with an empty name
// returns null.
ShaderProgram* RendererGL::surface_program(uint32_t bits, const std::string& custom) {
    ProgramRecipe r = program_recipe(bits, custom);
    auto it = _programs.find(r.key);
    if (it != _programs.end()) return it->second.get();
    // A custom shader that does not build draws as the plain surface of its variant, and is tried once.
    const auto plain = [&] { return surface_program(bits & ~(CUSTOM | CUSTOM_VERTEX), ""); };
    if (_broken_programs.count(r.key)) return plain();
    auto p = std::make_unique<ShaderProgram>();
    ++_stats.programs_compiled;
    if (!p->build(r.vertex, r.fragment, r.defines)) {
        _error = "surface " + custom + ": " + p->error();
        if (custom.empty()) return nullptr;
        _broken_programs.insert(r.key);
        return plain();
    }
    return install(r.key, std::move(p));
}

// Final set-up shared by programs built here and adopted ones. Sampler units are program state and
// are set once, so draws just bind textures to units. The numbers must match what bind_material(),
// upload_lights() and render() bind.
ShaderProgram* RendererGL::install(const std::string& key, std::unique_ptr<ShaderProgram> p) {
    p->bind_block("Frame", 0);
    p->use();
    static const struct {
        const char* name;
        int unit;
    } SAMPLERS[] = {{"u_albedo_tex", 0},
                    {"u_normal_tex", 1},
                    {"u_rough_tex", 2},
                    {"u_ao_tex", 3},
                    {"u_sky_map", UNIT_SKY},
                    {"u_shadow_map", UNIT_SHADOW},
                    {"u_cluster_heads", UNIT_HEADS},
                    {"u_light_index", UNIT_INDEX},
                    {"u_light_data", UNIT_LIGHTS},
                    {"u_ssao", UNIT_SSAO}};
    for (const auto& s : SAMPLERS) p->set(s.name, s.unit);
    p->set("u_parent", Mat4(1.0f));
    ShaderProgram* raw = p.get();
    _programs[key] = std::move(p);
    return raw;
}

// Takes over a linked program that was built from a recipe of missing_programs(). The key must be
// that recipe's key, since surface_program() looks programs up by it. If the variant was built
// here in the meantime, the newcomer is deleted and the existing one stays, so pointers held by
// batches remain valid.
void RendererGL::adopt_program(const std::string& key, GLuint id) {
    if (_programs.count(key)) {
        glDeleteProgram(id);
        return;
    }
    auto p = std::make_unique<ShaderProgram>();
    if (p->adopt(id)) install(key, std::move(p));
}

// Lists the programs a draw needs, in the order colour, depth, shadow. Blended draws need colour
// alone, as they neither write depth nor cast. With shadows on, ALBEDO_TEX | ROUGH_TEX (5) gives
// 5, 262144 (DEPTH_ONLY) and 786432 (DEPTH_ONLY | SHADOW_PASS).
RendererGL::Variants RendererGL::variants(uint32_t bits, bool shadows) {
    Variants v;
    v.bits[v.count++] = bits;
    if (bits & ALPHA_BLEND) return v;
    v.bits[v.count++] = depth_bits(bits) | DEPTH_ONLY;
    if (shadows) v.bits[v.count++] = depth_bits(bits) | DEPTH_ONLY | SHADOW_PASS;
    return v;
}

// Expects b.bits to be set. The slots follow the order of variants(); those beyond its count keep
// their null.
void RendererGL::set_programs(Batch& b, const std::string& custom) {
    const Variants v = variants(b.bits, _shadows_on);
    ShaderProgram** slots[3] = {&b.program, &b.depth_program, &b.shadow_program};
    for (int i = 0; i < v.count; ++i) *slots[i] = surface_program(v.bits[i], custom);
}

// Makes the same choices of material and bits as build_batches(), but without a camera or culling,
// so it also finds what is out of view now. The two have to change together, or a variant is
// missed here and compiled in the middle of a frame. It collects into a scene of its own and
// leaves _scene alone.
std::vector<RendererGL::ProgramRecipe> RendererGL::missing_programs(Node* root) const {
    FrameScene scene;
    SceneCollector::collect(root, scene);
    std::vector<ProgramRecipe> out;
    std::set<std::string> seen;
    auto want = [&](uint32_t bits, const std::string& custom) {
        // Goes by the option, not by _shadows_on, so shadow variants are listed even while the
        // scene has no shadow-casting sun.
        const Variants v = variants(bits, _options.shadows);
        for (int i = 0; i < v.count; ++i) {
            ProgramRecipe r = program_recipe(v.bits[i], custom);
            // Skips what is built, what is known to fail and what this call has already listed.
            if (!_programs.count(r.key) && !_broken_programs.count(r.key) && seen.insert(r.key).second)
                out.push_back(std::move(r));
        }
    };
    auto surfaces = [&](const Mesh& mesh, auto material_of, bool colors) {
        for (size_t s = 0; s < mesh.surface_count(); ++s) {
            if (mesh.surface(s).primitive != PrimitiveType::Triangles) continue;
            auto mat = material_of(s);
            want(material_bits(mat.get(), colors), custom_shader_of(mat.get()));
        }
    };
    for (const auto& placed : scene.meshes)
        surfaces(
            *placed.node->mesh(), [&](size_t s) { return placed.node->active_material(s); }, false);
    for (const auto& placed : scene.multimeshes)
        surfaces(
            *placed.node->mesh(), [&](size_t s) { return placed.node->active_material(s); },
            placed.node->uses_colors());
    for (const auto& placed : scene.particles)
        want(material_bits(particle_look(*placed.node), true) | INST_COLOR, "");
    for (const auto& placed : scene.sprites) want(material_bits(sprite_look(*placed.node).get(), false), "");
    return out;
}

// Turns a material into its variant bits. No material gives 0, the plain opaque surface.
// instance_colors tells whether the draw supplies colours per instance; INST_COLOR needs that as
// well as the material's own flag.
uint32_t RendererGL::material_bits(const Material* m, bool instance_colors) const {
    if (!m) return 0;
    uint32_t bits = m->cull == CullMode::Disabled ? DOUBLE_SIDED : 0u;
    if (m->kind() == MaterialKind::Shader) {
        auto* sm = static_cast<const ShaderMaterial*>(m);
        const SurfaceShaderCode* code = SurfaceShaders::find(sm->shader);
        // An unknown shader name leaves just the cull bit, so the surface is drawn with the
        // built-in shading.
        if (!code) return bits;
        bits |= CUSTOM;
        if (!code->vertex.empty()) bits |= CUSTOM_VERTEX;
        if (sm->unshaded) bits |= UNSHADED;
        // Writing alpha moves the surface to the transparent list, where it gets no depth or
        // shadow program.
        if (sm->writes_alpha) bits |= ALPHA_BLEND;
        return bits;
    }
    auto* s = static_cast<const StandardMaterial*>(m);
    static const struct {
        bool StandardMaterial::*flag;
        uint32_t bit;
    } FLAGS[] = {{&StandardMaterial::world_triplanar, TRIPLANAR},
                 {&StandardMaterial::unshaded, UNSHADED},
                 {&StandardMaterial::fog_disabled, NO_FOG},
                 {&StandardMaterial::vertex_color_as_albedo, VERTEX_COLOR},
                 {&StandardMaterial::backlight_enabled, BACKLIGHT}};
    for (const auto& f : FLAGS)
        if (s->*f.flag) bits |= f.bit;
    // A texture bit is set only when its pointer is non-null. bind_material() relies on this and
    // dereferences the texture by its bit.
    if (s->albedo_texture) bits |= ALBEDO_TEX;
    if (s->normal_enabled && s->normal_texture) bits |= NORMAL_MAP;
    if (s->roughness_texture) bits |= ROUGH_TEX;
    if (s->ao_enabled && s->ao_texture) bits |= AO_TEX;
    if (s->instance_color_as_albedo && instance_colors) bits |= INST_COLOR;
    if (!s->specular_highlights) bits |= NO_SPECULAR;
    if (s->billboard == BillboardMode::Enabled) bits |= BILLBOARD;
    if (s->billboard == BillboardMode::FixedY) bits |= BILLBOARD_Y;
    switch (s->transparency) {
        case Transparency::AlphaBlend:
            bits |= ALPHA_BLEND;
            break;
        case Transparency::AlphaScissor:
            bits |= ALPHA_SCISSOR;
            break;
        case Transparency::AlphaHash:
            bits |= ALPHA_HASH;
            break;
        case Transparency::Disabled:
            break;
    }
    // Additive materials are put on the blended path even when their transparency is Disabled;
    // ADDITIVE then selects the blend function in draw_transparent().
    if (s->blend == BlendMode::Add) bits |= ADDITIVE | ALPHA_BLEND;
    return bits;
}

// Sets cull state, uniforms and textures for a material. The bits have to come from
// material_bits() for this same material. Uniform values stay in a program between draws, so the
// branches for a null and for a custom material write defaults instead of leaving the last
// material's values.
void RendererGL::bind_material(ShaderProgram& p, const Material* m, uint32_t bits) {
    if (bits & DOUBLE_SIDED)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    if (!m) {
        p.set("u_albedo", Vec4(1.0f));
        p.set("u_metallic", 0.0f);
        p.set("u_roughness", 1.0f);
        p.set("u_specular", 0.5f);
        p.set("u_emission", Vec3(0.0f));
        p.set("u_uv_scale", Vec3(1.0f));
        p.set("u_uv_offset", Vec3(0.0f));
        return;
    }
    if (m->kind() == MaterialKind::Shader) {
        auto* sm = static_cast<const ShaderMaterial*>(m);
        p.set("u_albedo", Vec4(1.0f));
        p.set("u_metallic", 0.0f);
        p.set("u_roughness", 0.5f);
        p.set("u_specular", 0.5f);
        p.set("u_emission", Vec3(0.0f));
        p.set("u_uv_scale", Vec3(1.0f));
        p.set("u_uv_offset", Vec3(0.0f));
        int unit = UNIT_CUSTOM;
        // Numbers, booleans and vectors are widened to a Vec4 with zeros behind, and colours are
        // made linear first. Textures take the next free unit from 4 up; a null texture, or one
        // that comes after units 4 to 7 are used up, is passed over.
        for (const auto& [name, value] : sm->uniforms()) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, float>)
                        p.set_by_type(name, Vec4(v, 0, 0, 0));
                    else if constexpr (std::is_same_v<T, int>)
                        p.set_by_type(name, Vec4(static_cast<float>(v), 0, 0, 0));
                    else if constexpr (std::is_same_v<T, bool>)
                        p.set_by_type(name, Vec4(v ? 1.0f : 0.0f, 0, 0, 0));
                    else if constexpr (std::is_same_v<T, Vec2>)
                        p.set_by_type(name, Vec4(v, 0, 0));
                    else if constexpr (std::is_same_v<T, Vec3>)
                        p.set_by_type(name, Vec4(v, 0));
                    else if constexpr (std::is_same_v<T, Color>)
                        p.set_by_type(name, linear4(v));
                    else if (v && unit < UNIT_SKY) {
                        glActiveTexture(GL_TEXTURE0 + unit);
                        glBindTexture(GL_TEXTURE_2D, _gpu.texture(*v, true));
                        p.set(name, unit++);
                    }
                },
                value);
        }
        return;
    }
    auto* s = static_cast<const StandardMaterial*>(m);
    p.set("u_albedo", linear4(s->albedo));
    p.set("u_metallic", s->metallic);
    p.set("u_roughness", s->roughness);
    p.set("u_specular", s->specular);
    p.set("u_normal_strength", s->normal_strength);
    p.set("u_emission", s->emission_enabled ? linear(s->emission) * s->emission_energy : Vec3(0.0f));
    p.set("u_backlight", linear(s->backlight));
    p.set("u_alpha_scissor", s->alpha_scissor_threshold);
    p.set("u_uv_scale", s->uv_scale);
    p.set("u_uv_offset", s->uv_offset);
    // Metalness is taken from the roughness texture's sample, so a metallic texture counts when it
    // is the same object as the roughness texture. Otherwise the mask is zero and u_metal_keep is
    // 1, which leaves the metallic value in charge.
    const bool metal_in_rough = s->metallic_texture && s->metallic_texture == s->roughness_texture;
    p.set("u_rough_mask", channel_mask(s->roughness_texture_channel));
    p.set("u_metal_mask", metal_in_rough ? channel_mask(s->metallic_texture_channel) : Vec4(0.0f));
    p.set("u_metal_keep", metal_in_rough ? 0.0f : 1.0f);
    p.set("u_ao_mask", channel_mask(s->ao_texture_channel));
    const struct {
        const std::shared_ptr<Texture>* tex;
        uint32_t bit;
        bool srgb;
    } TEXTURES[] = {{&s->albedo_texture, ALBEDO_TEX, true},
                    {&s->normal_texture, NORMAL_MAP, false},
                    {&s->roughness_texture, ROUGH_TEX, false},
                    {&s->ao_texture, AO_TEX, false}};
    // The table index is also the texture unit, matching units 0 to 3 in install(). Colour data is
    // bound as sRGB; normals, roughness and occlusion are plain numbers.
    for (int i = 0; i < 4; ++i) {
        if (!(bits & TEXTURES[i].bit)) continue;
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, _gpu.texture(**TEXTURES[i].tex, TEXTURES[i].srgb,
                                                  s->texture_filter != TextureFilter::Linear &&
                                                      s->texture_filter != TextureFilter::Nearest));
    }
}

// Draws instances [first, first + count) of a buffer. The program must already be in use, because
// u_parent is looked up in whatever program GL reports as current.
void RendererGL::draw_mesh(const GpuMesh& gm, GLuint vbo, size_t first, size_t count, const Mat4& parent) {
    glBindVertexArray(gm.vao);
    // Attributes the mesh lacks are read from GL's constant values, which belong to the context
    // and not to the VAO, so they are written before each such draw: normal +y, tangent +x, uv 0
    // and white.
    if (!gm.has[1]) glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
    if (!gm.has[2]) glVertexAttrib4f(2, 1.0f, 0.0f, 0.0f, 1.0f);
    if (!gm.has[3]) glVertexAttrib2f(3, 0.0f, 0.0f);
    if (!gm.has[4]) glVertexAttrib4f(4, 1.0f, 1.0f, 1.0f, 1.0f);
    glBindBuffer(GL_ARRAY_BUFFER, vbo ? vbo : _instance_vbo);
    // The start of the range goes into the attribute offsets instead of a base-instance draw call.
    // With 80 bytes an instance (a Mat4 and a Vec4), first = 10 puts the matrix columns at 800,
    // 816, 832 and 848 and the colour at 864.
    const size_t base = first * sizeof(InstanceData);
    for (GLuint c = 0; c < 5; ++c) {
        glEnableVertexAttribArray(5 + c);
        glVertexAttribPointer(5 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(base + c * sizeof(Vec4)));
        // Advances attributes 5 to 9 once per instance instead of once per vertex.
        glVertexAttribDivisor(5 + c, 1);
    }
    GLint prog = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    glUniformMatrix4fv(glGetUniformLocation(static_cast<GLuint>(prog), "u_parent"), 1, GL_FALSE,
                       glm::value_ptr(parent));
    const GLsizei n = static_cast<GLsizei>(count);
    if (gm.indexed)
        glDrawElementsInstanced(gm.mode, gm.count, GL_UNSIGNED_INT, nullptr, n);
    else
        glDrawArraysInstanced(gm.mode, 0, gm.count, n);
    ++_stats.draw_calls;
    _stats.instances += static_cast<int>(count);
}

// The static instance buffer of a multi-mesh, uploaded again only when the node's instance version
// changes. The transforms stay local to the node, so moving the whole node costs no upload.
// used_frame marks the buffer as needed; render() deletes buffers that were not asked for in the
// frame.
GLuint RendererGL::multi_buffer(const MultiMeshInstance3D& mm) {
    MultiBuffer& b = _multi_buffers[&mm];
    b.used_frame = _gpu.frame();
    if (b.vbo && b.version == mm.instances_version()) return b.vbo;
    if (!b.vbo) glGenBuffers(1, &b.vbo);
    b.version = mm.instances_version();
    std::vector<InstanceData> data(mm.instance_count());
    const auto& xf = mm.instance_transforms();
    const auto& cols = mm.instance_colors();
    for (size_t i = 0; i < data.size(); ++i) {
        data[i].model = xf[i].to_mat4();
        // The colour list may be shorter than the instance list; the remaining instances are
        // white.
        data[i].color = i < cols.size() ? linear4(cols[i]) : Vec4(1.0f);
    }
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(InstanceData)), data.data(),
                 GL_STATIC_DRAW);
    return b.vbo;
}

// Rebuilds the frame's draw lists. Batches refer to the shared stream by index rather than
// pointer, because _instances keeps growing while they are made, and the stream is uploaded once
// at the end. Blended draws go to _transparent, the others to _batches. Needs _shadows_on, the
// cascades and the particles to be up to date.
void RendererGL::build_batches(const Mat4& view_proj, const Vec3& cam_pos) {
    _batches.clear();
    _transparent.clear();
    _instances.clear();
    _frame_materials.clear();
    const Frustum frustum(view_proj);

    // One opaque surface of a mesh instance, before merging. visible and caster are separate
    // because an object outside the view can still throw a shadow into it.
    struct Item {
        const GpuMesh* mesh;
        const Material* material;
        uint32_t bits;
        std::string custom;
        InstanceData inst;
        bool visible;
        bool caster;
        AABB bounds;
    };
    std::vector<Item> items;
    std::unordered_map<const void*, CasterPlace> casters;  // placements, to find the ones that moved
    float ground_y = std::numeric_limits<float>::max();   // the lowest surface a shadow can reach
    // Sorts by the centre of the whole box, so a large blended object is ordered as a single
    // point.
    auto add_transparent = [&](Batch b, const AABB& box, const Material* m) {
        Transparent t;
        t.batch = std::move(b);
        t.distance = glm::length(box.center() - cam_pos);
        t.priority = m ? m->render_priority : 0;
        _transparent.push_back(std::move(t));
    };

    for (const auto& placed : _scene.meshes) {
        const MeshInstance3D& mi = *placed.node;
        const Mesh& mesh = *mi.mesh();
        const AABB box = world_box(mesh.bounds(), placed.world);
        const bool visible = frustum.sees(box);
        const bool caster = _shadows_on && mi.cast_shadow();
        if (!visible && !caster) continue;
        ground_y = std::min(ground_y, box.position.y);
        // Fingerprint of how this node casts: its world matrix, and below, for each casting
        // surface, the surface index and material pointer. A swapped material therefore counts as
        // a change just as a move does.
        size_t placement = hash_bytes(&placed.world, sizeof(Mat4), 0);
        bool casts = false;
        for (size_t s = 0; s < mesh.surface_count(); ++s) {
            const GpuMesh* gm = _gpu.mesh(mesh, s);
            if (!gm || gm->mode != GL_TRIANGLES) continue;
            auto mat = mi.active_material(s);
            const uint32_t bits = material_bits(mat.get(), false);
            const bool surface_casts = caster && casts_shadow(mat.get());
            InstanceData inst{placed.world, Vec4(1.0f)};
            // Blended surfaces cast no shadow, so they matter only when visible, and they are not
            // merged, because they have to be ordered by distance one by one.
            if (bits & ALPHA_BLEND) {
                if (!visible) continue;
                Batch b;
                b.bits = bits;
                set_programs(b, custom_shader_of(mat.get()));
                b.material = mat.get();
                b.mesh = gm;
                b.first = _instances.size();
                b.count = 1;
                _instances.push_back(inst);
                add_transparent(std::move(b), box, mat.get());
                continue;
            }
            items.push_back({gm, mat.get(), bits, custom_shader_of(mat.get()), inst, visible, surface_casts,
                             mesh.bounds()});
            if (!surface_casts) continue;
            casts = true;
            const Material* m = mat.get();
            placement = hash_bytes(&m, sizeof(m), placement ^ s);
        }
        if (casts) casters[&mi] = {placement, box};
    }

    // Opaque single meshes: equal program, material and mesh become one instanced draw. A shadow caster
    // needs its material only where the depth program reads it (cut-outs, custom code), so casters of one
    // mesh in any plain materials share one draw per cascade.
    struct Key {
        uint32_t bits;
        const std::string* custom;
        const Material* material;
        const GpuMesh* mesh;
        auto tied() const { return std::tie(bits, *custom, material, mesh); }
    };
    // For the camera pass the full bits and the material count; for shadows just the depth bits,
    // and the material where it is read. One crate mesh in a red and a blue plain material makes
    // two colour batches but a single shadow batch.
    auto key_of = [](const Item& it, int pass) {
        if (pass == 0) return Key{it.bits, &it.custom, it.material, it.mesh};
        const bool reads_material = (it.bits & ALPHA_CUT) || !it.custom.empty();
        return Key{depth_bits(it.bits), &it.custom, reads_material ? it.material : nullptr, it.mesh};
    };
    // An item that is both seen and casting puts its instance into the stream twice, once in a
    // range of each pass. The ranges have to be separate because the two passes group differently.
    for (int pass = 0; pass < 2; ++pass) {  // 0: seen by the camera, 1: shadow casters
        std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            return key_of(a, pass).tied() < key_of(b, pass).tied();
        });
        for (size_t i = 0; i < items.size();) {
            size_t j = i;
            Batch b;
            b.bits = items[i].bits;
            b.material = items[i].material;
            b.mesh = items[i].mesh;
            b.first = _instances.size();
            b.visible = pass == 0;
            b.caster = pass == 1;
            b.bounds = items[i].bounds;
            // Taken from the group's first item. In the shadow pass its material stands for the
            // group, which is fine because materials merge there only where the depth program does
            // not read them.
            const Key key = key_of(items[i], pass);
            while (j < items.size() && key_of(items[j], pass).tied() == key.tied()) {
                if (pass == 0 ? items[j].visible : items[j].caster) _instances.push_back(items[j].inst);
                ++j;
            }
            b.count = _instances.size() - b.first;
            // The range is still the tail of the stream at this point, so sorting up to end()
            // touches this batch alone.
            if (pass == 0)
                sort_near_first(_instances.begin() + static_cast<std::ptrdiff_t>(b.first), _instances.end(),
                                cam_pos);
            // A group can end up empty, for example when the camera sees none of its items.
            // Dropping it before set_programs() avoids compiling programs nobody draws with.
            if (b.count > 0) {
                set_programs(b, items[i].custom);
                _batches.push_back(b);
            }
            i = j;
        }
    }

    for (const auto& placed : _scene.multimeshes) {
        const MultiMeshInstance3D& mm = *placed.node;
        auto local = mm.local_bounds();
        const AABB box = world_box(local ? *local : AABB(), placed.world);
        const bool visible = frustum.sees(box);
        const bool caster = _shadows_on && mm.cast_shadow();
        if (!visible && !caster) continue;
        // Comes after the visibility test, so a field that is neither seen nor casting has no
        // buffer refreshed.
        const GLuint vbo = multi_buffer(mm);
        ground_y = std::min(ground_y, box.position.y);
        // The instance version is mixed in, so editing single instances redraws the shadows even
        // if the node itself stays put.
        if (caster) casters[&mm] = {hash_bytes(&placed.world, sizeof(Mat4), mm.instances_version()), box};
        // A large field is culled instance by instance for the camera; the shadow pass keeps the
        // whole static buffer.
        const bool per_instance = visible && mm.instance_count() > CULL_INSTANCES_ABOVE;
        size_t first = _instances.size();
        if (per_instance) {
            const AABB mesh_box = mm.mesh()->bounds();
            const auto& xf = mm.instance_transforms();
            const auto& cols = mm.instance_colors();
            for (size_t i = 0; i < xf.size(); ++i) {
                // These go into the stream in world space, unlike the node's own buffer, which is
                // local.
                const Mat4 m = placed.world * xf[i].to_mat4();
                if (!frustum.sees(world_box(mesh_box, m))) continue;
                _instances.push_back({m, i < cols.size() ? linear4(cols[i]) : Vec4(1.0f)});
            }
            sort_near_first(_instances.begin() + static_cast<std::ptrdiff_t>(first), _instances.end(),
                            cam_pos);
        }
        const size_t seen = _instances.size() - first;
        for (size_t s = 0; s < mm.mesh()->surface_count(); ++s) {
            const GpuMesh* gm = _gpu.mesh(*mm.mesh(), s);
            if (!gm || gm->mode != GL_TRIANGLES) continue;
            auto mat = mm.active_material(s);
            Batch b;
            b.bits = material_bits(mat.get(), mm.uses_colors());
            set_programs(b, custom_shader_of(mat.get()));
            b.material = mat.get();
            b.mesh = gm;
            b.vbo = vbo;
            b.count = mm.instance_count();
            b.parent = placed.world;
            // With per-instance culling the camera draws the separate batch made below; this one
            // then remains for the shadow pass alone.
            b.visible = visible && !per_instance;
            b.caster = caster && !(b.bits & ALPHA_BLEND) && casts_shadow(mat.get());
            b.bounds = mm.mesh()->bounds();
            // Makes cull_casters() pick this field's instances anew for each cascade; smaller
            // fields are drawn whole from their buffer.
            if (mm.instance_count() > CULL_INSTANCES_ABOVE) b.field = &mm;
            if (b.bits & ALPHA_BLEND) {
                // A blended field is ordered as one item by its overall box, and its instances are
                // drawn in buffer order.
                if (visible) add_transparent(b, box, mat.get());
                continue;
            }
            if (b.visible || b.caster) _batches.push_back(b);
            if (per_instance && seen > 0) {
                // The camera's share of a large field: a range of the stream that the field's
                // surfaces have in common. The parent must be the identity, since the matrices
                // already contain the node's transform and it would otherwise apply twice.
                Batch v = b;
                v.vbo = 0;
                v.first = first;
                v.count = seen;
                v.parent = Mat4(1.0f);
                v.visible = true;
                v.caster = false;
                _batches.push_back(v);
            }
        }
    }

    // Particles and sprites: quads in the frame's instance stream.
    const GpuMesh* quad = _gpu.mesh(*_quad, 0);
    for (const auto& placed : _scene.particles) {
        const Particles3D& e = *placed.node;
        const auto* ps = _particles.particles(&e);
        if (!ps) continue;
        // Culling trusts the emitter's visibility box and does not look at the particles
        // themselves.
        const AABB box = world_box(e.visibility_box, placed.world);
        if (!frustum.sees(box)) continue;
        const Material* mat = particle_look(e);
        Batch b;
        // INST_COLOR is forced so that the emitter's colour, written per instance, is used with
        // whatever material it has. missing_programs() does the same.
        b.bits = material_bits(mat, true) | INST_COLOR;
        set_programs(b, "");
        b.material = mat;
        b.mesh = quad;
        b.first = _instances.size();
        const Vec4 col = linear4(e.color);
        for (const auto& p : *ps) {
            // Dead particles and those whose age is still negative take no place in the stream.
            if (!p.alive || p.age < 0.0f) continue;
            // World-space particles already hold world positions. For the others the node's
            // transform moves the position but does not turn or scale the quad.
            const Vec3 pos = e.world_space ? p.pos : Vec3(placed.world * Vec4(p.pos, 1.0f));
            Mat4 m = glm::translate(Mat4(1.0f), pos);
            m = glm::scale(m, Vec3(e.quad_size.x * p.scale, e.quad_size.y * p.scale, 1.0f));
            _instances.push_back({m, col});
        }
        b.count = _instances.size() - b.first;
        if (b.count == 0) continue;
        if (b.bits & ALPHA_BLEND)
            add_transparent(b, box, mat);
        else
            _batches.push_back(b);
    }
    for (const auto& placed : _scene.sprites) {
        const Sprite3D& sp = *placed.node;
        const Vec2 size = sp.world_size();
        // The box is as deep as the sprite is wide, so it also holds the quad when it turns about
        // its vertical axis. A 2x1 sprite gets the box from (-1, -0.5, -1) to (1, 0.5, 1).
        const AABB box = world_box(AABB(Vec3(-size.x, -size.y, -size.x) * 0.5f, Vec3(size.x, size.y, size.x)),
                                   placed.world);
        if (!frustum.sees(box)) continue;
        auto look = sprite_look(sp);
        // Keeps the look alive until the next build_batches(); the batch has just a raw pointer to
        // it.
        _frame_materials.push_back(look);
        Batch b;
        b.bits = material_bits(look.get(), false);
        set_programs(b, "");
        b.material = look.get();
        b.mesh = quad;
        b.first = _instances.size();
        b.count = 1;
        _instances.push_back({glm::scale(placed.world, Vec3(size, 1.0f)), Vec4(1.0f)});
        if (b.bits & ALPHA_BLEND)
            add_transparent(b, box, look.get());
        else
            _batches.push_back(b);
    }
    // Runs when the casters have all been gathered, because a node missing from the map is taken
    // as gone, and ground_y is final only now.
    if (_shadows_on) plan_shadows(casters, ground_y);
    order_small_pieces_first();
    // Low priority first, then far to near, which blending needs. The stable sort keeps the
    // surfaces of one mesh, which share a distance, in their own order.
    std::stable_sort(_transparent.begin(), _transparent.end(),
                     [](const Transparent& a, const Transparent& b) {
                         if (a.priority != b.priority) return a.priority < b.priority;
                         return a.distance > b.distance;
                     });
    // Uploaded once the stream is complete. The buffer gets room for at least one instance, so it
    // has storage even in an empty frame.
    glBindBuffer(GL_ARRAY_BUFFER, _instance_vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(std::max<size_t>(_instances.size(), 1) * sizeof(InstanceData)),
                 _instances.empty() ? nullptr : _instances.data(), GL_STREAM_DRAW);
}

// A caster that appeared, moved or went redraws the cascades its old and new shadows fall in.
void RendererGL::plan_shadows(const std::unordered_map<const void*, CasterPlace>& casters, float ground_y) {
    // Compares this frame's casters with the last frame's by node and fingerprint. A moved caster
    // is reported at its new and at its old box, since the shadow has to appear in one place and
    // vanish from the other.
    for (const auto& [node, place] : casters) {
        auto was = _caster_places.find(node);
        if (was != _caster_places.end() && was->second.hash == place.hash) continue;
        _cascades.caster_moved(place.box, ground_y);
        if (was != _caster_places.end()) _cascades.caster_moved(was->second.box, ground_y);
    }
    // Nodes that are gone, or no longer cast, leave a shadow behind that has to be redrawn without
    // them.
    for (const auto& [node, place] : _caster_places)
        if (!casters.count(node)) _cascades.caster_moved(place.box, ground_y);
    _caster_places = casters;
    // The cascades plan after the changes are reported; draw_shadows() then asks which ones are
    // due.
    _cascades.plan();
}

// Fills and uploads the uniform block the programs share. It reads the light count and the cluster
// range, so it has to follow upload_lights(), which may shorten the light list and which builds
// the clusters.
void RendererGL::upload_frame_block(int width, int height) {
    const Environment env_default;
    const Environment& env = _scene.environment ? *_scene.environment : env_default;
    // Zero-initialised, so a scene without a sun sends a black sun colour.
    FrameBlock f{};
    f.view = _view;
    f.proj = _proj;
    f.view_proj = _proj * _view;
    f.inv_view_proj = glm::inverse(f.view_proj);
    for (int i = 0; i < ShadowCascades::COUNT; ++i) {
        f.shadow[i] = _cascades.view_proj(i);
        f.splits[i] = _cascades.split_far(i);
        f.shadow_texel[i] = _cascades.texel_size(i);
    }
    f.camera = Vec4(Vec3(_scene.camera_world[3]), _time);
    const DirectionalLight3D* sun = _scene.sun;
    f.sun_dir = Vec4(-_scene.sun_dir, _shadows_on ? 1.0f : 0.0f);
    if (sun) {
        // Shadow softness is the tangent of half the sun's angular size, times 3 and the blur.
        // With 0.5 degrees and a blur of 1 that is 0.00436 * 3 = 0.0131.
        const float soft = std::tan(deg_to_rad(sun->angular_size_deg) * 0.5f) * 3.0f * sun->shadow_blur;
        f.sun_color = Vec4(linear(sun->color) * sun->energy, soft);
    }
    // Volumetric fog is folded into the plain fog as 0.3 of its density: 0.05 adds 0.015.
    const float vol = env.volumetric_fog.enabled ? env.volumetric_fog.density * 0.3f : 0.0f;
    f.fog = Vec4(linear(env.fog.light_color), env.fog.density + vol);
    f.fog2 = Vec4(env.fog.sky_affect, env.fog.aerial_perspective, env.fog.enabled ? 1.0f : 0.0f, 0.0f);
    f.ambient =
        Vec4(env.ambient.energy, env.ambient.sky_contribution, env.ambient.reflections_from_sky ? 1.0f : 0.0f,
             static_cast<float>(_sky_map.levels() - 1));
    // The last two values turn pixel coordinates into cluster tiles by one multiplication.
    f.cluster = Vec4(_clusters.near(), _clusters.far(), static_cast<float>(LightClusters::TILES_X) / width,
                     static_cast<float>(LightClusters::TILES_Y) / height);
    f.screen = Vec4(width, height, _ssao_on ? 1.0f : 0.0f, static_cast<float>(_scene.lights.size()));
    const bool panorama = env.sky.kind == SkyKind::Panorama && env.sky.panorama;
    // z selects the panorama. w is 1 only for a gradient sky in a scene with a sun.
    f.sky = Vec4(env.sky.yaw, env.sky.energy, panorama ? 1.0f : 0.0f, panorama || !sun ? 0.0f : 1.0f);
    f.sky_top = linear4(env.sky.top);
    f.sky_horizon = linear4(env.sky.horizon);
    f.sky_ground_bottom = linear4(env.sky.ground_bottom);
    f.sky_ground_horizon = linear4(env.sky.ground_horizon);
    for (int i = 0; i < 6; ++i) f.ambient_cube[i] = _ambient_cube[i];
    glBindBuffer(GL_UNIFORM_BUFFER, _frame_ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FrameBlock), &f);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, _frame_ubo);
}

// Limits the lights, sorts them into clusters and uploads three buffer textures: offset and count
// per cluster, the light index list, and the light data.
void RendererGL::upload_lights(const Mat4& view, float fov_y, float aspect, float near, float far) {
    std::vector<PointLight>& lights = _scene.lights;
    if (lights.size() > MAX_LIGHTS) {
        // Keep the nearest: far lamps matter least.
        const Vec3 cam = Vec3(_scene.camera_world[3]);
        // Ranks by distance minus range, meaning how close a light's reach comes to the camera. A
        // lamp 50 away with range 30 scores 20 and beats one 25 away with range 2, which scores
        // 23. nth_element only splits the list at the limit, which is cheaper than a full sort.
        std::nth_element(lights.begin(), lights.begin() + MAX_LIGHTS, lights.end(),
                         [&](const PointLight& a, const PointLight& b) {
                             return glm::distance(a.position, cam) - a.range <
                                    glm::distance(b.position, cam) - b.range;
                         });
        lights.resize(MAX_LIGHTS);
    }
    _clusters.build(lights, view, fov_y, aspect, near, far);
    std::vector<uint32_t> heads(LightClusters::COUNT * 2);
    for (int i = 0; i < LightClusters::COUNT; ++i) {
        heads[i * 2] = _clusters.offsets()[i];
        heads[i * 2 + 1] = _clusters.counts()[i];
    }
    std::vector<Vec4> data;
    data.reserve(lights.size() * 2 + 1);
    // Two texels per light: light i has its position and range at 2i, and its linear colour times
    // energy and its attenuation at 2i + 1.
    for (const PointLight& l : lights) {
        data.emplace_back(l.position, l.range);
        data.emplace_back(linear(Color(l.color.x, l.color.y, l.color.z)) * l.energy, l.attenuation);
    }
    // Keeps the upload from being empty in a scene without lights; the index list below gets a
    // dummy entry likewise.
    if (data.empty()) data.emplace_back(0.0f);
    std::vector<uint32_t> index = _clusters.indices();
    if (index.empty()) index.push_back(0);
    const struct {
        const void* ptr;
        size_t bytes;
    } uploads[3] = {
        {heads.data(), heads.size() * 4}, {index.data(), index.size() * 4}, {data.data(), data.size() * 16}};
    for (int i = 0; i < 3; ++i) {
        glBindBuffer(GL_TEXTURE_BUFFER, _light_tbo[i]);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(uploads[i].bytes), uploads[i].ptr,
                     GL_STREAM_DRAW);
        // The units follow one another from UNIT_HEADS in the order of the uploads, so the arrays,
        // TBO_FORMATS and the unit constants have to keep the same order.
        glActiveTexture(GL_TEXTURE0 + UNIT_HEADS + i);
        glBindTexture(GL_TEXTURE_BUFFER, _light_tex[i]);
    }
    _stats.lights = static_cast<int>(lights.size());
}

// Redraws the small sky map and its ambient cube when something that shapes the sky has changed,
// and returns whether it did. The map program reads the frame block, so the block must hold this
// frame's sky before the call. After a true result render() uploads the block again to pass on the
// new ambient cube.
bool RendererGL::update_sky_map() {
    const Environment env_default;
    const Environment& env = _scene.environment ? *_scene.environment : env_default;
    const auto& s = env.sky;
    const float key[] = {s.top.r,
                         s.top.g,
                         s.top.b,
                         s.horizon.r,
                         s.horizon.g,
                         s.horizon.b,
                         s.ground_bottom.r,
                         s.ground_bottom.g,
                         s.ground_bottom.b,
                         s.ground_horizon.r,
                         s.ground_horizon.g,
                         s.ground_horizon.b,
                         s.energy,
                         s.yaw,
                         static_cast<float>(s.kind == SkyKind::Panorama)};
    // The key is an array of floats without padding, so hashing its bytes is well defined. The
    // panorama's id is the seed, so a different picture changes the hash.
    size_t h = hash_bytes(key, sizeof(key), s.panorama ? s.panorama->id() : 0);
    if (h == _sky_hash) return false;
    _sky_hash = h;
    ShaderProgram& program = _sky_map_program[panorama_sky() ? 1 : 0];
    program.use();
    program.set("u_panorama", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sky_texture());
    _sky_map.bind(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(_empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Stays bound through the next two steps: the mips are generated from level 0, and
    // compute_ambient_cube() reads the texture bound here.
    glBindTexture(GL_TEXTURE_2D, _sky_map.color());
    glGenerateMipmap(GL_TEXTURE_2D);
    compute_ambient_cube();
    return true;
}

// Reads a small mip of the sky map back once per sky change and integrates it over the six
// half-spaces of the axes, cosine-weighted, so diffuse sky light costs no texture read per pixel.
void RendererGL::compute_ambient_cube() {
    // Level 3 of the 128x64 map is 16x8, so 128 texels are read back. The read waits for the GPU,
    // which is tolerable because it happens on sky changes alone.
    constexpr int LEVEL = 3;
    const int w = _sky_map.level_width(LEVEL), h = _sky_map.level_height(LEVEL);
    std::vector<Vec4> texels(static_cast<size_t>(w) * h);
    glGetTexImage(GL_TEXTURE_2D, LEVEL, GL_RGBA, GL_FLOAT, texels.data());
    static const Vec3 AXES[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vec3 sum[6] = {};
    float weight[6] = {};
    for (int y = 0; y < h; ++y) {
        // The angle from straight up at the row's centre. Of 8 rows, row 0 lies at 0.5 / 8 * PI =
        // 0.196.
        const float polar = (y + 0.5f) / h * PI;
        // Rows near the poles cover less of the sphere; without this factor the zenith and nadir
        // would weigh too much.
        const float solid = std::sin(polar);
        for (int x = 0; x < w; ++x) {
            // The middle of the map looks along -z. This mapping has to agree with the one the sky
            // map is drawn with, or the light would come from the wrong side.
            const float az = (0.5f - (x + 0.5f) / w) * TAU;
            const Vec3 d(-std::sin(az) * std::sin(polar), std::cos(polar), -std::cos(az) * std::sin(polar));
            const Vec3 L = Vec3(texels[static_cast<size_t>(y) * w + x]);
            for (int a = 0; a < 6; ++a) {
                const float k = std::max(glm::dot(d, AXES[a]), 0.0f) * solid;
                sum[a] += L * k;
                weight[a] += k;
            }
        }
    }
    for (int a = 0; a < 6; ++a)
        _ambient_cube[a] = Vec4(weight[a] > 0 ? sum[a] / weight[a] : Vec3(0.0f), 0.0f);
}

// Draws the batches of one pass. The caller sets framebuffer, depth and colour masks. Programs and
// materials are bound only when they change, which pays off because merged batches often follow
// each other with the same ones.
void RendererGL::draw_opaque(int pass, const Mat4* light_vp) {
    ShaderProgram* current = nullptr;
    const Material* bound = nullptr;
    bool any_bound = false;
    for (const Batch& b : _batches) {
        if (pass == PASS_SHADOW ? !b.caster : !b.visible) continue;
        ShaderProgram* p = pass == PASS_COLOR   ? b.program
                           : pass == PASS_DEPTH ? b.depth_program
                                                : b.shadow_program;
        if (!p) continue;
        if (p != current) {
            p->use();
            // Each program has its own copy of the light matrix, and the matrix differs per
            // cascade, so it is set on every switch of program.
            if (light_vp) p->set("u_light_vp", *light_vp);
            current = p;
            // Material uniforms belong to the program, so after a switch the material has to be
            // bound again even if it is the same one. A separate flag is needed because null is a
            // valid material.
            any_bound = false;
        }
        if (!any_bound || b.material != bound) {
            bind_material(*p, b.material, b.bits);
            bound = b.material;
            any_bound = true;
        }
        // cull_casters() stored these instances in world space, hence the identity parent. The
        // count can be 0 when the cascade sees none of them.
        if (pass == PASS_SHADOW && b.culled_per_cascade()) {
            draw_mesh(*b.mesh, _shadow_vbo, b.shadow_first, b.shadow_count, Mat4(1.0f));
        } else if (pass == PASS_COLOR) {
            // Large draws go in parts, each handed on at once: a software rasteriser then shades one
            // part while the next is being set up.
            const size_t part =
                std::max<size_t>(FLUSH_TRIANGLES / std::max<GLsizei>(b.mesh->count / 3, 1), 1);
            // A mesh of 500 triangles goes in parts of 8000 / 500 = 16 instances; one with more
            // than 8000 triangles goes instance by instance.
            for (size_t k = 0; k < b.count; k += part) {
                draw_mesh(*b.mesh, b.vbo, b.first + k, std::min(part, b.count - k), b.parent);
                if (b.count > part) glFlush();
            }
        } else {
            draw_mesh(*b.mesh, b.vbo, b.first, b.count, b.parent);
        }
    }
}

// Without a depth pre-pass the order of opaque draws decides how often a pixel is shaded: small
// pieces (props, instances) go first, big surfaces (ground, terrain) last, where most of what they
// would have shaded behind the pieces is already rejected by depth.
void RendererGL::order_small_pieces_first() {
    // Size is the diagonal of the world box. A stream batch is measured by its first instance,
    // which for camera batches is the nearest one; a batch with its own buffer is measured with
    // its parent transform.
    auto piece = [&](const Batch& b) {
        const Mat4& m = b.vbo == 0 && b.count > 0 ? _instances[b.first].model : b.parent;
        return glm::length(world_box(b.bounds, m).size);
    };
    std::vector<std::pair<float, size_t>> keys;
    keys.reserve(_batches.size());
    // Sorts indices rather than batches. The stable sort leaves equally large batches in their
    // earlier order, so neighbours with the same program and material stay together.
    for (size_t i = 0; i < _batches.size(); ++i) keys.emplace_back(piece(_batches[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Batch> sorted;
    sorted.reserve(_batches.size());
    for (const auto& k : keys) sorted.push_back(_batches[k.second]);
    _batches = std::move(sorted);
}

// The casters of one cascade: instances whose box lies outside its view would only be clipped.
void RendererGL::cull_casters(const Mat4& light_vp) {
    // Has to run right before the shadow draw of the same cascade: it overwrites the shared shadow
    // stream and the range stored in each batch, and both hold for that one cascade.
    const Frustum frustum(light_vp);
    _shadow_instances.clear();
    std::unordered_map<const void*, std::pair<size_t, size_t>> culled;  // per instance source
    for (Batch& b : _batches) {
        if (!b.culled_per_cascade()) continue;
        // Surfaces of one field share their instances, so the field is culled once and its batches
        // point at the same range. A stream batch has a range of its own and uses its own address
        // as the key.
        const void* source = b.field ? static_cast<const void*>(b.field) : static_cast<const void*>(&b);
        auto [it, fresh] = culled.try_emplace(source, _shadow_instances.size(), 0);
        if (fresh) {
            auto keep = [&](const Mat4& m, const Vec4& color) {
                if (frustum.sees(world_box(b.bounds, m))) _shadow_instances.push_back({m, color});
            };
            if (b.field) {
                const auto& xf = b.field->instance_transforms();
                const auto& cols = b.field->instance_colors();
                for (size_t k = 0; k < xf.size(); ++k)
                    keep(b.parent * xf[k].to_mat4(), k < cols.size() ? linear4(cols[k]) : Vec4(1.0f));
            } else {
                for (size_t k = b.first; k < b.first + b.count; ++k)
                    keep(_instances[k].model, _instances[k].color);
            }
            // The pair holds the start and the count; the count is known only after the instances
            // have been tested.
            it->second.second = _shadow_instances.size() - it->second.first;
        }
        b.shadow_first = it->second.first;
        b.shadow_count = it->second.second;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _shadow_vbo);
    glBufferData(
        GL_ARRAY_BUFFER,
        static_cast<GLsizeiptr>(std::max<size_t>(_shadow_instances.size(), 1) * sizeof(InstanceData)),
        _shadow_instances.empty() ? nullptr : _shadow_instances.data(), GL_STREAM_DRAW);
}

// Redraws the cascades that are due and leaves the other layers as they were. It needs the batches
// and the frame's instance stream from build_batches().
void RendererGL::draw_shadows() {
    glBindFramebuffer(GL_FRAMEBUFFER, _shadow_fbo);
    glViewport(0, 0, _shadow_size, _shadow_size);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth away from the light, more on steep slopes, so that surfaces do not
    // shadow themselves.
    glPolygonOffset(1.5f, 3.0f);
    for (int i = 0; i < ShadowCascades::COUNT; ++i) {
        if (!_cascades.due(i)) continue;
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, _shadow_tex, 0, i);
        // Clears just the attached layer. A clear obeys the depth mask, which is why the mask is
        // switched on above.
        glClear(GL_DEPTH_BUFFER_BIT);
        const Mat4 vp = _cascades.view_proj(i);
        cull_casters(vp);
        draw_opaque(PASS_SHADOW, &vp);
        _cascades.mark_drawn(i);
        ++_stats.shadow_cascades_drawn;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// A panorama needs both the sky kind and a picture; without the picture the sky falls back to the
// gradient. sky_texture() relies on this test before it dereferences the picture.
bool RendererGL::panorama_sky() const {
    return _scene.environment && _scene.environment->sky.kind == SkyKind::Panorama &&
           _scene.environment->sky.panorama;
}

GLuint RendererGL::sky_texture() {
    return panorama_sky() ? _gpu.texture(*_scene.environment->sky.panorama, false) : _white_tex;
}

// Runs after the opaque pass, so the sky is shaded only where nothing covers it.
void RendererGL::draw_sky() {
    ShaderProgram& program = _sky[panorama_sky() ? 1 : 0];
    program.use();
    program.set("u_panorama", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sky_texture());
    glDisable(GL_CULL_FACE);
    // The triangle lies at the far plane, at the same depth the buffer was cleared to, so GL_LESS
    // would reject it everywhere.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBindVertexArray(_empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++_stats.draw_calls;
}

// Draws the sorted blended batches and then the labels over the opaque image.
void RendererGL::draw_transparent() {
    glEnable(GL_BLEND);
    glDepthFunc(GL_LESS);
    // Blended surfaces are tested against opaque depth but write none, so one does not cut out
    // another behind it.
    glDepthMask(GL_FALSE);
    for (const Transparent& t : _transparent) {
        const Batch& b = t.batch;
        if (!b.program) continue;
        if (b.bits & ADDITIVE)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        b.program->use();
        // Bound for each draw: the order follows distance, so neighbours seldom share a material.
        bind_material(*b.program, b.material, b.bits);
        draw_mesh(*b.mesh, b.vbo, b.first, b.count, b.parent);
    }
    draw_labels();
    glDisable(GL_BLEND);
    // Restored because a depth mask left off would also stop later depth clears.
    glDepthMask(GL_TRUE);
}

// Lays out each label's text as quads in label pixels and places them with a model matrix,
// farthest label first so that blending comes out right.
void RendererGL::draw_labels() {
    if (_scene.labels.empty()) return;
    auto font = Font::default_font();
    if (!font) return;
    const Vec3 cam = Vec3(_scene.camera_world[3]);
    std::vector<const Placed<Label3D>*> order;
    for (const auto& l : _scene.labels) order.push_back(&l);
    std::sort(order.begin(), order.end(), [&](auto* a, auto* b) {
        return glm::distance(Vec3(a->world[3]), cam) > glm::distance(Vec3(b->world[3]), cam);
    });
    _label_program.use();
    _label_program.set("u_atlas", 0);
    glBindVertexArray(_label_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _label_vbo);
    for (const auto* placed : order) {
        const Label3D& lb = *placed->node;
        const ShapedText shaped = font->shape(lb.text, lb.font_size);
        // The quads grow by the outline width on each side, and the atlas coordinates by the same
        // number of texels, so one pixel still maps to one texel.
        const float pad = static_cast<float>(std::max(lb.outline_size, 0));
        // Every glyph is rasterised before any texel rectangle is normalised: an atlas may grow meanwhile.
        struct Rasterised {
            const ShapedGlyph* glyph;
            GlyphAtlas* atlas;
            const AtlasGlyph* at;
        };
        std::vector<Rasterised> glyphs;
        for (const ShapedGlyph& g : shaped.glyphs) {
            const AtlasGlyph* ag = nullptr;
            GlyphAtlas* a = Font::rasterise(g, lb.font_size, &ag);
            // Glyphs without pixels, such as spaces, need no quad; the advance is already part of
            // the shaped positions.
            if (a && ag && ag->w > 0) glyphs.push_back({&g, a, ag});
        }
        // Glyph quads in label pixels (y up), centred on the node; one run per atlas, since fallback
        // faces (a symbol, "№") keep atlases of their own.
        std::vector<std::pair<GlyphAtlas*, std::vector<float>>> runs;
        // Moves the baseline so that the text is centred. With ascent 20 and descent 5, oy is
        // -7.5, and the text reaches from -12.5 to 12.5.
        const float ox = -shaped.width * 0.5f, oy = (shaped.descent - shaped.ascent) * 0.5f;
        for (const Rasterised& p : glyphs) {
            auto run =
                std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first == p.atlas; });
            if (run == runs.end()) run = runs.insert(runs.end(), {p.atlas, {}});
            const AtlasGlyph* ag = p.at;
            const float aw = static_cast<float>(p.atlas->width()), ah = static_cast<float>(p.atlas->height());
            const float x0 = ox + p.glyph->x + ag->left - pad, x1 = ox + p.glyph->x + ag->left + ag->w + pad;
            const float y1 = oy + ag->top + pad, y0 = oy + ag->top - ag->h - pad;
            const float u0 = (ag->x - pad) / aw, u1 = (ag->x + ag->w + pad) / aw;
            const float v0 = (ag->y - pad) / ah, v1 = (ag->y + ag->h + pad) / ah;
            // The glyph's own rectangle without the padding, repeated in all six vertices, so it
            // stays constant across the quad.
            const float rect[4] = {ag->x / aw, ag->y / ah, (ag->x + ag->w) / aw, (ag->y + ag->h) / ah};
            // Label y goes up while atlas rows go down, so the lower edge y0 takes v1.
            const float corners[6][4] = {{x0, y0, u0, v1}, {x1, y0, u1, v1}, {x1, y1, u1, v0},
                                         {x0, y0, u0, v1}, {x1, y1, u1, v0}, {x0, y1, u0, v0}};
            for (const auto& c : corners) {
                const float v[9] = {c[0], c[1], 0.0f, c[2], c[3], rect[0], rect[1], rect[2], rect[3]};
                run->second.insert(run->second.end(), v, v + 9);
            }
        }
        if (runs.empty()) continue;
        Mat4 model = placed->world;
        if (lb.billboard != BillboardMode::Disabled) {
            const Vec3 pos = Vec3(model[3]);
            // The billboard replaces the rotation, so the node's scale is first read back from the
            // lengths of its axes.
            const Vec3 scale(glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), 1.0f);
            Vec3 fwd = cam - pos;
            // Flattening the direction makes the label turn about the vertical axis alone.
            if (lb.billboard == BillboardMode::FixedY) fwd.y = 0.0f;
            fwd = safe_normalize(fwd);
            // With the camera on the label, or straight above it in the FixedY case, there is no
            // direction to face, and +z is used.
            if (glm::length(fwd) < 0.5f) fwd = Vec3(0, 0, 1);
            Vec3 up = lb.billboard == BillboardMode::FixedY ? Vec3(0, 1, 0) : Vec3(_scene.camera_world[1]);
            const Vec3 right = safe_normalize(glm::cross(up, fwd));
            up = glm::cross(fwd, right);
            model = Mat4(Vec4(right * scale.x, 0), Vec4(up * scale.y, 0), Vec4(fwd, 0), Vec4(pos, 1));
        }
        // A fixed-size label keeps the size it has 1 m in front of the camera at any depth.
        const float depth = glm::dot(Vec3(model[3]) - cam, -Vec3(_scene.camera_world[2]));
        // Perspective shrinks things by their depth, so multiplying by it cancels out: a label 10
        // m away is drawn 10 times larger. The lower limit of 0.05 keeps the scale positive for
        // labels at or behind the camera.
        model = glm::scale(model, Vec3(lb.pixel_size * (lb.fixed_size ? std::max(depth, 0.05f) : 1.0f)));
        if (lb.no_depth_test)
            glDisable(GL_DEPTH_TEST);
        else
            glEnable(GL_DEPTH_TEST);
        if (lb.double_sided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        _label_program.set("u_model", model);
        _label_program.set("u_color", linear4(lb.color));
        _label_program.set("u_outline_color", linear4(lb.outline_color));
        _label_program.set("u_outline", pad);
        _label_program.set("u_fog_on", 1);
        for (const auto& [atlas, verts] : runs) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, _gpu.bitmap(atlas, atlas->width(), atlas->height(), 1,
                                                     atlas->pixels().data(), atlas->version()));
            // The buffer is refilled for each run, so a draw starts at vertex 0; nine floats make
            // one vertex.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(),
                         GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 9));
            ++_stats.draw_calls;
        }
    }
    // The last label may have switched the depth test off.
    glEnable(GL_DEPTH_TEST);
}

// Draws one frame into target. The early steps depend on each other: cascades and particles are
// updated first, build_batches() uses both, upload_lights() settles the light list and clusters,
// and the frame block is written from those results.
void RendererGL::render(Node* root, int width, int height, double dt, GLuint target) {
    _stats = FrameStats{};
    _stage_start = std::chrono::steady_clock::now();
    _time += static_cast<float>(dt);
    // At least one pixel, so the aspect ratio never divides by zero, as it might with a minimised
    // window.
    width = std::max(width, 1);
    height = std::max(height, 1);
    SceneCollector::collect(root, _scene);
    // Without a camera the target is just cleared. Time has already advanced, and end_frame() is
    // still called.
    if (!_scene.camera) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, width, height);
        glClearColor(0.04f, 0.05f, 0.07f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        _gpu.end_frame();
        return;
    }
    const Environment env_default;
    const Environment& env = _scene.environment ? *_scene.environment : env_default;
    const Camera3D& cam = *_scene.camera;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float fov = deg_to_rad(cam.fov_deg);
    _view = glm::inverse(_scene.camera_world);
    _proj = cam.projection(aspect);
    _shadows_on = _options.shadows && _scene.sun && _scene.sun->shadow_enabled;
    _ssao_on = env.ssao.enabled;
    if (_shadows_on) {
        ShadowCascades::Camera sc{_scene.camera_world, fov, aspect, cam.near};
        _cascades.update(sc, _scene.sun_dir, std::min(_scene.sun->shadow_max_distance, cam.far),
                         _shadow_size);
    } else {
        _cascades.invalidate();  // the casters may all change while shadows are off
        _caster_places.clear();
    }
    _particles.update(_scene.particles, dt);
    build_batches(_proj * _view, Vec3(_scene.camera_world[3]));
    upload_lights(_view, fov, aspect, cam.near, std::min(cam.far, 1500.0f));
    upload_frame_block(width, height);
    // The sky map is drawn with this frame's sky values; its ambient cube then goes into the block.
    if (update_sky_map()) upload_frame_block(width, height);
    end_stage(FrameStage::Prepare);
    if (_shadows_on) draw_shadows();
    end_stage(FrameStage::Shadows);

    // Bound after the sky map and shadows were drawn; these units stay above those the materials
    // use, so the bindings last through the colour passes.
    glActiveTexture(GL_TEXTURE0 + UNIT_SKY);
    glBindTexture(GL_TEXTURE_2D, _sky_map.color());
    glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW);
    glBindTexture(GL_TEXTURE_2D_ARRAY, _shadow_tex);

    // Packed floats: half the memory traffic of half floats, and the HDR image needs no alpha.
    _hdr.ensure(width, height, GL_R11F_G11F_B10F, true);
    _hdr.bind();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (_ssao_on) {
        // Occlusion needs the depth before shading; the shading pass then touches each pixel once.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        draw_opaque(PASS_DEPTH, nullptr);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        end_stage(FrameStage::DepthPrepass);
        GLuint ao = _post->ssao(_hdr.depth(), width, height, env.ssao.radius, env.ssao.intensity);
        end_stage(FrameStage::Ssao);
        glActiveTexture(GL_TEXTURE0 + UNIT_SSAO);
        glBindTexture(GL_TEXTURE_2D, ao);
        // The occlusion passes draw into targets of their own and change depth state, so both are
        // set up again.
        _hdr.bind();
        glEnable(GL_DEPTH_TEST);
        // The pre-pass has already stored the nearest depth. The shading pass meets that same
        // depth again, which GL_LESS would reject.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
    }
    // Without a pre-pass the instances come nearest first, so hidden pixels are mostly rejected
    // before shading: on a software rasteriser the geometry of a second pass costs more than that.
    draw_opaque(PASS_COLOR, nullptr);
    end_stage(FrameStage::Opaque);
    glDepthMask(GL_FALSE);
    draw_sky();
    end_stage(FrameStage::Sky);
    draw_transparent();
    // Double-sided materials and labels may have left culling off.
    glEnable(GL_CULL_FACE);
    end_stage(FrameStage::Transparent);

    PostProcess::Params pp;
    pp.aces = env.tone.mode == ToneMap::Aces;
    pp.exposure = env.tone.exposure;
    pp.white = env.tone.white;
    pp.glow = env.glow.enabled;
    pp.glow_intensity = env.glow.intensity;
    pp.glow_strength = env.glow.strength;
    pp.glow_bloom = env.glow.bloom;
    if (env.adjustment.enabled)
        pp.adjust = Vec3(env.adjustment.brightness, env.adjustment.contrast, env.adjustment.saturation);
    pp.fxaa = _options.fxaa;
    pp.dither = _options.deband;
    // The glow is made from the finished HDR image and handed to compose(), which writes the final
    // picture to the caller's target.
    const GLuint glow = _post->glow(_hdr.color(), width, height, pp);
    end_stage(FrameStage::Glow);
    _post->compose(_hdr.color(), glow, width, height, pp, target);
    end_stage(FrameStage::Final);
    _stats.programs = static_cast<int>(_programs.size());
    // Drops the buffers of multi-meshes that were not used this frame, including fields that were
    // merely out of view and cast nothing; those are uploaded again when they return.
    for (auto it = _multi_buffers.begin(); it != _multi_buffers.end();) {
        if (it->second.used_frame != _gpu.frame()) {
            glDeleteBuffers(1, &it->second.vbo);
            it = _multi_buffers.erase(it);
        } else {
            ++it;
        }
    }
    _gpu.end_frame();
    glBindVertexArray(0);
}

// Adds timing points only when asked to, because glFinish stalls until the GPU is done. A stage's
// time runs from the previous end_stage() call, or from the start of render() for the first.
void RendererGL::end_stage(FrameStage stage) {
    if (!_options.time_stages) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    _stats.stage_ms[static_cast<int>(stage)] = std::chrono::duration<double, std::milli>(now - _stage_start).count();
    _stage_start = now;
}

// Draws effects and canvas layers over the finished frame. It reads the effects and the time
// stored by the last render(), so it belongs after it, and its draw calls are added to that
// frame's statistics.
void RendererGL::draw_overlays(const Canvas* canvas, int width, int height, GLuint target) {
    std::vector<const ScreenEffect*> effects = _scene.effects;
    std::stable_sort(effects.begin(), effects.end(),
                     [](const ScreenEffect* a, const ScreenEffect* b) { return a->order < b->order; });
    std::vector<const CanvasLayer*> layers;
    if (canvas)
        for (const CanvasLayer& l : canvas->layers()) layers.push_back(&l);
    std::stable_sort(layers.begin(), layers.end(),
                     [](const CanvasLayer* a, const CanvasLayer* b) { return a->order < b->order; });
    if (effects.empty() && layers.empty()) return;
    _canvas->begin(width, height, target);
    size_t e = 0;
    // An effect goes before the canvas layer of its own order, so it bends only what lies below.
    for (const CanvasLayer* layer : layers) {
        // Merges two sorted lists. Effects of order 0 and 5 with layers 0, 3 and 5 run as effect
        // 0, layer 0, layer 3, effect 5, layer 5. Effects above the last layer follow after the
        // loop.
        while (e < effects.size() && effects[e]->order <= layer->order)
            _canvas->draw_effect(*effects[e++], _time);
        _canvas->draw_layer(*layer, _gpu);
    }
    while (e < effects.size()) _canvas->draw_effect(*effects[e++], _time);
    _canvas->end();
    _stats.draw_calls += _canvas->draw_calls();
}

// ---- Renderer: the interface without GL --------------------------------------------------------------

static_assert(sizeof(GLuint) == sizeof(uint32_t));

Renderer::Renderer() : _gl(std::make_unique<RendererGL>()) {}
// Defined here, where RendererGL is a complete type, as std::unique_ptr needs in order to delete
// it.
Renderer::~Renderer() = default;
bool Renderer::init() {
    return _gl->init();
}
const std::string& Renderer::error() const {
    return _gl->error();
}
void Renderer::set_options(const Options& o) {
    _gl->set_options(o);
}
const Renderer::Options& Renderer::options() const {
    return _gl->options();
}
void Renderer::render(Node* root, int width, int height, double dt, uint32_t target) {
    _gl->render(root, width, height, dt, target);
}
void Renderer::draw_overlays(const Canvas* canvas, int width, int height, uint32_t target) {
    _gl->draw_overlays(canvas, width, height, target);
}
const FrameStats& Renderer::stats() const {
    return _gl->stats();
}
// The recipes can be built elsewhere and handed back through adopt_program() under the same key,
// which spares render() the compile.
std::vector<Renderer::ProgramRecipe> Renderer::missing_programs(Node* root) const {
    return _gl->missing_programs(root);
}
void Renderer::adopt_program(const std::string& key, uint32_t id) {
    _gl->adopt_program(key, id);
}
void Renderer::invalidate_shadows() {
    _gl->invalidate_shadows();
}

}  // namespace kestro
