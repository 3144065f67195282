/*
 * Finds the user folder and the data root from environment variables with fallbacks, and builds
 * file paths on them as plain strings. Each root is looked up on first use and kept in a
 * file-level cache, so later changes to the environment go unseen until reload empties both
 * caches.
 */
#include "engine/io/paths.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace kestro {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> cached_user;
std::optional<std::string> cached_data;

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string find_user_dir() {
    // A variable set to an empty string counts as unset. With only HOME=/home/p the result is
    // /home/p/.local/share/kestro.
    if (auto v = env_or_empty("KESTRO_USER_DIR"); !v.empty()) return v;
    if (auto v = env_or_empty("XDG_DATA_HOME"); !v.empty()) return v + "/kestro";
    if (auto v = env_or_empty("HOME"); !v.empty()) return v + "/.local/share/kestro";
    return (fs::temp_directory_path() / "kestro").string();
}

std::string find_data_root() {
    if (auto v = env_or_empty("KESTRO_DATA"); !v.empty()) return v;
    return KESTRO_SOURCE_ROOT;
}
}  // namespace

std::string Paths::user_dir() {
    if (!cached_user) cached_user = find_user_dir();
    return *cached_user;
}

std::string Paths::data_root() {
    if (!cached_data) cached_data = find_data_root();
    return *cached_data;
}

std::string Paths::resolve(const std::string& path) {
    // An empty path stays empty instead of turning into the data root.
    if (path.empty() || path[0] == '/') return path;
    return data_root() + "/" + path;
}

std::string Paths::user_path(const std::string& relative) {
    return user_dir() + "/" + relative;
}

void Paths::reload() {
    cached_user.reset();
    cached_data.reset();
}

}  // namespace kestro
