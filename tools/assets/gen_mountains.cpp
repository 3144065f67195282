// The mountains: ridged peaks up to 640 m over 5 x 5 km around a valley that runs through the start.

#include <cmath>

#include "scripts/maps/maps.h"
#include "tools/assets/noise.h"
#include "tools/assets/terrain_surface.h"

namespace kestro::content {

namespace {

constexpr uint64_t SEED = 5021;
constexpr double HALF_EXTENT = 2500.0;
constexpr int CELLS = 256;
constexpr int GRID_PER_CELL = 4;
constexpr double PEAK_M = 640.0;
constexpr double VALLEY_FLOOR_M = 40.0;
// The valley through the spawn search's centre, along this direction.
const Vec2 VALLEY_AT{-800.0f, 760.0f};
const Vec2 VALLEY_DIR = glm::normalize(Vec2(0.8f, -0.6f));

class Mountains {
public:
    // raw_peak can run here because _n is already built and relief does not read _peak_scale.
    Mountains() : _n(SEED) { _peak_scale = PEAK_M / raw_peak(); }

    // PEAK_M is the rise above the valley floor, so the highest sampled point lies at 40 + 640 =
    // 680 m.
    double height(double x, double z) const { return VALLEY_FLOOR_M + _peak_scale * relief(x, z); }

    int classify(const Vec3& c, const Vec3& n) const {
        // For a unit normal this is 0 on flat ground and 1 on a vertical face; the 0.3 limit below
        // means n.y under 0.7, about 46 degrees.
        const double slope = 1.0 - n.y;
        const double snow_line = 470.0 + 45.0 * _n.at(c.x / 300.0, c.z / 300.0);
        // Snow is tested before rock, or the height test below would claim the summits: at 600 m a
        // slope of 0.4 gives SNOW and one of 0.5 gives ROCK.
        if (c.y > snow_line && slope < 0.45) return SNOW;
        if (slope > 0.3 || c.y > 400.0) return ROCK;
        if (slope > 0.16) return SCREE;
        return GRASS;
    }

    Color colour(const Vec3& p, const Vec3&) const {
        const float v = 0.86f + 0.14f * static_cast<float>(_n.fbm(p.x / 70.0, p.z / 70.0, 3));
        return Color(v, v, v * 0.98f);
    }

    // The values follow the order of mats in write_mountains, so the two must change together.
    enum { GRASS, SCREE, ROCK, SNOW };

private:
    double valley_distance(double x, double z) const {
        const Vec2 d = Vec2(static_cast<float>(x), static_cast<float>(z)) - VALLEY_AT;
        // VALLEY_DIR has unit length, so both parts are in metres: 100 m along x from VALLEY_AT
        // gives across -60 and along 80. The noise depends on along alone, so it bends the
        // valley's line sideways.
        const double across = d.x * VALLEY_DIR.y - d.y * VALLEY_DIR.x;
        const double along = d.x * VALLEY_DIR.x + d.y * VALLEY_DIR.y;
        return std::abs(across + 140.0 * _n.at(along / 900.0, 3.7));
    }
    double relief(double x, double z) const {
        const double ridges = std::pow(_n.ridged(x / 1500.0, z / 1500.0, 6), 1.7);
        const double broad = 0.6 + 0.5 * _n.fbm(x / 3200.0 + 7.0, z / 3200.0, 3);
        // The ridges keep 5% of their height within 90 m of the valley line and all of it from 900
        // m; halfway, at 495 m, the factor is 0.525.
        const double valley = 0.05 + 0.95 * smoothstep(90.0, 900.0, valley_distance(x, z));
        const double detail = 0.015 * _n.fbm(x / 120.0, z / 120.0, 3);
        return ridges * broad * valley + detail;
    }
    // The highest relief over a coarse pass, so the peaks reach PEAK_M whatever the seed.
    double raw_peak() const {
        // The tiny start value keeps the constructor from dividing by zero.
        double top = 1e-6;
        // The samples are 5000 / 160 = 31.25 m apart, so a summit between them can end slightly
        // above PEAK_M.
        for (int i = 0; i <= 160; ++i)
            for (int j = 0; j <= 160; ++j)
                top = std::max(top, relief(-HALF_EXTENT + i * 2 * HALF_EXTENT / 160,
                                           -HALF_EXTENT + j * 2 * HALF_EXTENT / 160));
        return top;
    }

    Noise _n;
    double _peak_scale = 1.0;
};

bool write_mountains(const AssetFolder& folder) {
    const Mountains m;
    const TerrainSpec spec{-HALF_EXTENT, HALF_EXTENT, -HALF_EXTENT, HALF_EXTENT, CELLS,
                           CELLS,        100.0f,      Vec3(0.0f),   6.0};
    const std::vector<std::shared_ptr<StandardMaterial>> mats = {
        ground_material("Grass004", Color(0.92f, 0.96f, 0.86f)),
        ground_material("Gravel043", Color(0.95f, 0.93f, 0.9f)),
        ground_material("Granite005A", Color(0.85f, 0.85f, 0.85f)),
        ground_material("snow", Color(0.9f, 0.92f, 0.96f), 0.7f),
    };
    return write_ground_terrain(
        folder, spec, [&](double x, double z) { return m.height(x, z); }, mats,
        [&](const Vec3& c, const Vec3& n) { return m.classify(c, n); },
        [&](const Vec3& p, const Vec3& n) { return m.colour(p, n); }, GRID_PER_CELL, Maps::MT,
        std::string(Maps::MT_DIR) + Maps::MT_HEIGHT);
}

// Registered during static initialisation; the paths listed here match the ones write_mountains
// passes on.
const GeneratorRegistry::Add ADD({"terrain_mountains",
                                  {Maps::MT, std::string(Maps::MT_DIR) + Maps::MT_HEIGHT},
                                  &write_mountains});

}  // namespace

}  // namespace kestro::content
