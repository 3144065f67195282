#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scripts/quad_physics.h"

using namespace kestro;

// One physics tick at 240 per second (3 substeps) of a drone flying a weaving climb, with the full model
// on and no collision world; the argument is the wind in m/s. The counter reports simulated seconds per
// wall second. The weave is drawn up front, so the timed loop holds the flight model alone.
static void BM_QuadPhysicsTick240(benchmark::State& state) {
    global_rng().set_seed(3);
    QuadPhysics q;
    q.wind_speed = static_cast<double>(state.range(0));
    q.spawn_pos = DVec3(0.0, 20.0, 0.0);
    q.reset();
    const double tick = 1.0 / 240.0;
    std::vector<Sticks> weave(240 * 60);
    for (size_t i = 0; i < weave.size(); ++i) {
        double t = (i + 1) * tick;
        weave[i] = Sticks{0.4 * std::sin(t), 0.3 * std::sin(0.7 * t), 0.2 * std::sin(1.3 * t), 0.3};
    }
    size_t i = 0;
    for (auto _ : state) {
        q.step(tick, weave[i], true, QuadPhysics::Mode::Acro);
        if (++i == weave.size()) i = 0;
        if (q.pos.y > 200.0 || q.pos.y < 5.0) q.reset();
        benchmark::DoNotOptimize(q.pos);
    }
    state.counters["sim_s_per_s"] =
        benchmark::Counter(state.iterations() * tick, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuadPhysicsTick240)->Arg(0)->Arg(4);
