// The desert: a 5 x 5 km sandstone massif, dunes between terraced rock outcrops and dry channels, with
// a flat pan at the start.

#include <cmath>

#include "scripts/maps/maps.h"
#include "tools/assets/noise.h"
#include "tools/assets/terrain_surface.h"

namespace kestro::content {

namespace {

constexpr uint64_t SEED = 6031;
constexpr double HALF_EXTENT = 2500.0;
constexpr int CELLS = 256;
constexpr int GRID_PER_CELL = 4;
// The map's fixed placement of the model.
const Vec3 MODEL_POS{27.36f, -219.438f, -737.068f};
// The spawn search's centre: the pan lies around it and no rock stands near it.
constexpr double PAN_X = -414.0, PAN_Z = -1342.0;
// The pan's pull on the height fades out from 160 m to 380 m from its centre, while rock only
// begins at 260 m and reaches full strength at 560 m.
constexpr double PAN_R = 160.0, ROCK_FREE_R = 260.0;
constexpr double TERRACE_M = 22.0;

// Works out the height and the material of a point from its position through one seeded noise,
// with no stored grid. Both ask rock(), so the rock material lies where the outcrops rise and the
// dunes and channels fade out.
class Desert {
public:
    Desert() : _n(SEED) {}

    double height(double x, double z) const {
        const double pan = 1.0 - smoothstep(PAN_R, PAN_R + 220.0, std::hypot(x - PAN_X, z - PAN_Z));
        const double swell = 30.0 * _n.fbm(x / 1900.0, z / 1900.0, 3);
        const double ground = swell + (1.0 - rock(x, z)) * (dunes(x, z) + channel(x, z)) + outcrop(x, z);
        return ground * (1.0 - pan) + pan * swell_at_pan();
    }

    // Rock is tested first because height() fades the channels out under it. A slope above 0.3
    // means a normal with y below 0.7, about 46 degrees or steeper.
    int classify(const Vec3& c, const Vec3& n) const {
        const double slope = 1.0 - n.y;
        if (slope > 0.3 || rock(c.x, c.z) > 0.5) return ROCK;
        if (channel(c.x, c.z) < -4.0) return GRAVEL;
        return SAND;
    }

    // The bands depend on height and repeat about every 19.5 m. They show only on slopes: level
    // ground has n.y = 1, which makes band exactly 1.
    Color colour(const Vec3& p, const Vec3& n) const {
        const float v = 0.88f + 0.12f * static_cast<float>(_n.fbm(p.x / 45.0, p.z / 45.0, 3));
        // Sandstone bands along the terraces.
        const float band = 1.0f - 0.5f * (1.0f - n.y) * (0.5f + 0.5f * std::sin(p.y / 3.1f));
        return Color(v * band, v * band * 0.97f, v * band * 0.94f);
    }

    // The values follow the order of the materials in write_desert, so the two change together.
    enum { SAND, GRAVEL, ROCK };

private:
    double rock(double x, double z) const {
        const double away = smoothstep(ROCK_FREE_R, ROCK_FREE_R + 300.0, std::hypot(x - PAN_X, z - PAN_Z));
        return away * smoothstep(0.2, 0.27, _n.fbm(x / 950.0 + 11.0, z / 950.0, 4));
    }
    // Terraced sandstone: flat steps with soft risers.
    double outcrop(double x, double z) const {
        const double tall = rock(x, z) * (150.0 + 90.0 * _n.fbm(x / 420.0, z / 420.0 + 5.0, 3));
        const double step = std::floor(tall / TERRACE_M);
        // The first 65 % of each 22 m is flat and the rest climbs to the next step, so the
        // terraces join without a jump. A tall of 62.15 m is 2.825 steps: 0.825 is halfway up the
        // riser, giving 55 m.
        return TERRACE_M * (step + smoothstep(0.65, 1.0, tall / TERRACE_M - step));
    }
    double dunes(double x, double z) const {
        const double warp = 2.5 * _n.fbm(x / 600.0, z / 600.0, 3);
        const double crest = std::pow(std::abs(std::sin((x * 0.8 + z * 0.35) / 45.0 + warp)), 1.6);
        return 15.0 * crest * (0.45 + 0.55 * (0.5 + 0.5 * _n.fbm(x / 800.0, z / 800.0 - 3.0, 2)));
    }
    double channel(double x, double z) const {
        // Channels follow the lines where the noise crosses zero: 11 m deep on the line, gone
        // where the noise is 0.05 away from it.
        const double c = std::abs(_n.fbm(x / 1300.0 - 4.0, z / 1300.0 + 2.0, 3));
        return -11.0 * (1.0 - smoothstep(0.0, 0.05, c));
    }
    // Repeats the swell of height() at the pan's centre, 2 m lower. Being one constant, it makes
    // the pan level.
    double swell_at_pan() const { return 30.0 * _n.fbm(PAN_X / 1900.0, PAN_Z / 1900.0, 3) - 2.0; }

    Noise _n;
};

bool write_desert(const AssetFolder& folder) {
    const Desert d;
    const TerrainSpec spec{MODEL_POS.x - HALF_EXTENT,
                           MODEL_POS.x + HALF_EXTENT,
                           MODEL_POS.z - HALF_EXTENT,
                           MODEL_POS.z + HALF_EXTENT,
                           CELLS,
                           CELLS,
                           100.0f,
                           MODEL_POS,
                           6.0};
    const std::vector<std::shared_ptr<StandardMaterial>> mats = {
        ground_material("sand", Color(0.85f, 0.7f, 0.5f)),
        ground_material("Gravel043", Color(1.0f, 0.88f, 0.72f)),
        ground_material("Granite005A", Color(1.0f, 0.6f, 0.38f)),
    };
    return write_ground_terrain(
        folder, spec, [&](double x, double z) { return d.height(x, z); }, mats,
        [&](const Vec3& c, const Vec3& n) { return d.classify(c, n); },
        [&](const Vec3& p, const Vec3& n) { return d.colour(p, n); }, GRID_PER_CELL, Maps::DS,
        std::string(Maps::DS_DIR) + Maps::DS_HEIGHT);
}

const GeneratorRegistry::Add ADD({"terrain_desert",
                                  {Maps::DS, std::string(Maps::DS_DIR) + Maps::DS_HEIGHT},
                                  &write_desert});

}  // namespace

}  // namespace kestro::content
