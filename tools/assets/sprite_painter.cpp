/*
 * Paints tree billboards, a firefly and a moon entirely from noise and arithmetic, with fixed
 * seeds in the tree and moon painters. A tree is built on a linear-light canvas: limbs go down
 * first, then foliage over them, and the canvas is converted to 8-bit sRGB with alpha at the end.
 * The firefly and moon skip the canvas and compute each pixel directly. One table of file names
 * and paint functions drives the tree listing, the lookup by name and the registration of
 * generators, while painting itself waits until a generator runs.
 */
#include "tools/assets/sprite_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/math/math_types.h"
#include "scripts/maps/maps.h"
#include "tools/assets/asset_generator.h"
#include "tools/assets/image_writer.h"
#include "tools/assets/tile_noise.h"

namespace kestro::content {

namespace {

using N = TileNoise;

// Linear colour and coverage, painted back to front. Positions are in tree heights: x from the
// picture's middle, y up from its bottom edge.
struct Canvas {
    int w, h;
    std::vector<Vec3> rgb;
    std::vector<float> a;

    Canvas(int width, int height)
        : w(width), h(height), rgb(size_t(width) * height), a(size_t(width) * height) {}
    float px_size() const { return 1.0f / h; }
    Vec2 pos(int x, int y) const { return {(x + 0.5f - w * 0.5f) / h, 1.0f - (y + 0.5f) / h}; }
    // Coverage adds up without passing 1: 0.5 laid over 0.5 gives 0.75. The last paint wins on
    // colour, so callers must paint back to front.
    void over(int x, int y, const Vec3& c, float cover) {
        const size_t i = size_t(y) * w + x;
        rgb[i] = rgb[i] + (c - rgb[i]) * cover;
        a[i] = a[i] + (1.0f - a[i]) * cover;
    }
    // Every pixel of the box (in tree heights) through `shade`, which gives a colour and a coverage.
    void fill(float x0, float y0, float x1, float y1, const std::function<float(Vec2, Vec3&)>& shade) {
        // Moves x = 0 to the middle column and clamps to the canvas, so a box may hang over the
        // edges. The extra pixel on the right makes up for truncation.
        const int ix0 = std::max(0, int(std::floor(x0 * h + w * 0.5f))),
                  ix1 = std::min(w - 1, int(x1 * h + w * 0.5f) + 1);
        // Rows run downward while y runs up, so y1 gives the first row: y1 = 1 is row 0, and y0 =
        // 0 lands past the bottom and is clamped to h - 1.
        const int iy0 = std::max(0, int(std::floor((1.0f - y1) * h))),
                  iy1 = std::min(h - 1, int((1.0f - y0) * h) + 1);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                Vec3 c;
                // The colour is read only when coverage is positive, so a shader may return 0
                // before setting it. Values above 1 are cut here, which lets shaders return a
                // plain distance in pixels.
                const float cover = shade(pos(x, y), c);
                if (cover > 0.0f) over(x, y, c, std::min(cover, 1.0f));
            }
    }
    // A tapered limb from a (radius ra) to b (radius rb), shaded round like a cylinder.
    void limb(Vec2 a0, Vec2 b0, float ra, float rb, const Vec3& bark, uint32_t seed) {
        // The two spare pixels leave room for the soft edge, which reaches half a pixel beyond a
        // limb that may itself have been widened to 0.6 pixel.
        const float r = std::max(ra, rb) + 2.0f * px_size();
        fill(std::min(a0.x, b0.x) - r, std::min(a0.y, b0.y) - r, std::max(a0.x, b0.x) + r,
             std::max(a0.y, b0.y) + r, [&](Vec2 p, Vec3& c) {
                 const Vec2 ab = b0 - a0;
                 // The nearest point on the axis, 0 at a and 1 at b. Clamping gives the limb round
                 // ends, and the tiny floor avoids dividing by zero when both ends coincide.
                 const float t =
                     std::clamp(glm::dot(p - a0, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
                 // Twigs thinner than a pixel would break up into dots; at 0.6 pixel the axis
                 // still gets 0.6 + 0.5, full coverage.
                 const float rad = std::max(ra + (rb - ra) * t, 0.6f * px_size());
                 const float d = glm::length(p - (a0 + ab * t));
                 const float round = std::sqrt(std::max(0.0f, 1.0f - (d / rad) * (d / rad)));
                 // x is scaled ten times as much as y, so the grain forms upright streaks
                 // whichever way the limb leans.
                 const float grain = N::value(p.x * 40.0f + 0.5f, p.y * 4.0f + 0.5f, 64, 64, seed);
                 c = bark * (0.45f + 0.55f * round) * (0.8f + 0.4f * grain);
                 // Signed distance to the edge in pixels: half covered on the edge itself, full
                 // half a pixel inside, none half a pixel outside.
                 return (rad - d) / px_size() + 0.5f;
             });
    }
    Image image() const {
        // Clear pixels take the mean colour of the tree, so filtering never pulls in a dark fringe.
        Vec3 mean(0.0f);
        float n = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] > 0.5f) {
                mean += rgb[i];
                n += 1.0f;
            }
        // The floor of 1 keeps a canvas with no solid pixels from dividing by zero.
        mean /= std::max(n, 1.0f);
        Image img;
        img.width = w;
        img.height = h;
        img.channels = 4;
        img.pixels.resize(a.size() * 4);
        for (size_t i = 0; i < a.size(); ++i) {
            const Vec3 c = a[i] > 0.0f ? rgb[i] : mean;
            for (int k = 0; k < 3; ++k) img.pixels[i * 4 + k] = uint8_t(std::lround(to_srgb(c[k]) * 255.0f));
            // Coverage is stored linearly; only the colour channels go through the sRGB curve.
            img.pixels[i * 4 + 3] = uint8_t(std::lround(std::clamp(a[i], 0.0f, 1.0f) * 255.0f));
        }
        return img;
    }
};

const Vec3 BARK(0.16f, 0.11f, 0.075f);

// A spruce: drooping tiers narrowing to the top, ragged with needles.
void paint_fir(Canvas& cv) {
    const uint32_t seed = 11;
    // The trunk goes first so that the needles cover it and it shows only through their gaps.
    cv.limb({0.0f, 0.0f}, {0.0f, 0.9f}, 0.022f, 0.004f, BARK, seed);
    const float base = 0.09f, tiers = 11.0f;
    cv.fill(-0.3f, base, 0.3f, 1.0f, [&](Vec2 p, Vec3& c) {
        // Height within the foliage, 0 at its foot and 1 at the tip. The topmost pixel centre lies
        // below 1, so the power below never gets a negative base.
        const float y = (p.y - base) / (1.0f - base);
        // Position inside the current tier: y = 0.5 gives 5.5, so halfway up the sixth tier. There
        // droop is 0.55 + 0.45 * 0.25 = 0.66, against 1 at a tier's foot, which makes the outline
        // step outward at each new tier.
        const float tier = y * tiers - std::floor(y * tiers);
        const float droop = 0.55f + 0.45f * (1.0f - tier) * (1.0f - tier);
        const float ragged = 0.8f + 0.4f * N::fbm(p.x * 6.0f + 0.5f, p.y * 6.0f, 32, 4, seed + 1);
        // Half the width of the tree at this height. The added 0.004 keeps it above zero at the
        // tip, where it is divided by next.
        const float w = 0.27f * std::pow(1.0f - y, 1.05f) * droop * ragged + 0.004f;
        const float side = std::abs(p.x) / w;
        if (side >= 1.0f) return 0.0f;
        const float needles = N::fbm(p.x * 3.0f + 0.5f, p.y * 3.0f, 160, 3, seed + 2);
        // The bar rises from 0.28 at the trunk to 0.58 at the outline, so the foliage thins
        // outward.
        if (needles < 0.28f + 0.3f * side * side) return 0.0f;
        const float inner = 1.0f - side;
        c = glm::mix(Vec3(0.06f, 0.12f, 0.05f), Vec3(0.02f, 0.045f, 0.025f), inner * 0.7f);
        c *= (0.55f + 0.45f * tier) * (0.75f + 0.35f * p.y) * (0.8f + 0.4f * needles);
        return std::min(1.0f, (1.0f - side) * w / cv.px_size());
    });
}

// A broadleaf crown of overlapping leaf clumps over a trunk that forks into it.
void paint_crown(Canvas& cv, uint32_t seed, Vec2 centre, Vec2 radii, float clump_r, int clumps,
                 const Vec3& lit, const Vec3& shade) {
    struct Clump {
        Vec2 c;
        float r;
    };
    // Ends up holding the random clumps plus a mirror image of every second one: 48 become 72. The
    // count is taken before the mirroring starts, so mirrored clumps are not mirrored again.
    std::vector<Clump> list;
    for (int i = 0; i < clumps; ++i) {
        // The square root spreads clumps evenly by area; a plain random distance would crowd them
        // at the centre.
        const float a = N::rand01(i, 1, seed) * 6.2832f, d = std::sqrt(N::rand01(i, 2, seed));
        list.push_back({centre + Vec2(std::cos(a) * radii.x, std::sin(a) * radii.y) * d * 0.78f,
                        clump_r * (0.7f + 0.6f * N::rand01(i, 3, seed))});
    }
    // Symmetric about the trunk, so the three crossed quads agree from every side.
    for (size_t i = 0, n = list.size(); i < n; i += 2)
        list.push_back({{-list[i].c.x, list[i].c.y}, list[i].r});
    // 1.3 is the largest clump scale, 0.7 + 0.6, so no clump is cut off. Mirroring is about x = 0
    // but this box is about centre.x, so the two agree only for a centre on the trunk line, as
    // both callers pass.
    const float x0 = centre.x - radii.x - clump_r * 1.3f, x1 = centre.x + radii.x + clump_r * 1.3f;
    cv.fill(x0, centre.y - radii.y - clump_r * 1.3f, x1, centre.y + radii.y + clump_r * 1.3f,
            [&](Vec2 p, Vec3& c) {
                // Finds the clump this point lies deepest in: best is 1 at its centre and 0 at its
                // rim, and up is the height within it, from -1 to 1, used for shading.
                float best = 0.0f, up = 0.0f;
                for (const Clump& k : list) {
                    const float d = glm::length(p - k.c) / k.r;
                    if (1.0f - d > best) {
                        best = 1.0f - d;
                        up = (p.y - k.c.y) / k.r;
                    }
                }
                if (best <= 0.0f) return 0.0f;
                const N::Cell leaf = N::cellular(p.x * 2.0f + 0.5f, p.y * 2.0f, 90, 90, seed + 7);
                // Leaf cells roughen the round outline: a leaf's middle (f1 = 0) pushes it out by
                // 0.05, while f1 = 1 pulls it in by 0.17.
                const float edge = best + 0.22f * (0.5f - leaf.f1) - 0.06f;
                if (edge <= 0.0f) return 0.0f;
                // The draw depends on the leaf's id alone, so whole leaves drop out near a clump's
                // rim rather than single pixels.
                if (best < 0.35f && N::rand01(int(leaf.id & 0xffff), 3, seed) < 0.3f) return 0.0f;  // gaps
                const float depth = glm::length((p - centre) / radii);
                const float light =
                    std::clamp(0.5f + 0.35f * up + 0.25f * (p.y - centre.y) / radii.y, 0.0f, 1.0f);
                // Light grows toward the top of each clump and of the crown, and is cut by up to
                // 35% toward the crown's middle.
                c = glm::mix(shade, lit, light * (1.0f - 0.35f * (1.0f - depth)));
                c *= 0.75f + 0.5f * (1.0f - leaf.f1);
                return std::min(1.0f, edge * 6.0f);
            });
}

// Draws one limb, then calls itself for two or three thinner children until depth reaches 0.
// Angles are measured from straight up, positive to the right. The counter n is shared by the
// whole recursion and picks the random draws, so changing the order of calls reshapes the tree.
void paint_branches(Canvas& cv, Vec2 from, float len, float r, float angle, int depth, uint32_t seed,
                    const Vec3& bark, int& n) {
    const Vec2 to = from + Vec2(std::sin(angle), std::cos(angle)) * len;
    cv.limb(from, to, r, r * 0.7f, bark, seed);
    if (depth == 0) return;
    const int kids = 2 + (N::rand01(n, depth, seed) < 0.4f ? 1 : 0);
    for (int k = 0; k < kids; ++k) {
        ++n;
        const float spread = 0.35f + 0.4f * N::rand01(n, 5, seed);
        // Of three children the middle one carries straight on and the others part left and right;
        // two simply part.
        const float turn = kids == 3 && k == 1 ? 0.0f : (k == 0 ? -spread : spread);
        const float along = 0.55f + 0.45f * N::rand01(n, 6, seed);
        // Keeping 0.6 of the parent's angle bends growth back upright: a parent at 0.6 with a left
        // spread of 0.5 gives 0.36 - 0.5 = -0.14.
        paint_branches(cv, from + (to - from) * along, len * (0.62f + 0.15f * N::rand01(n, 7, seed)),
                       r * 0.62f, angle * 0.6f + turn, depth - 1, seed, bark, n);
    }
}

void paint_leafy(Canvas& cv) {
    cv.limb({0.0f, 0.0f}, {0.0f, 0.42f}, 0.03f, 0.02f, BARK, 21);
    int n = 0;
    // All three boughs share n, so each forks differently. They start at 0.38, below the trunk's
    // top at 0.42, which hides the joint.
    for (float a : {-0.6f, 0.0f, 0.6f}) paint_branches(cv, {0.0f, 0.38f}, 0.14f, 0.016f, a, 1, 21, BARK, n);
    paint_crown(cv, 21, {0.0f, 0.62f}, {0.16f, 0.3f}, 0.085f, 48, {0.14f, 0.22f, 0.05f},
                {0.03f, 0.06f, 0.02f});
}

// A tall, narrow park tree with a lighter, yellow-green crown.
void paint_island(Canvas& cv) {
    cv.limb({0.0f, 0.0f}, {0.0f, 0.5f}, 0.026f, 0.016f, BARK * 1.2f, 31);
    int n = 0;
    for (float a : {-0.35f, 0.35f})
        paint_branches(cv, {0.0f, 0.35f}, 0.18f, 0.012f, a, 1, 31, BARK * 1.2f, n);
    // Painted last so the leaves cover the boughs; clump centres stay within 0.78 of these radii.
    paint_crown(cv, 31, {0.0f, 0.6f}, {0.16f, 0.36f}, 0.075f, 56, {0.2f, 0.26f, 0.06f},
                {0.045f, 0.075f, 0.02f});
}

void paint_dead(Canvas& cv) {
    const Vec3 grey(0.15f, 0.13f, 0.11f);
    cv.limb({0.0f, 0.0f}, {0.0f, 0.45f}, 0.032f, 0.022f, grey, 41);
    int n = 0;
    // No crown hides this tree, so it forks deeper: depth 4 means between 31 limbs, if every fork
    // has two children, and 121, if every fork has three.
    paint_branches(cv, {0.0f, 0.42f}, 0.26f, 0.02f, 0.05f, 4, 41, grey, n);
    for (float a : {-0.8f, 0.75f}) paint_branches(cv, {0.0f, 0.3f}, 0.14f, 0.012f, a, 3, 43, grey, n);
}

struct TreeRow {
    const char* file;
    void (*paint)(Canvas&);
};

// The file name is also the lookup key, extension included, so a new row is enough to list, paint
// and register another tree.
const TreeRow TREES[] = {
    {"tree_fir.png", paint_fir},
    {"tree_leafy.png", paint_leafy},
    {"tree_dead.png", paint_dead},
    {"tree_island.png", paint_island},
};

}  // namespace

std::vector<std::string> SpritePainter::trees() {
    std::vector<std::string> out;
    for (const TreeRow& t : TREES) out.push_back(t.file);
    return out;
}

std::optional<Image> SpritePainter::tree(const std::string& file) {
    for (const TreeRow& t : TREES)
        if (file == t.file) {
            Canvas cv(TREE_W, TREE_H);
            t.paint(cv);
            return cv.image();
        }
    return std::nullopt;
}

Image SpritePainter::firefly(int size) {
    Image img;
    img.width = img.height = size;
    img.channels = 4;
    img.pixels.resize(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;  // 1 at the edge's middle
            // The second factor brings the glow to zero at r = 1, so the square picture shows no
            // edge; the core has long died away by then.
            const float glow = std::exp(-r * r * 9.0f) * (1.0f - sstep(0.8f, 1.0f, r));
            const float core = std::exp(-r * r * 60.0f);
            uint8_t* p = &img.pixels[(size_t(y) * size + x) * 4];
            // Colour runs from white at the centre to yellow-green (217, 255, 140) outside, and is
            // set even where alpha is 0, so filtering brings in no dark rim.
            p[0] = uint8_t(std::lround(255.0f * std::min(1.0f, 0.85f + 0.15f * core)));
            p[1] = 255;
            p[2] = uint8_t(std::lround(255.0f * std::min(1.0f, 0.55f + 0.45f * core)));
            p[3] = uint8_t(std::lround(255.0f * std::min(1.0f, glow + core)));
        }
    return img;
}

Image SpritePainter::moon(int size) {
    const uint32_t seed = 77;
    Image img;
    img.width = img.height = size;
    img.channels = 4;
    img.pixels.resize(size_t(size) * size * 4);
    const float radius = 0.44f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            // 1 at the moon's edge. A radius of 0.44 leaves a margin of 0.06 of the picture on
            // each side for the halo.
            const float r = std::sqrt(dx * dx + dy * dy) / radius;
            const float u = dx / radius * 0.5f + 0.5f, v = dy / radius * 0.5f + 0.5f;
            // Dark seas, craters with bright rims, and the limb a little darker.
            const float seas = sstep(0.5f, 0.62f, N::fbm(u, v, 3, 5, seed));
            const N::Cell crater = N::cellular(u, v, 14, seed + 1);
            // Only cells whose id divides by 3 hold a crater. The rim peaks at f1 = 0.28, and the
            // floor inside 0.26 is darkened by 0.1.
            const float rim =
                (crater.id % 3 == 0) ? std::exp(-std::pow((crater.f1 - 0.28f) / 0.05f, 2.0f)) : 0.0f;
            const float pit = (crater.id % 3 == 0 && crater.f1 < 0.26f) ? 0.1f : 0.0f;
            // Height of a unit sphere above the picture plane, 1 in the middle and 0 at the edge,
            // where brightness falls to 0.72. The floor at 0 avoids the root of a negative number
            // outside the disc.
            const float limb = std::sqrt(std::max(0.0f, 1.0f - r * r));
            float g = (0.86f - 0.32f * seas + 0.12f * rim - pit) * (0.72f + 0.28f * limb);
            g *= 0.92f + 0.16f * N::value(u, v, 64, seed + 2);
            // Distance to the edge in pixels plus a half, so the rim is smoothed over one pixel at
            // any size.
            const float disc = std::clamp((1.0f - r) * radius * size + 0.5f, 0.0f, 1.0f);
            const float halo = 0.12f * std::exp(-std::max(0.0f, r - 1.0f) * 9.0f) * (r > 1.0f ? 1.0f : 0.0f);
            uint8_t* p = &img.pixels[(size_t(y) * size + x) * 4];
            const float s = to_srgb(std::clamp(g, 0.0f, 1.0f));
            // Outside the disc the colour is plain white and alpha alone shapes the halo.
            p[0] = uint8_t(std::lround(255.0f * (disc > 0.0f ? s : 1.0f)));
            p[1] = uint8_t(std::lround(255.0f * (disc > 0.0f ? s : 1.0f)));
            p[2] = uint8_t(std::lround(255.0f * std::min(1.0f, (disc > 0.0f ? s : 1.0f) * 1.03f)));
            p[3] = uint8_t(std::lround(255.0f * std::clamp(disc + halo, 0.0f, 1.0f)));
        }
    return img;
}

namespace {

bool write_png(const AssetFolder& folder, const std::string& file, const std::optional<Image>& img) {
    // An absent image gives false before anything is dereferenced or written.
    return img && ImageWriter::png(folder.path(file), *img);
}

// One generator a billboard ("billboard_tree_fir"), and the firefly and the moon.
const bool SPRITES_REGISTERED = [] {
    for (const TreeRow& t : TREES) {
        const std::string file = std::string(Maps::BB) + t.file;
        const std::string name = std::string(t.file).substr(0, std::string(t.file).find('.'));
        // Only the names are stored now, as copies, because the function outlives this loop;
        // painting happens when it is called.
        GeneratorRegistry::Add(
            {"billboard_" + name, {file}, [name = std::string(t.file), file](const AssetFolder& f) {
                 return write_png(f, file, SpritePainter::tree(name));
             }});
    }
    GeneratorRegistry::Add({"firefly", {Maps::FIREFLY}, [](const AssetFolder& f) {
                                return write_png(f, Maps::FIREFLY, SpritePainter::firefly());
                            }});
    GeneratorRegistry::Add({"moon", {Maps::MOON}, [](const AssetFolder& f) {
                                return write_png(f, Maps::MOON, SpritePainter::moon());
                            }});
    // The value is of no interest: initialising the constant is what makes the registration run,
    // once, during static initialisation.
    return true;
}();

}  // namespace

}  // namespace kestro::content
