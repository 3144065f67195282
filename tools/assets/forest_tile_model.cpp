// The night forest's centre tile, in tile units (the map shows it at x12): the ground with its dirt
// roads, pines on trunks, undergrowth everywhere (the map clears it off the roads), the tree table,
// the road's wetness mask and the pack of pines for the outer forest.

#include <cmath>

#include "engine/io/json_io.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "scripts/maps/maps.h"
#include "tools/assets/image_writer.h"
#include "tools/assets/model_kit.h"
#include "tools/assets/surface_painter.h"

namespace kestro::content {

namespace {

using M = ModelKit;

constexpr const char* TILE = "assets/models/maps/forest_night/forest_tile.gltf";
constexpr const char* TREES = "assets/models/maps/forest_night/forest_tile_trees.json";
constexpr const char* WET = "assets/models/maps/forest_night/textures/road_wet.png";
constexpr const char* PACK = "assets/models/maps/forest_night/forest_trees.gltf";

constexpr float HALF = 4.9f;         // the tile spans -HALF..HALF in x and z
constexpr float TILE_SCALE = 12.0f;  // metres to a tile unit, as the map shows it
constexpr int GRID = 70;             // ground cells a side
constexpr float ROAD_HALF = 0.17f;   // half the width of a dirt road
constexpr float TREE_STEP = 0.5f;    // spacing of the pines
constexpr float TREE_CLEAR = 0.42f;  // no trunk nearer a road than this
constexpr float BUSH_STEP = 0.16f;   // spacing of the undergrowth
constexpr float TRUNK_R = 0.03f;

// A fixed hash of two integers and a salt to [0, 1).
float hash(int x, int z, int salt) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u ^
                 static_cast<uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0x1000000);
}

// Smooth value noise over the plane, about one feature per `cell`.
float noise(float x, float z, float cell, int salt) {
    const float u = x / cell, v = z / cell;
    const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
    float fu = u - i, fv = v - j;
    fu = fu * fu * (3 - 2 * fu);
    fv = fv * fv * (3 - 2 * fv);
    const float a = hash(i, j, salt), b = hash(i + 1, j, salt), c = hash(i, j + 1, salt),
                d = hash(i + 1, j + 1, salt);
    return (a + (b - a) * fu) + ((c + (d - c) * fu) - (a + (b - a) * fu)) * fv;
}

float road_distance(float x, float z) {
    float d = 1e18f;
    for (const auto& line : Maps::FOREST_TILE_ROADS) d = std::min(d, Maps::_dist_to_line(Vec2(x, z), line));
    return d;
}

// Everywhere a little above the map's ground plane at 0, which the tile lies on: where the two met,
// they fought for the same depth and the plane showed through every dip.
float ground_height(float x, float z) {
    constexpr float ABOVE_PLANE = 0.002f;  // 2.4 cm at the map's scale
    const float bumps = 0.03f * noise(x, z, 1.3f, 1) + 0.012f * noise(x, z, 0.4f, 2);
    const float road = std::clamp(road_distance(x, z) / (2 * ROAD_HALF), 0.0f, 1.0f);
    return ABOVE_PLANE + bumps * road;
}

Vec2 tile_uv(float x, float z) {
    return Vec2((x + HALF) / (2 * HALF), (z + HALF) / (2 * HALF));
}

// The scan's base colour over the whole tile (its texture coordinates are the wetness mask's too, so
// it cannot repeat): the forest floor's surface set at its real size, packed dirt on the roads.
std::shared_ptr<Texture> ground_picture() {
    constexpr int SIZE = 1024, SET_PICTURE = M::MID_PICTURE;
    const Image& floor = SurfacePainter::painted("Ground106", SET_PICTURE)->color;
    const float set_units = SurfacePainter::metres("Ground106") / TILE_SCALE;
    // Texels of the set under one of the picture's; averaging part of them calms the small leaves
    // without washing the litter out to one brown.
    const float texel = 2 * HALF / SIZE / set_units * SET_PICTURE;
    const int span = std::max(1, static_cast<int>(std::lround(texel * 0.4f)));
    return M::picture(SIZE, SIZE, [&](int px, int py) {
        const float x = (px + 0.5f) / SIZE * 2 * HALF - HALF, z = (py + 0.5f) / SIZE * 2 * HALF - HALF;
        const int fx = static_cast<int>(std::floor(x / set_units * SET_PICTURE)),
                  fz = static_cast<int>(std::floor(z / set_units * SET_PICTURE));
        Color sum(0, 0, 0);
        for (int j = 0; j < span; ++j)
            for (int i = 0; i < span; ++i) {
                const Color c = floor.pixel(((fx + i) % SET_PICTURE + SET_PICTURE) % SET_PICTURE,
                                            ((fz + j) % SET_PICTURE + SET_PICTURE) % SET_PICTURE);
                sum = Color(sum.r + c.r, sum.g + c.g, sum.b + c.b);
            }
        const float n = static_cast<float>(span * span);
        const Color ground(sum.r / n, sum.g / n, sum.b / n);
        const float d = road_distance(x, z);
        const float ruts = 0.92f + 0.08f * std::cos(d / ROAD_HALF * 9.0f);
        const float grain = 0.7f + 0.6f * (ground.r + ground.g + ground.b);
        const Color dirt(0.46f * grain * ruts, 0.38f * grain * ruts, 0.28f * grain * ruts);
        const float on_road = std::clamp((ROAD_HALF + 0.04f - d) / 0.08f, 0.0f, 1.0f);
        return ground.lerp(dirt, on_road);
    });
}

// Wetness in red: the puddles and damp ruts of the roads.
Image wet_mask() {
    constexpr int SIZE = 256;
    Image img;
    img.width = img.height = SIZE;
    img.channels = 3;
    for (int py = 0; py < SIZE; ++py)
        for (int px = 0; px < SIZE; ++px) {
            const float x = (px + 0.5f) / SIZE * 2 * HALF - HALF, z = (py + 0.5f) / SIZE * 2 * HALF - HALF;
            const float on_road = std::clamp((ROAD_HALF - road_distance(x, z)) / 0.05f, 0.0f, 1.0f);
            const float puddle = std::clamp((noise(x, z, 0.18f, 5) - 0.55f) * 5.0f, 0.0f, 1.0f);
            const float w = on_road * std::max(0.25f, puddle);
            img.pixels.insert(img.pixels.end(), {static_cast<uint8_t>(std::lround(w * 255)), 0, 0});
        }
    return img;
}

// A picture of leaves with holes, `coverage` of its texels opaque; or of grass blades.
std::shared_ptr<Texture> foliage_picture(const Color& base, float coverage, int salt, bool blades) {
    constexpr int SIZE = 64;
    return M::picture(
        SIZE, SIZE,
        [&](int x, int y) {
            const float v = 0.75f + 0.5f * hash(x / 3, y / 3, salt + 1);
            const bool solid = blades
                                   ? (x % 5 < 3) && (SIZE - y) < SIZE * (0.45f + 0.55f * hash(x / 5, 0, salt))
                                   : hash(x, y, salt) < coverage;
            return Color(base.r * v, base.g * v, base.b * v, solid ? 1.0f : 0.0f);
        },
        true);
}

struct Materials {
    MaterialRef ground = M::material("Material.003", Color(1, 1, 1), 0.0f, 1.0f);
    MaterialRef trunk = M::material("Material.004", Color(0.42f, 0.33f, 0.25f), 0.0f, 0.95f);
    MaterialRef needles = M::material("Needles", Color(1, 1, 1), 0.0f, 1.0f);
    MaterialRef undergrowth = M::material("Undergrowth", Color(1, 1, 1), 0.0f, 1.0f);
    Materials() {
        for (const MaterialRef& m : {needles, undergrowth}) {
            m->transparency = Transparency::AlphaScissor;
            m->alpha_scissor_threshold = 0.42f;
            m->cull = CullMode::Disabled;
        }
        needles->albedo_texture = foliage_picture(Color(0.16f, 0.3f, 0.14f), 0.72f, 11, false);
        undergrowth->albedo_texture = foliage_picture(Color(0.22f, 0.34f, 0.13f), 0.0f, 12, true);
    }
};

// A pine standing on `base`: a trunk and four stacked cones of needles.
void pine(ModelKit& kit, const Materials& m, const Vec3& base, float h, float yaw) {
    kit.cylinder(m.trunk, base + Vec3(0, h * 0.45f, 0), TRUNK_R * 0.4f, TRUNK_R, h * 0.9f, 8, M::turn(yaw));
    constexpr int TIERS = 4;
    for (int i = 0; i < TIERS; ++i) {
        const float k = static_cast<float>(i) / TIERS;
        const float r = h * (0.2f - 0.13f * k), tall = h * 0.36f;
        const float y = h * (0.3f + 0.52f * k);
        kit.cylinder(m.needles, base + Vec3(0, y + tall / 2, 0), 0.0f, r, tall, 10, M::turn(yaw + i));
    }
}

// Two crossed upright quads of undergrowth.
void bush(ModelKit& kit, const Materials& m, const Vec3& base, float h, float yaw) {
    auto q = PrimitiveMesh::quad(Vec2(h * 1.4f, h));
    for (float turn : {0.0f, PI / 2})
        kit.mesh(m.undergrowth, *q, Transform3D(M::turn(yaw + turn), base + Vec3(0, h / 2, 0)));
}

MeshSurface ground_surface() {
    MeshSurface s;
    const float step = 2 * HALF / GRID;
    for (int j = 0; j <= GRID; ++j)
        for (int i = 0; i <= GRID; ++i) {
            const float x = -HALF + step * i, z = -HALF + step * j;
            s.vertices.emplace_back(x, ground_height(x, z), z);
            s.uvs.push_back(tile_uv(x, z));
        }
    for (int j = 0; j < GRID; ++j)
        for (int i = 0; i < GRID; ++i) {
            const uint32_t a = j * (GRID + 1) + i, b = a + 1, c = a + GRID + 1, d = c + 1;
            s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
        }
    MeshBuilder::generate_normals(s);
    return s;
}

// Whether a crown or bush `margin` wide at (x, z) stays on the tile.
bool inside(float x, float z, float margin) {
    return std::max(std::abs(x), std::abs(z)) < HALF - margin;
}

struct Tree {
    float x, z, h;
};

std::vector<Tree> tile_trees() {
    std::vector<Tree> out;
    const int n = static_cast<int>(2 * HALF / TREE_STEP);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = -HALF + TREE_STEP * (i + 0.2f + 0.6f * hash(i, j, 21));
            const float z = -HALF + TREE_STEP * (j + 0.2f + 0.6f * hash(i, j, 22));
            if (hash(i, j, 23) < 0.18f || road_distance(x, z) < TREE_CLEAR || !inside(x, z, 0.45f)) continue;
            out.push_back({x, z, 1.25f + 0.7f * hash(i, j, 24)});
        }
    return out;
}

bool write_tile(const AssetFolder& folder) {
    ModelKit kit;
    Materials m;
    m.ground->albedo_texture = ground_picture();
    kit.mesh(m.ground, *MeshBuilder::from_surface(ground_surface()));
    const std::vector<Tree> trees = tile_trees();
    Json table = Json::array();
    for (const Tree& t : trees) {
        pine(kit, m, Vec3(t.x, ground_height(t.x, t.z) - 0.01f, t.z), t.h, t.x * 7.0f);
        table.push_back({{"x", t.x}, {"z", t.z}, {"r", TRUNK_R}, {"h", t.h}});
    }
    const int n = static_cast<int>(2 * HALF / BUSH_STEP);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = -HALF + BUSH_STEP * (i + hash(i, j, 31)),
                        z = -HALF + BUSH_STEP * (j + hash(i, j, 32));
            if (hash(i, j, 33) < 0.3f || !inside(x, z, 0.12f)) continue;
            bush(kit, m, Vec3(x, ground_height(x, z), z), 0.04f + 0.08f * hash(i, j, 34),
                 hash(i, j, 35) * TAU);
        }
    const Json doc = {{"scale", TILE_SCALE}, {"trees", table}};
    return ModelKit::write(folder, TILE, *kit.build("forest_tile")) &&
           Files::write_atomic(folder.path(TREES), doc.dump(1)) &&
           ImageWriter::png(folder.path(WET), wet_mask());
}

// The pack: one mesh node per pine variant, each standing on its origin.
bool write_pack(const AssetFolder& folder) {
    Materials m;
    Node3D root("forest_trees");
    const float heights[] = {1.3f, 1.55f, 1.8f, 2.05f};
    for (int v = 0; v < 4; ++v) {
        ModelKit kit;
        pine(kit, m, Vec3(0), heights[v], 1.3f * v);
        root.emplace_child<MeshInstance3D>("Pine_" + std::to_string(v + 1), kit.build_mesh());
    }
    return ModelKit::write(folder, PACK, root);
}

GeneratorRegistry::Add add_tile({"forest_tile", {TILE, TREES, WET}, write_tile});
GeneratorRegistry::Add add_pack({"forest_trees", {PACK}, write_pack});

}  // namespace

}  // namespace kestro::content
