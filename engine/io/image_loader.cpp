/*
 * Turns PNG, JPEG and HDR bytes held in memory into an Image through stb_image, whose
 * implementation is compiled into this unit. Both calls that take a path read the whole file
 * through Files first; load then passes the bytes to decode, while probe parses only the header,
 * so its true does not promise that decode will succeed. A failed read or decode comes back as
 * nullopt or false.
 */
#include "engine/io/image_loader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#include <stb_image.h>

#include <climits>

#include "engine/io/files.h"

namespace kestro {

std::optional<Image> ImageLoader::load(const std::string& path) {
    std::optional<Bytes> bytes = Files::read_bytes(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    return decode(bytes->data(), bytes->size());
}

std::optional<Image> ImageLoader::decode(const uint8_t* data, size_t size) {
    // stb_image takes the length as an int, so a larger size has to be turned away before the
    // cast.
    if (!data || size == 0 || size > INT_MAX) return std::nullopt;
    const int len = static_cast<int>(size);
    Image img;
    if (stbi_is_hdr_from_memory(data, len)) {
        float* px = stbi_loadf_from_memory(data, len, &img.width, &img.height, &img.channels, 0);
        if (!px) return std::nullopt;
        // The 0 passed above keeps the file's own channel count, so a 4x2 RGB image copies 24
        // floats.
        img.hdr_pixels.assign(px, px + static_cast<size_t>(img.width) * img.height * img.channels);
        stbi_image_free(px);
    } else {
        uint8_t* px = stbi_load_from_memory(data, len, &img.width, &img.height, &img.channels, 0);
        if (!px) return std::nullopt;
        img.pixels.assign(px, px + static_cast<size_t>(img.width) * img.height * img.channels);
        stbi_image_free(px);
    }
    if (img.empty()) return std::nullopt;
    return img;
}

bool ImageLoader::probe(const std::string& path) {
    std::optional<Bytes> bytes = Files::read_bytes(path);
    if (!bytes || bytes->empty() || bytes->size() > INT_MAX) return false;
    int w = 0, h = 0, c = 0;
    return stbi_info_from_memory(bytes->data(), static_cast<int>(bytes->size()), &w, &h, &c) != 0;
}

}  // namespace kestro
