#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestro::content {

// The asset folder the tool writes into. Paths are given as the game names them ("assets/sky/day.hdr"),
// so a generator and the reader that loads its file share one constant.
struct AssetFolder {
    std::string root;  // the folder itself, holding models/, pbr/, sky/ ...
    // "assets/x/y.png" (or "x/y.png") -> "<root>/x/y.png".
    std::string path(const std::string& game_path) const;
};

// One generator: the files it makes and the function that makes them from fixed seeds. A generator
// runs on a worker thread, so it touches no GL and no shared state beyond the thread-safe caches
// (`OnceCache`); one that renders through the game (`main_thread`) runs on the tool's own thread after
// all the others, so it sees everything they wrote.
struct Generator {
    std::string name;
    std::vector<std::string> outputs;  // game paths, all written by one run of `write`
    std::function<bool(const AssetFolder&)> write;
    bool main_thread = false;
};

// Every generator of the tool. Each generator file adds its own at start-up through a static
// `GeneratorRegistry::Add`, so a new generator is a new file and touches no list.
class GeneratorRegistry {
public:
    struct Add {
        explicit Add(Generator g);
    };
    // In name order, whatever order the files registered in.
    static std::vector<Generator> all();
    static const Generator* find(const std::string& name);
};

}  // namespace kestro::content
