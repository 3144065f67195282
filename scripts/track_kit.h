#pragma once

#include <string>

namespace kestro {

// The user's own tracks: one file per map in the "tracks" folder of the user data folder.
class TrackKit {
public:
    static constexpr const char* DIR = "tracks/";

    static std::string path(int map_id);
    static bool exists(int map_id);
};

}  // namespace kestro
