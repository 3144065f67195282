#pragma once

#include <string>
#include <vector>

namespace kestro {

// The command line as two lists: every argument, and the user's ones after "--".
class Args {
public:
    static void init(int argc, char** argv);
    static void set(std::vector<std::string> all);
    static const std::vector<std::string>& all();
    static const std::vector<std::string>& user();
    // A switch given anywhere on the line (before or after "--").
    static bool has(const std::string& flag);
};

}  // namespace kestro
