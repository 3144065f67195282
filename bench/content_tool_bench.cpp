#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/assets/content_tool.h"

using namespace kestro::content;

// The content tool's whole run into an empty folder, every generator, eight workers as the tool uses.
// Target: under 60 s.
static void BM_ContentToolWholeRun(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kestro_bench_tool_" + std::to_string(::getpid()));
    for (auto _ : state) {
        ContentTool::Report r =
            ContentTool::run(AssetFolder{dir.string()}, true, 8, GeneratorRegistry::all());
        benchmark::DoNotOptimize(r.written.size());
        if (!r.failed.empty()) state.SkipWithError(("failed: " + r.failed.front()).c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ContentToolWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
