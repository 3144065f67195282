/*
 * Loads an image file, converts its float colours to 8-bit RGBA and shares the result through a
 * cache. Callers asking for the same resolved path get the same immutable picture, which the cache
 * keeps alive.
 */
#include "engine/ui/picture_loader.h"

#include <algorithm>
#include <map>

#include "engine/assets/image_loader.h"
#include "engine/io/paths.h"

namespace kestro {

namespace {
std::shared_ptr<const CanvasPicture> to_picture(const Image& img) {
    auto pic = std::make_shared<CanvasPicture>();
    pic->width = img.width;
    pic->height = img.height;
    pic->rgba.resize(size_t(img.width) * size_t(img.height) * 4);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Color c = img.pixel(x, y);
            // Rows run from the top with 4 bytes a pixel: at width 10, pixel (3, 2) starts at byte
            // 92.
            uint8_t* px = &pic->rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
            const float v[4] = {c.r, c.g, c.b, c.a};
            // Adding 0.5 rounds to nearest instead of truncating, so 0.5 becomes 128.
            for (int k = 0; k < 4; ++k) px[k] = uint8_t(std::clamp(v[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return pic;
}
}  // namespace

std::shared_ptr<const CanvasPicture> PictureLoader::load(const std::string& path) {
    // Keyed by the resolved path, so another data root is another picture.
    static std::map<std::string, std::shared_ptr<const CanvasPicture>> cache;
    const std::string full = Paths::resolve(path);
    if (auto it = cache.find(full); it != cache.end()) return it->second;
    std::shared_ptr<const CanvasPicture> pic;
    if (auto img = ImageLoader::load(full); img && !img->empty()) pic = to_picture(*img);
    // Failures are stored as nullptr too, so a file that appears later is not picked up during
    // this run.
    cache.emplace(full, pic);
    return pic;
}

}  // namespace kestro
