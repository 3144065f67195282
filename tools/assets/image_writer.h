#pragma once

#include <string>

#include "engine/io/files.h"
#include "engine/scene/image.h"

namespace kestro::content {

// Pictures to files (through stb's writer), each written atomically with its folders made. An empty
// picture, or one whose pixel array does not match its size, is refused.
class ImageWriter {
public:
    static Bytes png_bytes(const Image& img);
    static bool png(const std::string& path, const Image& img);
    static Bytes jpg_bytes(const Image& img, int quality = 90);
    static bool jpg(const std::string& path, const Image& img, int quality = 90);
    // Radiance HDR from the picture's linear floats (3 or 4 channels).
    static bool hdr(const std::string& path, const Image& img);
};

}  // namespace kestro::content
