#pragma once

#include <optional>
#include <string>

#include "engine/scene/image.h"
#include "tools/assets/asset_generator.h"

namespace kestro::content {

// The menu's pictures, drawn by the game's own renderer from its own maps on a headless GL context:
// each map's card cover from behind its spawn, and the menu backdrop. Runs on the tool's main thread,
// after the other generators, so the maps are drawn with the content the tool just wrote.
class CoverRenderer {
public:
    static constexpr int COVER_W = 512, COVER_H = 288;
    static constexpr int BACKDROP_W = 1920, BACKDROP_H = 1080;
    static constexpr int BACKDROP_MAP = 3;  // the city at sunset
    // Where a picture is seen from: behind the spawn and above it, looking along the spawn's heading
    // turned by `turn` (radians, counter-clockwise).
    struct View {
        float back, up, ahead, look_up, turn;
    };
    static constexpr View COVER_VIEW{3.0f, 4.0f, 40.0f, 3.0f, 0.0f};
    static constexpr View BACKDROP_VIEW{14.0f, 9.0f, 60.0f, 8.0f, 0.0f};
    // The night forest is dark but by its old lamp, so its cover looks that way.
    static constexpr View FOREST_COVER_VIEW{1.0f, 2.2f, 12.0f, 0.8f, -1.8f};
    static const View& cover_view(int map_id) { return map_id == 1 ? FOREST_COVER_VIEW : COVER_VIEW; }
    // The map as the game builds it, seen from `view`, as an RGBA picture. None when the map has no
    // builder yet (nothing to show) or no GL context can be made here.
    static std::optional<Image> render(int map_id, int width, int height, const View& view);
    // Reads the game's "assets/..." paths from `folder` from now on.
    static void use_folder(const AssetFolder& folder);
};

}  // namespace kestro::content
