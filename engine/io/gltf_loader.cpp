/*
 * Checks whether a path exists and is not a folder, asking Files for both answers.
 */
#include "engine/io/gltf_loader.h"

#include "engine/io/files.h"

namespace kestro {

std::unique_ptr<Node3D> GltfLoader::load(const std::string& path) {
    if (!exists(path)) return nullptr;
    return nullptr;
}

bool GltfLoader::exists(const std::string& path) {
    return Files::exists(path) && !Files::is_dir(path);
}

}  // namespace kestro
