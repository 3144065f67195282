#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/empty_assets.h"
#include "bench/generated_assets.h"
#include "engine/core/rng.h"
#include "engine/os/window.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "scripts/maps/maps.h"

using namespace kestro;

namespace {

constexpr int W = 1280, H = 720;

Window* bench_window() {
    static std::unique_ptr<Window> window = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto w = std::make_unique<Window>();
        if (!w->open("render bench", 64, 64, false)) w.reset();
        return w;
    }();
    return window.get();
}

double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

std::shared_ptr<StandardMaterial> matte(Color c) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    m->roughness = 0.8f;
    return m;
}

// A night field: ground, sun with shadows, glow on, SSAO off, 64 lamps over the field, fog and sky.
std::unique_ptr<Node3D> field(Camera3D** camera) {
    auto root = std::make_unique<Node3D>("root");
    Environment& env = root->emplace_child<WorldEnvironment>()->environment();
    env.fog.enabled = true;
    env.fog.density = 0.9f / 400.0f;
    env.tone.mode = ToneMap::Aces;
    env.tone.white = 1.15f;
    env.glow.enabled = true;
    env.glow.intensity = 0.3f;
    env.glow.strength = 0.85f;
    env.glow.bloom = 0.03f;
    env.adjustment = {true, 1.0f, 1.1f, 1.12f};
    auto* sun = root->emplace_child<DirectionalLight3D>("sun");
    sun->set_rotation(Vec3(deg_to_rad(-40.0f), 0.6f, 0.0f));
    sun->energy = 0.6f;
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 260.0f;
    auto* ground = root->emplace_child<MeshInstance3D>("ground", PrimitiveMesh::plane(Vec2(600.0f)));
    ground->set_material_override(matte(Color(0.3f, 0.35f, 0.3f)));
    Rng rng(11);
    for (int i = 0; i < 64; ++i) {
        auto* l = root->emplace_child<OmniLight3D>("lamp");
        l->set_position(Vec3(rng.randf_range(-60, 60), 3.5, rng.randf_range(-120, 0)));
        l->color = Color(1.0f, 0.76f, 0.48f);
        l->energy = 2.4f;
        l->range = 16.0f;
        l->attenuation = 1.4f;
    }
    *camera = root->emplace_child<Camera3D>("cam");
    (*camera)->fov_deg = 75.0f;
    (*camera)->far = 2000.0f;
    (*camera)->set_transform(Transform3D(Mat3(1.0f), Vec3(0, 6, 12)).looking_at(Vec3(0, 1, -40)));
    (*camera)->make_current();
    return root;
}

Transform3D scattered(Rng& rng) {
    Transform3D t;
    t.basis = Transform3D::basis_from_euler_yxz(Vec3(0, rng.randf_range(0, TAU), 0));
    t.origin = Vec3(rng.randf_range(-80, 80), 0.5, rng.randf_range(-150, 5));
    return t;
}

// The last frame as a PNG named after the benchmark, for a look, when KESTRO_RENDER_SHOTS names a folder.
void save_shot(const std::string& name, const RenderTarget& target, int width, int height) {
    const char* dir = std::getenv("KESTRO_RENDER_SHOTS");
    if (!dir) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    FrameCapture::save_png(std::string(dir) + "/" + name, width, height,
                           FrameCapture::read_pixels(width, height));
}

// Frames after the measured ones, each stage finished before the next, for the stage split.
constexpr int STAGE_FRAMES = 12;
const char* const STAGE_NAMES[] = {"ms_prepare", "ms_shadows", "ms_depth", "ms_ssao",  "ms_opaque",
                                   "ms_sky",     "ms_transp",  "ms_glow",  "ms_final"};
static_assert(std::size(STAGE_NAMES) == static_cast<size_t>(FrameStage::Count));

struct FrameRun {
    std::string shot;  // the saved picture's name
    bool moving = false;
    bool fxaa = false;  // the game's default: FXAA follows the anti-aliasing setting, off by default
    int width = W, height = H;
};

void run_frames(benchmark::State& state, Node* root, Camera3D* camera, const FrameRun& run) {
    const int width = run.width, height = run.height;
    const bool moving = run.moving;
    Renderer renderer;
    RenderTarget target;
    if (!bench_window() || !renderer.init() || !target.create(width, height, GL_RGBA8, false)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Renderer::Options options;
    options.fxaa = run.fxaa;
    renderer.set_options(options);
    const Transform3D start = camera->transform();
    // Shaders compile on first use: keep that out of the measured frames.
    for (int i = 0; i < 3; ++i) renderer.render(root, width, height, 1.0 / 60.0, target.framebuffer());
    glFinish();
    int frame = 0;
    int cascades = 0;
    const double cpu_start = process_cpu_ms();
    auto next_frame = [&] {
        if (moving)
            camera->set_transform(Transform3D(start.basis, start.origin + Vec3(0, 0, -0.3f * (frame % 40))));
        renderer.render(root, width, height, 1.0 / 60.0, target.framebuffer());
        glFinish();
        ++frame;
    };
    for (auto _ : state) {
        next_frame();
        cascades += renderer.stats().shadow_cascades_drawn;
    }
    const int measured = frame;
    state.counters["cascades_per_frame"] = static_cast<double>(cascades) / std::max(measured, 1);
    // All threads' CPU time per frame: the work itself, which a loaded machine does not inflate.
    state.counters["cpu_ms_all_threads"] = (process_cpu_ms() - cpu_start) / std::max(measured, 1);
    options.time_stages = true;
    renderer.set_options(options);
    double stage_ms[std::size(STAGE_NAMES)] = {};
    for (int i = 0; i < STAGE_FRAMES; ++i) {
        next_frame();
        for (size_t s = 0; s < std::size(STAGE_NAMES); ++s) stage_ms[s] += renderer.stats().stage_ms[s];
    }
    for (size_t s = 0; s < std::size(STAGE_NAMES); ++s) state.counters[STAGE_NAMES[s]] = stage_ms[s] / STAGE_FRAMES;
    // The shot is the first frame's view, every cascade fresh, the same from run to run.
    frame = 0;
    renderer.invalidate_shadows();
    next_frame();
    save_shot(run.shot, target, width, height);
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    state.counters["lights"] = renderer.stats().lights;
    state.counters["cores"] = SDL_GetCPUCount();
}

// A map built at density 1 from the current asset folder, seen by the drone's camera 1.4 m above the
// spawn along the spawn heading.
void frame_from_the_spawn(benchmark::State& state, int map, FrameRun run) {
    MapMeta meta = Maps::build(map, 1.0f);
    auto* camera = meta.node->emplace_child<Camera3D>("cam");
    camera->fov_deg = 90.0f;
    camera->far = 2000.0f;
    Vec3 eye = meta.spawn + Vec3(0.0f, 1.4f, 0.0f);
    Vec3 ahead(-std::sin(meta.spawn_yaw), -0.08f, -std::cos(meta.spawn_yaw));
    camera->set_transform(Transform3D::translated(eye).looking_at(eye + ahead));
    camera->make_current();
    run.shot = "map" + std::to_string(map) + "_" + run.shot + "_" + std::to_string(run.moving) + "_" +
               std::to_string(run.height) + ".png";
    run_frames(state, meta.node.get(), camera, run);
}

}  // namespace

// 5,000 boxes as one instanced mesh under 64 lamps. Arg 0: still camera (shadow cascades kept);
// 1: the camera moves every frame (the near cascades redrawn each frame, the far ones every second and
// fourth); 2: still, with FXAA on.
static void BM_RenderInstancedBoxes64Lights(benchmark::State& state) {
    Camera3D* camera = nullptr;
    auto root = field(&camera);
    Rng rng(3);
    std::vector<Transform3D> xforms;
    std::vector<Color> colors;
    for (int i = 0; i < 5000; ++i) {
        xforms.push_back(scattered(rng));
        colors.emplace_back(static_cast<float>(rng.randf()), 0.5f, 0.4f);
    }
    auto* mm = root->emplace_child<MultiMeshInstance3D>("boxes", PrimitiveMesh::box(Vec3(1.0f)));
    auto look = matte(Color(1, 1, 1));
    look->instance_color_as_albedo = true;
    mm->set_material_override(look);
    mm->set_instances(std::move(xforms), std::move(colors));
    run_frames(state, root.get(), camera,
               {"boxes_" + std::to_string(state.range(0)) + ".png", state.range(0) == 1, state.range(0) == 2});
}
BENCHMARK(BM_RenderInstancedBoxes64Lights)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 2,000 separate mesh nodes over eight materials: batched into instanced draws by material.
static void BM_RenderSeparateMeshes(benchmark::State& state) {
    Camera3D* camera = nullptr;
    auto root = field(&camera);
    Rng rng(5);
    auto box = PrimitiveMesh::box(Vec3(1.0f));
    std::vector<std::shared_ptr<StandardMaterial>> looks;
    for (int i = 0; i < 8; ++i) looks.push_back(matte(Color(0.2f + 0.1f * i, 0.5f, 0.6f)));
    for (int i = 0; i < 2000; ++i) {
        auto* mi = root->emplace_child<MeshInstance3D>("box", box);
        mi->set_material_override(looks[i % looks.size()]);
        mi->set_transform(scattered(rng));
    }
    run_frames(state, root.get(), camera, {"separate_meshes.png"});
}
BENCHMARK(BM_RenderSeparateMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A flight frame from the spawn of a map built from an empty asset folder: the drone's camera 1.4 m
// above the pad, along the spawn heading. Args: the map id; 0 for a still camera (shadow cascades kept,
// so the draws are the camera's own), 1 for a camera moving as in flight (the cascades redrawn as the view
// moves them).
// Target: 16.7 ms.
static void BM_RenderMapFromTheSpawn(benchmark::State& state) {
    EmptyAssets assets;
    frame_from_the_spawn(state, static_cast<int>(state.range(0)), {"empty", state.range(1) == 1});
}
BENCHMARK(BM_RenderMapFromTheSpawn)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({7, 0})
    ->Args({7, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The hangar's flight frame with a moving camera at 1280x720 (arg 720) and 1920x1080 (arg 1080), for
// how the frame grows with the pixels. Target: 1080p at most 1.7 times 720p.
static void BM_RenderHangarFlightBySize(benchmark::State& state) {
    EmptyAssets assets;
    const int height = static_cast<int>(state.range(0));
    frame_from_the_spawn(state, 0, {"flight", true, false, height * 16 / 9, height});
}
BENCHMARK(BM_RenderHangarFlightBySize)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same flight frame with the content tool's output (surface sets, skies, billboards, terrain
// models and whatever else it writes): the hangar and the terrain maps. Args as above. Target: 16.7 ms.
static void BM_RenderMapFromTheSpawnGeneratedContent(benchmark::State& state) {
    GeneratedAssets assets;
    frame_from_the_spawn(state, static_cast<int>(state.range(0)), {"generated", state.range(1) == 1});
}
BENCHMARK(BM_RenderMapFromTheSpawnGeneratedContent)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({5, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
