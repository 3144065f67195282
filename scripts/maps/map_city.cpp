/*
 * Builds a city of 10 by 10 blocks around the origin: asphalt, street paint, parked cars,
 * buildings with shopfronts and roofs, lamps, street furniture and a few figures. _map_city runs
 * the stages in a fixed order and hands one Rng through those that draw, so an added, dropped or
 * moved draw reshuffles what is drawn after it. The stages agree on positions through the shared
 * grid constants rather than through each other's output. Colliders, tree obstacles and the spawn
 * gather in MapMeta, and the boxes are merged at the end.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;

const std::vector<Color> Maps::CAR_PAINTS = {
    {0.82f, 0.83f, 0.85f}, {0.06f, 0.06f, 0.07f}, {0.42f, 0.44f, 0.47f},
    {0.48f, 0.08f, 0.07f}, {0.1f, 0.16f, 0.3f},   {0.55f, 0.52f, 0.45f},
};

namespace {

constexpr int CITY_ID = 3;
constexpr int GRID = 10;         // blocks a side
// Block centres are at (g - 4.5) * 44, from -198 to 198, so the lines run down the middle of the
// streets. A slab reaches 16.5 from its centre and a street 5.5 from its line, which together make
// the 22 between them. Offsets such as 4.1 for cars or 6.4 for lamps are plain numbers that assume
// these sizes.
constexpr float CELL = 44.0f;    // block pitch: street lines lie on its multiples
constexpr float ROAD_W = 11.0f;  // street between two blocks
constexpr float BLOCK = CELL - ROAD_W;
constexpr float SLAB_TOP = 0.16f;  // buildings and street trees stand on the pavement slab
// This block is centred on (-22, 22). It passes the central test too, so the grid has to look for
// the plaza first.
constexpr int PLAZA_GX = 4, PLAZA_GZ = 5;
constexpr float NEAR_CROSSING = 9.0f;  // parked cars keep this far off a crossing; hydrants this near a line
const std::vector<float> MARKED_LINES = {-132, -88, -44, 0, 44, 88, 132};
const Vec3 CITY_SPAWN{0.0f, 0.12f, 12.0f};

const char* const CITY_FACADES[] = {"Facade018A", "Facade018A", "Facade001"};
const Color AWNINGS[] = {
    {0.58f, 0.15f, 0.13f}, {0.13f, 0.32f, 0.2f}, {0.13f, 0.22f, 0.4f}, {0.66f, 0.48f, 0.16f}};

const char* const BENCH = "painted_wooden_bench/painted_wooden_bench_1k.gltf";
const char* const LAMP = "street_lamp_01/street_lamp_01_1k.gltf";
const char* const HYDRANT = "fire_hydrant/fire_hydrant_1k.gltf";
const char* const BIN = "metal_trash_can/metal_trash_can_1k.gltf";

std::string real(const char* rel) {
    return std::string(Maps::REAL) + rel;
}

// The map's draws, each as the notation reads: U(a, b), u = U(0, 1), I(a, b).
float U(Rng& rng, float a, float b) {
    return static_cast<float>(rng.randf_range(a, b));
}
float u(Rng& rng) {
    return static_cast<float>(rng.randf());
}
int I(Rng& rng, int a, int b) {
    return static_cast<int>(rng.randi_range(a, b));
}

// How far v lies from the nearest street line (halves go away from zero, as std::round does).
float off_line(float v) {
    // Runs from 0 on a line to 22 midway between two: 50 is nearest to 44 and gives 6, -13 is
    // nearest to 0 and gives 13.
    return std::abs(v - std::round(v / CELL) * CELL);
}

bool central(int g) {
    return g >= 3 && g <= 6;
}

// How the buildings of a block are drawn: one, or two side by side along x.
struct Range {
    float lo, hi;
};
struct Footprint {
    float one_chance;  // u below it: one building
    Range w_one, d_one, w_two, d_two, h;
    float jitter;  // a single building's offset, either way on both axes
    float gap;     // between two buildings
};
// The ranges have to fit the slab's half width of 16.5: a single tower reaches at most 27 / 2 +
// 1.5 = 15 from the block's centre, and a pair at most 0.4 + 14.5 = 14.9 along x. Redo both sums
// when a range grows.
const Footprint TOWERS{0.55f,          {22.0f, 27.0f}, {20.0f, 25.0f}, {11.5f, 14.5f},
                       {20.0f, 25.0f}, {22.0f, 62.0f}, 1.5f,           0.8f};
const Footprint HOUSES{0.6f,           {24.0f, 29.0f}, {18.0f, 24.0f}, {11.5f, 14.0f},
                       {17.0f, 22.0f}, {6.0f, 9.5f},   1.0f,           0.6f};

int building_count(Rng& rng, const Footprint& f) {
    return u(rng) < f.one_chance ? 1 : 2;
}

// A building's foot centre on the slab and its size. The single building's sizes and offset are drawn
// also for each of two, then drawn again.
struct Building {
    Vec3 p;
    float w, d, h;
};
Building draw_building(Rng& rng, const Footprint& f, const Vec3& c, int count, int i) {
    // Draws are taken in statements of their own because C++ does not fix the order in which
    // function arguments are evaluated; inside one call the layout could differ between compilers.
    float w = U(rng, f.w_one.lo, f.w_one.hi);
    float d = U(rng, f.d_one.lo, f.d_one.hi);
    if (count == 2) {
        w = U(rng, f.w_two.lo, f.w_two.hi);
        d = U(rng, f.d_two.lo, f.d_two.hi);
    }
    float h = U(rng, f.h.lo, f.h.hi);
    float ox = U(rng, -f.jitter, f.jitter);
    float oz = U(rng, -f.jitter, f.jitter);
    if (count == 2) {
        // Moves the building by half its own width plus half the gap, so its inner wall stands gap
        // / 2 from the centre whatever the other's width: w = 12 with a gap of 0.8 gives an offset
        // of 6.4 and a wall at 0.4.
        ox = (static_cast<float>(i) - 0.5f) * (w + f.gap);
        oz = U(rng, -f.jitter, f.jitter);
    }
    return {c + Vec3(ox, SLAB_TOP, oz), w, d, h};
}

// Boxes standing on a roof from `lift` up, within the middle 0.6 of the building's width and depth.
void roof_boxes(Node3D* root, Rng& rng, const Building& b, int count, Range across, Range tall, float lift,
                const std::shared_ptr<StandardMaterial>& m) {
    for (int k = 0; k < count; ++k) {
        float sx = U(rng, across.lo, across.hi);
        float sy = U(rng, tall.lo, tall.hi);
        float sz = U(rng, across.lo, across.hi);
        float x = U(rng, -0.3f * b.w, 0.3f * b.w);
        float z = U(rng, -0.3f * b.d, 0.3f * b.d);
        Maps::_box_mat(root, b.p + Vec3(x, lift + sy * 0.5f, z), Vec3(sx, sy, sz), m);
    }
}

// Paint on the asphalt casts no shadow worth more passes over thousands of boxes.
void no_shadow(GeometryInstance3D* node) {
    if (node) node->set_cast_shadow(false);
}

// A kerb slot beside a marked line m at station z: along the north-south street (x = m) or the
// east-west one (z = m); `across` from the line, `shift` along it.
struct CarSlot {
    float chance;
    bool north_south;
    float across;
    float shift;
    float yaw;
};
const CarSlot CAR_SLOTS[] = {
    {0.55f, true, 4.1f, 0.0f, PI},
    {0.4f, true, -4.1f, 5.5f, 0.0f},
    {0.45f, false, 4.1f, 0.0f, HALF_PI},
    {0.35f, false, -4.1f, 5.5f, -HALF_PI},
};

// A face of a building: its outward direction and the shopfront's turn.
struct ShopFace {
    Vec3 out;
    float yaw;
    bool along_x;  // the face runs along x (its front is as wide as the building)
};
// The row number is what _city_shopfront takes as only_side, so reordering the rows changes which
// face a caller gets.
const ShopFace SHOP_FACES[] = {
    {{0, 0, -1}, PI, true},
    {{0, 0, 1}, 0.0f, true},
    {{-1, 0, 0}, -HALF_PI, false},
    {{1, 0, 0}, HALF_PI, false},
};

struct Figure {
    const char* slug;
    Vec3 pos;
    float yaw;
};
// The bus is at 48.1 = 44 + 4.1, in the kerb lane that CAR_SLOTS uses and turned the same way,
// with y = 0 for the asphalt; the others are set at slab height.
const Figure FIGURES[] = {
    {"soviet_kiosk", {7.3f, 0.16f, 14.5f}, -HALF_PI}, {"posing_man", {-6.3f, 0.16f, -3.0f}, 1.4f},
    {"man_with_dog", {6.2f, 0.16f, -21.0f}, -1.9f},   {"posing_man", {6.4f, 0.16f, 11.0f}, -HALF_PI},
    {"bus_stop", {50.6f, 0.16f, 29.5f}, -HALF_PI},    {"city_bus", {48.1f, 0.0f, 29.5f}, PI},
};

const float LAMP_STATIONS[] = {-176, -88, 0, 88, 176};

}  // namespace

void Maps::_map_city(Node3D* root, MapMeta& meta, float density) {
    _env(root, "sunset", Vec3(-0.22f, 1.05f, 0.0f), 1.15f, Color(0.74f, 0.76f, 0.8f), 700.0f, 1.02f, 0.0f,
         Color(1.0f, 0.82f, 0.64f), 0.85f);
    // All the random stages share this one generator, so a layout can repeat only while the calls
    // below keep their order and density stays the same.
    Rng rng(seed_of(CITY_ID));
    _ground(root, 1500.0f, "Asphalt033", 7.0f, 0.0f, Color(0.9f, 0.9f, 0.9f));
    _city_roads(root, MARKED_LINES, ROAD_W);
    _city_cars(root, rng, MARKED_LINES, &meta.colliders);
    _city_grid(root, rng, meta, density);
    _city_lamps(root, meta);
    _city_street_props(root, rng, meta, density);
    _city_boulevard(root, rng, meta);
    _city_figures(root, meta);
    meta.spawn_yaw = 0.0f;
    meta.spawn = CITY_SPAWN;
    // Thousands of boxes in a few dozen materials: one draw per material rather than per box.
    _merge_boxes(root);
}

void Maps::_city_roads(Node3D* root, const std::vector<float>& roads, float road_w) {
    auto paint = _mat(Color(0.93f, 0.93f, 0.89f));
    auto yellow = _mat(Color(0.84f, 0.67f, 0.16f));
    for (float m : roads)
        for (float side : {-0.14f, 0.14f}) {
            // The paint layers are centred at 0.021, 0.023 and 0.024 with equal thickness, so
            // where a centre line, a dash and a crossing stripe overlap, their top faces differ in
            // height and do not flicker.
            _box_mat(root, Vec3(m + side, 0.021f, 0.0f), Vec3(0.12f, 0.02f, 720.0f), yellow)
                ->set_cast_shadow(false);
            _box_mat(root, Vec3(0.0f, 0.021f, m + side), Vec3(720.0f, 0.02f, 0.12f), yellow)
                ->set_cast_shadow(false);
        }

    std::vector<Transform3D> north_south, east_west;
    for (float m : roads)
        for (int k = 0; k < 40; ++k) {
            float s = -176.0f + 9.0f * static_cast<float>(k);
            for (float side : {-2.75f, 2.75f})
                north_south.push_back(Transform3D::translated({m + side, 0.023f, s}));
            for (float side : {-2.75f, 2.75f})
                east_west.push_back(Transform3D::translated({s, 0.023f, m + side}));
        }
    no_shadow(_multi_box(root, Vec3(0.13f, 0.02f, 3.2f), north_south, paint));
    no_shadow(_multi_box(root, Vec3(3.2f, 0.02f, 0.13f), east_west, paint));

    const float inner = road_w - 1.6f;
    const float edge = road_w * 0.5f - 1.1f;
    const Mat3 across = yaw_basis(HALF_PI);
    std::vector<Transform3D> stripes;
    for (float mx : roads)
        for (float mz : roads)
            for (float s : {-1.0f, 1.0f})
                for (int i = 0; i < 8; ++i) {
                    // Eight stripes spread from -4.7 to 4.7 about the line, some 1.34 apart. The
                    // loops yield 49 crossings * 2 sides * 8 stripes * 2 directions = 1568
                    // transforms, which go into a single multi box.
                    float at = -inner * 0.5f + static_cast<float>(i) * inner / 7.0f;
                    stripes.push_back(Transform3D::translated({mx + at, 0.024f, mz + edge * s}));
                    stripes.push_back(Transform3D(across, {mx + edge * s, 0.024f, mz + at}));
                }
    no_shadow(_multi_box(root, Vec3(0.55f, 0.02f, 2.6f), stripes, paint));
}

void Maps::_city_cars(Node3D* root, Rng& rng, const std::vector<float>& roads,
                      std::vector<ColliderBox>* col) {
    for (float m : roads)
        for (int k = 0; k < 16; ++k) {
            float z = -132.0f + 17.0f * static_cast<float>(k);
            // Nine of the 16 stations remain: z = -47 is 3 from the line at -44 and is dropped,
            // and z = 123, exactly 9 from 132, is dropped too. The slots draw independently, so a
            // station on one line holds from none to four cars.
            if (off_line(z) <= NEAR_CROSSING) continue;
            for (const CarSlot& slot : CAR_SLOTS) {
                if (u(rng) >= slot.chance) continue;
                int paint = I(rng, 0, 5);
                Vec3 pos = slot.north_south ? Vec3(m + slot.across, 0.0f, z + slot.shift)
                                            : Vec3(z + slot.shift, 0.0f, m + slot.across);
                _city_car(root, pos, slot.yaw, CAR_PAINTS[static_cast<size_t>(paint)], col);
            }
        }
}

Node3D* Maps::_city_car(Node3D* root, const Vec3& pos, float yaw, const Color& paint,
                        std::vector<ColliderBox>* col) {
    // The model follows from the spot, so a car keeps its make whatever was drawn before it.
    double spot = static_cast<double>(pos.x) * 7.3 + static_cast<double>(pos.z) * 3.1;
    // Cut to a whole number, made positive and reduced modulo 7, so CAR_MODELS needs at least
    // seven entries. A car at x = 4.1, z = 21 gives 29.93 + 65.1 = 95.03, then 95, then index 4.
    size_t k = static_cast<size_t>(std::llabs(static_cast<long long>(spot)) % 7);
    if (ext_cars())
        if (Node3D* model = _ext(root, CAR_MODELS[k], pos, yaw, col)) return model;

    // Shared by every car of the same paint (kept out of the run's material cache): thousands of car
    // parts then draw in a handful of instanced batches.
    static std::unordered_map<std::string, std::shared_ptr<StandardMaterial>> paints;
    // A new colour starts as an empty pointer, and the reference lets the next line fill the entry
    // in place. This table and the statics below outlive the map being built, so altering one of
    // these materials alters the cars that share it.
    auto& body = paints[_color_key(paint)];
    if (!body) body = plain_material(paint, 0.55f, 0.32f);
    static const auto GLASS = plain_material(Color(0.05f, 0.07f, 0.08f), 0.6f, 0.12f);
    static const auto TYRE = plain_material(Color(0.045f, 0.045f, 0.05f), 0.0f, 0.95f);
    static const auto HUB = plain_material(Color(0.55f, 0.56f, 0.58f), 0.8f, 0.3f);
    static const std::shared_ptr<Mesh> TYRE_MESH = PrimitiveMesh::cylinder(0.33f, 0.33f, 0.22f, 14);
    // Slightly longer than the tyre and placed 5 mm further out, so its outer face ends at 1.0225
    // against the tyre's 1.01 and is not buried in it.
    static const std::shared_ptr<Mesh> HUB_MESH = PrimitiveMesh::cylinder(0.17f, 0.17f, 0.235f, 10);

    auto* car = root->emplace_child<Node3D>("Car");
    car->set_transform(Transform3D(yaw_basis(yaw), pos));
    _box_mat(car, Vec3(0.0f, 0.62f, 0.0f), Vec3(1.84f, 0.48f, 4.32f), body);
    _box_mat(car, Vec3(0.0f, 1.02f, -0.15f), Vec3(1.7f, 0.44f, 2.35f), GLASS);
    _box_mat(car, Vec3(0.0f, 1.26f, -0.15f), Vec3(1.58f, 0.08f, 2.05f), body);
    _box_mat(car, Vec3(0.0f, 0.98f, 2.02f), Vec3(1.62f, 0.3f, 0.35f), body);
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            // Axles along x.
            mesh_at(car, "Tyre", TYRE_MESH, Vec3(0.9f * sx, 0.33f, 1.42f * sz), TYRE)
                ->set_rotation({0, 0, HALF_PI});
            mesh_at(car, "Hub", HUB_MESH, Vec3(0.905f * sx, 0.33f, 1.42f * sz), HUB)
                ->set_rotation({0, 0, HALF_PI});
        }
    _box_mat(car, Vec3(0.0f, 0.62f, 2.17f), Vec3(1.55f, 0.16f, 0.06f), _emat(Color(0.95f, 0.9f, 0.7f), 0.5f));
    _box_mat(car, Vec3(0.0f, 0.62f, -2.17f), Vec3(1.55f, 0.16f, 0.06f),
             _emat(Color(0.7f, 0.12f, 0.1f), 0.4f));

    if (col) {
        // Collider boxes follow the axes, so the yaw is reduced to two cases: more than 30 degrees
        // off the z axis, the 4.6 length lies along x, otherwise along z. For PI the sine is near
        // 0, which gives 2.1 by 4.6.
        bool across = std::abs(std::sin(yaw)) > 0.5f;
        Vec3 half = across ? Vec3(2.3f, 0.0f, 1.05f) : Vec3(1.05f, 0.0f, 2.3f);
        col->push_back({pos - half, Vec3(half.x * 2.0f, 1.45f, half.z * 2.0f)});
    }
    return car;
}

void Maps::_city_grid(Node3D* root, Rng& rng, MapMeta& meta, float density) {
    // Half the slab plus half a kerb's 0.3 width, 16.65, so the kerb begins where the slab ends.
    // Kerbs top out at 0.2, 4 cm above the slab, and their extra 0.6 of length closes the corners.
    const float kerb_off = BLOCK * 0.5f + 0.15f;
    std::vector<Transform3D> kerbs_x, kerbs_z;  // kerbs along the slab's x edges, along its z edges
    for (int gx = 0; gx < GRID; ++gx)
        for (int gz = 0; gz < GRID; ++gz) {
            Vec3 c((static_cast<float>(gx) - 4.5f) * CELL, 0.0f, (static_cast<float>(gz) - 4.5f) * CELL);
            // The plaza's slab is 0.06 high instead of 0.16. The early continue leaves it without
            // kerbs, buildings or a street tree, and without any of their draws.
            if (gx == PLAZA_GX && gz == PLAZA_GZ) {
                _box_mat(root, c + Vec3(0.0f, 0.03f, 0.0f), Vec3(BLOCK, 0.06f, BLOCK),
                         _pbr("Concrete048", Vec3(8.0f, 8.0f, 1.0f)));
                _start_pad(root, c + Vec3(0.0f, 0.06f, 8.0f));
                _spawn_real(root, real(BENCH), c + Vec3(8.0f, 0.06f, 3.0f), -HALF_PI, 1.0f, &meta.colliders,
                            0.8f);
                continue;
            }
            _box_mat(root, c + Vec3(0.0f, 0.08f, 0.0f), Vec3(BLOCK, SLAB_TOP, BLOCK),
                     _pbr("Concrete048", Vec3(5.0f, 5.0f, 1.0f)));
            for (float s : {-1.0f, 1.0f}) {
                kerbs_x.push_back(Transform3D::translated(c + Vec3(0.0f, 0.1f, kerb_off * s)));
                kerbs_z.push_back(Transform3D::translated(c + Vec3(kerb_off * s, 0.1f, 0.0f)));
            }
            if (central(gx) && central(gz))
                _city_towers(root, c, BLOCK, rng, &meta.colliders);
            else
                _city_houses(root, c, BLOCK, rng, &meta.colliders, meta.trees);
            _city_street_tree(root, c, rng, meta, density);
        }
    const Color kerb_tint(0.92f, 0.9f, 0.86f);
    _multi_box(root, Vec3(BLOCK + 0.6f, 0.2f, 0.3f), kerbs_x,
               _pbr("Concrete034", Vec3(10, 1, 1), false, kerb_tint));
    _multi_box(root, Vec3(0.3f, 0.2f, BLOCK + 0.6f), kerbs_z,
               _pbr("Concrete034", Vec3(1, 1, 10), false, kerb_tint));
}

void Maps::_city_street_tree(Node3D* root, const Vec3& c, Rng& rng, MapMeta& meta, float density) {
    if (u(rng) >= 0.85f) return;
    float side = u(rng) < 0.5f ? 1.0f : -1.0f;
    float along = U(rng, -0.3f * BLOCK, 0.3f * BLOCK);
    Vec3 t(c.x + side * (BLOCK * 0.5f - 1.6f), SLAB_TOP, c.z + along);
    const char* tex = u(rng) < 0.6f ? "tree_leafy.png" : "tree_island.png";
    float th = U(rng, 6.0f, 9.5f);
    float yaw = u(rng) * TAU;
    bool birch = u(rng) < 0.5f;
    // The model's own draw only from 0.75 on, which shifts every later draw of the grid.
    if (density >= 0.75f && u(rng) < 0.6f &&
        _ext(root, birch ? "birch_tree" : "poplar_tree", t, yaw, nullptr, th / (birch ? 9.5f : 13.0f))) {
        meta.trees.push_back({t.x, t.z, 0.3f, th});
        return;
    }
    _tree(root, tex, t, th, yaw, meta.trees, Color(), 0.35f);
}

void Maps::_city_towers(Node3D* root, const Vec3& c, [[maybe_unused]] float block, Rng& rng,
                        std::vector<ColliderBox>* col) {
    const int count = building_count(rng, TOWERS);
    for (int i = 0; i < count; ++i) {
        const auto [p, w, d, h] = draw_building(rng, TOWERS, c, count, i);
        const std::string facade = CITY_FACADES[I(rng, 0, 2)];
        // The larger of width and depth sets one repeat count for the walls: a tower 24 by 21 and
        // 48 tall gets 24 / 7, about 3.4, across and 48 / 8 = 6 up.
        Vec3 uv(std::max(w, d) / 7.0f, h / 8.0f, 1.0f);
        float uv_x = U(rng, 0.0f, 1.0f);
        float uv_y = U(rng, 0.0f, 1.0f);
        Vec3 uv_off(uv_x, uv_y, 0.0f);
        Color tint;
        // Facade001 keeps the default Color and skips three draws, so the facade picked above also
        // shifts what follows.
        if (facade != "Facade001") {
            float r = U(rng, 0.85f, 1.05f);
            float g = U(rng, 0.85f, 1.0f);
            float b = U(rng, 0.85f, 1.02f);
            tint = Color(r, g, b);
        }
        _box_mat(root, p + Vec3(0.0f, h * 0.5f, 0.0f), Vec3(w, h, d), _pbr(facade, uv, false, tint, uv_off),
                 col);
        auto concrete = _pbr("Concrete034", Vec3(4.0f, 4.0f, 1.0f));
        // Towers of 38 or less do not draw here at all. With h = 50 and th = 7.5 the upper box
        // spans 50 to 57.5 above the foot and its coping 57.5 to 58.2. These get no collider; only
        // the main body is given col.
        if (h > 38.0f && u(rng) < 0.55f) {
            float th = h * U(rng, 0.1f, 0.2f);
            float tw = w * U(rng, 0.62f, 0.78f);
            float td = d * U(rng, 0.62f, 0.78f);
            _box_mat(root, p + Vec3(0.0f, h + th * 0.5f, 0.0f), Vec3(tw, th, td),
                     _pbr(facade, Vec3(tw / 7.0f, th / 8.0f, 1.0f), false, tint, uv_off));
            _box_mat(root, p + Vec3(0.0f, h + th + 0.35f, 0.0f), Vec3(tw + 0.5f, 0.7f, td + 0.5f), concrete);
        }
        _box_mat(root, p + Vec3(0.0f, h + 0.4f, 0.0f), Vec3(w + 0.4f, 0.8f, d + 0.4f), concrete);
        _box_mat(root, p + Vec3(0.0f, h + 1.0f, 0.0f), Vec3(w + 0.6f, 0.5f, d + 0.6f),
                 _pbr("Metal032", Vec3(3.0f, 1.0f, 1.0f), false, Color(0.4f, 0.42f, 0.45f)));
        _city_shopfront(root, p, w, d, h, rng);
        _city_roof(root, p, w, d, h, rng);
    }
}

void Maps::_city_houses(Node3D* root, const Vec3& c, float block, Rng& rng, std::vector<ColliderBox>* col,
                        std::vector<TreeObstacle>& trees) {
    const int count = building_count(rng, HOUSES);
    const auto metal = _pbr("Metal032", Vec3(2.0f, 2.0f, 1.0f), false, Color(0.55f, 0.57f, 0.6f));
    for (int i = 0; i < count; ++i) {
        const auto [p, w, d, h] = draw_building(rng, HOUSES, c, count, i);
        float r = U(rng, 0.88f, 1.05f);
        float g = U(rng, 0.85f, 1.0f);
        float b = U(rng, 0.82f, 1.0f);
        Vec3 uv(std::max(w, d) / 6.5f, h / 7.0f, 1.0f);
        float uv_x = U(rng, 0.0f, 1.0f);
        float uv_y = U(rng, 0.0f, 1.0f);
        _box_mat(root, p + Vec3(0.0f, h * 0.5f, 0.0f), Vec3(w, h, d),
                 _pbr("Facade018A", uv, false, Color(r, g, b), Vec3(uv_x, uv_y, 0.0f)), col);
        _box_mat(root, p + Vec3(0.0f, h + 0.18f, 0.0f), Vec3(w + 0.45f, 0.36f, d + 0.45f),
                 _pbr("Concrete034", Vec3(4.0f, 4.0f, 1.0f)));
        _box_mat(root, p + Vec3(0.0f, h + 0.55f, 0.0f), Vec3(w + 0.7f, 0.55f, d + 0.7f),
                 _pbr("Concrete034", Vec3(4.0f, 1.0f, 4.0f), false, Color(0.82f, 0.8f, 0.76f)));
        const int boxes = I(rng, 1, 2);
        roof_boxes(root, rng, {p, w, d, h}, boxes, {0.8f, 1.5f}, {0.5f, 1.0f}, h + 0.9f, metal);
        _city_shopfront(root, p, w, d, h, rng);
    }
    // One yard tree a block, about the block's centre rather than a house.
    if (u(rng) < 0.5f) {
        const float e = block / 2.3f;
        float x = U(rng, -e, e);
        float z = U(rng, -e, e);
        float th = U(rng, 5.5f, 8.5f);
        float yaw = u(rng) * TAU;
        _tree(root, "tree_leafy.png", c + Vec3(x, SLAB_TOP, z), th, yaw, trees, Color(), 0.35f);
    }
}

void Maps::_city_shopfront(Node3D* root, const Vec3& p, float w, float d, float h, Rng& rng, int only_side) {
    // The sign's top lies at 4.02 + 0.36 = 4.38, so a building under 5 gets no front, and it
    // returns before any draw.
    if (h < 5.0f) return;
    int order[4] = {0, 1, 2, 3};
    // A Fisher-Yates shuffle: the first n entries become n different faces, so no face gets two
    // fronts. With only_side given, these three draws are left out.
    if (only_side < 0)
        for (int j = 3; j >= 1; --j) std::swap(order[j], order[I(rng, 0, j)]);
    int n = I(rng, 1, 2);
    if (only_side >= 0) {
        order[0] = std::clamp(only_side, 0, 3);
        n = 1;
    }
    const auto frame = _pbr("Metal032", Vec3(4.0f, 1.0f, 1.0f), false, Color(0.24f, 0.25f, 0.27f));
    for (int k = 0; k < n; ++k) {
        const ShopFace& face = SHOP_FACES[order[k]];
        const float sw = face.along_x ? w : d;
        // Half the building's extent along the outward direction plus 0.09, so the glass, 0.1
        // thick, lies 0.04 to 0.14 in front of the wall and does not share its plane.
        const float out = (face.along_x ? d : w) * 0.5f + 0.09f;
        auto* front = root->emplace_child<Node3D>("Shopfront");
        // Local x along the face, z outward, y up.
        front->set_transform(Transform3D(yaw_basis(face.yaw), p + face.out * out));
        _box_mat(front, Vec3(0.0f, 1.75f, 0.0f), Vec3(0.92f * sw, 2.9f, 0.1f), _shop_glass_mat());
        _box_mat(front, Vec3(0.0f, 3.3f, 0.0f), Vec3(0.96f * sw, 0.34f, 0.22f), frame);
        // The lower bound of 2 keeps posts - 1 from being zero in the division below. A front 12
        // wide gives 4.6, cut to 4 posts, at -5.28, -1.76, 1.76 and 5.28.
        const int posts = static_cast<int>(std::clamp(sw / 2.6f, 2.0f, 5.0f));
        for (int i = 0; i < posts; ++i) {
            float x = -0.44f * sw + 0.88f * sw * static_cast<float>(i) / static_cast<float>(posts - 1);
            _box_mat(front, Vec3(x, 1.75f, 0.02f), Vec3(0.09f, 2.9f, 0.16f), frame);
        }
        auto fabric = _fabric_mat(AWNINGS[I(rng, 0, 3)]);
        _box_mat(front, Vec3(0.0f, 3.62f, 0.72f), Vec3(0.62f * sw, 0.07f, 1.5f), fabric)
            ->set_rotation({-0.16f, 0, 0});
        _box_mat(front, Vec3(0.0f, 3.42f, 1.44f), Vec3(0.62f * sw, 0.24f, 0.045f), fabric);
        for (float s : {-1.0f, 1.0f})
            _box_mat(front, Vec3(0.26f * sw * s, 3.34f, 0.68f), Vec3(0.045f, 0.045f, 1.42f), frame)
                ->set_rotation({0.3f, 0, 0});
        _box_mat(front, Vec3(0.0f, 3.06f, 0.1f), Vec3(0.7f * sw, 0.07f, 0.06f),
                 _emat(Color(1.0f, 0.86f, 0.62f), 0.75f));
        _box_mat(front, Vec3(0.0f, 4.02f, 0.03f), Vec3(0.4f * sw, 0.72f, 0.12f),
                 _mat(Color(0.1f, 0.1f, 0.11f)));
        _box_mat(front, Vec3(0.0f, 4.02f, 0.11f), Vec3(0.26f * sw, 0.4f, 0.06f),
                 _emat(Color(1.0f, 0.9f, 0.74f), 0.45f));
        _box_mat(front, Vec3(0.3f * sw, 1.28f, 0.03f), Vec3(1.25f, 2.55f, 0.14f),
                 _pbr("Metal032", Vec3(2.0f, 2.0f, 1.0f), false, Color(0.1f, 0.11f, 0.12f)));
    }
}

void Maps::_city_roof(Node3D* root, const Vec3& p, float w, float d, float h, Rng& rng) {
    const auto metal = _pbr("Metal032", Vec3(2.0f, 2.0f, 1.0f), false, Color(0.55f, 0.57f, 0.6f));
    const int boxes = I(rng, 1, 3);
    roof_boxes(root, rng, {p, w, d, h}, boxes, {0.9f, 1.8f}, {0.6f, 1.2f}, h + 0.4f, metal);
    if (u(rng) < 0.55f)
        mesh_at(root, "Tank", PrimitiveMesh::cylinder(1.05f, 1.05f, 2.2f, 16),
                p + Vec3(-0.2f * w, h + 1.9f, 0.2f * d),
                _pbr("Metal032", Vec3(2.0f, 1.0f, 1.0f), false, Color(0.62f, 0.6f, 0.55f)));
    if (u(rng) < 0.6f)
        _cyl(root, p + Vec3(0.25f * w, h + 3.2f, -0.25f * d), 0.045f, 0.06f, 6.0f, Color(0.35f, 0.36f, 0.38f),
             6);
}

void Maps::_city_lamps(Node3D* root, MapMeta& meta) {
    // At the mouths of the crossings: one beside each north-south line, one on the east-west line.
    for (int k = 0; k <= 10; ++k) {
        // Eleven lines from -220 to 220 and five stations make 110 lamps. The lines go beyond
        // MARKED_LINES, so streets without paint or parked cars get lamps too. Nothing is drawn
        // from an Rng here, so lamps can be changed without disturbing the random layout.
        float m = -220.0f + CELL * static_cast<float>(k);
        for (float t : LAMP_STATIONS) {
            _spawn_real(root, real(LAMP), Vec3(m + 6.4f, 0.0f, t), HALF_PI, 1.0f, &meta.colliders, 0.5f);
            _spawn_real(root, real(LAMP), Vec3(t, 0.0f, m - 6.4f), -HALF_PI, 1.0f, &meta.colliders, 0.5f);
        }
    }
}

void Maps::_city_street_props(Node3D* root, Rng& rng, MapMeta& meta, float density) {
    // This counts tries, not hydrants: the fraction is cut, so a density of 0.7 gives 11, and a
    // rejected spot is not replaced.
    const int hydrants = static_cast<int>(16.0f * density);
    for (int i = 0; i < hydrants; ++i) {
        float x = U(rng, -240.0f, 240.0f);
        float z = U(rng, -240.0f, 240.0f);
        // One coordinate near a line is enough: x = 50 is 6 from 44 and passes whatever z is.
        // About a third of the spots fail, and those skip the yaw draw.
        if (off_line(x) > NEAR_CROSSING && off_line(z) > NEAR_CROSSING) continue;
        float yaw = u(rng) * TAU;
        _spawn_real(root, real(HYDRANT), Vec3(x, 0.0f, z), yaw, 1.0f, &meta.colliders, 0.7f);
    }
    const int bins = static_cast<int>(20.0f * density);
    for (int i = 0; i < bins; ++i) {
        float x = U(rng, -220.0f, 220.0f);
        float z = U(rng, -220.0f, 220.0f);
        float yaw = u(rng) * TAU;
        _spawn_real(root, real(BIN), Vec3(x, 0.0f, z), yaw, 1.0f, &meta.colliders, 0.7f);
    }
}

void Maps::_city_boulevard(Node3D* root, Rng& rng, MapMeta& meta) {
    for (int i = 0; i <= 5; ++i) {
        float z = 6.0f - 8.0f * static_cast<float>(i);
        for (float s : {-1.0f, 1.0f}) {
            _spawn_real(root, real(BENCH), Vec3(7.2f * s, SLAB_TOP, z), s * HALF_PI, 1.0f, &meta.colliders,
                        0.8f);
            _spawn_real(root, real(BIN), Vec3(8.4f * s, SLAB_TOP, z + 1.4f), 0.0f, 1.0f, &meta.colliders,
                        0.7f);
        }
    }
    const auto planter = _pbr("Concrete034", Vec3(2.0f, 1.0f, 2.0f), false, Color(0.85f, 0.83f, 0.78f));
    for (int i = 0; i <= 4; ++i) {
        float x = i % 2 == 0 ? -7.4f : 7.4f;
        float z = 8.0f - 9.0f * static_cast<float>(i);
        _box_mat(root, Vec3(x, 0.35f, z), Vec3(1.6f, 0.55f, 1.6f), planter, &meta.colliders);
        float yaw = u(rng) * TAU;
        // The tree starts at 0.6, just under the planter's top at 0.35 + 0.275 = 0.625, so its
        // foot is hidden inside. The obstacle is entered by hand because _ext gets no list here,
        // whereas _tree is handed meta.trees.
        if (_ext(root, "chestnut_tree", Vec3(x, 0.6f, z), yaw, nullptr, 0.95f)) {
            meta.trees.push_back({x, z, 0.25f, 5.7f});
            continue;
        }
        float bb_yaw = u(rng) * TAU;  // the billboard draws its own turn
        _tree(root, "tree_leafy.png", Vec3(x, 0.6f, z), 5.6f, bb_yaw, meta.trees);
    }
}

void Maps::_city_figures(Node3D* root, MapMeta& meta) {
    // The result is ignored, so a figure for which _ext gives null is left out and nothing takes
    // its place.
    for (const Figure& f : FIGURES) _ext(root, f.slug, f.pos, f.yaw, &meta.colliders);
}

}  // namespace kestro
