#pragma once

#include <cstdint>

namespace kestro {

// PCG32 (XSH RR): the same sequence on every machine; no std distributions anywhere.
class Rng {
public:
    explicit Rng(uint64_t seed = 0) { set_seed(seed); }

    void set_seed(uint64_t seed);
    uint64_t seed() const { return _seed; }

    // Inline: the flight model draws several normal deviates every substep.
    uint32_t next_u32() {
        uint64_t old = _state;
        _state = old * MULTIPLIER + _inc;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
    }
    // Uniform in [0, 1).
    double randf();
    // Uniform in [lo, hi).
    double randf_range(double lo, double hi) { return lo + (hi - lo) * randf(); }
    // Uniform whole number in [lo, hi], both ends included.
    int64_t randi_range(int64_t lo, int64_t hi);

private:
    static constexpr uint64_t MULTIPLIER = 6364136223846793005ULL;
    static constexpr uint64_t STREAM = 1442695040888963407ULL;
    uint64_t _state = 0;
    uint64_t _inc = 0;
    uint64_t _seed = 0;
};

// The one global random source: time-seeded by the game, seeded by tests for repeatable flights.
Rng& global_rng();

}  // namespace kestro
