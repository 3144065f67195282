#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/game_app.h"
#include "engine/io/paths.h"
#include "scripts/main.h"
#include "scripts/menu.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// Set in a process that this file starts again for a cold start: the pipe it reports on.
constexpr const char* COLD_FD = "KESTRO_BENCH_COLD_FD";
// How long the started process shows the menu before play_map, as a player choosing a map.
constexpr const char* COLD_MENU_MS = "KESTRO_BENCH_MENU_MS";
constexpr const char* COLD_BENCHMARK = "BM_MainStartUpToFirstFrame";

// The monotonic clock is one for all processes, so moments taken in a child compare with the parent's.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A fresh user folder; the repository's own asset folder as the data root, as the game runs it.
struct UserDir {
    UserDir() : dir(fs::temp_directory_path() / ("kestro_main_bench_" + std::to_string(::getpid()))) {
        renew();
        ::setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Paths::reload();
    }
    ~UserDir() { fs::remove_all(dir); }
    // As on a first run: no settings file yet.
    void renew() { fs::remove_all(dir); }
    fs::path dir;
};

// One frame of the loop, finished: the GPU has drawn it, not only been handed it.
void drawn_frame(GameApp& app) {
    app.frame();
    glFinish();
}

// When the started process had drawn the menu (and sent play_map), when it had drawn the flight.
using ColdMoments = std::array<int64_t, 2>;

// The started process's part: the game as the player starts it, then the hangar from the menu.
[[noreturn]] void report_cold_start(int fd) {
    ColdMoments at{};
    {
        GameApp app;
        if (!app.open(false)) ::_exit(1);
        drawn_frame(app);
        at[0] = now_ns();
        const char* menu_ms = std::getenv(COLD_MENU_MS);
        const int64_t pick_at = at[0] + (menu_ms ? std::atoll(menu_ms) : 0) * 1000000;
        while (now_ns() < pick_at) drawn_frame(app);
        const int64_t picked = now_ns();
        app.main()->menu->play_map.emit(0);
        drawn_frame(app);
        at[1] = now_ns() - (picked - at[0]);
    }
    const bool sent = ::write(fd, at.data(), sizeof at) == static_cast<ssize_t>(sizeof at);
    ::_exit(sent ? 0 : 1);
}

struct ColdStart {
    double to_menu_ms;         // from the start of the process to the menu's first drawn frame
    double play_to_flight_ms;  // from play_map to the first drawn frame of the first flight of the run
};

// Runs this benchmark binary again as a new process with nothing loaded or cached. Without the
// driver's shader cache on disk it starts as on the first run after an install.
std::optional<ColdStart> cold_start(bool without_shader_cache, int menu_ms) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const int64_t started = now_ns();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setenv(COLD_FD, std::to_string(fds[1]).c_str(), 1);
        if (without_shader_cache) ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ::setenv(COLD_MENU_MS, std::to_string(menu_ms).c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        const std::string filter = std::string("--benchmark_filter=^") + COLD_BENCHMARK + "/";
        ::execl("/proc/self/exe", "kestro_bench", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    ColdMoments at{};
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(at.data());
    for (ssize_t n; got < sizeof at && (n = ::read(fds[0], bytes + got, sizeof at - got)) > 0;) got += n;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    if (pid < 0 || got != sizeof at || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ColdStart{(at[0] - started) / 1e6, (at[1] - at[0]) / 1e6};
}

// Each iteration a new process; the time taken is the part the benchmark names.
void time_cold_starts(benchmark::State& state, double ColdStart::*part) {
    UserDir user;
    for (auto _ : state) {
        user.renew();
        const int menu_ms = state.range(1);
        const std::optional<ColdStart> run = cold_start(state.range(0) != 0, menu_ms);
        if (!run) {
            state.SkipWithError("the started game drew no frame");
            break;
        }
        state.SetIterationTime((*run).*part / 1000.0);
    }
}

}  // namespace

// From the start of the process to the menu's first frame: the window with its GL context, the
// services, the renderer, the root with everything it builds, one frame drawn to the end. Each
// iteration is a new process, so nothing of the game is loaded or cached yet; no_shader_cache:1 also
// compiles every shader anew, as on the first run after an install. Target: under 1 s.
static void BM_MainStartUpToFirstFrame(benchmark::State& state) {
    if (const char* fd = std::getenv(COLD_FD)) report_cold_start(std::atoi(fd));
    time_cold_starts(state, &ColdStart::to_menu_ms);
}
BENCHMARK(BM_MainStartUpToFirstFrame)
    ->ArgNames({"no_shader_cache", "menu_ms"})
    ->ArgsProduct({{0, 1}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The first flight of a run: play_map from the menu to the flight's first drawn frame, with the map's
// models, textures and materials not yet cached (no_shader_cache as above). menu_ms: the menu shows
// that long first, as while a player picks the map, and the programs the flight needs are linked
// meanwhile; with 0 the map is picked at the menu's first frame. Target: under 300 ms.
static void BM_MainFirstPlayMapToFirstFrame(benchmark::State& state) {
    time_cold_starts(state, &ColdStart::play_to_flight_ms);
}
BENCHMARK(BM_MainFirstPlayMapToFirstFrame)
    ->ArgNames({"no_shader_cache", "menu_ms"})
    ->ArgsProduct({{0, 1}, {0, 1500}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Every later flight: tear down the last one, build the hangar, the drone and the race, draw.
// Target: under 300 ms.
static void BM_MainPlayMapToFirstFrame(benchmark::State& state) {
    UserDir user;
    GameApp app;
    if (!app.open(false)) {
        state.SkipWithError("no window");
        return;
    }
    drawn_frame(app);
    for (auto _ : state) {
        app.main()->menu->play_map.emit(0);
        drawn_frame(app);
    }
}
BENCHMARK(BM_MainPlayMapToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
