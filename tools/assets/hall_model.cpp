// The hangar map's market hall: brick walls with tall windows and steel gates, a truss roof.

#include <cmath>

#include "tools/assets/model_kit.h"

namespace kestro::content {

namespace {

constexpr const char* PATH = "assets/models/maps/hangar/hangar.glb";

// The shell the map's collider boxes describe: walls between the inner and outer faces, roof slab.
constexpr float SIDE_IN = 35.2f, SIDE_OUT = 36.8f;
constexpr float END_IN = 51.0f, END_OUT = 52.6f;
constexpr float ROOF_BOTTOM = 26.6f, ROOF_TOP = 28.0f;
constexpr float TRUSS_BOTTOM = 21.0f;
// Also the spacing of the side windows. Trusses stand at -48, -40 and so on, windows at -44, -36
// and so on, so the columns fall midway between windows.
constexpr float TRUSS_STEP = 8.0f;

// A hole in a wall: from a to b along the wall, from y0 to y1.
struct Opening {
    // wall fills the brick from one opening to the next, so a list must be sorted by a and must
    // not overlap.
    float a, b, y0, y1;
    bool gate;
};

struct Materials {
    explicit Materials(ModelKit& kit)
        : brick(kit.surface("hall_brick", "Bricks076A", ModelKit::BIG_PICTURE)),
          steel(
              kit.surface("hall_steel", "Metal032", ModelKit::MID_PICTURE, Color(0.25f, 0.32f, 0.3f), 0.7f)),
          gate(kit.surface("hall_gate", "Metal032", ModelKit::MID_PICTURE, Color(0.2f, 0.33f, 0.28f), 0.6f)),
          glass(ModelKit::material("hall_glass", Color(0.32f, 0.4f, 0.44f), 0.8f, 0.12f)),
          roof(kit.surface("hall_roof", "CorrugatedSteel009", ModelKit::MID_PICTURE, Color(0.5f, 0.5f, 0.52f),
                           0.2f)),
          stone(kit.surface("hall_stone", "Concrete034", ModelKit::MID_PICTURE, Color(1.0f, 0.97f, 0.9f))) {}
    MaterialRef brick, steel, gate, glass, roof, stone;
};

// One wall from `lo` to `hi` along its run (x when `along_x`, else z), its faces at `n0`..`n1` across,
// brick around the openings, glass or a steel gate set into the middle of each opening.
void wall(ModelKit& kit, const Materials& m, bool along_x, float lo, float hi, float n0, float n1,
          const std::vector<Opening>& openings) {
    const float mid = 0.5f * (n0 + n1), depth = n1 - n0;
    // Builds a box from its edges and swaps the axes for walls along z. Pieces under 1 mm, or with
    // reversed edges, are dropped, so the code below can ask for strips that may be empty, such as
    // the brick under a gate that starts at the floor.
    auto put = [&](const MaterialRef& mat, float a, float b, float y0, float y1, float thick, float across) {
        if (b - a < 1e-3f || y1 - y0 < 1e-3f) return;
        const Vec3 centre = along_x ? Vec3(0.5f * (a + b), 0.5f * (y0 + y1), across)
                                    : Vec3(across, 0.5f * (y0 + y1), 0.5f * (a + b));
        const Vec3 size = along_x ? Vec3(b - a, y1 - y0, thick) : Vec3(thick, y1 - y0, b - a);
        kit.box(mat, centre, size);
    };
    // Where the wall built so far ends; it moves to the far edge of each opening.
    float at = lo;
    for (const Opening& o : openings) {
        put(m.brick, at, o.a, 0.0f, ROOF_BOTTOM, depth, mid);
        // Brick stops 0.4 m short of a window to leave room for the stone sill. A side window from
        // 6 to 19 m gives brick to 5.6, sill to 6, lintel from 19 to 19.5 and brick up to 26.6.
        put(m.brick, o.a, o.b, 0.0f, o.y0 - (o.gate ? 0.0f : 0.4f), depth, mid);
        if (!o.gate) put(m.stone, o.a, o.b, o.y0 - 0.4f, o.y0, depth, mid);
        put(m.stone, o.a, o.b, o.y1, o.y1 + 0.5f, depth, mid);
        put(m.brick, o.a, o.b, o.y1 + 0.5f, ROOF_BOTTOM, depth, mid);

        if (o.gate) {
            put(m.gate, o.a, o.b, o.y0, o.y1, 0.3f, mid);
            // The parts get thicker from panel (0.3) to ribs (0.5) to centre post (0.6), so they
            // stand out from one another. A gate from -7 to 7 has ribs at -6 to 6, and the wider
            // post covers the one at 0.
            for (float u = o.a + 1.0f; u < o.b - 0.5f; u += 1.0f)
                put(m.steel, u - 0.06f, u + 0.06f, o.y0, o.y1, 0.5f, mid);
            put(m.steel, o.a, o.b, o.y0 + 3.5f, o.y0 + 3.7f, 0.5f, mid);
            put(m.steel, 0.5f * (o.a + o.b) - 0.08f, 0.5f * (o.a + o.b) + 0.08f, o.y0, o.y1, 0.6f, mid);
        } else {
            put(m.glass, o.a, o.b, o.y0, o.y1, 0.08f, mid);
            const float c = 0.5f * (o.a + o.b);
            put(m.steel, c - 0.07f, c + 0.07f, o.y0, o.y1, 0.2f, mid);
            // Bars stop at least 0.5 m below the top edge: a window from 6 to 19 m gets them at 8,
            // 10, 12, 14, 16 and 18.
            for (float y = o.y0 + 2.0f; y < o.y1 - 0.5f; y += 2.0f)
                put(m.steel, o.a, o.b, y - 0.06f, y + 0.06f, 0.2f, mid);
        }
        at = o.b;
    }
    // The rest of the wall, or the whole of it when there are no openings.
    put(m.brick, at, hi, 0.0f, ROOF_BOTTOM, depth, mid);
}

std::vector<Opening> window_row(float from, float to, float step, float width, float y0, float y1) {
    std::vector<Opening> out;
    // The tolerance keeps the last window when the repeated float additions overshoot slightly:
    // -44 to 44 by 8 gives 12. The step must be positive or the loop would not end.
    for (float c = from; c <= to + 1e-3f; c += step)
        out.push_back({c - width / 2, c + width / 2, y0, y1, false});
    return out;
}

// A roof truss across the hall at `z`: chords, posts and alternating diagonals on two columns.
void truss(ModelKit& kit, const Materials& m, float z) {
    constexpr int PANELS = 20;
    const float span = 2.0f * (SIDE_IN - 0.3f), x0 = -span / 2, step = span / PANELS;
    // Half the upper chord's 0.5 m height, so its top face meets the roof slab.
    const float top = ROOF_BOTTOM - 0.25f;
    kit.box(m.steel, Vec3(0, TRUSS_BOTTOM, z), Vec3(span, 0.4f, 0.35f));
    kit.box(m.steel, Vec3(0, top, z), Vec3(span, 0.5f, 0.35f));
    for (int i = 0; i <= PANELS; ++i) {
        const float x = x0 + step * i;
        kit.box(m.steel, Vec3(x, 0.5f * (TRUSS_BOTTOM + top), z), Vec3(0.22f, top - TRUSS_BOTTOM, 0.22f));
        // There is one post more than there are panels, so the last post has no diagonal after it.
        if (i == PANELS) break;
        // Diagonals climb towards the middle from both sides, so the truss is symmetric about x =
        // 0.
        const bool up = (i < PANELS / 2);
        kit.rod(m.steel, Vec3(up ? x : x + step, TRUSS_BOTTOM, z), Vec3(up ? x + step : x, top, z), 0.09f, 6);
    }
    for (float side : {-1.0f, 1.0f}) {
        // The column's outer face ends at 34.85 + 0.3 = 35.15, 5 cm inside the wall, and its wider
        // stone foot just reaches the wall. The brace runs from 4 m below the chord to 4 m inwards
        // along it.
        const float x = side * (SIDE_IN - 0.35f);
        kit.box(m.steel, Vec3(x, TRUSS_BOTTOM / 2, z), Vec3(0.6f, TRUSS_BOTTOM, 0.6f));
        kit.box(m.stone, Vec3(x, 0.3f, z), Vec3(0.7f, 0.6f, 0.7f));
        kit.rod(m.steel, Vec3(x, TRUSS_BOTTOM - 4.0f, z), Vec3(x - side * 4.0f, TRUSS_BOTTOM, z), 0.12f, 6);
    }
}

bool write_hall(const AssetFolder& folder) {
    ModelKit kit;
    Materials m(kit);
    const std::vector<Opening> side = window_row(-44.0f, 44.0f, TRUSS_STEP, 4.4f, 6.0f, 19.0f);
    std::vector<Opening> end = {{-31.0f, -25.0f, 8.0f, 19.0f, false},
                                {-20.0f, -14.0f, 8.0f, 19.0f, false},
                                {-7.0f, 7.0f, 0.0f, 11.0f, true},
                                {14.0f, 20.0f, 8.0f, 19.0f, false},
                                {25.0f, 31.0f, 8.0f, 19.0f, false}};
    for (float s : {-1.0f, 1.0f}) {
        // The faces are swapped for the negative side so that n0 stays below n1; otherwise wall
        // would compute a negative depth. Side walls stop at the inner end faces, while end walls
        // span the full outer width and fill the corners without overlap.
        wall(kit, m, false, -END_IN, END_IN, s > 0 ? SIDE_IN : -SIDE_OUT, s > 0 ? SIDE_OUT : -SIDE_IN, side);
        wall(kit, m, true, -SIDE_OUT, SIDE_OUT, s > 0 ? END_IN : -END_OUT, s > 0 ? END_OUT : -END_IN, end);
    }
    for (float z = -48.0f; z <= 48.0f + 1e-3f; z += TRUSS_STEP) truss(kit, m, z);
    // Beams along the hall, their tops level with the underside of the roof slab.
    for (float x = -30.0f; x <= 30.0f + 1e-3f; x += 6.0f)
        kit.box(m.steel, Vec3(x, ROOF_BOTTOM - 0.2f, 0), Vec3(0.25f, 0.4f, 2.0f * END_IN));
    // The slab rests on the wall tops and reaches their outer faces.
    kit.box(m.roof, Vec3(0, 0.5f * (ROOF_BOTTOM + ROOF_TOP), 0),
            Vec3(2.0f * SIDE_OUT, ROOF_TOP - ROOF_BOTTOM, 2.0f * END_OUT));
    return ModelKit::write(folder, PATH, *kit.build("hangar"));
}

GeneratorRegistry::Add add({"hangar_hall", {PATH}, write_hall});

}  // namespace

}  // namespace kestro::content
