/*
 * Stores the command line in two file-level lists that the other methods read; set refills both.
 */
#include "engine/os/args.h"

#include <algorithm>

namespace kestro {

namespace {
std::vector<std::string> all_args;
std::vector<std::string> user_args;
}  // namespace

void Args::init(int argc, char** argv) {
    std::vector<std::string> list;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) list.emplace_back(argv[i]);
    set(std::move(list));
}

void Args::set(std::vector<std::string> all) {
    all_args = std::move(all);
    user_args.clear();
    auto sep = std::find(all_args.begin(), all_args.end(), "--");
    // "x -- y" puts y here, while all_args keeps all three.
    if (sep != all_args.end()) user_args.assign(sep + 1, all_args.end());
}

const std::vector<std::string>& Args::all() {
    return all_args;
}
const std::vector<std::string>& Args::user() {
    return user_args;
}

bool Args::has(const std::string& flag) {
    return std::find(all_args.begin(), all_args.end(), flag) != all_args.end();
}

}  // namespace kestro
