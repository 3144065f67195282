#include <benchmark/benchmark.h>

#include <string>

#include "engine/io/base64.h"
#include "engine/io/zlib_codec.h"
#include "scripts/track_kit.h"

using namespace kestro;

namespace {

std::string code_of(const std::string& text, size_t declared) {
    const Bytes bytes(text.begin(), text.end());
    return "FPV1:" + std::to_string(declared) + ":" + Base64::encode(ZlibCodec::deflate(bytes));
}

// A track of 200 items, about what a busy course holds.
Json busy_track() {
    Json items = Json::array();
    for (int i = 0; i < 200; ++i)
        items.push_back({{"t", i % 3 ? "cone" : "ring"}, {"p", {i * 1.25, 2.5, -i * 3.5}}, {"y", i * 0.01}});
    return {{"map", 1}, {"items", items}};
}

void BM_FromCodeBusyTrack(benchmark::State& state) {
    const std::string code = TrackKit::to_code(busy_track());
    for (auto _ : state) benchmark::DoNotOptimize(TrackKit::from_code(code));
}
BENCHMARK(BM_FromCodeBusyTrack);

// The worst a pasted code can cost: a stream that inflates past the 1 MiB limit, and 1 MiB of "[".
void BM_FromCodeZipBomb(benchmark::State& state) {
    const std::string code = code_of(std::string(64 << 20, ' '), TrackKit::MAX_CODE_BYTES);
    for (auto _ : state) benchmark::DoNotOptimize(TrackKit::from_code(code));
}
BENCHMARK(BM_FromCodeZipBomb)->Unit(benchmark::kMillisecond);

void BM_FromCodeDeepJson(benchmark::State& state) {
    const std::string deep(TrackKit::MAX_CODE_BYTES, '[');
    const std::string code = code_of(deep, deep.size());
    for (auto _ : state) benchmark::DoNotOptimize(TrackKit::from_code(code));
}
BENCHMARK(BM_FromCodeDeepJson)->Unit(benchmark::kMillisecond);

}  // namespace
