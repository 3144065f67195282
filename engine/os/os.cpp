#include "engine/os/os.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "engine/os/args.h"

namespace kestro {

namespace {
std::optional<bool> headless_override;
volatile std::sig_atomic_t quit_at_once = 1;
volatile std::sig_atomic_t quit_signal = 0;

void on_quit_signal(int) {
    if (quit_at_once) ::_exit(0);
    quit_signal = 1;
}
}  // namespace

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

void OS::catch_quit_signals() {
    // SDL would turn them into its quit event only while its event system runs, and restores the
    // default action (death by the signal) when it shuts down.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT}) sigaction(sig, &action, nullptr);
}

void OS::defer_quit_signals() {
    quit_at_once = 0;
}

bool OS::quit_signalled() {
    return quit_signal != 0;
}

}  // namespace kestro
