#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/paths.h"
#include "engine/scene/node_3d.h"
#include "scripts/maps/maps.h"

using namespace kestro;
namespace fs = std::filesystem;

// Building the hangar from an empty asset folder, caches warm: the whole flight-start cost of the map,
// its collision body included. Target: under 100 ms.
static void BM_MapsBuildHangarEmptyAssets(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("kestro_maps_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "assets");
    ::setenv("KESTRO_DATA", dir.c_str(), 1);
    Paths::reload();
    Maps::clear_caches();
    for (auto _ : state) {
        MapMeta meta = Maps::build(0, 1.0f);
        benchmark::DoNotOptimize(meta.node.get());
    }
    Maps::clear_caches();
    fs::remove_all(dir);
}
BENCHMARK(BM_MapsBuildHangarEmptyAssets)->Unit(benchmark::kMillisecond);
