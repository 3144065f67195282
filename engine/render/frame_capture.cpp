/*
 * Copies the bound framebuffer into top-first RGBA bytes, and encodes such bytes as a PNG in
 * memory first, so a failed encoding never touches the target file.
 */
#include "engine/render/frame_capture.h"

#include <epoxy/gl.h>

#include <cstring>

#include "engine/io/files.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kestro {

std::vector<uint8_t> FrameCapture::read_pixels(int width, int height) {
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    // Rows must be packed without padding to fit the buffer: at an alignment of 8, a 3-pixel row
    // would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL's first row is the bottom one.
    std::vector<uint8_t> out(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + stride * y, rows.data() + stride * (height - 1 - y), stride);
    return out;
}

// stb hands back the &png given by save_png as context, so the encoded bytes collect there.
static void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

bool FrameCapture::save_png(const std::string& path, int width, int height,
                            const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
    Bytes png;
    if (!stbi_write_png_to_func(append_bytes, &png, width, height, 4, rgba.data(), width * 4)) return false;
    return Files::write_atomic(path, png);
}

}  // namespace kestro
