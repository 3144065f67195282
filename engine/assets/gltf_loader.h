#pragma once

#include <memory>
#include <string>

#include "engine/scene/node_3d.h"

namespace kestro {

// glTF 2.0 (.gltf with its files, or .glb) into a subtree of CPU meshes and materials. The result
// is an identity root named after the file holding the scene's nodes, which keep their names,
// transforms, mesh and material names. A missing or broken file gives null, never a crash.
class GltfLoader {
public:
    static std::unique_ptr<Node3D> load(const std::string& path);
    // Whether a file is there to load (no parsing).
    static bool exists(const std::string& path);
};

}  // namespace kestro
