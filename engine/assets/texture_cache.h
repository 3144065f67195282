#pragma once

#include <memory>
#include <string>

#include "engine/scene/texture.h"

namespace kestro {

// Textures by asset path ("assets/..." resolves against the data root), loaded once and kept for
// the whole run, keyed by the file the path names. A missing or unreadable file is remembered as null
// and not looked up again. Main thread only.
class TextureCache {
public:
    static std::shared_ptr<Texture> get(const std::string& path);
    static bool contains(const std::string& path);
};

}  // namespace kestro
