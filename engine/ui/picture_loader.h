#pragma once

#include <memory>
#include <string>

#include "engine/render/canvas.h"

namespace kestro {

// Menu art and covers as straight RGBA8 canvas pictures, read once per file for the whole run.
class PictureLoader {
public:
    // "assets/..." resolves against the data root; a missing or broken file gives nullptr (remembered).
    static std::shared_ptr<const CanvasPicture> load(const std::string& path);
};

}  // namespace kestro
