#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "engine/os/child_process.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

constexpr double READY_LIMIT_S = 30.0;
constexpr double EXIT_LIMIT_S = 30.0;

// The game as on a first run after an install: a fresh user folder, no shader cache of the driver's.
std::optional<double> quit_to_exit_s(double after_s) {
    const fs::path user = fs::temp_directory_path() / ("kestro_app_bench_" + std::to_string(::getpid()));
    fs::remove_all(user);
    ChildProcess game;
    if (!game.start(KESTRO_BINARY, {},
                    {{"SDL_VIDEODRIVER", "offscreen"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"KESTRO_USER_DIR", user.string()},
                     {"MESA_SHADER_CACHE_DISABLE", "true"}}))
        return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    while (game.running() && !game.catches(SIGTERM) &&
           std::chrono::steady_clock::now() - started < std::chrono::duration<double>(READY_LIMIT_S))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_until(started + std::chrono::duration<double>(after_s));
    if (!game.running()) return std::nullopt;
    const auto asked = std::chrono::steady_clock::now();
    game.send(SIGTERM);
    const std::optional<int> status = game.wait_for_exit(EXIT_LIMIT_S);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    fs::remove_all(user);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return took;
}

}  // namespace

// From SIGTERM to the end of the process, sent that many seconds after the start (offscreen video,
// no sound device): at 1 s the first flight's programs may still be linking, at 5 s the menu has
// settled. Each iteration is a new process. Target: under 0.5 s.
static void BM_AppQuitToExit(benchmark::State& state) {
    for (auto _ : state) {
        const std::optional<double> took = quit_to_exit_s(static_cast<double>(state.range(0)));
        if (!took) {
            state.SkipWithError("the game did not start, or did not leave cleanly");
            break;
        }
        state.SetIterationTime(*took);
    }
}
BENCHMARK(BM_AppQuitToExit)
    ->ArgName("after_s")
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
