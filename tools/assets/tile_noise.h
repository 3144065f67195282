#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestro::content {

// A smooth step from 0 at e0 to 1 at e1.
inline float sstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Linear light to the sRGB curve pictures are stored in, clamped to 0..1.
inline float to_srgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// A square field of floats that wraps at its edges, so everything drawn into it tiles.
struct Field {
    int size = 0;
    std::vector<float> v;

    explicit Field(int n = 0, float fill = 0.0f) : size(n), v(static_cast<size_t>(n) * n, fill) {}
    float& at(int x, int y) { return v[index(x, y)]; }
    float at(int x, int y) const { return v[index(x, y)]; }
    // Bilinear read at a pixel position, wrapping.
    float sample(float x, float y) const;
    size_t index(int x, int y) const {
        const int xi = ((x % size) + size) % size, yi = ((y % size) + size) % size;
        return static_cast<size_t>(yi) * size + xi;
    }
    // Wrapping box blur of radius r pixels (two passes).
    Field blurred(int r) const;
    // Scaled so its values span 0..1.
    void normalize();
};

// Tileable pattern sources. Every function takes coordinates in 0..1 across the tile and a period in
// cells, so the pattern repeats exactly once across the tile; the same seed gives the same pattern.
class TileNoise {
public:
    // A well mixed 32-bit hash of a lattice point.
    static uint32_t hash(int x, int y, uint32_t seed);
    // Uniform in [0, 1) from the lattice point.
    static float rand01(int x, int y, uint32_t seed);
    // Smooth value noise in 0..1 with `px` cells across the tile and `py` down it.
    static float value(float u, float v, int px, int py, uint32_t seed);
    static float value(float u, float v, int period, uint32_t seed) {
        return value(u, v, period, period, seed);
    }
    // Sum of `octaves` value noises, each twice the cells of the last at `gain` of its weight; 0..1.
    static float fbm(float u, float v, int px, int py, int octaves, uint32_t seed, float gain = 0.5f);
    static float fbm(float u, float v, int period, int octaves, uint32_t seed, float gain = 0.5f) {
        return fbm(u, v, period, period, octaves, seed, gain);
    }
    // Cellular pattern with `period` cells across the tile: the distances (in cells) to the nearest
    // and second nearest feature point, and the hash of the nearest cell.
    struct Cell {
        float f1, f2;
        uint32_t id;
        float cx, cy;  // the nearest feature point, in cells
    };
    static Cell cellular(float u, float v, int px, int py, uint32_t seed, float jitter = 0.9f);
    static Cell cellular(float u, float v, int period, uint32_t seed, float jitter = 0.9f) {
        return cellular(u, v, period, period, seed, jitter);
    }
};

}  // namespace kestro::content
