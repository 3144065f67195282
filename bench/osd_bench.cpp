#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/os/window.h"
#include "engine/render/canvas.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/screen_effect.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/settings.h"
#include "scripts/video_fx.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

constexpr int W = 1280, H = 720;

// The repository's fonts, an empty user folder of this run.
fs::path bench_folders() {
    setenv("KESTRO_DATA", KESTRO_SOURCE_ROOT, 0);
    const fs::path user = fs::temp_directory_path() / ("kestro_osd_bench_" + std::to_string(::getpid()));
    fs::create_directories(user);
    setenv("KESTRO_USER_DIR", user.c_str(), 1);
    Paths::reload();
    return user;
}

double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

Window* bench_window() {
    static std::unique_ptr<Window> window = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto w = std::make_unique<Window>();
        if (!w->open("osd bench", 64, 64, false)) w.reset();
        return w;
    }();
    return window.get();
}

}  // namespace

// One frame of the display in flight with all sixteen items ("full"), a running lap and a damaged
// motor: its update, the layout pass and the draw list of the whole interface.
static void BM_HUDUpdateAndDraw(benchmark::State& state) {
    const fs::path user = bench_folders();
    {
        SceneTree tree;
        UIManager ui(&tree);
        ui.set_window_size({W, H});
        Settings* settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        Main* main = tree.root()->emplace_child<Main>();
        settings->setv("osd.preset", "full");
        main->start_flight(0);
        main->map_meta.gates = {{{0, 2, -20}, {0, 0, -1}, 3.0f}};
        main->restart();
        Drone* d = main->drone;
        d->set_physics_process(false);
        d->armed = true;
        d->phys.motor_temp[1] = 104.0;
        Canvas canvas;
        int frame = 0;
        for (auto _ : state) {
            // Numbers that change every frame, so every text item is laid out anew.
            d->flight_time = frame / 60.0;
            d->set_vel(DVec3(0.1 * (frame % 500), 0.0, 0.0));
            d->phys.voltage = 16.8 - 0.001 * (frame % 1000);
            main->hud->process(1.0 / 60.0);
            ui.layout();
            canvas.clear();
            ui.draw(canvas);
            benchmark::DoNotOptimize(canvas.command_count());
            ++frame;
        }
        state.counters["commands"] = double(canvas.command_count());
    }
    fs::remove_all(user);
}
BENCHMARK(BM_HUDUpdateAndDraw)->Unit(benchmark::kMicrosecond);

// The link's picture effect over a 1280x720 frame on the software rasteriser: the screen copy and the
// full-screen pass. Args: mode (1 analog, 2 digital, 0 a plain copy of the screen for comparison) and
// bad x 100.
static void BM_VideoFxPicture(benchmark::State& state) {
    Renderer renderer;
    RenderTarget target;
    if (!bench_window() || !renderer.init() || !target.create(W, H, GL_RGBA8, false)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Node root("root");
    auto* fx = root.emplace_child<ScreenEffect>("VideoLink");
    fx->order = VideoFx::LAYER;
    fx->code = state.range(0) ? VideoFx::SHADER : "void main() { COLOR = texture(SCREEN_TEXTURE, uv); }";
    fx->mipmaps = state.range(0) == 2;
    fx->set_uniform("mode", float(state.range(0)));
    fx->set_uniform("bad", float(state.range(1)) / 100.0f);
    fx->set_uniform("roll", 0.3f);
    fx->set_uniform("clock", 12.5f);
    renderer.render(&root, W, H, 1.0 / 60.0, target.framebuffer());
    for (int i = 0; i < 3; ++i) renderer.draw_overlays(nullptr, W, H, target.framebuffer());
    glFinish();
    int frames = 0;
    const double cpu_start = process_cpu_ms();
    for (auto _ : state) {
        renderer.draw_overlays(nullptr, W, H, target.framebuffer());
        glFinish();
        ++frames;
    }
    // All threads' CPU time per frame: the work itself, which a loaded machine does not inflate.
    state.counters["cpu_ms_all_threads"] = (process_cpu_ms() - cpu_start) / std::max(frames, 1);
    state.counters["cores"] = SDL_GetCPUCount();
}
BENCHMARK(BM_VideoFxPicture)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 50})
    ->Args({1, 100})
    ->Args({2, 0})
    ->Args({2, 50})
    ->Args({2, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
