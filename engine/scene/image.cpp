/*
 * Reads one pixel as a colour from 8-bit or HDR data, giving transparent black outside the image
 * or when it is empty.
 */
#include "engine/scene/image.h"

namespace kestro {

Color Image::pixel(int x, int y) const {
    if (empty() || x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // Rows are tightly packed: with width 4 and 3 channels, pixel (2, 1) starts at (1 * 4 + 2) * 3
    // = 18.
    size_t at = (static_cast<size_t>(y) * width + x) * channels;
    // Alpha starts at 1 so three-channel images come out opaque.
    float v[4] = {0, 0, 0, 1};
    // Bytes are scaled to 0..1, while HDR values pass unchanged and may exceed 1.
    for (int c = 0; c < channels; ++c) v[c] = is_hdr() ? hdr_pixels[at + c] : pixels[at + c] / 255.0f;
    switch (channels) {
        case 1:
            return {v[0], v[0], v[0], 1};
        case 2:
            // Two channels are grey and alpha, so the second value goes to alpha and not to green.
            return {v[0], v[0], v[0], v[1]};
        default:
            return {v[0], v[1], v[2], v[3]};
    }
}

}  // namespace kestro
