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

const Node3D* ModelCache::get(const std::string& path) {
    auto& cache = entries();
    if (auto it = cache.find(path); it != cache.end()) return it->second.get();
    auto [it, _] = cache.emplace(path, GltfLoader::load(Paths::resolve(path)));
    return it->second.get();
}

std::unique_ptr<Node3D> ModelCache::instance(const std::string& path) {
    const Node3D* model = get(path);
    return model ? model->duplicate() : nullptr;
}

bool ModelCache::contains(const std::string& path) {
    return entries().count(path) != 0;
}

}  // namespace kestro
