#pragma once

#include <optional>
#include <string>

namespace kestro {

// Facts about the machine the game runs on.
class OS {
public:
    // --headless, or no display at all: logic runs with no window and no GL.
    static bool is_headless();
    static void set_headless(bool headless);
    static bool is_phone() { return false; }
    static std::optional<std::string> env(const std::string& name);
};

}  // namespace kestro
