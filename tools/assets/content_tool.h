#pragma once

#include <string>
#include <vector>

#include "tools/assets/asset_generator.h"

namespace kestro::content {

// Runs the generators whose files are missing (all of them with `force`), in parallel on the worker
// pool, and says what happened.
class ContentTool {
public:
    struct Report {
        std::vector<std::string> written;  // generator names
        std::vector<std::string> skipped;  // all their files were there
        std::vector<std::string> failed;
        double seconds = 0.0;
    };
    static Report run(const AssetFolder& folder, bool force, int threads,
                      const std::vector<Generator>& generators);
    // Whether every file of `g` is in the folder.
    static bool complete(const Generator& g, const AssetFolder& folder);
};

}  // namespace kestro::content
