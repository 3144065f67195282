/*
 * Loads each model file on its first request and answers later ones from a function-local map.
 * Paths are resolved before any lookup; get, bounds and instance fill the entry when it is new,
 * while contains only looks.
 */
#include "engine/assets/model_cache.h"

#include <map>

#include "engine/assets/gltf_loader.h"
#include "engine/io/paths.h"

namespace kestro {

namespace {
struct Entry {
    std::unique_ptr<Node3D> model;
    std::optional<std::optional<AABB>> bounds;  // outer: measured yet
};
std::map<std::string, Entry>& entries() {
    static std::map<std::string, Entry> cache;
    return cache;
}
// Keyed by the file the path names, so a data root set later never sees another root's models.
Entry& entry(const std::string& path) {
    auto& cache = entries();
    const std::string file = Paths::resolve(path);
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    // A std::map never moves its elements, so the returned reference stays valid when later models
    // are added.
    return cache.emplace(file, Entry{GltfLoader::load(file), std::nullopt}).first->second;
}
}  // namespace

const Node3D* ModelCache::get(const std::string& path) {
    return entry(path).model.get();
}

std::optional<AABB> ModelCache::bounds(const std::string& path) {
    Entry& e = entry(path);
    // Without a model the inner value is none but the outer one is now set, so the dereference
    // below holds.
    if (!e.bounds) e.bounds = e.model ? e.model->subtree_bounds() : std::nullopt;
    return *e.bounds;
}

std::unique_ptr<Node3D> ModelCache::instance(const std::string& path) {
    const Node3D* model = get(path);
    return model ? model->duplicate() : nullptr;
}

bool ModelCache::contains(const std::string& path) {
    return entries().count(Paths::resolve(path)) != 0;
}

}  // namespace kestro
