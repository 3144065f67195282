#include "engine/assets/image_loader.h"

#include <cstdlib>
#include <cstring>

namespace kestro {
namespace {

// The decoder writes its finished picture straight into the Image's own buffer: while a decode runs,
// the first allocation of the picture's size (or one byte more, as the JPEG decoder asks) is that
// buffer. Anything else (and a decode that ends up elsewhere after all, e.g. a PNG whose transparency
// adds a channel) takes the heap as usual.
struct DecodeTarget {
    void* data = nullptr;
    size_t bytes = 0;
    bool handed = false;
};
thread_local DecodeTarget* t_target = nullptr;

bool is_target(const void* p) {
    return t_target && p && p == t_target->data;
}

void* stb_malloc(size_t n) {
    if (t_target && !t_target->handed && (n == t_target->bytes || n == t_target->bytes + 1)) {
        t_target->handed = true;
        return t_target->data;
    }
    return std::malloc(n);
}

void* stb_realloc(void* p, size_t n) {
    if (!is_target(p)) return std::realloc(p, n);
    void* moved = std::malloc(n);
    if (moved) std::memcpy(moved, p, std::min(n, t_target->bytes + 1));
    return moved;
}

void stb_free(void* p) {
    if (!is_target(p)) std::free(p);
}

}  // namespace
}  // namespace kestro

#define STBI_MALLOC(n) kestro::stb_malloc(n)
#define STBI_REALLOC(p, n) kestro::stb_realloc(p, n)
#define STBI_FREE(p) kestro::stb_free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#include <stb_image.h>

#include <algorithm>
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

// Runs `load` with `out`, sized to the `count` values the header promises, as the decode target. Where
// the picture landed elsewhere after all it is copied over once.
template <class T, class Load>
bool decode_into(std::vector<T>& out, size_t count, const Image& img, Load load) {
    out.resize(count + 1);  // the spare element holds the byte a JPEG decode asks for beyond the picture
    DecodeTarget target{out.data(), count * sizeof(T)};
    t_target = &target;
    T* px = load();
    t_target = nullptr;
    if (!px) return false;
    if (px != out.data()) {
        out.assign(px, px + size_t(img.width) * size_t(img.height) * size_t(img.channels));
        stbi_image_free(px);
    } else {
        out.resize(count);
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
    const size_t count = size_t(w) * size_t(h) * size_t(c);
    const bool ok =
        stbi_is_hdr_from_memory(data, len)
            ? decode_into(img.hdr_pixels, count, img,
                          [&] {
                              return stbi_loadf_from_memory(data, len, &img.width, &img.height, &img.channels,
                                                            0);
                          })
            : decode_into(img.pixels, count, img, [&] {
                  return stbi_load_from_memory(data, len, &img.width, &img.height, &img.channels, 0);
              });
    if (!ok) return std::nullopt;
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
