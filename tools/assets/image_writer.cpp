/*
 * Encodes pictures as PNG, JPEG or Radiance HDR in memory with stb_image_write, then hands the
 * bytes to an atomic file write. Failure travels as an empty buffer: a picture that does not pass
 * the checks yields no bytes, and saving then returns false without writing.
 */
#include "tools/assets/image_writer.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kestro::content {

namespace {

// stb may deliver the output in several pieces, so each is added to the end of the buffer.
void append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

bool fits(const Image& img) {
    // Negative sizes are clamped before the conversion to unsigned. The count is in channel
    // values, not bytes: 4 x 2 pixels with 3 channels need 24.
    const size_t n = static_cast<size_t>(std::max(img.width, 0)) * std::max(img.height, 0) * img.channels;
    return !img.empty() && img.channels >= 1 && img.channels <= 4 &&
           (img.is_hdr() ? img.hdr_pixels.size() : img.pixels.size()) == n;
}

bool save(const std::string& path, const Bytes& bytes) {
    return !bytes.empty() && Files::write_atomic(path, bytes);
}

}  // namespace

Bytes ImageWriter::png_bytes(const Image& img) {
    Bytes out;
    if (fits(img) && !img.is_hdr())
        stbi_write_png_to_func(append, &out, img.width, img.height, img.channels, img.pixels.data(),
                               img.width * img.channels);
    return out;
}

bool ImageWriter::png(const std::string& path, const Image& img) {
    return save(path, png_bytes(img));
}

Bytes ImageWriter::jpg_bytes(const Image& img, int quality) {
    Bytes out;
    if (fits(img) && !img.is_hdr())
        stbi_write_jpg_to_func(append, &out, img.width, img.height, img.channels, img.pixels.data(), quality);
    return out;
}

bool ImageWriter::jpg(const std::string& path, const Image& img, int quality) {
    return save(path, jpg_bytes(img, quality));
}

bool ImageWriter::hdr(const std::string& path, const Image& img) {
    Bytes out;
    if (fits(img) && img.is_hdr() && img.channels >= 3)
        stbi_write_hdr_to_func(append, &out, img.width, img.height, img.channels, img.hdr_pixels.data());
    return save(path, out);
}

}  // namespace kestro::content
