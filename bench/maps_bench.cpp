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

// Building a map from an empty asset folder, caches warm: the whole flight-start cost of the map, its
// collision body included.
static void build_empty(benchmark::State& state, int id) {
    fs::path dir = fs::temp_directory_path() / ("kestro_maps_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "assets");
    ::setenv("KESTRO_DATA", dir.c_str(), 1);
    Paths::reload();
    Maps::clear_caches();
    for (auto _ : state) {
        MapMeta meta = Maps::build(id, 1.0f);
        benchmark::DoNotOptimize(meta.node.get());
    }
    Maps::clear_caches();
    fs::remove_all(dir);
}

// Target: under 100 ms.
static void BM_MapsBuildHangarEmptyAssets(benchmark::State& state) {
    build_empty(state, 0);
}
BENCHMARK(BM_MapsBuildHangarEmptyAssets)->Unit(benchmark::kMillisecond);

// Targets: under 300 ms each.
static void BM_MapsBuildForestEmptyAssets(benchmark::State& state) {
    build_empty(state, 1);
}
BENCHMARK(BM_MapsBuildForestEmptyAssets)->Unit(benchmark::kMillisecond);

static void BM_MapsBuildFactoryEmptyAssets(benchmark::State& state) {
    build_empty(state, 2);
}
BENCHMARK(BM_MapsBuildFactoryEmptyAssets)->Unit(benchmark::kMillisecond);
