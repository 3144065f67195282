#include "tools/assets/sky_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/math/math_types.h"
#include "scripts/maps/maps.h"
#include "scripts/world_fx.h"
#include "tools/assets/asset_generator.h"
#include "tools/assets/image_writer.h"
#include "tools/assets/tile_noise.h"

namespace kestro::content {

namespace {

constexpr float PI_F = 3.14159265358979f;
constexpr double EARTH_R = 6360e3, ATMOS_R = 6420e3;
constexpr double RAYLEIGH_H = 8000.0, EYE_H = 2.0;
const Vec3 RAYLEIGH_BETA(5.8e-6f, 13.5e-6f, 33.1e-6f);
constexpr float MIE_G = 0.76f;
constexpr float CLOUD_H = 1600.0f;  // metres, the cloud layer's height
constexpr uint32_t CLOUD_SEED = 4242, STAR_SEED = 9191;

// The direction a picture coordinate shows: the renderer's lookup run backwards.
Vec3 direction_at(float u, float v) {
    const float az = (0.5f - u) * 2.0f * PI_F;
    const float el = PI_F * 0.5f - v * PI_F;
    return {-std::sin(az) * std::cos(el), std::sin(el), -std::cos(az) * std::cos(el)};
}

// Distance along a ray from `o` to where it leaves the sphere of radius r about the earth's centre.
double exit_distance(const glm::dvec3& o, const glm::dvec3& d, double r) {
    const double b = glm::dot(o, d), c = glm::dot(o, o) - r * r;
    return -b + std::sqrt(std::max(0.0, b * b - c));
}

bool hits_ground(const glm::dvec3& o, const glm::dvec3& d) {
    const double b = glm::dot(o, d), c = glm::dot(o, o) - EARTH_R * EARTH_R;
    return b < 0.0 && b * b - c > 0.0;
}

struct Atmosphere {
    Vec3 mie_beta;
    double mie_h;

    Vec3 extinction(double od_r, double od_m) const {
        const Vec3 tau =
            RAYLEIGH_BETA * static_cast<float>(od_r) + mie_beta * 1.1f * static_cast<float>(od_m);
        return {std::exp(-tau.x), std::exp(-tau.y), std::exp(-tau.z)};
    }
    // Optical depths (Rayleigh, Mie) from `p` to the top of the atmosphere along `d`.
    std::pair<double, double> depth_to_space(const glm::dvec3& p, const glm::dvec3& d, int steps) const {
        const double len = exit_distance(p, d, ATMOS_R), ds = len / steps;
        double r = 0.0, m = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double h = glm::length(p + d * ((i + 0.5) * ds)) - EARTH_R;
            r += std::exp(-h / RAYLEIGH_H) * ds;
            m += std::exp(-h / mie_h) * ds;
        }
        return {r, m};
    }
    // Light scattered once toward the eye from the direction `d`, for a source of unit strength at `s`.
    Vec3 scatter(const Vec3& d_in, const Vec3& s_in) const {
        const glm::dvec3 o(0.0, EARTH_R + EYE_H, 0.0), d(d_in), s(s_in);
        const int steps = 16;
        const double len = exit_distance(o, d, ATMOS_R), ds = len / steps;
        Vec3 sum_r(0.0f), sum_m(0.0f);
        double od_r = 0.0, od_m = 0.0;
        for (int i = 0; i < steps; ++i) {
            const glm::dvec3 p = o + d * ((i + 0.5) * ds);
            const double h = glm::length(p) - EARTH_R;
            const double hr = std::exp(-h / RAYLEIGH_H) * ds, hm = std::exp(-h / mie_h) * ds;
            od_r += hr;
            od_m += hm;
            if (hits_ground(p, s)) continue;  // this stretch lies in the earth's shadow
            auto [lr, lm] = depth_to_space(p, s, 6);
            const Vec3 att = extinction(od_r + lr, od_m + lm);
            sum_r += att * static_cast<float>(hr);
            sum_m += att * static_cast<float>(hm);
        }
        const float mu = glm::dot(d_in, s_in);
        const float phase_r = 3.0f / (16.0f * PI_F) * (1.0f + mu * mu);
        const float g2 = MIE_G * MIE_G;
        const float phase_m = 3.0f / (8.0f * PI_F) * ((1.0f - g2) * (1.0f + mu * mu)) /
                              ((2.0f + g2) * std::pow(1.0f + g2 - 2.0f * MIE_G * mu, 1.5f));
        return sum_r * RAYLEIGH_BETA * phase_r + sum_m * mie_beta * phase_m;
    }
    // What is left of the source's light after crossing the air along `d` from the eye.
    Vec3 transmittance(const Vec3& d) const {
        const glm::dvec3 o(0.0, EARTH_R + EYE_H, 0.0);
        auto [r, m] = depth_to_space(o, glm::dvec3(d), 32);
        return extinction(r, m);
    }
};

Atmosphere atmosphere_for(float turbidity) {
    return {Vec3(4.0e-6f * turbidity), 1200.0 * (0.8 + 0.1 * turbidity)};
}

// Cloud density 0..1 where the ray `d` meets the cloud layer (0 at and below the horizon).
float cloud_density(const Vec3& d, float cover) {
    if (d.y <= 0.0f || cover <= 0.0f) return 0.0f;
    const float t = CLOUD_H / std::max(d.y, 0.01f);
    // One period of the noise spans 400 km of the layer, far past the horizon.
    const float span = 400e3f;
    const float u = d.x * t / span + 0.5f, v = d.z * t / span + 0.5f;
    const float warp = TileNoise::fbm(u, v, 48, 3, CLOUD_SEED + 3);
    const float n = TileNoise::fbm(u + 0.004f * warp, v, 160, 6, CLOUD_SEED, 0.55f);
    const float threshold = 0.62f - 0.3f * cover;
    return sstep(threshold, threshold + 0.14f, n) * sstep(0.0f, 0.06f, d.y);
}

Vec3 star_light(int x, int y, int width, const Vec3& d) {
    if (d.y < 0.02f) return Vec3(0.0f);
    // Rows near the zenith cover less sky, so they get fewer stars.
    const float chance = 0.0025f * std::sqrt(std::max(0.0f, 1.0f - d.y * d.y));
    const float r = TileNoise::rand01(x, y, STAR_SEED);
    Vec3 c(0.0f);
    if (r < chance) {
        const float b = std::pow(TileNoise::rand01(x, y, STAR_SEED + 1), 6.0f);
        const float k = TileNoise::rand01(x, y, STAR_SEED + 2);
        const Vec3 tint = k < 0.3f   ? Vec3(0.75f, 0.85f, 1.0f)
                          : k < 0.8f ? Vec3(1.0f)
                                     : Vec3(1.0f, 0.85f, 0.65f);
        c = tint * (0.2f + 4.0f * b);
    }
    // A faint band of the galaxy along a tilted great circle.
    const Vec3 band_axis = glm::normalize(Vec3(0.35f, 0.5f, 0.8f));
    const float off = glm::dot(d, band_axis);
    const float u = static_cast<float>(x) / width;
    const float dust = TileNoise::fbm(u, d.y * 0.5f + 0.5f, 24, 5, STAR_SEED + 5);
    c += Vec3(0.55f, 0.6f, 0.8f) * (0.02f * std::exp(-off * off / 0.012f) * (0.4f + dust));
    return c * sstep(0.02f, 0.15f, d.y);
}

// Light scattered more than once keeps the real horizon pale where one scattering turns it yellow:
// the low sky away from the sun moves toward its own brightness in a blue-white.
Vec3 whiten_horizon(const Vec3& c, const Vec3& d, const Vec3& sun) {
    const float el = std::asin(std::clamp(d.y, 0.0f, 1.0f));
    const Vec2 flat = glm::normalize(Vec2(d.x, d.z) + Vec2(1e-6f, 0.0f));
    const Vec2 sun_flat = glm::normalize(Vec2(sun.x, sun.z) + Vec2(1e-6f, 0.0f));
    const float toward = std::max(0.0f, glm::dot(flat, sun_flat));
    const float w = 0.55f * std::exp(-el / 0.14f) * (1.0f - 0.7f * toward * toward);
    const float lum = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    return c + (Vec3(0.92f, 0.97f, 1.08f) * lum - c) * w;
}

const float SUN_RADIUS = 0.0087f;  // half a degree, so the disc stays a few texels wide

}  // namespace

const std::vector<SkyPainter::Sky>& SkyPainter::skies() {
    // The turned skies' sun stands where the world effects expect it, as high as their time of day
    // puts it; the others' where their map's sun shines from, after the map's own sky turn.
    static const std::vector<Sky> SKIES = {
        {"day", -1.0f, 52.0f, 20.0f, 2.2f, 0.32f, true, false},
        {"sunset", -1.0f, 9.0f, 20.0f, 3.2f, 0.3f, true, false},
        {"misty", -1.0f, 45.0f, 20.0f, 9.0f, 0.88f, true, false},
        {"mountains", 0.8727f, 40.1f, 20.0f, 1.6f, 0.22f, true, false},
        {"desert", 0.9204f, 57.3f, 20.0f, 4.0f, 0.06f, true, false},
        {"embankment", 0.6131f, 11.5f, 20.0f, 3.0f, 0.35f, true, false},
        // The moon lights the night; the forest hangs its own disc where its moonlight comes from.
        {"night", 0.5703f, 25.8f, 1.0f, 2.0f, 0.15f, false, true},
    };
    return SKIES;
}

float SkyPainter::sun_u(const Sky& sky) {
    const float turned = WorldFx::sun_u(sky.key);
    return turned >= 0.0f ? turned : sky.own_u;
}

const SkyPainter::Sky* SkyPainter::find(const std::string& key) {
    for (const Sky& s : skies())
        if (key == s.key) return &s;
    return nullptr;
}

std::optional<Image> SkyPainter::paint(const std::string& key, int width, int height) {
    const Sky* sky = find(key);
    if (!sky || width < 8 || height < 4) return std::nullopt;
    const Atmosphere air = atmosphere_for(sky->turbidity);
    const Vec3 sun = direction_at(sun_u(*sky), 0.5f - sky->sun_elev_deg / 180.0f);
    const Vec3 sun_t = air.transmittance(sun);
    const float disc_r = std::max(SUN_RADIUS, 1.5f * PI_F / height);  // never thinner than a texel

    // The clear sky is smooth: worked out on a coarse grid and read bilinearly.
    const int gw = std::max(8, width / 4), gh = std::max(4, height / 4);
    std::vector<Vec3> grid(static_cast<size_t>(gw) * gh);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            Vec3 d = direction_at((x + 0.5f) / gw, (y + 0.5f) / gh);
            d.y = std::max(d.y, 0.002f);  // below the horizon the ground takes over
            grid[static_cast<size_t>(y) * gw + x] =
                whiten_horizon(air.scatter(glm::normalize(d), sun), d, sun) * sky->light;
        }
    auto clear_sky = [&](float u, float v) {
        const float gx = u * gw - 0.5f, gy = std::clamp(v * gh - 0.5f, 0.0f, gh - 1.0f);
        const int x0 = static_cast<int>(std::floor(gx)), y0 = static_cast<int>(gy);
        const int y1 = std::min(y0 + 1, gh - 1);
        const float tx = gx - std::floor(gx), ty = gy - y0;
        auto at = [&](int x, int y) { return grid[static_cast<size_t>(y) * gw + ((x % gw) + gw) % gw]; };
        const Vec3 a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
        const Vec3 b = at(x0, y1) + (at(x0 + 1, y1) - at(x0, y1)) * tx;
        return a + (b - a) * ty;
    };
    const Vec3 zenith = air.scatter(Vec3(0, 1, 0), sun) * sky->light;
    const Vec3 night_floor = sky->stars ? Vec3(0.006f, 0.008f, 0.015f) : Vec3(0.0f);
    const Vec3 ground_albedo(0.11f, 0.1f, 0.085f);

    Image img;
    img.width = width;
    img.height = height;
    img.channels = 3;
    img.hdr_pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            const Vec3 d = direction_at(u, v);
            Vec3 c = clear_sky(u, std::min(v, 0.4995f)) + night_floor;
            if (d.y < 0.0f) {
                // The ground: dark earth lit by sun and sky, fading into the haze at the horizon.
                const Vec3 lit = ground_albedo * (sun_t * (sky->light * std::max(sun.y, 0.0f) * 0.12f) +
                                                  zenith * 1.2f + night_floor);
                c = lit + (c - lit) * std::exp(d.y * 30.0f);
            }
            float cloud = cloud_density(d, sky->cloud_cover);
            // Broken cloud leaves the sun itself clear; an overcast only lets its glow through.
            if (sky->disc && sky->cloud_cover < 0.5f)
                cloud *= sstep(0.06f, 0.22f, std::acos(std::clamp(glm::dot(d, sun), -1.0f, 1.0f)));
            if (cloud > 0.0f) {
                const float mu = glm::dot(d, sun);
                const float forward = 0.04f / std::pow(1.25f - 1.0f * mu, 1.5f);  // silver lining
                const Vec3 lit = sun_t * (sky->light * (0.05f + forward) * (1.1f - 0.6f * cloud) *
                                          std::max(0.15f, sun.y + 0.3f)) +
                                 zenith * 1.4f + night_floor * 2.0f;
                // Distant clouds sink into the haze of the horizon.
                const Vec3 cl = c + (lit - c) * (1.0f - std::exp(-d.y * 14.0f));
                c = c + (cl - c) * cloud;
            }
            if (sky->disc) {
                const float ang = std::acos(std::clamp(glm::dot(d, sun), -1.0f, 1.0f));
                const float through = 1.0f - 0.92f * cloud;
                float k = 0.5f * std::exp(-ang / 0.035f) + 0.15f * std::exp(-ang / 0.12f);
                if (ang < disc_r) k += 3.0f * (1.0f - 0.4f * ang / disc_r);
                c += sun_t * (sky->light * k * through);
            }
            if (sky->stars) c += star_light(x, y, width, d) * (1.0f - cloud);
            float* px = &img.hdr_pixels[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = c.x;
            px[1] = c.y;
            px[2] = c.z;
        }
    return img;
}

namespace {

// One generator a sky: "sky_day" writes "assets/sky/day.hdr".
const bool SKIES_REGISTERED = [] {
    for (const SkyPainter::Sky& sky : SkyPainter::skies()) {
        const std::string file = std::string(Maps::SKY) + sky.key + ".hdr";
        GeneratorRegistry::Add({std::string("sky_") + sky.key,
                                {file},
                                [key = std::string(sky.key), file](const AssetFolder& folder) {
                                    std::optional<Image> img = SkyPainter::paint(key);
                                    return img && ImageWriter::hdr(folder.path(file), *img);
                                }});
    }
    return true;
}();

}  // namespace

}  // namespace kestro::content
