/*
 * Turns meshes, textures and caller-owned bitmaps into GL objects on first request and hands back
 * the same objects while their version stays the same. A successful lookup stamps its entry with
 * the current frame number; end_frame() advances that number and now and then deletes entries
 * whose stamp is too old. Uploads and deletions are GL calls, the destructor's included, so the
 * context must be current.
 */
#include "engine/render/gpu_cache.h"

#include <algorithm>
#include <string>

namespace kestro {

GpuCache::~GpuCache() {
    for (auto& [k, m] : _meshes) release(m);
    for (auto& [k, t] : _textures) glDeleteTextures(1, &t.id);
}

void GpuCache::release(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(6, m.buffers);
    m = GpuMesh{};
}

// Elements are tightly packed floats, so sizeof(T) is the stride. The attribute pointer is
// recorded in the bound vertex array object, which the caller must bind first.
template <class T>
static GLuint upload_array(GLuint& buffer, const std::vector<T>& data, GLuint location, GLint components) {
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, sizeof(T), nullptr);
    return buffer;
}

// The returned pointer refers to the map's own entry: later insertions leave it valid, but a sweep
// in end_frame() may erase it.
const GpuMesh* GpuCache::mesh(const Mesh& mesh, size_t surface) {
    if (surface >= mesh.surface_count()) return nullptr;
    const MeshSurface& s = mesh.surface(surface);
    if (s.vertices.empty()) return nullptr;
    GpuMesh& m = _meshes[{mesh.id(), surface}];
    m.used_frame = _frame;
    // A new entry has vao 0, so it is uploaded even when the mesh's version is 0 as well.
    if (m.vao && m.version == mesh.version()) return &m;
    // Releasing resets the whole entry, so an array absent from the new version doesn't stay
    // flagged in has. It also clears used_frame, which is why the stamp is set again below.
    if (m.vao) release(m);
    m.version = mesh.version();
    m.used_frame = _frame;
    const size_t n = s.vertices.size();
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    upload_array(m.buffers[0], s.vertices, 0, 3);
    m.has[0] = true;
    // An optional array counts only when it has one element per vertex; a shorter one would let
    // the draw read past its buffer.
    if (s.normals.size() == n) m.has[1] = upload_array(m.buffers[1], s.normals, 1, 3) != 0;
    if (s.tangents.size() == n) m.has[2] = upload_array(m.buffers[2], s.tangents, 2, 4) != 0;
    if (s.uvs.size() == n) m.has[3] = upload_array(m.buffers[3], s.uvs, 3, 2) != 0;
    if (s.colors.size() == n) m.has[4] = upload_array(m.buffers[4], s.colors, 4, 4) != 0;
    if (!s.indices.empty()) {
        glGenBuffers(1, &m.buffers[5]);
        // The index buffer binding belongs to the vertex array object, so it must happen while
        // that is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.buffers[5]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.indices.size() * sizeof(uint32_t)),
                     s.indices.data(), GL_STATIC_DRAW);
        m.indexed = true;
    }
    m.count = static_cast<GLsizei>(s.index_or_vertex_count());
    m.mode = s.primitive == PrimitiveType::Lines    ? GL_LINES
             : s.primitive == PrimitiveType::Points ? GL_POINTS
                                                    : GL_TRIANGLES;
    glBindVertexArray(0);
    return &m;
}

// Anisotropic filtering is nearly free on graphics hardware, but a software rasteriser takes every
// extra sample on the CPU: on Mesa's it more than doubled the cost of a textured flight frame, even at
// 2x. There mipmapped trilinear filtering stands alone.
static float max_anisotropy() {
    // Worked out once, on the first call, which therefore needs a current context.
    static const float level = [] {
        if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) return 1.0f;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string name = renderer ? renderer : "";
        for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
            if (name.find(software) != std::string::npos) return 1.0f;
        return 8.0f;
    }();
    return level;
}

// Acts on the currently bound texture, and level 0 must already be uploaded because the mipmaps
// are generated from it.
static void set_sampling(bool mipmaps, bool smooth) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    !smooth   ? GL_NEAREST
                    : mipmaps ? GL_LINEAR_MIPMAP_LINEAR
                              : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        if (max_anisotropy() > 1.0f) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, max_anisotropy());
    }
}

GLuint GpuCache::texture(const Texture& texture, bool srgb, bool mipmaps) {
    // The second key part separates the kinds: 0 for linear, 1 for sRGB, 2 for bitmap(). One
    // texture used both ways gets two GL objects, since the encoding is fixed at upload.
    GpuTexture& t = _textures[{texture.id(), srgb ? 1u : 0u}];
    t.used_frame = _frame;
    if (t.id && t.version == texture.version()) return t.id;
    // A changed version keeps its texture name; glTexImage2D below replaces the storage, so the
    // size may change too.
    if (!t.id) glGenTextures(1, &t.id);
    t.version = texture.version();
    const Image& img = texture.image();
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Rows arrive unpadded: a 5-pixel RGB row is 15 bytes, where the default alignment of 4 would
    // step 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Indexed by channel count; the clamp below keeps the index within 1 to 4.
    static const GLenum FORMATS[] = {GL_RED, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const int ch = std::clamp(img.channels, 1, 4);
    if (img.is_hdr()) {
        glTexImage2D(GL_TEXTURE_2D, 0, ch >= 3 ? GL_RGB16F : GL_R16F, img.width, img.height, 0, FORMATS[ch],
                     GL_FLOAT, img.hdr_pixels.data());
    } else {
        GLint internal =
            ch >= 3 ? (srgb ? (ch == 4 ? GL_SRGB8_ALPHA8 : GL_SRGB8) : (ch == 4 ? GL_RGBA8 : GL_RGB8))
                    : (ch == 2 ? GL_RG8 : GL_R8);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, img.width, img.height, 0, FORMATS[ch], GL_UNSIGNED_BYTE,
                     img.pixels.data());
    }
    if (ch == 1) {
        // Grey pictures read as grey in every channel, with full alpha.
        GLint swizzle[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else if (ch == 2) {
        // Two channels are grey and alpha: the second is read as alpha.
        GLint swizzle[] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    set_sampling(mipmaps, true);
    return t.id;
}

GLuint GpuCache::bitmap(const void* key, int width, int height, int channels, const uint8_t* pixels,
                        uint64_t version, bool smooth) {
    // The address is the identity, so a different picture later placed at the same address is
    // uploaded only if its version differs.
    GpuTexture& t = _textures[{reinterpret_cast<uintptr_t>(key), 2u}];
    t.used_frame = _frame;
    if (t.id && t.version == version) return t.id;
    if (!t.id) glGenTextures(1, &t.id);
    t.version = version;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Any channel count other than 1 is read as four bytes per pixel.
    const bool grey = channels == 1;
    glTexImage2D(GL_TEXTURE_2D, 0, grey ? GL_R8 : GL_RGBA8, width, height, 0, grey ? GL_RED : GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    set_sampling(false, smooth);
    return t.id;
}

void GpuCache::end_frame() {
    ++_frame;
    // Sweeping on every 120th frame spares the others the walk. An entry last used in frame 5
    // survives the sweep at 600, being 595 frames old, and goes at 720.
    if (_frame % 120 != 0) return;
    for (auto it = _meshes.begin(); it != _meshes.end();) {
        if (_frame - it->second.used_frame > KEEP_FRAMES) {
            release(it->second);
            // erase() returns the next entry, so the loop advances only in the other branch.
            it = _meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (_frame - it->second.used_frame > KEEP_FRAMES) {
            glDeleteTextures(1, &it->second.id);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kestro
