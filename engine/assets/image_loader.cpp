#include "engine/assets/image_loader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#include <stb_image.h>

#include <climits>

#include "engine/core/log.h"
#include "engine/io/files.h"

namespace kestro {

std::optional<Image> ImageLoader::load(const std::string& path) {
    std::optional<Bytes> bytes = Files::read_bytes(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::optional<Image> img = decode(bytes->data(), bytes->size());
    if (!img) Log::warn("Картинка не прочитана: " + path);
    return img;
}

namespace {

bool is_jpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Every Huffman table of a JPEG holds at most 256 codes: the system's decoder writes past its
// tables otherwise. Walks the marker segments (and skips entropy-coded data between them).
bool jpeg_tables_sane(const uint8_t* data, size_t size) {
    size_t i = 2;
    while (i + 4 <= size) {
        if (data[i] != 0xFF) {  // entropy-coded bytes: skip to the next real marker
            ++i;
            continue;
        }
        const uint8_t marker = data[i + 1];
        if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) return true;
        const size_t len = (size_t(data[i + 2]) << 8) | data[i + 3];
        if (len < 2 || i + 2 + len > size) return true;  // truncated: the decoder refuses it itself
        if (marker == 0xC4) {
            size_t p = i + 4, end = i + 2 + len;
            while (p + 17 <= end) {
                size_t codes = 0;
                for (int k = 1; k <= 16; ++k) codes += data[p + k];
                if (codes > 256) return false;
                p += 17 + codes;
            }
        }
        i += 2 + len;
    }
    return true;
}

}  // namespace

std::optional<Image> ImageLoader::decode(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > INT_MAX) return std::nullopt;
    const int len = static_cast<int>(size);
    // The header's size is checked before anything is decoded: a small file may claim gigabytes.
    int w = 0, h = 0, c = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &c) || w <= 0 || h <= 0 ||
        uint64_t(w) * uint64_t(h) > MAX_PIXELS)
        return std::nullopt;
    if (is_jpeg(data, size) && !jpeg_tables_sane(data, size)) return std::nullopt;
    Image img;
    if (stbi_is_hdr_from_memory(data, len)) {
        float* px = stbi_loadf_from_memory(data, len, &img.width, &img.height, &img.channels, 0);
        if (!px) return std::nullopt;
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
