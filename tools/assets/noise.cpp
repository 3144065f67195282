/*
 * Makes repeatable 2-D noise from a permutation table shuffled by the seed. `at` hashes the four
 * lattice corners around a point through that table and blends their gradients. `fbm` and `ridged`
 * sum several scaled calls of it; the table is not changed after construction.
 */
#include "tools/assets/noise.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"

namespace kestro::content {

namespace {

double fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// One of eight unit gradients.
double grad(uint8_t h, double x, double y) {
    static const double G[8][2] = {{1, 0},
                                   {-1, 0},
                                   {0, 1},
                                   {0, -1},
                                   {0.7071, 0.7071},
                                   {-0.7071, 0.7071},
                                   {0.7071, -0.7071},
                                   {-0.7071, -0.7071}};
    const double* g = G[h & 7];
    return g[0] * x + g[1] * y;
}

}  // namespace

Noise::Noise(uint64_t seed) {
    Rng rng(seed);
    std::array<uint8_t, 256> p{};
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i);
    // Shuffles from the top down, so the table remains a permutation of 0..255.
    for (int i = 255; i > 0; --i) std::swap(p[i], p[static_cast<size_t>(rng.randi_range(0, i))]);
    // Stored twice so that the sums in `at`, at most 255 + 255 + 1 = 511, need no wrapping.
    for (int i = 0; i < 512; ++i) _perm[i] = p[i & 255];
}

double Noise::at(double x, double y) const {
    const double fx = std::floor(x), fy = std::floor(y);
    // The mask also wraps negatives: x = -0.25 has floor -1, cell 255 and dx 0.75. The pattern
    // repeats every 256 units.
    const int xi = static_cast<int>(static_cast<int64_t>(fx) & 255);
    const int yi = static_cast<int>(static_cast<int64_t>(fy) & 255);
    const double dx = x - fx, dy = y - fy;
    auto corner = [&](int i, int j) { return _perm[_perm[xi + i] + yi + j]; };
    const double n00 = grad(corner(0, 0), dx, dy), n10 = grad(corner(1, 0), dx - 1, dy);
    const double n01 = grad(corner(0, 1), dx, dy - 1), n11 = grad(corner(1, 1), dx - 1, dy - 1);
    const double u = fade(dx), v = fade(dy);
    const double a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    // Unit gradients peak near 0.707 at a cell's centre, so 1.41 stretches the result to about 1.
    return (a + (b - a) * v) * 1.41;
}

// Needs at least one octave, or the final division is 0 / 0.
double Noise::fbm(double x, double y, int octaves, double gain) const {
    double sum = 0.0, amp = 1.0, norm = 0.0, f = 1.0;
    for (int i = 0; i < octaves; ++i) {
        // The shifts keep the layers' lattice points, where the noise is zero, from piling up at
        // the origin.
        sum += amp * at(x * f + 17.3 * i, y * f - 9.1 * i);
        norm += amp;
        amp *= gain;
        f *= 2.0;
    }
    return sum / norm;
}

double Noise::ridged(double x, double y, int octaves, double gain) const {
    double sum = 0.0, amp = 1.0, norm = 0.0, f = 1.0, weight = 1.0;
    for (int i = 0; i < octaves; ++i) {
        double r = 1.0 - std::abs(at(x * f + 31.7 * i, y * f + 5.3 * i));
        r = r * r * weight;
        // The previous layer scales the next: 0.5 gives weight 0.8, and 0.625 or more gives 1, so
        // detail gathers on crests.
        weight = std::clamp(r * 1.6, 0.0, 1.0);
        sum += amp * r;
        norm += amp;
        amp *= gain;
        f *= 2.0;
    }
    return sum / norm;
}

double smoothstep(double e0, double e1, double x) {
    // The edges must differ. Between 2 and 6, x = 3 gives t = 0.25 and a result of about 0.156.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace kestro::content
