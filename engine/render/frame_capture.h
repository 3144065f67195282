#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestro {

// Reads the bound framebuffer back to the CPU and writes PNG files.
class FrameCapture {
public:
    // RGBA8 pixels of the bound read framebuffer, top row first.
    static std::vector<uint8_t> read_pixels(int width, int height);
    // Creates missing folders and writes atomically; false when the file cannot be written.
    static bool save_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
};

}  // namespace kestro
