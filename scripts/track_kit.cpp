#include "scripts/track_kit.h"

#include "engine/io/files.h"
#include "engine/io/paths.h"

namespace kestro {

std::string TrackKit::path(int map_id) {
    return Paths::user_path(std::string(DIR) + "map_" + std::to_string(map_id) + ".json");
}

bool TrackKit::exists(int map_id) {
    return Files::exists(path(map_id));
}

}  // namespace kestro
