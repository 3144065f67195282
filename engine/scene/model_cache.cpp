#include "engine/scene/model_cache.h"

#include <map>

#include "engine/io/gltf_loader.h"
#include "engine/io/paths.h"

namespace kestro {

namespace {
std::map<std::string, std::unique_ptr<Node3D>>& entries() {
    static std::map<std::string, std::unique_ptr<Node3D>> cache;
    return cache;
}
}  // namespace

// Keyed by the file the path names, so a data root set later never sees another root's models.
const Node3D* ModelCache::get(const std::string& path) {
    auto& cache = entries();
    const std::string file = Paths::resolve(path);
    if (auto it = cache.find(file); it != cache.end()) return it->second.get();
    auto [it, _] = cache.emplace(file, GltfLoader::load(file));
    return it->second.get();
}

std::unique_ptr<Node3D> ModelCache::instance(const std::string& path) {
    const Node3D* model = get(path);
    return model ? model->duplicate() : nullptr;
}

bool ModelCache::contains(const std::string& path) {
    return entries().count(Paths::resolve(path)) != 0;
}

}  // namespace kestro
