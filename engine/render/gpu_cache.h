#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>

#include "engine/scene/mesh.h"
#include "engine/scene/texture.h"

namespace kestro {

// One mesh surface on the GPU: its vertex arrays in a vertex array object. Missing arrays read fixed
// values (normal up, white colour), set per draw.
struct GpuMesh {
    GLuint vao = 0;
    GLuint buffers[6] = {0, 0, 0, 0, 0, 0};  // positions, normals, tangents, uvs, colours, indices
    GLsizei count = 0;
    GLenum mode = GL_TRIANGLES;
    bool indexed = false;
    bool has[5] = {false, false, false, false, false};
    uint64_t version = 0;
    uint64_t used_frame = 0;
};

// Uploads meshes and textures once per version and keeps them while they are drawn; entries that
// were not drawn for a while are released (their resource is most likely gone).
class GpuCache {
public:
    static constexpr uint64_t KEEP_FRAMES = 600;

    GpuCache() = default;
    ~GpuCache();
    GpuCache(const GpuCache&) = delete;
    GpuCache& operator=(const GpuCache&) = delete;

    // Null for an empty surface.
    const GpuMesh* mesh(const Mesh& mesh, size_t surface);
    // Colour pictures are sRGB (read back as linear light); data pictures (normal, roughness) linear.
    GLuint texture(const Texture& texture, bool srgb, bool mipmaps = true);
    // An R8 or RGBA8 picture owned by the caller, keyed by its address, re-uploaded when version grows.
    GLuint bitmap(const void* key, int width, int height, int channels, const uint8_t* pixels,
                  uint64_t version, bool smooth = true);
    void end_frame();
    uint64_t frame() const { return _frame; }
    size_t mesh_count() const { return _meshes.size(); }
    size_t texture_count() const { return _textures.size(); }

private:
    struct GpuTexture {
        GLuint id = 0;
        uint64_t version = 0;
        uint64_t used_frame = 0;
    };
    struct PairHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& p) const {
            return p.first * 1000003u ^ p.second;
        }
    };
    static void release(GpuMesh& m);
    std::unordered_map<std::pair<uint64_t, uint64_t>, GpuMesh, PairHash> _meshes;
    std::unordered_map<std::pair<uint64_t, uint64_t>, GpuTexture, PairHash> _textures;
    uint64_t _frame = 1;
};

}  // namespace kestro
