#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/image.h"

namespace kestro::content {

// The four pictures of one surface set, as the game reads them: the base colour (sRGB), the normal map
// (tangent space, x along the picture's columns, y down its rows), roughness and ambient occlusion
// (grey, stored as is).
struct SurfacePictures {
    Image color, normal, rough, ao;
};

// Paints the surface sets the maps name, each from its own seed and tileable in both directions.
class SurfacePainter {
public:
    static constexpr int SIZE = 512;
    // Every set the maps name, in no particular order.
    static std::vector<std::string> names();
    // The real size of one repeat of the set in metres; 0 for a name that is not one of `names()`.
    static float metres(const std::string& name);
    // None for a name that is not one of `names()`.
    static std::optional<SurfacePictures> paint(const std::string& name, int size = SIZE);
    // The same pictures painted once per run and kept (safe from any thread), so the set's files and
    // the models that embed it show one picture; null for an unknown name.
    static const SurfacePictures* painted(const std::string& name, int size = SIZE);
};

}  // namespace kestro::content
