#include <benchmark/benchmark.h>

#include "bench/empty_assets.h"
#include "bench/generated_assets.h"
#include "engine/scene/node_3d.h"
#include "scripts/maps/maps.h"

using namespace kestro;

namespace {

// Builds map `id` from an empty asset folder, caches warm: the whole flight-start cost of the map, its
// collision body included.
void build_empty(benchmark::State& state, int id) {
    EmptyAssets assets;
    for (auto _ : state) {
        MapMeta meta = Maps::build(id, 1.0f);
        benchmark::DoNotOptimize(meta.node.get());
    }
}

// The same with the content tool's output as the asset folder.
void build_generated(benchmark::State& state, int id) {
    GeneratedAssets assets;
    for (auto _ : state) {
        MapMeta meta = Maps::build(id, 1.0f);
        benchmark::DoNotOptimize(meta.node.get());
    }
}

}  // namespace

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

// The heaviest map: thousands of boxes, each its own exact collision box.
static void BM_MapsBuildCityEmptyAssets(benchmark::State& state) {
    build_empty(state, 3);
}
BENCHMARK(BM_MapsBuildCityEmptyAssets)->Unit(benchmark::kMillisecond);

// The river, both bridges, two house rows, the park and the skyline: under 300 ms.
static void BM_MapsBuildEmbankmentEmptyAssets(benchmark::State& state) {
    build_empty(state, 7);
}
BENCHMARK(BM_MapsBuildEmbankmentEmptyAssets)->Unit(benchmark::kMillisecond);

// The terrain maps, targets under 300 ms each: without assets a start pad (and no course on the
// hillclimb); with the generated terrain, its model's triangle soup collision and the height grid read
// from disk on every build.
static void BM_MapsBuildMountainsEmptyAssets(benchmark::State& state) {
    build_empty(state, 5);
}
BENCHMARK(BM_MapsBuildMountainsEmptyAssets)->Unit(benchmark::kMillisecond);

static void BM_MapsBuildMountainsGeneratedContent(benchmark::State& state) {
    build_generated(state, 5);
}
BENCHMARK(BM_MapsBuildMountainsGeneratedContent)->Unit(benchmark::kMillisecond);

static void BM_MapsBuildDesertEmptyAssets(benchmark::State& state) {
    build_empty(state, 6);
}
BENCHMARK(BM_MapsBuildDesertEmptyAssets)->Unit(benchmark::kMillisecond);

static void BM_MapsBuildDesertGeneratedContent(benchmark::State& state) {
    build_generated(state, 6);
}
BENCHMARK(BM_MapsBuildDesertGeneratedContent)->Unit(benchmark::kMillisecond);

static void BM_MapsBuildHillclimbEmptyAssets(benchmark::State& state) {
    build_empty(state, 4);
}
BENCHMARK(BM_MapsBuildHillclimbEmptyAssets)->Unit(benchmark::kMillisecond);

static void BM_MapsBuildHillclimbGeneratedContent(benchmark::State& state) {
    build_generated(state, 4);
}
BENCHMARK(BM_MapsBuildHillclimbGeneratedContent)->Unit(benchmark::kMillisecond);

// The flat maps with the content tool's whole output: the hall, the warehouses and their cut, the
// forest tile and its clearing, the props and sized models. Targets under 300 ms each.
static void BM_MapsBuildGeneratedContent(benchmark::State& state) {
    build_generated(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MapsBuildGeneratedContent)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
