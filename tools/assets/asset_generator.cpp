/*
 * Collects asset generators in one list that static Add objects fill at start-up, and maps game
 * paths to the output folder.
 */
#include "tools/assets/asset_generator.h"

#include <algorithm>

namespace kestro::content {

namespace {

std::vector<Generator>& registered() {
    // A function's static is built on first use, so an Add in another file can register before
    // this file's own statics are ready.
    static std::vector<Generator> list;
    return list;
}

}  // namespace

std::string AssetFolder::path(const std::string& game_path) const {
    static const std::string PREFIX = "assets/";
    std::string rel = game_path.rfind(PREFIX, 0) == 0 ? game_path.substr(PREFIX.size()) : game_path;
    return root.empty() ? rel : root + "/" + rel;
}

GeneratorRegistry::Add::Add(Generator g) {
    registered().push_back(std::move(g));
}

std::vector<Generator> GeneratorRegistry::all() {
    std::vector<Generator> out = registered();
    std::sort(out.begin(), out.end(), [](const Generator& a, const Generator& b) { return a.name < b.name; });
    return out;
}

const Generator* GeneratorRegistry::find(const std::string& name) {
    for (const Generator& g : registered())
        if (g.name == name) return &g;
    return nullptr;
}

}  // namespace kestro::content
