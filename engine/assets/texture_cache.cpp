/*
 * Turns picture files into shared textures, decoding a file on its first request and handing out
 * the same texture afterwards. The map keeps its own reference, so a texture outlives the callers
 * that drop it.
 */
#include "engine/assets/texture_cache.h"

#include <map>

#include "engine/assets/image_loader.h"
#include "engine/io/paths.h"

namespace kestro {

namespace {
std::map<std::string, std::shared_ptr<Texture>>& entries() {
    static std::map<std::string, std::shared_ptr<Texture>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<Texture> TextureCache::get(const std::string& path) {
    auto& cache = entries();
    const std::string file = Paths::resolve(path);
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    std::shared_ptr<Texture> tex;
    if (std::optional<Image> img = ImageLoader::load(file)) {
        tex = std::make_shared<Texture>(std::make_shared<const Image>(std::move(*img)), path);
        // Another path that resolves to the same file later gets this texture, still named by the
        // first path.
        tex->set_resource_name(path);
    }
    cache.emplace(file, tex);
    return tex;
}

bool TextureCache::contains(const std::string& path) {
    return entries().count(Paths::resolve(path)) != 0;
}

}  // namespace kestro
