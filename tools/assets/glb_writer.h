#pragma once

#include <string>

#include "engine/io/files.h"
#include "engine/scene/node_3d.h"

namespace kestro::content {

// Our scene data as binary glTF: the children of `root` become the scene's nodes (names, transforms,
// children), each mesh node's mesh a glTF mesh with one primitive per surface (positions, normals,
// uvs, vertex colours, 32-bit indices) and each surface's material (the node's active material) a
// glTF material keeping its name, colour, metal/rough, emission, alpha mode and two-sidedness.
// Textures: base colour, normal map, occlusion and the roughness texture, which must be packed as
// glTF reads it (roughness in green, metalness in blue). One with a file path is referenced by that
// path as its uri (relative to the model); one made in code is embedded, as JPEG when opaque, else
// as PNG. Read back by the game's glTF loader into the same data.
class GlbWriter {
public:
    static Bytes encode(const Node3D& root);
    // The same scene as a text .gltf whose buffer is embedded as a data uri.
    static Bytes encode_text(const Node3D& root);
    // Text for a ".gltf" path, binary otherwise.
    static bool write(const std::string& path, const Node3D& root);
};

}  // namespace kestro::content
