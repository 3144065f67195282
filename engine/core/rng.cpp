/*
 * Advances a 64-bit state and shapes its 32-bit outputs into fractions and whole numbers; equal
 * seeds followed by equal calls give equal results.
 */
#include "engine/core/rng.h"

namespace kestro {

void Rng::set_seed(uint64_t seed) {
    _seed = seed;
    // The increment must be odd for the generator to reach its full period.
    _inc = STREAM | 1ULL;
    _state = 0;
    next_u32();
    _state += seed;
    next_u32();
}

double Rng::randf() {
    return next_u32() * (1.0 / 4294967296.0);
}

int64_t Rng::randi_range(int64_t lo, int64_t hi) {
    if (hi < lo) {
        int64_t t = lo;
        lo = hi;
        hi = t;
    }
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    if (span > 0xFFFFFFFFULL) {
        uint64_t wide = (static_cast<uint64_t>(next_u32()) << 32) | next_u32();
        return lo + static_cast<int64_t>(span == 0 ? wide : wide % span);
    }
    // Multiply-shift keeps the draw count fixed at one per call.
    return lo + static_cast<int64_t>((static_cast<uint64_t>(next_u32()) * span) >> 32);
}

Rng& global_rng() {
    static Rng rng(0);
    return rng;
}

}  // namespace kestro
