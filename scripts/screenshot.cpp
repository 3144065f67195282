#include "scripts/screenshot.h"

#include "engine/core/clock.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"

namespace kestro {

namespace {
constexpr const char* FOLDER = "screenshots";
}  // namespace

std::string Screenshot::path(int64_t msec) {
    return Paths::user_path(std::string(FOLDER) + "/shot_" + std::to_string(msec) + ".png");
}

Screenshot::Result Screenshot::save(int width, int height, const std::vector<uint8_t>& rgba,
                                    const PngWriter& writer) {
    // Never overwrite: a name taken already moves on to the next free millisecond.
    int64_t msec = Clock::ticks_msec();
    while (Files::exists(path(msec))) ++msec;
    Result out{path(msec)};
    Files::make_dirs(Paths::user_path(FOLDER));
    out.saved = writer && writer(out.path, width, height, rgba);
    return out;
}

}  // namespace kestro
