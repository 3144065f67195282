#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/math_types.h"

namespace kestro {

// Decoded picture in memory, rows top to bottom. 8-bit pictures fill `pixels`; HDR pictures fill
// `hdr_pixels` with linear floats. `channels` is 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA).
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    std::vector<float> hdr_pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    bool is_hdr() const { return !hdr_pixels.empty(); }
    bool has_alpha() const { return channels == 2 || channels == 4; }
    // Colour of a texel, 8-bit values scaled to 0..1; grey fills r, g and b; missing alpha is 1.
    Color pixel(int x, int y) const;
};

}  // namespace kestro
