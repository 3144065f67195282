#pragma once

#include <array>
#include <cstdint>

namespace kestro::content {

// Seeded 2-D gradient noise and its sums, the same on every machine: the base of the generated
// terrain (and of any pattern a generator wants). Values of `at` lie in about -1..1.
class Noise {
public:
    explicit Noise(uint64_t seed);
    double at(double x, double y) const;
    // `octaves` layers, each at twice the frequency and `gain` times the amplitude; normalised to -1..1.
    double fbm(double x, double y, int octaves, double gain = 0.5) const;
    // Sharp crests where the noise crosses zero, 0..1: mountain ridges.
    double ridged(double x, double y, int octaves, double gain = 0.5) const;

private:
    std::array<uint8_t, 512> _perm{};
};

double smoothstep(double e0, double e1, double x);

}  // namespace kestro::content
