// kestro_assets: writes the game's own content into the asset folder from fixed seeds.
//   kestro_assets [--force] [--only NAME[,NAME...]] [--list] [FOLDER]
// FOLDER defaults to the asset folder the game reads (assets/ beside the project, or KESTRO_DATA's).
// Only generators whose files are missing run, unless --force.

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/paths.h"
#include "tools/assets/content_tool.h"

using namespace kestro;
using namespace kestro::content;

namespace {

// The machine is shared with the build: at most this many generators at once.
constexpr int MAX_THREADS = 8;

std::vector<std::string> split_names(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) out.push_back(name);
    return out;
}

void print_list(const char* what, const std::vector<std::string>& names) {
    for (const std::string& n : names) std::printf("%s %s\n", what, n.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool force = false;
    std::vector<std::string> only;
    std::string folder = Paths::resolve("assets");
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--force") {
            force = true;
        } else if (arg == "--only" && i + 1 < argc) {
            only = split_names(argv[++i]);
        } else if (arg == "--list") {
            for (const Generator& g : GeneratorRegistry::all()) {
                std::printf("%s\n", g.name.c_str());
                for (const std::string& out : g.outputs) std::printf("  %s\n", out.c_str());
            }
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "usage: %s [--force] [--only NAME[,NAME...]] [--list] [FOLDER]\n", argv[0]);
            return 2;
        } else {
            folder = arg;
        }
    }
    std::vector<Generator> generators;
    for (const std::string& name : only) {
        const Generator* g = GeneratorRegistry::find(name);
        if (!g) {
            std::fprintf(stderr, "unknown generator: %s\n", name.c_str());
            return 2;
        }
        generators.push_back(*g);
    }
    if (only.empty()) generators = GeneratorRegistry::all();
    int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MAX_THREADS);
    ContentTool::Report report = ContentTool::run(AssetFolder{folder}, force, threads, generators);
    print_list("written", report.written);
    print_list("FAILED", report.failed);
    std::printf("%zu written, %zu already there, %zu failed in %.1f s (%s)\n", report.written.size(),
                report.skipped.size(), report.failed.size(), report.seconds, folder.c_str());
    return report.failed.empty() ? 0 : 1;
}
