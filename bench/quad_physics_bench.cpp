#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scripts/quad_physics.h"

using namespace kestro;

// How the substep is kept fast, all exact to rounding (after 300 s of this flight the state agrees with
// the plain code's to 14 digits):
// the four rotors are worked in small passes over arrays (`_spin_motors`, `_rotor_flow`, `_rotor_thrust`,
// `_rotor_loads`, `_add_edgewise_loads`, `_heat_motors`) with selects in place of branches, so GCC pairs
// rotors in SSE2 vectors, and their loads are summed in pairs; the file is built with `-fno-math-errno
// -fno-trapping-math` and, under GCC, without the dominator pass, which turned constant-bound clamps into
// branches (CMakeLists.txt); the substep's helpers are `inline` so they fold into `_substep`. Divisions by
// parameters become products by `StepParams`; the attitude turn works from |omega|^2 (sin(x)/x and cos x by
// series, five terms by Estrin's scheme for small turns) and renormalises by one Newton step; the rotation
// matrix is cached by quaternion (`_attitude`); the air density and the charge's share of the cell
// resistance are short series about points taken exactly again when the series would stop being exact; the
// full-stick rates, a resting throttle stick's curve value and the substep count are kept until what they
// depend on changes; the no-wind and no-obstacle paths skip their work. Instructions per 240 Hz tick of the
// bench's flight (callgrind): 10,071 before, 7,272 after; 7,470 with the finiteness test.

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
