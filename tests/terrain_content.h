#pragma once

// The generated terrain content (the three terrain maps' models, height grids and track points)
// written into a test's data root by the content tool's own generators.

#include <string>
#include <vector>

#include "map_fixtures.h"
#include "tools/assets/content_tool.h"

namespace kestro::fixtures {

inline const std::vector<std::string> TERRAIN_GENERATORS = {"terrain_desert", "terrain_hillclimb",
                                                            "terrain_mountains"};

inline std::vector<content::Generator> terrain_generators() {
    std::vector<content::Generator> out;
    for (const std::string& name : TERRAIN_GENERATORS)
        if (const content::Generator* g = content::GeneratorRegistry::find(name)) out.push_back(*g);
    return out;
}

inline content::ContentTool::Report write_terrain_content(const DataRoot& data) {
    return content::ContentTool::run(content::AssetFolder{(data.dir / "assets").string()}, true, 3,
                                     terrain_generators());
}

}  // namespace kestro::fixtures
