/*
 * Measures how long the settings screen takes to open against a temporary user folder. Paths are
 * pointed at that folder first, then one tree and one screen serve all iterations, with the
 * clean-up between openings left untimed.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/ui/ui_manager.h"
#include "scripts/settings.h"
#include "scripts/settings_ui.h"

using namespace kestro;

// Opening the settings screen: every tab's rows built from the store, then the first layout, at 1920x1080.
static void BM_SettingsUIOpen(benchmark::State& state) {
    const std::filesystem::path user =
        std::filesystem::temp_directory_path() / ("kestro_settings_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(user);
    // The user folder replaces any value already set, while KESTRO_DATA keeps one given by the
    // caller.
    setenv("KESTRO_USER_DIR", user.c_str(), 1);
    setenv("KESTRO_DATA", KESTRO_SOURCE_ROOT, 0);
    Paths::reload();
    {
        // This scope destroys the tree and its nodes before their user folder is deleted.
        SceneTree tree;
        UIManager ui{&tree};
        ui.set_window_size({1920, 1080});
        tree.root()->emplace_child<Settings>();
        auto* screen = tree.root()->emplace_child<SettingsUI>();
        for (auto _ : state) {
            screen->open();
            ui.layout();
            state.PauseTiming();
            tree.frame(0.0);  // frees the rows of the previous opening
            state.ResumeTiming();
        }
    }
    std::filesystem::remove_all(user);
    // Later benchmarks in the same process must not resolve paths to the deleted folder.
    unsetenv("KESTRO_USER_DIR");
    Paths::reload();
}
BENCHMARK(BM_SettingsUIOpen)->Unit(benchmark::kMillisecond);
