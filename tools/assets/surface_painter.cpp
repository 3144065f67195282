/*
 * Paints tileable surface sets procedurally and registers a generator for each one that writes its
 * four JPG pictures. A table row pairs a set's name with a recipe, a seed and tuning values.
 * `paint` runs the recipe at each pixel centre into albedo, height and roughness buffers, then
 * derives the normal and occlusion pictures from the finished height buffer. The recipes are pure
 * functions of position and seed, built from periodic noise and a shared grid helper, so a set
 * comes out the same on each run. `painted` puts a cache in front of `paint`, and the generators
 * registered during static initialisation go through it.
 */
#include "tools/assets/surface_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/math/math_types.h"
#include "scripts/maps/maps.h"
#include "tools/assets/asset_generator.h"
#include "tools/assets/image_writer.h"
#include "tools/assets/once_cache.h"
#include "tools/assets/tile_noise.h"

namespace kestro::content {

namespace {

using N = TileNoise;

// What a recipe says about one point of its tile: linear albedo, relief 0..1, roughness.
struct Texel {
    Vec3 albedo;
    // Recipes may leave 0..1 a little, as grass does over soil. Nothing clamps this, because only
    // height differences reach the pictures: slopes for the normals, depth below the blurred
    // surroundings for the occlusion.
    float height;
    float rough;
};
using Recipe = Texel (*)(float u, float v, uint32_t seed);

Vec3 mix(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * t;
}

// One cell of a grid of `cols` x `rows` units across the tile, every row shifted by `shift` units
// (0.5 gives a running bond); `edge` is the distance to the nearest joint in tile units.
struct Unit {
    int col, row;
    float edge;
    uint32_t id;
};

// Joints meet across the top and bottom of the tile only if `shift * rows` is a whole number, so a
// 0.5 shift needs an even row count. All callers passing 0.5 use 8, 16 or 36 rows.
Unit unit_at(float u, float v, int cols, int rows, float shift, uint32_t seed) {
    const float y = v * rows;
    const int row = static_cast<int>(std::floor(y));
    const float x = u * cols + shift * row;
    const int col = static_cast<int>(std::floor(x));
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    // Dividing by `cols` and `rows` turns unit fractions into tile units, so a joint threshold
    // gives the same width in both directions even when the units are not square.
    const float edge = std::min(std::min(fx, 1.0f - fx) / cols, std::min(fy, 1.0f - fy) / rows);
    // Wrapping makes a unit cut by the tile's side keep one id. With 11 columns and shift 0.5, row
    // 3 at u = 0.99 gives x = 12.39, column 12, which wraps to 1; at u = 0 it gives x = 1.5, also
    // column 1.
    const int wc = ((col % cols) + cols) % cols, wr = ((row % rows) + rows) % rows;
    return {wc, wr, edge, N::hash(wc, wr, seed)};
}

// Gives a value in [0, 1) that is fixed for a unit and a salt; different salts give one unit
// separate values for separate traits. The shift keeps 24 bits, which a float holds exactly, so
// dividing by 2^24 cannot round up to 1.
float unit_rand(const Unit& t, uint32_t salt) {
    return static_cast<float>((t.id ^ (salt * 0x9e3779b9u)) * 0x85ebca6bu >> 8) * (1.0f / 16777216.0f);
}

// ---- recipes ----

Texel grass(float u, float v, uint32_t seed, const Vec3& dark, const Vec3& light, float soil_amount) {
    const float clump = N::fbm(u, v, 6, 4, seed);
    const float blade = 0.55f * N::value(u, v, 170, seed + 5) + 0.45f * N::value(u, v, 340, seed + 6);
    const float dry = N::fbm(u, v, 5, 3, seed + 9);
    const N::Cell tuft = N::cellular(u, v, 48, seed + 11);
    const float tip = 1.0f - sstep(0.0f, 0.35f, tuft.f1);
    // With noise in 0..1 the sum runs from -0.1 to 1.35, so the clamp is what keeps the mix from
    // overshooting the two given colours.
    Vec3 c = mix(dark, light, std::clamp(blade * 1.2f - 0.1f + 0.25f * tip, 0.0f, 1.0f));
    c = mix(c, Vec3(0.16f, 0.15f, 0.05f), sstep(0.55f, 0.85f, dry) * 0.45f);
    // The edges are passed high to low, so the soil fades in as `clump` drops from 0.36 to 0.24.
    // The same mask lowers the height below, which sinks the bare spots.
    const float soil = sstep(0.36f, 0.24f, clump) * soil_amount;
    c = mix(c, Vec3(0.1f, 0.08f, 0.045f) * (0.8f + 0.4f * blade), soil);
    return {c, 0.55f * blade + 0.25f * clump + 0.2f * tip - 0.3f * soil, 0.82f + 0.12f * blade};
}

Texel grass_field(float u, float v, uint32_t seed) {
    return grass(u, v, seed, {0.032f, 0.07f, 0.014f}, {0.11f, 0.18f, 0.035f}, 0.3f);
}

Texel grass_lawn(float u, float v, uint32_t seed) {
    return grass(u, v, seed, {0.045f, 0.095f, 0.02f}, {0.13f, 0.21f, 0.045f}, 0.25f);
}

// Cast concrete: cloudy grey with fine grain and small pores.
Texel concrete(float u, float v, uint32_t seed, float base, float pores) {
    const float blotch = N::fbm(u, v, 4, 5, seed);
    const float fine = N::value(u, v, 256, seed + 2);
    const N::Cell c = N::cellular(u, v, 96, seed + 3);
    // The random draw is made per cell, not per point, so a whole pore is either there or not, and
    // `pores` is roughly the share of cells that have one. The mask keeps the id within the
    // positive range of int.
    const float pore = (N::rand01(static_cast<int>(c.id & 0xffff), 1, seed) < pores)
                           ? 1.0f - sstep(0.04f, 0.16f, c.f1)
                           : 0.0f;
    const float g = base * (0.82f + 0.34f * blotch + 0.08f * (fine - 0.5f)) * (1.0f - 0.45f * pore);
    return {Vec3(g * 1.02f, g, g * 0.96f), 0.35f * blotch + 0.25f * fine - 0.6f * pore,
            0.72f + 0.2f * fine + 0.08f * pore};
}

Texel concrete_floor(float u, float v, uint32_t seed) {
    return concrete(u, v, seed, 0.30f, 0.25f);
}

// Pavement: cast slabs two by two with dark joints, each slab a little lighter or darker.
Texel concrete_slabs(float u, float v, uint32_t seed) {
    const Unit s = unit_at(u, v, 2, 2, 0.0f, seed);
    // The slab's own random value scales the base to between 0.243 and 0.297, so the tone jumps at
    // the joints while the blotches run on across them.
    Texel t = concrete(u, v, seed, 0.27f * (0.9f + 0.2f * unit_rand(s, 1)), 0.45f);
    const float joint = 1.0f - sstep(0.002f, 0.005f, s.edge);
    t.albedo = mix(t.albedo, Vec3(0.06f, 0.058f, 0.055f), joint);
    // The concrete's own relief is squeezed to 30 percent to leave room for the joint, which drops
    // by 0.7 and so dominates the normals and the occlusion.
    t.height = t.height * 0.3f + 0.7f * (1.0f - joint);
    return t;
}

// Asphalt: dark binder with stones of the aggregate showing, worn lighter in patches.
Texel asphalt(float u, float v, uint32_t seed, float binder, float wear_amount, int grain) {
    const N::Cell c = N::cellular(u, v, grain, seed);
    // The gap between the nearest and second nearest distance is zero on a cell border, so the
    // border stays binder and the stone fills the cell's inside.
    const float stone = sstep(0.05f, 0.2f, c.f2 - c.f1);
    const float shade = 0.6f + 0.8f * N::rand01(static_cast<int>(c.id & 0xffff), 3, seed);
    const float wear = sstep(0.45f, 0.8f, N::fbm(u, v, 3, 5, seed + 4)) * wear_amount;
    const float fine = N::value(u, v, 300, seed + 8);
    float g = binder * (0.8f + 0.4f * fine);
    // Moves the binder tone towards the stone's own shade, by 60 percent on fresh asphalt and
    // fully where worn. For a binder of 0.042 the stone tones lie between about 0.048 and 0.112.
    g = g + (binder * 1.9f * shade - g) * stone * (0.6f + 0.4f * wear);
    g *= 1.0f + 0.45f * wear;
    return {Vec3(g, g, g * 1.03f), 0.6f * stone + 0.2f * fine, 0.93f - 0.12f * stone};
}

Texel asphalt_road(float u, float v, uint32_t seed) {
    return asphalt(u, v, seed, 0.042f, 0.6f, 120);
}

Texel asphalt_street(float u, float v, uint32_t seed) {
    return asphalt(u, v, seed, 0.06f, 1.0f, 150);
}

// Bricks in running bond: each brick its own shade, mortar recessed between them.
Texel bricks(float u, float v, uint32_t seed, int cols, int rows, float joint, const Vec3& brick,
             const Vec3& mortar, float soot) {
    const Unit b = unit_at(u, v, cols, rows, 0.5f, seed);
    const float r1 = unit_rand(b, 1), r2 = unit_rand(b, 2);
    Vec3 c = brick * (0.72f + 0.5f * r1);
    // Green is raised more than red and blue, so this varies the hue between bricks and not just
    // their brightness.
    c = mix(c, Vec3(brick.x * 1.2f, brick.y * 1.45f, brick.z * 1.2f), r2 * 0.5f);
    if (unit_rand(b, 3) < 0.08f) c *= 0.55f;  // an over-fired brick
    const float speck = N::fbm(u, v, 64, 3, seed + 5);
    c *= 0.85f + 0.3f * speck;
    const float grime = sstep(0.5f, 0.85f, N::fbm(u, v, 3, 4, seed + 7)) * soot;
    // Brick and mortar are darkened with the same mask, here and below, so that a sooty patch runs
    // across the joints without a break.
    c = mix(c, c * 0.45f, grime);
    // `b.edge` is measured from the joint's middle line, so the visible mortar is about twice
    // `joint` wide, plus the soft ramp on both sides.
    const float in = sstep(joint, joint + 0.0035f, b.edge);
    Vec3 m = mortar * (0.85f + 0.3f * N::value(u, v, 200, seed + 9));
    m = mix(m, m * 0.5f, grime);
    return {mix(m, c, in), 0.25f + 0.6f * in + 0.15f * speck * in, 0.95f - 0.1f * in};
}

// At 2.8 m a repeat, 11 by 36 bricks come to about 25 by 8 cm each. Changing the counts here or
// the metres in the table changes the real brick size.
Texel bricks_red(float u, float v, uint32_t seed) {
    return bricks(u, v, seed, 11, 36, 0.0035f, {0.30f, 0.085f, 0.045f}, {0.33f, 0.31f, 0.28f}, 0.25f);
}

Texel bricks_old(float u, float v, uint32_t seed) {
    return bricks(u, v, seed, 6, 16, 0.005f, {0.22f, 0.085f, 0.05f}, {0.2f, 0.19f, 0.17f}, 0.7f);
}

// Office curtain wall: two storeys of glass bands over spandrel panels, four panes a bay.
Texel curtain_wall(float u, float v, uint32_t seed) {
    const float fy = v * 2.0f - std::floor(v * 2.0f);
    const float fx = u * 4.0f - std::floor(u * 4.0f);
    // Numbers the panes 0 to 7, four to a storey: u = 0.6, v = 0.7 gives 2 + 4 = 6. The random
    // value below then stays constant over a whole pane.
    const int pane = static_cast<int>(u * 4.0f) + 4 * static_cast<int>(v * 2.0f);
    const float r = N::rand01(pane, 5, seed);
    const float mull = std::min(fx, 1.0f - fx) * 4.0f;  // pane widths to the nearest mullion
    // The frame is tested first so that it wins over both the spandrel and the glass. `fy` grows
    // downwards, so the glass lies above 0.70 and the spandrel below it.
    const bool frame = mull < 0.035f || fy < 0.02f || std::abs(fy - 0.70f) < 0.012f;
    if (frame) return {Vec3(0.42f, 0.43f, 0.45f), 1.0f, 0.4f};
    if (fy > 0.70f) {
        const float seam = std::abs(fy - 0.85f) < 0.004f ? 0.6f : 1.0f;
        const float g = 0.36f * (0.92f + 0.16f * N::fbm(u, v, 8, 3, seed + 2)) * seam;
        return {Vec3(g, g * 1.01f, g * 1.03f), 0.8f, 0.6f};
    }
    // Glass: a faint sky gradient, some panes with blinds drawn.
    const float sky = 1.0f - fy / 0.7f;
    Vec3 glass = Vec3(0.03f, 0.045f, 0.065f) * (0.8f + 0.6f * sky + 0.3f * r);
    // The roughness below repeats this 0.78 threshold; the two must change together, or panes with
    // blinds would shine like bare glass.
    if (r > 0.78f) glass = mix(glass, Vec3(0.2f, 0.2f, 0.19f), 0.6f);
    return {glass, 0.0f, r > 0.78f ? 0.5f : 0.08f};
}

// Town house front: plaster with two storeys of two framed windows, sills and a cornice line.
Texel house_front(float u, float v, uint32_t seed) {
    const float fy = v * 2.0f - std::floor(v * 2.0f);
    const float fx = u * 2.0f - std::floor(u * 2.0f);
    const int win = static_cast<int>(u * 2.0f) + 2 * static_cast<int>(v * 2.0f);
    const float r = N::rand01(win, 9, seed);
    const float stain = N::fbm(u, v, 4, 5, seed);
    const float grain = N::value(u, v, 256, seed + 3);
    Vec3 wall = Vec3(0.56f, 0.53f, 0.49f) * (0.86f + 0.22f * stain + 0.06f * grain);
    Texel t{wall, 0.55f + 0.1f * grain, 0.9f};
    // Assigned instead of returned, which works because the sill and window tests below end at
    // 0.755 and cannot match here.
    if (fy > 0.955f) t = {Vec3(0.62f, 0.6f, 0.57f), 0.85f, 0.8f};  // cornice
    // The opening as fractions of one bay and one storey. At 7 m a repeat a bay is 3.5 m, so the
    // window is 1.4 m wide and 1.82 m high.
    const float x0 = 0.3f, x1 = 0.7f, y0 = 0.2f, y1 = 0.72f;
    if (fy > y1 && fy < y1 + 0.035f && fx > x0 - 0.03f && fx < x1 + 0.03f)
        return {Vec3(0.6f, 0.59f, 0.57f), 1.0f, 0.7f};  // sill
    if (fx > x0 && fx < x1 && fy > y0 && fy < y1) {
        const float ex = std::min(fx - x0, x1 - fx), ey = std::min(fy - y0, y1 - fy);
        // One upright bar in the middle and one crossbar at 0.36, above the window's middle, so
        // the upper panes are shorter than the lower ones.
        const bool cross = std::abs(fx - 0.5f) < 0.009f || std::abs(fy - 0.36f) < 0.009f;
        if (ex < 0.022f || ey < 0.022f || cross) return {Vec3(0.68f, 0.68f, 0.66f), 0.8f, 0.5f};
        // The factor falls from 1.6 at the top of the opening to 0.8 at its foot.
        Vec3 glass = Vec3(0.025f, 0.032f, 0.04f) * (0.8f + 0.8f * (1.0f - (fy - y0) / (y1 - y0)));
        if (r > 0.55f) glass = mix(glass, Vec3(0.3f, 0.26f, 0.2f), 0.45f);  // curtains
        return {glass, 0.0f, 0.1f};
    }
    return t;
}

// Granite: grey, pink, black and white grains with faint larger clouds.
Texel granite(float u, float v, uint32_t seed) {
    const N::Cell g = N::cellular(u, v, 150, seed);
    const float k = N::rand01(static_cast<int>(g.id & 0xffff), 7, seed);
    // The thresholds are cumulative: for evenly spread values 55 percent of the grains are grey,
    // 20 pink, 15 black and 10 white.
    Vec3 c = k < 0.55f   ? Vec3(0.26f, 0.25f, 0.24f)
             : k < 0.75f ? Vec3(0.34f, 0.25f, 0.22f)
             : k < 0.9f  ? Vec3(0.035f, 0.035f, 0.04f)
                         : Vec3(0.52f, 0.51f, 0.5f);
    const float cloud = N::fbm(u, v, 3, 5, seed + 1);
    c *= 0.85f + 0.3f * cloud;
    const float rim = 1.0f - sstep(0.0f, 0.08f, g.f2 - g.f1);
    c *= 1.0f - 0.25f * rim;
    return {c, 0.5f + 0.2f * cloud - 0.2f * rim, 0.55f + 0.15f * rim};
}

// Loose gravel: rounded stones of several colours over dark grit, a second size filling the gaps.
Texel gravel(float u, float v, uint32_t seed) {
    Vec3 c(0.06f, 0.048f, 0.035f);
    float h = 0.0f;
    const int periods[] = {44, 96};
    // Runs from the small stones (period 96) to the large ones (period 44), so that the large ones
    // are laid over the small ones and not the other way round.
    for (int layer = 1; layer >= 0; --layer) {
        const N::Cell s = N::cellular(u, v, periods[layer], seed + 31u * layer);
        const float in = sstep(0.04f, 0.16f, s.f2 - s.f1);
        const float k = N::rand01(static_cast<int>(s.id & 0xffff), 11, seed);
        const Vec3 tone = k < 0.4f    ? Vec3(0.3f, 0.27f, 0.22f)
                          : k < 0.75f ? Vec3(0.22f, 0.22f, 0.21f)
                                      : Vec3(0.28f, 0.19f, 0.12f);
        const float dome = std::max(0.0f, 1.0f - s.f1 * 1.4f);
        const float lift = (layer == 0 ? 1.0f : 0.6f) * in * (0.4f + 0.6f * dome);
        // A large stone covers a small one unless it is clearly lower. Over a small stone at its
        // full 0.6 it needs more than 0.48: a dome of 0.2 lifts it to 0.52 and wins, a dome of 0
        // gives 0.4 and leaves the small stone showing.
        if (lift > h * 0.8f) {
            c = mix(c, tone * (0.7f + 0.5f * dome), in);
            // A winning stone may still be up to a fifth lower than what it covers; keeping the
            // larger height avoids a dent there.
            h = std::max(h, lift);
        }
    }
    return {c, h, 0.88f + 0.1f * (1.0f - h)};
}

// Forest floor: dark soil, leaf litter and a few pebbles.
Texel forest_floor(float u, float v, uint32_t seed) {
    const float soil = N::fbm(u, v, 5, 6, seed);
    Vec3 c = mix(Vec3(0.06f, 0.043f, 0.027f), Vec3(0.15f, 0.105f, 0.065f), soil);
    float h = 0.4f * soil;
    const N::Cell leaf = N::cellular(u, v, 36, seed + 3);
    // About 45 percent of the cells carry a leaf, cut to a disc around the cell's point. Its
    // height of 0.6 to 0.66 lies above the soil, which reaches 0.4.
    if (N::rand01(static_cast<int>(leaf.id & 0xffff), 2, seed) < 0.45f && leaf.f1 < 0.3f) {
        const float k = N::rand01(static_cast<int>(leaf.id & 0xffff), 4, seed);
        c = mix(Vec3(0.2f, 0.1f, 0.04f), Vec3(0.16f, 0.13f, 0.06f), k) * (1.2f - leaf.f1);
        h = 0.6f + 0.2f * (0.3f - leaf.f1);
    }
    // Pebbles come after the leaves and overwrite both colour and height, so they lie on top of
    // the litter.
    const N::Cell peb = N::cellular(u, v, 70, seed + 9);
    if (N::rand01(static_cast<int>(peb.id & 0xffff), 6, seed) < 0.12f && peb.f1 < 0.25f) {
        c = Vec3(0.2f, 0.19f, 0.17f) * (1.1f - peb.f1);
        h = 0.9f - peb.f1;
    }
    const float grain = N::value(u, v, 256, seed + 12);
    c *= 0.9f + 0.2f * grain;
    return {c, h + 0.1f * grain, 0.55f + 0.25f * soil + 0.15f * grain};
}

// Painted sheet metal, brushed along the rows, with grime and a few scratches.
Texel sheet_metal(float u, float v, uint32_t seed) {
    // Three periods across and 320 down stretch the noise into long streaks along the rows.
    const float brush = N::value(u, v, 3, 320, seed);
    const float grime = N::fbm(u, v, 4, 5, seed + 1);
    // Two noises stretched in crossing directions are multiplied, so a scratch needs both to be
    // high: the product must pass about 0.52 before the 1.9 brings it to the lower edge.
    const float scratch =
        sstep(0.985f, 0.995f, N::value(u, v, 6, 90, seed + 2) * N::value(u, v, 90, 6, seed + 3) * 1.9f);
    float g = 0.58f * (0.9f + 0.1f * brush) * (0.85f + 0.2f * grime) + 0.15f * scratch;
    return {Vec3(g, g * 1.01f, g * 1.02f), 0.5f + 0.1f * brush - 0.2f * scratch,
            0.38f + 0.15f * brush + 0.2f * (1.0f - grime)};
}

// Corrugated cladding: six trapezoid ribs across, paint streaked by rain and a little rust.
Texel corrugated(float u, float v, uint32_t seed) {
    const float t = u * 6.0f - std::floor(u * 6.0f);
    // Over one rib the profile climbs from 0.1 to 0.3, stays flat to 0.6, falls to 0.8 and lies at
    // zero in between. It is used directly as the height.
    const float rib = sstep(0.1f, 0.3f, t) * (1.0f - sstep(0.6f, 0.8f, t));
    const float streak = N::value(u, v, 48, 3, seed);
    const float rust = sstep(0.72f, 0.86f, N::fbm(u, v, 6, 5, seed + 1));
    Vec3 paint = Vec3(0.6f, 0.6f, 0.6f) * (0.8f + 0.2f * streak) * (0.92f + 0.08f * rib);
    paint = mix(paint, Vec3(0.22f, 0.1f, 0.05f), rust);
    return {paint, rib, 0.55f + 0.35f * rust};
}

// Paving: stones of a grid with rounded edges in sandy joints.
Texel paving(float u, float v, uint32_t seed, int cols, int rows, float shift, float joint, const Vec3& stone,
             float spread) {
    const Unit s = unit_at(u, v, cols, rows, shift, seed);
    // The ramp of 0.012 is wider than the joint itself; since it also feeds the height, it is what
    // rounds the stones' edges in the normals.
    const float in = sstep(joint, joint + 0.012f, s.edge);
    // Spreads the stones evenly around the given colour: a spread of 0.25 gives factors from 0.75
    // to 1.25.
    Vec3 c = stone * (1.0f - spread + 2.0f * spread * unit_rand(s, 1));
    const float speck = N::value(u, v, 220, seed + 4);
    c *= 0.88f + 0.24f * speck;
    const float dirt = N::fbm(u, v, 4, 4, seed + 5);
    c *= 0.85f + 0.25f * dirt;
    const Vec3 sand = Vec3(0.09f, 0.08f, 0.065f) * (0.8f + 0.4f * speck);
    return {mix(sand, c, in), 0.2f + 0.7f * in + 0.1f * speck, 0.9f - 0.15f * in};
}

Texel setts(float u, float v, uint32_t seed) {
    return paving(u, v, seed, 8, 8, 0.5f, 0.006f, {0.24f, 0.22f, 0.2f}, 0.25f);
}

// At 0.8 m a repeat, 4 by 8 stones come to 20 by 10 cm each.
Texel pavers(float u, float v, uint32_t seed) {
    return paving(u, v, seed, 4, 8, 0.5f, 0.004f, {0.26f, 0.25f, 0.24f}, 0.12f);
}

Texel slabs(float u, float v, uint32_t seed) {
    Texel t = paving(u, v, seed, 4, 4, 0.0f, 0.003f, {0.34f, 0.32f, 0.3f}, 0.1f);
    const Texel grain = granite(u, v, seed + 40);
    // Dividing by 0.25, close to the grey grain's albedo, turns the granite into a factor near 1,
    // and a quarter of it is applied. A black grain of 0.035 gives 0.14 and so darkens the slab to
    // about 0.79 before clouds and rims. Relief and roughness stay those of the paving.
    t.albedo = mix(t.albedo, t.albedo * (grain.albedo / 0.25f), 0.25f);
    return t;
}

// Weathered boards along the rows, their ends staggered, with grain and the odd knot.
Texel planks(float u, float v, uint32_t seed) {
    const int rows = 8;
    const int row = static_cast<int>(std::floor(v * rows));
    const float shift = N::rand01(row, 0, seed);
    // The random stagger goes in through `u`, as `unit_at` only knows a regular shift. Half of
    // `shift` in tile units is up to one board length, and the column wrap takes care of `u`
    // passing 1. A shift of 0.6 puts the board ends at u = 0.2 and 0.7.
    const Unit b = unit_at(u + shift / 2.0f, v, 2, rows, 0.0f, seed);
    const float r = unit_rand(b, 1);
    const float grain = N::fbm(u + 0.03f * N::value(u, v, 4, 16, seed + 3), v, 2, 96, 3, seed + 1);
    Vec3 wood = mix(Vec3(0.2f, 0.12f, 0.065f), Vec3(0.28f, 0.19f, 0.11f), r);
    wood = mix(wood, Vec3(0.2f, 0.19f, 0.17f), 0.35f * N::fbm(u, v, 3, 4, seed + 5));  // silvered
    wood *= 0.78f + 0.4f * grain;
    const N::Cell knot = N::cellular(u, v, 10, seed + 7);
    // About one cell in seven holds a knot, darkest at its centre with a factor of 0.5 and rising
    // to 0.86 at its rim.
    if (knot.id % 7 == 0 && knot.f1 < 0.12f) wood *= 0.5f + 3.0f * knot.f1;
    const float gap = 1.0f - sstep(0.002f, 0.004f, b.edge);
    return {mix(wood, Vec3(0.02f, 0.015f, 0.01f), gap), (1.0f - gap) * (0.7f + 0.3f * grain),
            0.78f + 0.15f * grain};
}

// The names, sizes, painting and generators are all driven by these rows, so a new set needs only
// a recipe and a row. The name is also the lookup key and the folder name, so renaming a set moves
// its files.
struct SetRow {
    const char* name;
    Recipe recipe;
    uint32_t seed;
    float bump;        // relief in pixels over the height range, for the normal map
    float cavity;      // how dark the recesses get in the occlusion picture
    float rough_mean;  // when above 0, roughness is shifted to this mean
    float metres;      // the real size of one repeat
};

const SetRow SETS[] = {
    {"Grass001", grass_field, 101, 2.5f, 2.5f, 0.0f, 4.0f},
    {"Grass004", grass_lawn, 104, 2.0f, 2.0f, 0.0f, 4.0f},
    {"Concrete034", concrete_floor, 234, 1.5f, 3.0f, 0.0f, 4.0f},
    {"Concrete048", concrete_slabs, 248, 2.0f, 4.0f, 0.0f, 3.0f},
    {"Asphalt031", asphalt_road, 331, 2.0f, 3.0f, 0.0f, 6.0f},
    {"Asphalt033", asphalt_street, 333, 2.0f, 3.0f, 0.0f, 7.0f},
    {"Bricks076A", bricks_red, 476, 4.0f, 5.0f, 0.0f, 2.8f},
    {"Bricks085", bricks_old, 485, 5.0f, 5.0f, 0.0f, 1.4f},
    {"Facade001", curtain_wall, 501, 3.0f, 3.0f, 0.0f, 8.0f},
    {"Facade018A", house_front, 518, 4.0f, 4.0f, 0.0f, 7.0f},
    {"Granite005A", granite, 605, 1.0f, 2.0f, 0.0f, 2.2f},
    {"Gravel043", gravel, 743, 5.0f, 5.0f, 0.0f, 2.0f},
    // Also the forest ground's detail picture, whose shader takes 0.64 as no change.
    {"Ground106", forest_floor, 806, 3.0f, 4.0f, 0.64f, 4.4f},
    {"Metal032", sheet_metal, 932, 0.8f, 1.5f, 0.0f, 2.0f},
    {"CorrugatedSteel009", corrugated, 909, 10.0f, 2.0f, 0.0f, 1.8f},
    {"PavingStones070", setts, 1070, 4.0f, 5.0f, 0.0f, 1.0f},
    {"PavingStones092", pavers, 1092, 3.0f, 4.0f, 0.0f, 0.8f},
    {"PavingStones126A", slabs, 1126, 3.0f, 4.0f, 0.0f, 2.0f},
    {"Planks037A", planks, 1237, 3.0f, 4.0f, 0.0f, 1.2f},
};

// Clamping comes first because a value outside 0..255 would not fit the byte. Rounding instead of
// truncating sends 0.5 to 128, the value of a level normal's x and y.
uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Image blank(int size, int channels) {
    Image img;
    img.width = img.height = size;
    img.channels = channels;
    // The cast comes first so that the product is computed in size_t and not in int.
    img.pixels.resize(static_cast<size_t>(size) * size * channels);
    return img;
}

// Matches the exact name, case included. The pointer leads into the static table, so it stays
// valid and must not be freed.
const SetRow* find_set(const std::string& name) {
    for (const SetRow& r : SETS)
        if (name == r.name) return &r;
    return nullptr;
}

}  // namespace

std::vector<std::string> SurfacePainter::names() {
    std::vector<std::string> out;
    for (const SetRow& row : SETS) out.push_back(row.name);
    return out;
}

float SurfacePainter::metres(const std::string& name) {
    const SetRow* row = find_set(name);
    return row ? row->metres : 0.0f;
}

const SurfacePictures* SurfacePainter::painted(const std::string& name, int size) {
    static OnceCache<std::optional<SurfacePictures>> cache;
    // The size is part of the key, so "Grass001@512" and another size are separate entries. `p`
    // has to stay a reference: the returned pointer leads into the cached value, and into a local
    // copy it would dangle.
    const auto& p = cache.get(name + "@" + std::to_string(size), [&] { return paint(name, size); });
    return p ? &*p : nullptr;
}

std::optional<SurfacePictures> SurfacePainter::paint(const std::string& name, int size) {
    const SetRow* row = find_set(name);
    // Sizes below 8 also give no result, not just unknown names.
    if (!row || size < 8) return std::nullopt;

    Field height(size), rough(size);
    std::vector<Vec3> albedo(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Sampling at pixel centres keeps u and v strictly between 0 and 1, so recipes that
            // number panes by truncation never reach one past the last.
            const Texel t = row->recipe((x + 0.5f) / size, (y + 0.5f) / size, row->seed);
            albedo[height.index(x, y)] = t.albedo;
            height.at(x, y) = t.height;
            rough.at(x, y) = t.rough;
        }
    // Shifts all values by one amount, which keeps their contrast: a mean of 0.70 with a target of
    // 0.64 takes 0.06 off each. Values are clamped before averaging, as they would be when stored;
    // clamping again after the shift can move the mean slightly off the target.
    if (row->rough_mean > 0.0f) {
        double sum = 0.0;
        for (float r : rough.v) sum += std::clamp(r, 0.0f, 1.0f);
        const float shift = row->rough_mean - static_cast<float>(sum / rough.v.size());
        for (float& r : rough.v) r = std::clamp(r + shift, 0.0f, 1.0f);
    }
    // Recesses relative to their surroundings darken the occlusion picture.
    const Field around = height.blurred(std::max(2, size / 128));

    SurfacePictures out{blank(size, 3), blank(size, 3), blank(size, 1), blank(size, 1)};
    // At twice the size neighbouring pixels differ by about half as much in height, so the factor
    // doubles and the slopes stay the same.
    const float bump = row->bump * static_cast<float>(size) / SurfacePainter::SIZE;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const size_t i = height.index(x, y);
            const Vec3& a = albedo[i];
            out.color.pixels[i * 3 + 0] = to_byte(to_srgb(a.x));
            out.color.pixels[i * 3 + 1] = to_byte(to_srgb(a.y));
            out.color.pixels[i * 3 + 2] = to_byte(to_srgb(a.z));
            // Slopes along the columns (u) and down the rows (v), the tangent frame's x and y.
            const float du = (height.at(x + 1, y) - height.at(x - 1, y)) * 0.5f * bump;
            const float dv = (height.at(x, y + 1) - height.at(x, y - 1)) * 0.5f * bump;
            // The slopes are negated so that the normal leans away from the rising side. With a
            // `du` of 1 and a `dv` of 0 it is (-0.707, 0, 0.707), stored as 37, 128, 218.
            const Vec3 n = glm::normalize(Vec3(-du, -dv, 1.0f));
            out.normal.pixels[i * 3 + 0] = to_byte(n.x * 0.5f + 0.5f);
            out.normal.pixels[i * 3 + 1] = to_byte(n.y * 0.5f + 0.5f);
            out.normal.pixels[i * 3 + 2] = to_byte(n.z * 0.5f + 0.5f);
            out.rough.pixels[i] = to_byte(rough.v[i]);
            // Only points below their surroundings count; raised ones stay at full white. With a
            // cavity factor of 4, a depth of 0.1 gives 0.6, and from about 0.16 on the floor of
            // 0.35 holds.
            const float cavity = std::max(0.0f, around.v[i] - height.v[i]);
            out.ao.pixels[i] = to_byte(std::clamp(1.0f - cavity * row->cavity, 0.35f, 1.0f));
        }
    return out;
}

namespace {

// One generator a set: "pbr_Grass001" writes "assets/pbr/Grass001/color.jpg" and the three beside it.
const bool SURFACES_REGISTERED = [] {
    for (const SetRow& row : SETS) {
        const std::string dir = std::string(Maps::PBR) + row.name + "/";
        GeneratorRegistry::Add({std::string("pbr_") + row.name,
                                {dir + "color.jpg", dir + "normal.jpg", dir + "rough.jpg", dir + "ao.jpg"},
                                [name = std::string(row.name), dir](const AssetFolder& folder) {
                                    const SurfacePictures* p = SurfacePainter::painted(name);
                                    return p && ImageWriter::jpg(folder.path(dir + "color.jpg"), p->color) &&
                                           ImageWriter::jpg(folder.path(dir + "normal.jpg"), p->normal, 95) &&
                                           ImageWriter::jpg(folder.path(dir + "rough.jpg"), p->rough) &&
                                           ImageWriter::jpg(folder.path(dir + "ao.jpg"), p->ao);
                                }});
    }
    return true;
}();

}  // namespace

}  // namespace kestro::content
