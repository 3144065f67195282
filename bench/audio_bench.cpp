#include <benchmark/benchmark.h>

#include <vector>

#include "scripts/audio.h"

using namespace kestro;

// One second of output with everything running: four motors at full speed with vibration, a beep
// train, a strike and a crash. The frame budget is 1/60 s; a fill covers about 1/60 s of sound.
static void BM_AudioSysFillOneSecond(benchmark::State& state) {
    AudioSys audio;
    audio.motor_start(1.0);
    audio.set_motor(1.0, true, 23000.0 / 30.0, 1.5);
    std::vector<float> stereo(AudioSys::MIX_RATE * 2);
    for (auto _ : state) {
        audio.beep(3, 2600.0);
        audio.strike(0.3);
        audio.crash();
        audio.mix(stereo);
        benchmark::DoNotOptimize(stereo.data());
    }
    state.SetItemsProcessed(state.iterations() * AudioSys::MIX_RATE);
}
BENCHMARK(BM_AudioSysFillOneSecond)->Unit(benchmark::kMicrosecond);
