#pragma once

#include <string>

namespace kestro {

// Where files live: the per-user data folder (KESTRO_USER_DIR overrides) and the data root holding
// assets/ (KESTRO_DATA overrides), against which "assets/..." paths resolve.
class Paths {
public:
    static std::string user_dir();
    static std::string data_root();
    // "assets/x.png" -> "<data root>/assets/x.png"; absolute paths pass through.
    static std::string resolve(const std::string& path);
    // A path inside the user data folder, e.g. "fpv_settings.json" or "ghosts/map_0.bin".
    static std::string user_path(const std::string& relative);
    // Re-reads the environment (tests change it between cases).
    static void reload();
};

}  // namespace kestro
