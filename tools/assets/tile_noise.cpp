/*
 * Builds repeating patterns from a hash of integer lattice points, and filters square fields that
 * wrap at their edges. Value noise and cellular noise both wrap lattice coordinates before
 * hashing, so opposite edges of a tile read the same random numbers. Layered noise sums value
 * noise at doubling periods. No state is kept between calls.
 */
#include "tools/assets/tile_noise.h"

#include <algorithm>
#include <cmath>

namespace kestro::content {

float Field::sample(float x, float y) const {
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
}

Field Field::blurred(int r) const {
    if (r <= 0) return *this;
    Field tmp(size), out(size);
    const float k = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < size; ++y) {
        float sum = 0.0f;
        for (int i = -r; i <= r; ++i) sum += at(i, y);
        for (int x = 0; x < size; ++x) {
            tmp.at(x, y) = sum * k;
            // Slides the window one pixel, so the cost per pixel doesn't grow with r. With r = 1,
            // moving on from x = 0 adds pixel 2 and drops pixel -1, which `at` wraps.
            sum += at(x + r + 1, y) - at(x - r, y);
        }
    }
    for (int x = 0; x < size; ++x) {
        float sum = 0.0f;
        for (int i = -r; i <= r; ++i) sum += tmp.at(x, i);
        for (int y = 0; y < size; ++y) {
            out.at(x, y) = sum * k;
            sum += tmp.at(x, y + r + 1) - tmp.at(x, y - r);
        }
    }
    return out;
}

void Field::normalize() {
    if (v.empty()) return;
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // Copied before the loop, which overwrites the elements lo and hi point to. The floor on the
    // span turns a constant field into zeros instead of dividing by zero.
    const float a = *lo, span = std::max(*hi - *lo, 1e-6f);
    for (float& x : v) x = (x - a) / span;
}

uint32_t TileNoise::hash(int x, int y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float TileNoise::rand01(int x, int y, uint32_t seed) {
    // 24 bits fit a float exactly, so the largest result stays below 1 instead of rounding up to
    // it.
    return static_cast<float>(hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

namespace {

int wrap(int i, int n) {
    // % keeps the sign of i: -1 over 5 gives -1, and adding n makes it 4.
    return ((i % n) + n) % n;
}

float smooth(float t) {
    // Slope and curvature are zero at 0 and 1, so neighbouring cells join without a crease.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

}  // namespace

float TileNoise::value(float u, float v, int px, int py, uint32_t seed) {
    const float x = u * px, y = v * py;
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    // With px = 4 the last cell's right corner is column 4, which wraps to column 0.
    auto r = [&](int i, int j) { return rand01(wrap(x0 + i, px), wrap(y0 + j, py), seed); };
    const float a = r(0, 0) + (r(1, 0) - r(0, 0)) * tx;
    const float b = r(0, 1) + (r(1, 1) - r(0, 1)) * tx;
    return a + (b - a) * ty;
}

float TileNoise::fbm(float u, float v, int px, int py, int octaves, uint32_t seed, float gain) {
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += value(u, v, px << o, py << o, seed + 1013u * o) * weight;
        total += weight;
        weight *= gain;
    }
    // Dividing by the summed weights keeps the range at 0..1; at least one octave is needed.
    return sum / total;
}

TileNoise::Cell TileNoise::cellular(float u, float v, int px, int py, uint32_t seed, float jitter) {
    const float x = u * px, y = v * py;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    Cell best{1e9f, 1e9f, 0, 0.0f, 0.0f};
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            const int wx = wrap(gx, px), wy = wrap(gy, py);
            // Positions use the unwrapped cell, so distances stay right across the tile's edge,
            // while the hash uses the wrapped one. These names hide the periods from here on, so
            // wrapping must come first.
            const float px = gx + 0.5f + (rand01(wx, wy, seed) - 0.5f) * jitter;
            const float py = gy + 0.5f + (rand01(wx, wy, seed + 77u) - 0.5f) * jitter;
            const float d = std::hypot(px - x, py - y);
            if (d < best.f1) {
                // The old nearest becomes second nearest before it is overwritten.
                best.f2 = best.f1;
                best.f1 = d;
                best.id = hash(wx, wy, seed + 191u);
                best.cx = px;
                best.cy = py;
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    return best;
}

}  // namespace kestro::content
