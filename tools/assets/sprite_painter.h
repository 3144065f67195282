#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/image.h"

namespace kestro::content {

// Pictures with alpha: the tree billboards (each tree standing on the bottom edge, its trunk touching
// the last row, symmetric enough to read as that tree from any side), the firefly glow and the moon.
class SpritePainter {
public:
    static constexpr int TREE_W = 576, TREE_H = 1024;
    // The billboard file names below the billboard folder: "tree_fir.png" ...
    static std::vector<std::string> trees();
    // None for a name that is not one of `trees()`.
    static std::optional<Image> tree(const std::string& file);
    static Image firefly(int size = 64);
    static Image moon(int size = 256);
};

}  // namespace kestro::content
