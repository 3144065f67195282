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
    // From here on SIGTERM and SIGINT end the process at once with status 0: while the game starts,
    // nothing the player did can be unsaved, and every file is written whole or not at all.
    static void catch_quit_signals();
    // From here on they only note a quit request, which the loop honours like the window's close
    // button; a second one changes nothing.
    static void defer_quit_signals();
    static bool quit_signalled();
};

}  // namespace kestro
