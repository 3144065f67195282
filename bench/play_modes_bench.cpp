#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scripts/ghost_lap.h"
#include "scripts/race_line.h"

using namespace kestro;

namespace {

// A ring course of n gates on a wavy circle of 120 m, each facing along the circle.
std::vector<Gate> ring_course(int n) {
    std::vector<Gate> gates;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * i / n;
        gates.push_back({{120.0f * std::cos(a), 4.0f + 3.0f * std::sin(3.0f * a), 120.0f * std::sin(a)},
                         {-std::sin(a), 0.0f, std::cos(a)}});
    }
    return gates;
}

std::vector<int> all_of(const std::vector<Gate>& gates) {
    std::vector<int> ids;
    for (size_t i = 0; i < gates.size(); ++i) ids.push_back(static_cast<int>(i));
    return ids;
}

// A lap of the given length in seconds as the ghost file stores it.
std::string ghost_file(double seconds) {
    GhostLap::Lap lap;
    lap.time = seconds;
    for (int i = 0; i < static_cast<int>(seconds * GhostLap::SAMPLE_HZ); ++i) {
        const float t = i / static_cast<float>(GhostLap::SAMPLE_HZ);
        lap.frames.insert(lap.frames.end(), {t, t * 10.0f, 5.0f, -t, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f});
    }
    for (int g = 1; g < 12; ++g) lap.gates.push_back(static_cast<float>(seconds * g / 12.0));
    return GhostLap::encode(lap);
}

}  // namespace

// The demo builds its line once when it starts: 12 gates, about 800 m.
static void BM_RaceLineBuild(benchmark::State& state) {
    const std::vector<Gate> gates = ring_course(12);
    const std::vector<int> ids = all_of(gates);
    RaceLine line;
    for (auto _ : state) {
        line.build(gates, ids, 30.0f, 15.0f);
        benchmark::DoNotOptimize(line.pts.data());
    }
    state.counters["points"] = static_cast<double>(line.pts.size());
}
BENCHMARK(BM_RaceLineBuild)->Unit(benchmark::kMicrosecond);

// Once a frame while the demo flies: three lookups and the attitude.
static void BM_RaceLineBasis(benchmark::State& state) {
    const std::vector<Gate> gates = ring_course(12);
    RaceLine line;
    line.build(gates, all_of(gates), 30.0f, 15.0f);
    float s = 0.0f;
    for (auto _ : state) {
        s = std::fmod(s + 0.37f, line.length());
        benchmark::DoNotOptimize(line.basis_at(s, 20.0f));
    }
}
BENCHMARK(BM_RaceLineBasis);

// Reading a stored best lap at the first gate of a course: a 2-minute lap (3,600 samples).
static void BM_GhostDecode(benchmark::State& state) {
    const std::string bytes = ghost_file(120.0);
    for (auto _ : state) benchmark::DoNotOptimize(GhostLap::decode(bytes));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_GhostDecode)->Unit(benchmark::kMicrosecond);
