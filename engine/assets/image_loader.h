#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/image.h"

namespace kestro {

// PNG, JPG and HDR pictures through stb_image (this file holds the library's one implementation).
// Never throws: a missing or broken picture is an empty result.
class ImageLoader {
public:
    // Larger pictures are refused before decoding (8192 x 8192).
    static constexpr uint64_t MAX_PIXELS = uint64_t(8192) * 8192;

    // HDR files decode to linear floats, the others to 8-bit channels as stored.
    static std::optional<Image> load(const std::string& path);
    static std::optional<Image> decode(const uint8_t* data, size_t size);
    // Whether the file exists and its header reads as a picture (no decoding).
    static bool probe(const std::string& path);
};

}  // namespace kestro
