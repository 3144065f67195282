#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/os/window.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/main.h"
#include "scripts/settings.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// A fresh user folder; the repository's own asset folder as the data root, as the game runs it.
struct UserDir {
    UserDir() : dir(fs::temp_directory_path() / ("kestro_main_bench_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        ::setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        Paths::reload();
    }
    ~UserDir() { fs::remove_all(dir); }
    fs::path dir;
};

struct Game {
    Game() {
        tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
    }
    SceneTree tree;
    Main* main = nullptr;
};

}  // namespace

// From nothing to the first frame of the menu: the window with its GL context (offscreen), the
// services, the root with everything it builds, one frame and the swap. Target: under 1 s.
static void BM_MainStartUpToFirstFrame(benchmark::State& state) {
    UserDir user;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    for (auto _ : state) {
        Window window;
        window.open("KESTRO", 1280, 720, false);
        Game game;
        game.tree.frame(1.0 / 60.0);
        window.swap();
        benchmark::DoNotOptimize(game.main);
    }
}
BENCHMARK(BM_MainStartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// play_map to the first frame of the flight: tear down, build the hangar, the drone, the race, one
// frame. Target: under 300 ms.
static void BM_MainPlayMapToFirstFrame(benchmark::State& state) {
    UserDir user;
    Game game;
    for (auto _ : state) {
        game.main->on_play_map(0);
        game.tree.frame(1.0 / 60.0);
    }
}
BENCHMARK(BM_MainPlayMapToFirstFrame)->Unit(benchmark::kMillisecond);
