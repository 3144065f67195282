#include "engine/os/os.h"

#include <cstdlib>

#include "engine/os/args.h"

namespace kestro {

namespace {
std::optional<bool> headless_override;
}

bool OS::is_headless() {
    if (headless_override) return *headless_override;
    if (Args::has("--headless")) return true;
    auto driver = env("SDL_VIDEODRIVER");
    if (driver && (*driver == "dummy")) return true;
    if (driver && *driver == "offscreen") return false;
    return !env("DISPLAY") && !env("WAYLAND_DISPLAY");
}

void OS::set_headless(bool headless) {
    headless_override = headless;
}

std::optional<std::string> OS::env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace kestro
