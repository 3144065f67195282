#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/os/window.h"
#include "engine/render/canvas.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/main.h"
#include "scripts/settings.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

constexpr int W = 1280, H = 720;

// A fresh user folder; the repository's own asset folder as the data root, as the game runs it.
struct UserDir {
    UserDir() : dir(fs::temp_directory_path() / ("kestro_main_bench_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        ::setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Paths::reload();
    }
    ~UserDir() { fs::remove_all(dir); }
    fs::path dir;
};

// The game as app/kestro.cpp puts it together, drawn into the window's offscreen context.
struct Game {
    Game() : ui(&tree) {
        tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        renderer.init();
    }
    void frame() {
        tree.frame(1.0 / 60.0);
        ui.set_window_size(Vec2(W, H));
        ui.layout();
        canvas.clear();
        ui.draw(canvas);
        renderer.render(tree.root(), W, H);
        renderer.draw_overlays(&canvas, W, H);
    }
    SceneTree tree;
    UIManager ui;
    Canvas canvas;
    Renderer renderer;
    Main* main = nullptr;
};

}  // namespace

// From nothing to the first frame of the menu: the window with its GL context, the renderer, the
// services, the root with everything it builds, one drawn frame and the swap. Target: under 1 s.
static void BM_MainStartUpToFirstFrame(benchmark::State& state) {
    UserDir user;
    for (auto _ : state) {
        Window window;
        window.open("KESTRO", W, H, false);
        auto game = std::make_unique<Game>();
        game->frame();
        window.swap();
        game.reset();  // its GL objects go before the context
    }
}
BENCHMARK(BM_MainStartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// play_map to the first drawn frame of the flight: tear down, build the hangar, the drone and the race,
// upload and draw. Target: under 300 ms.
static void BM_MainPlayMapToFirstFrame(benchmark::State& state) {
    UserDir user;
    Window window;
    window.open("KESTRO", W, H, false);
    {
        Game game;
        for (auto _ : state) {
            game.main->on_play_map(0);
            game.frame();
            window.swap();
        }
    }
}
BENCHMARK(BM_MainPlayMapToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
