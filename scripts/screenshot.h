#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestro {

// The player's screenshots (F12): "screenshots/shot_<ms>.png" in the user folder, <ms> the
// milliseconds since the game started; a name already taken moves on to the next free millisecond.
class Screenshot {
public:
    // How a frame reaches the disk (the loop's PNG writer; tests put their own).
    using PngWriter = std::function<bool(const std::string&, int, int, const std::vector<uint8_t>&)>;

    struct Result {
        std::string path;
        bool saved = false;
    };

    static std::string path(int64_t msec);
    // Makes the folder when missing and writes the frame under the first free name from now on.
    static Result save(int width, int height, const std::vector<uint8_t>& rgba, const PngWriter& writer);
};

}  // namespace kestro
