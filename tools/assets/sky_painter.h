#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/image.h"

namespace kestro::content {

// Equirectangular sky panoramas in linear light, laid out as the renderer reads them: the top row is
// the zenith, u = 0.5 faces -z and u falls as the view turns counter-clockwise. The sky is a single
// scattering atmosphere (Rayleigh and Mie) lit by the sun, with clouds on a layer above it and, at
// night, stars.
class SkyPainter {
public:
    struct Sky {
        const char* key;
        float own_u;         // where the light stands across the picture, unless the effects turn this sky
        float sun_elev_deg;  // and its height above the horizon
        float light;         // its strength (the moon's is small)
        float turbidity;     // haze: 1 is clean air, 10 an overcast murk
        float cloud_cover;   // 0 clear .. 1 overcast
        bool disc;           // the sun is painted
        bool stars;
    };
    static constexpr int WIDTH = 2048, HEIGHT = 1024;
    static const std::vector<Sky>& skies();
    static const Sky* find(const std::string& key);
    // Where the sky's light stands across the picture: for the skies the world effects turn to their
    // sun, the place they expect it (`WorldFx::SUN_U`); for the others `own_u`.
    static float sun_u(const Sky& sky);
    // None for an unknown key.
    static std::optional<Image> paint(const std::string& key, int width = WIDTH, int height = HEIGHT);
};

}  // namespace kestro::content
