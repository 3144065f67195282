/*
 * Builds the night forest map: a scanned tile scaled up in the middle, with a generated forest,
 * three gravel roads, a street lamp, fireflies and a moon around it. Maps::_map_forest drives the
 * helpers. Lighting comes first, then ground, tile, roads, outer trees and small lights. Scanned
 * meshes are recoloured, then flattened, then cleared of plants on the roads, and the later steps
 * depend on the earlier ones. Two sources fill meta.trees with obstacles: a JSON table for the
 * tile and the instanced trees outside it. Tile data is in tile units, everything else in metres.
 */
#include <algorithm>
#include <cmath>

#include "engine/io/paths.h"
#include "engine/render/surface_shaders.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/particles_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/sprite_3d.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;

namespace {

// Model, texture and table names are appended directly to this path, so it must keep its trailing
// slash.
constexpr const char* FOREST_DIR = "assets/models/maps/forest_night/";
constexpr float TILE_SCALE = 12.0f;  // metres per tile unit
// Surfaces are recognised by these exact material names. If the scan is exported again with other
// names, ground and trunks fall into the foliage branch of forest_tint and forest_clear_roads may
// cut them.
constexpr const char* GROUND_MAT = "Material.003";
constexpr const char* TRUNK_MAT = "Material.004";

using Line = std::vector<Vec2>;  // x, z

// With TILE_SCALE at 12 these are 4.2 m of height and 3 m either side of a road's centreline. Both
// are compared with unscaled mesh vertices, so they must stay in tile units.
constexpr float CLEAR_BELOW = 0.35f;  // tile units
constexpr float CLEAR_WITHIN = 0.25f;

// The roads beyond the tile, world metres: south, east, north.
const Line OUTER_ROADS[] = {
    {{6.0f, 58.4f},
     {5.2f, 73.0f},
     {1.0f, 91.0f},
     {-5.5f, 112.0f},
     {-14.0f, 138.0f},
     {-25.0f, 168.0f},
     {-36.0f, 198.0f}},
    {{59.2f, 9.6f},
     {72.0f, 7.2f},
     {90.0f, 1.0f},
     {112.0f, -7.0f},
     {138.0f, -19.0f},
     {166.0f, -34.0f},
     {196.0f, -52.0f}},
    {{24.0f, -58.4f},
     {25.0f, -75.0f},
     {28.0f, -95.0f},
     {26.0f, -118.0f},
     {20.0f, -145.0f},
     {12.0f, -175.0f},
     {2.0f, -198.0f}},
};
// The ribbon reaches 3.2 m to each side of its centreline. ROAD_CLEAR is measured from the same
// line, so 6 m keeps trunk centres 2.8 m off the gravel's edge.
constexpr float ROAD_WIDTH = 6.4f;
// Lower than the 0.03 m at which the tile's origin sits, and just under the 0.02 m base of the
// outer trees.
constexpr float ROAD_Y = 0.018f;

// Inside the tile, 7 m short of its southern edge at z = 59. The 16 m SPAWN_CLEAR circle therefore
// still reaches past that edge, to z = 68, and keeps the nearest outer trees away.
const Vec3 FOREST_SPAWN{0.0f, 0.32f, 52.0f};
constexpr float FOREST_SPAWN_YAW = 0.55f;
// Shared by the moonlight in _map_forest and the disc placed by moon(), so changing it moves both
// together.
const Vec3 MOON_LIGHT_ROT{-0.45f, 2.7f, 0.0f};

// The outer forest's grid of candidate spots.
constexpr float CELL = 7.6f;
// Cell centres run from -196 + 3.8 = -192.2 to 195.4 on both axes; FOREST_RADIUS then trims the
// square's corners to a disc.
constexpr float GRID_FROM = -196.0f;
constexpr int GRID_CELLS = static_cast<int>(392.0f / CELL) + 1;  // 52
// Less than half a cell (3.8 m), so spots never leave their own cell and neighbours stay at least
// 7.6 - 5.2 = 2.4 m apart.
constexpr float CELL_JITTER = 2.6f;
constexpr float TILE_HALF = 59.0f;
constexpr float FOREST_RADIUS = 197.0f;
constexpr float SPAWN_CLEAR = 16.0f;
constexpr float ROAD_CLEAR = 6.0f;
constexpr float SPOT_KEEP = 0.92f;
// The number wanted at density 1. The grid has 52 * 52 = 2704 cells before any are rejected, so
// the count is also limited by the spots that remain.
constexpr int OUTER_TREES = 2100;

const Vec3 LAMP_POS{6.0f, 0.03f, 50.0f};

// A null material yields a reference to a static empty name, so the result can be held by
// reference, as forest_clear_roads does.
const std::string& material_name(const std::shared_ptr<Material>& m) {
    static const std::string NONE;
    return m ? m->resource_name() : NONE;
}

// The night look of the scanned scenes: ground, trunks and, for every other material, the foliage.
void forest_tint(Node3D* node, bool instance_colors) {
    // Materials are edited in place, so whatever else shares them changes too. The values are
    // assigned rather than multiplied, which makes a second pass over the same material harmless
    // to the look.
    for (MeshInstance3D* mi : mesh_nodes(node)) {
        if (!mi->mesh()) continue;
        for (const MeshSurface& surface : mi->mesh()->surfaces()) {
            auto* m = dynamic_cast<StandardMaterial*>(surface.material.get());
            if (!m) continue;
            const std::string& name = m->resource_name();
            if (name == GROUND_MAT) {
                // forest_ground_material later reads this albedo as its shader tint, so tinting
                // has to come before forest_flat_ground.
                m->albedo = {0.82f, 0.88f, 0.84f};
                m->roughness = 1.0f;
                m->metallic = 0.0f;
                m->specular_highlights = false;
                m->normal_enabled = false;
            } else if (name == TRUNK_MAT) {
                m->albedo = {0.52f, 0.47f, 0.41f};
                m->roughness = 0.98f;
            } else {
                m->albedo = {0.55f, 0.67f, 0.55f};
                // Texels with alpha below the threshold are dropped outright, so dense leaves need
                // no back-to-front sorting as blended ones would. Culling is off because leaf
                // cards are seen from both sides.
                m->transparency = Transparency::AlphaScissor;
                m->alpha_scissor_threshold = 0.42f;
                m->cull = CullMode::Disabled;
                m->specular_highlights = false;
                m->roughness = 1.0f;
                m->backlight_enabled = true;
                m->backlight = {0.18f, 0.26f, 0.16f};
                m->texture_filter = TextureFilter::LinearMipmapAnisotropic;
                // True only for the outer forest, whose instances carry their own shade. Trunk
                // materials do not get this flag here, so that shade is requested for foliage
                // alone.
                m->instance_color_as_albedo = instance_colors;
            }
            m->mark_changed();
        }
    }
}

// The scan's colour with fine grain on dry ground and gloss where the mask says wet. Pictures arrive
// decoded from sRGB; the detail and the mask are data, so they are read back to their stored values.
const char* const FOREST_GROUND_SHADER = R"(
uniform sampler2D scan;
uniform sampler2D detail;
uniform sampler2D wet_mask;
uniform float wet_on;
uniform vec4 tint;
uniform float detail_scale;
float stored(float v) { return pow(max(v, 0.0), 1.0 / 2.2); }
void surface(inout Surface s) {
    vec3 c = max(texture(scan, s.uv).rgb, vec3(0.045));
    float dryness = smoothstep(0.08, 0.30, (c.r + c.g + c.b) / 3.0);
    vec3 dv = texture(detail, s.uv * detail_scale).rgb;
    float d = stored((dv.r + dv.g + dv.b) / 3.0);
    float m = clamp(1.0 + (d - 0.64) * 2.8 * dryness, 0.7, 1.3);
    float w = wet_on > 0.5 ? stored(texture(wet_mask, s.uv).r) : 0.0;
    s.albedo = c * tint.rgb * m * (1.0 - 0.30 * w);
    s.roughness = mix(1.0, 0.22, w);
    s.specular = 0.65 * w;
    s.metallic = 0.0;
}
)";

// None when the scan has no picture or the detail picture is missing.
std::shared_ptr<Material> forest_ground_material(const StandardMaterial& scan) {
    // The detail picture feeds the shader's grain: on fully dry ground a stored value of 0.74
    // gives 1 + 0.10 * 2.8 = 1.28 times the colour, and the clamp holds the factor between 0.7 and
    // 1.3.
    std::shared_ptr<Texture> detail = Maps::_tex(std::string(Maps::PBR) + "Ground106/rough.jpg");
    if (!scan.albedo_texture || !detail) return nullptr;
    // The shader is registered under a fixed name, so later builds find it and skip the
    // registration.
    if (!SurfaceShaders::find("forest_ground"))
        SurfaceShaders::add("forest_ground", {"", FOREST_GROUND_SHADER});
    auto m = std::make_shared<ShaderMaterial>("forest_ground");
    m->set_uniform("scan", scan.albedo_texture);
    m->set_uniform("detail", detail);
    std::shared_ptr<Texture> wet = Maps::_tex(std::string(FOREST_DIR) + "textures/road_wet.png");
    if (wet) m->set_uniform("wet_mask", wet);
    // The wet mask is optional. With 0 here the shader takes wetness as 0, which leaves roughness
    // at 1 and specular at 0, and the mask's value is ignored.
    m->set_uniform("wet_on", wet ? 1.0f : 0.0f);
    m->set_uniform("tint", scan.albedo);
    // The grain repeats 80 times for each unit of the scan's own texture coordinates.
    m->set_uniform("detail_scale", 80.0f);
    return m;
}

// The scanned ground lit as flat: a copy with every normal straight up, on the ground shader if it can
// be made.
void forest_flat_ground(Node3D* tile) {
    for (MeshInstance3D* mi : mesh_nodes(tile)) {
        const std::shared_ptr<Mesh>& mesh = mi->mesh();
        // The whole surface gets upward normals, so a mesh that mixes the ground with other
        // surfaces is left alone.
        if (!mesh || mesh->surface_count() != 1 || material_name(mesh->surface(0).material) != GROUND_MAT)
            continue;
        // Edits go to a copy, which leaves the mesh held by the loaded model with its scanned
        // normals.
        auto flat = std::make_shared<Mesh>(*mesh);
        MeshSurface& s = flat->edit_surface(0);
        s.normals.assign(s.vertices.size(), Vec3(0.0f, 1.0f, 0.0f));
        // When no shader material can be made, the copy keeps the scan's tinted material and still
        // gets the flat normals.
        if (auto* scan = dynamic_cast<const StandardMaterial*>(s.material.get()))
            if (auto shader = forest_ground_material(*scan)) s.material = shader;
        mi->set_mesh(flat);
    }
}

// Cuts the low vegetation off the scan's roads. Only one-surface vegetation meshes with indices.
void forest_clear_roads(Node3D* tile) {
    for (MeshInstance3D* mi : mesh_nodes(tile)) {
        const std::shared_ptr<Mesh>& mesh = mi->mesh();
        if (!mesh || mesh->surface_count() != 1) continue;
        const MeshSurface& src = mesh->surface(0);
        const std::string& name = material_name(src.material);
        // Ground already moved to the shader fails the StandardMaterial test; ground that kept its
        // scan material is caught by name.
        if (!dynamic_cast<const StandardMaterial*>(src.material.get()) || name == GROUND_MAT ||
            name == TRUNK_MAT || src.indices.empty())
            continue;
        std::vector<uint32_t> kept;
        kept.reserve(src.indices.size());
        bool any_cut = false;
        // Each triangle is judged by its centroid. One at (-1.167, 0.1, 0.3) lies on the first
        // road and is cut, while the same spot at height 0.5 is above CLEAR_BELOW and stays, so
        // crowns over the road survive. One or two leftover indices at the end form no triangle
        // and are not visited.
        for (size_t i = 0; i + 2 < src.indices.size(); i += 3) {
            const uint32_t* tri = &src.indices[i];
            // Triangles with an index past the vertex array are never measured, which avoids
            // reading outside it; they are kept as they are.
            bool in_range = std::max({tri[0], tri[1], tri[2]}) < src.vertices.size();
            bool cut = false;
            if (in_range) {
                Vec3 c = (src.vertices[tri[0]] + src.vertices[tri[1]] + src.vertices[tri[2]]) / 3.0f;
                for (const Line& road : Maps::FOREST_TILE_ROADS)
                    cut = cut || (c.y < CLEAR_BELOW && Maps::_dist_to_line(Vec2(c.x, c.z), road) < CLEAR_WITHIN);
            }
            if (!cut) kept.insert(kept.end(), tri, tri + 3);
            any_cut = any_cut || cut;
        }
        // Without a cut the node goes on using its present mesh, and no copy is made.
        if (!any_cut) continue;
        // Only the index list is replaced. The vertices remain, including unused ones, so the kept
        // indices and the other vertex data still match.
        MeshSurface cleared = src;
        cleared.indices = std::move(kept);
        auto out = std::make_shared<Mesh>();
        out->set_resource_name(mesh->resource_name());
        out->add_surface(std::move(cleared));
        mi->set_mesh(out);
    }
}

// Flat quads along the points, facing up; the gravel repeats every 4 m along the road.
void road_ribbon(Node3D* parent, const Line& points, float width, const std::shared_ptr<Material>& m) {
    // Each pair of neighbouring points becomes a quad with four vertices of its own. For a segment
    // from (0, 0) to (0, 8) at width 6.4, side is (-3.2, 0, 0) and v runs from 0 to 2. Fewer than
    // two points add no node.
    if (points.size() < 2) return;
    MeshSurface s;
    float travelled = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Vec3 a(points[i].x, ROAD_Y, points[i].y), b(points[i + 1].x, ROAD_Y, points[i + 1].y);
        float len = glm::length(b - a);
        // Repeated points have no direction; the fallback avoids a division by zero and yields a
        // quad without area.
        Vec3 dir = len > 0.0f ? (b - a) / len : Vec3(0.0f, 0.0f, 1.0f);
        Vec3 side = Vec3(-dir.z, 0.0f, dir.x) * (width * 0.5f);
        float v0 = travelled / 4.0f, v1 = (travelled + len) / 4.0f;
        auto base = static_cast<uint32_t>(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {a + side, a - side, b + side, b - side});
        s.uvs.insert(s.uvs.end(), {{0.0f, v0}, {1.0f, v0}, {0.0f, v1}, {1.0f, v1}});
        // This order winds both triangles counter-clockwise seen from above, in agreement with the
        // upward normals set below.
        s.indices.insert(s.indices.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
        // Carrying the distance over makes the next quad start at the v where this one ended, so
        // the gravel does not restart at each bend.
        travelled += len;
    }
    s.normals.assign(s.vertices.size(), Vec3(0.0f, 1.0f, 0.0f));
    MeshBuilder::generate_tangents(s);
    auto* node = parent->emplace_child<MeshInstance3D>("Road", MeshBuilder::from_surface(std::move(s)));
    node->set_material_override(m);
}

// Changes the material it is given and returns the same pointer. Callers pass a copy, so that the
// material they took it from keeps its gloss.
std::shared_ptr<StandardMaterial> dull(std::shared_ptr<StandardMaterial> m) {
    m->roughness_texture = nullptr;
    m->roughness = 1.0f;
    m->metallic = 0.0f;
    m->specular_highlights = false;
    return m;
}

// Ground position of one outer tree, in world metres.
struct Spot {
    float x, z;
};

// Grid spots clear of the tile, the spawn and the outer roads, drawn and then shuffled.
std::vector<Spot> outer_spots(Rng& rng) {
    std::vector<Spot> spots;
    const Vec2 spawn(FOREST_SPAWN.x, FOREST_SPAWN.z);
    for (int ix = 0; ix < GRID_CELLS; ++ix) {
        for (int iz = 0; iz < GRID_CELLS; ++iz) {
            // Both offsets are drawn before any test, while the SPOT_KEEP draw happens only for
            // cells that pass. Changing a clearance therefore shifts the random sequence for all
            // that follows, including the trees' sizes and turns.
            float x = GRID_FROM + (static_cast<float>(ix) + 0.5f) * CELL +
                      static_cast<float>(rng.randf_range(-CELL_JITTER, CELL_JITTER));
            float z = GRID_FROM + (static_cast<float>(iz) + 0.5f) * CELL +
                      static_cast<float>(rng.randf_range(-CELL_JITTER, CELL_JITTER));
            Vec2 p(x, z);
            // Only spots inside on both axes are rejected, so the tile is a square hole, not a
            // cross.
            if (std::abs(x) < TILE_HALF && std::abs(z) < TILE_HALF) continue;
            if (glm::length(p) > FOREST_RADIUS || glm::length(p - spawn) < SPAWN_CLEAR) continue;
            bool on_road = false;
            for (const Line& road : OUTER_ROADS) on_road = on_road || Maps::_dist_to_line(p, road) < ROAD_CLEAR;
            if (on_road) continue;
            if (rng.randf() > SPOT_KEEP) continue;
            spots.push_back({x, z});
        }
    }
    // Shuffles from the back, swapping each entry with one at or before it. The grid is filled
    // column by column along x, so taking the first few unshuffled spots would plant one side of
    // the map only. Lists of zero or one spot skip the loop.
    for (size_t i = spots.size(); i-- > 1;)
        std::swap(spots[i], spots[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(i)))]);
    return spots;
}

// Instanced tree models of the pack around the tile; nothing (and no draw) without the pack.
void outer_forest(Node3D* root, Rng& rng, float density, std::vector<TreeObstacle>& trees) {
    const Node3D* pack = Maps::_model(std::string(FOREST_DIR) + "forest_trees.gltf");
    if (!pack) return;
    std::vector<std::shared_ptr<Mesh>> variants;
    for (const auto& c : pack->children())
        if (auto* mi = dynamic_cast<MeshInstance3D*>(c.get()); mi && mi->mesh()) {
            // These are the pack's own materials, not copies; the instances below draw the same
            // meshes.
            forest_tint(mi, true);
            variants.push_back(mi->mesh());
        }
    if (variants.empty()) return;
    std::vector<Spot> spots = outer_spots(rng);
    // Density 0.5 asks for 1050 trees. Because the spots are shuffled, a lower density thins the
    // forest all over.
    size_t count = std::min(static_cast<size_t>(static_cast<int>(OUTER_TREES * density)), spots.size());
    std::vector<std::vector<Transform3D>> xforms(variants.size());
    std::vector<std::vector<Color>> colors(variants.size());
    for (size_t i = 0; i < count; ++i) {
        // The order of the four draws (variant, scale, yaw, shade) is part of the layout: swapping
        // them gives a different forest from the same seed.
        auto v = static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(variants.size()) - 1));
        float scale = TILE_SCALE * static_cast<float>(rng.randf_range(0.82, 1.16));
        float yaw = static_cast<float>(rng.randf()) * TAU;
        float g = static_cast<float>(rng.randf_range(0.78, 1.04));
        xforms[v].emplace_back(yaw_basis(yaw) * scale, Vec3(spots[i].x, 0.02f, spots[i].z));
        colors[v].emplace_back(0.94f * g, g, 0.9f * g, 1.0f);
        AABB box = variants[v]->bounds();
        // The obstacle follows the drawn size. A mesh 0.5 wide and 1.2 high at scale 12 gives a
        // radius of 0.055 * 6 = 0.33 m and a height of 14.4 m; thinner ones are raised to 0.3 m.
        trees.push_back(
            {spots[i].x, spots[i].z, std::max(0.3f, 0.055f * box.size.x * scale), box.size.y * scale});
    }
    for (size_t v = 0; v < variants.size(); ++v) {
        if (xforms[v].empty()) continue;
        auto* node = root->emplace_child<MultiMeshInstance3D>("OuterTrees", variants[v]);
        // Must come before set_instances, which takes the transforms by move and may leave the
        // vector empty.
        node->set_tag("xforms", Node3D::transforms_to_json(xforms[v]));
        node->set_instances(std::move(xforms[v]), std::move(colors[v]));
        node->set_cast_shadow(false);
        // One box covers the whole disc of 197 m with room for the crowns, up to a height of 45 m.
        node->set_custom_bounds(AABB(Vec3(-210.0f, -5.0f, -210.0f), Vec3(420.0f, 50.0f, 420.0f)));
    }
}

void fireflies(Node3D* root) {
    auto* p = root->emplace_child<Particles3D>("Fireflies");
    p->set_position(Vec3(0.0f, 4.5f, 24.0f));
    p->amount = 340;
    p->lifetime = 9.0f;
    // Equal to the lifetime, so a full cycle has already run and the swarm is there from the first
    // frame instead of building up.
    p->preprocess = 9.0f;
    p->explosiveness = 0.0f;
    p->randomness = 0.65f;
    p->lifetime_randomness = 0.55f;
    p->emission_box_extents = Vec3(40.0f, 5.0f, 40.0f);
    p->direction = Vec3(0.0f, 1.0f, 0.0f);
    p->spread_deg = 180.0f;
    p->initial_velocity_min = 0.12f;
    p->initial_velocity_max = 0.5f;
    // Without gravity, and with a spread of 180 degrees, they wander in every direction; at 0.5
    // m/s for 9 s one covers 4.5 m.
    p->gravity = Vec3(0.0f);
    p->scale_min = 0.35f;
    p->scale_max = 1.0f;
    p->color = {0.82f, 1.0f, 0.42f};
    p->hue_variation = 0.08f;
    p->visibility_box = AABB(Vec3(-110.0f, -15.0f, -110.0f), Vec3(220.0f, 60.0f, 220.0f));
    p->cast_shadow = false;
    p->quad_size = Vec2(0.13f);
    auto m = std::make_shared<StandardMaterial>();
    m->albedo_texture = Maps::_tex(Maps::FIREFLY);
    m->albedo = {1.0f, 1.0f, 0.75f};
    m->unshaded = true;
    m->transparency = Transparency::AlphaBlend;
    m->blend = BlendMode::Add;
    m->emission_enabled = true;
    m->emission = {0.9f, 1.0f, 0.4f};
    m->emission_energy = 4.0f;
    m->fog_disabled = true;
    m->billboard = BillboardMode::Enabled;
    m->cast_shadow = false;
    p->material = m;
}

// The moon disc where the moonlight comes from; without its picture the sky stays empty rather than
// showing a bare square.
void moon(Node3D* root) {
    std::shared_ptr<Texture> tex = Maps::_tex(Maps::MOON);
    if (!tex) return;
    auto* s = root->emplace_child<Sprite3D>("Moon");
    s->texture = tex;
    s->size = Vec2(58.0f);
    s->unshaded = true;
    s->alpha_blend = true;
    s->double_sided = true;
    s->fog_disabled = true;
    s->cast_shadow = false;
    // A directional light shines along its local -Z, so its rotated +Z points back to the source.
    // For MOON_LIGHT_ROT that is about (0.39, 0.43, -0.81), which puts the disc near (239, 270,
    // -505).
    Vec3 from = Transform3D::basis_from_euler_yxz(MOON_LIGHT_ROT) * Vec3(0.0f, 0.0f, 1.0f);
    s->set_position(from * 620.0f);
}

}  // namespace

// The scan's own roads, in tile units: low vegetation near them is cut away.
const std::vector<std::vector<Vec2>> Maps::FOREST_TILE_ROADS = {
    {{0.5f, 4.875f},
     {0.333f, 4.5f},
     {0.125f, 4.167f},
     {-0.125f, 3.833f},
     {-0.25f, 3.5f},
     {-0.417f, 3.167f},
     {-0.583f, 2.833f},
     {-0.75f, 2.5f},
     {-0.917f, 2.167f},
     {-1.083f, 1.667f},
     {-1.167f, 1.167f},
     {-1.167f, 0.667f},
     {-1.167f, 0.0f}},
    {{-1.167f, 0.0f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {1.5f, 0.7f}, {2.5f, 0.8f}, {3.5f, 0.8f}, {4.917f, 0.8f}},
    {{0.0f, 0.0f}, {0.2f, -0.5f}, {0.4f, -1.0f}, {0.6f, -1.5f}, {0.8f, -2.0f}, {1.5f, -3.5f}, {2.2f, -4.9f}},
};

// Shortest distance from p to a polyline, in whatever unit the caller uses: tile units for plants,
// metres for outer roads. Lines with fewer than two points return a huge distance and so never
// count as near.
float Maps::_dist_to_line(const Vec2& p, const std::vector<Vec2>& line) {
    if (line.size() < 2) return 1e18f;
    float best = 1e18f;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        Vec2 a = line[i], ab = line[i + 1] - a;
        float len2 = glm::dot(ab, ab);
        // The clamp keeps the nearest point on the segment. For (0, 0) to (10, 0) and p = (13, 4),
        // t is 1.3 and becomes 1, giving a distance of 5. A segment of no length is treated as its
        // start point.
        float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::length(p - (a + ab * t)));
    }
    return best;
}

// Turns the tile's tree list into world-space obstacles, tolerating bad input: a wrong root or
// list type gives an empty result, entries that are not objects are skipped, and missing or
// non-numeric fields take defaults.
std::vector<TreeObstacle> Maps::_forest_tree_table(const Json& table) {
    std::vector<TreeObstacle> out;
    if (!table.is_object()) return out;
    auto number = [](const Json& obj, const char* key, double fallback) {
        auto it = obj.find(key);
        return it != obj.end() && it->is_number() ? it->get<double>() : fallback;
    };
    // The file may bring its own scale, but the tile is drawn at TILE_SCALE, so obstacles line up
    // with the visible trees only when the two agree.
    const double scale = number(table, "scale", TILE_SCALE);
    auto trees = table.find("trees");
    if (trees == table.end() || !trees->is_array()) return out;
    for (const Json& e : *trees) {
        if (!e.is_object()) continue;
        // At scale 12 the default 0.03 gives 0.36 m, while 0.02 gives 0.24 m and is raised to 0.28
        // m below.
        double r = number(e, "r", 0.03) * scale;
        TreeObstacle t{static_cast<float>(number(e, "x", 0.0) * scale),
                       static_cast<float>(number(e, "z", 0.0) * scale), static_cast<float>(std::max(0.28, r)),
                       static_cast<float>(number(e, "h", 1.5) * scale)};
        // r is tested before its minimum is applied, because std::max(0.28, r) returns 0.28 for a
        // NaN and would hide it.
        if (std::isfinite(t.x) && std::isfinite(t.z) && std::isfinite(r) && std::isfinite(t.height))
            out.push_back(t);
    }
    return out;
}

void Maps::_map_forest(Node3D* root, MapMeta& meta, float density) {
    // Only outer_forest draws from this generator, so changes to the other steps leave the tree
    // layout alone.
    Rng rng(seed_of(1));
    _env(root, "night", MOON_LIGHT_ROT, 1.15f, Color(0.035f, 0.055f, 0.085f), 210.0f, 1.15f, 0.0035f,
         Color(0.62f, 0.74f, 1.0f), 0.7f, 0.42f);
    // After the moonlight, so the world effects take the moon as the map's sun.
    auto* fill = root->emplace_child<DirectionalLight3D>("Fill");
    fill->color = {0.5f, 0.62f, 0.95f};
    fill->energy = 1.15f;
    fill->set_rotation(Vec3(-0.55f, -0.25f, 0.0f));
    fill->shadow_enabled = false;

    MeshInstance3D* ground = _ground(root, 540.0f, "Ground106", 4.4f, 0.0f, Color(0.72f, 0.78f, 0.72f));
    // Copied before it is dulled, so the material _ground assigned is not altered. The cast is
    // unchecked and relies on that override being a StandardMaterial.
    auto ground_mat = dull(std::static_pointer_cast<StandardMaterial>(ground->material_override())->copy());
    ground_mat->normal_enabled = false;
    ground->set_material_override(ground_mat);

    meta.spawn = FOREST_SPAWN;
    meta.spawn_yaw = FOREST_SPAWN_YAW;

    auto* tile = root->emplace_child<Node3D>("ForestTile");
    // The offset is vertical only, so tile coordinates times the scale are world x and z; the
    // obstacle table relies on this.
    tile->set_transform(Transform3D(Mat3(TILE_SCALE), Vec3(0.0f, 0.03f, 0.0f)));
    if (const Node3D* model = _model(std::string(FOREST_DIR) + "forest_tile.gltf")) {
        // The steps below swap meshes on the nodes, so they work on a duplicate of the model's
        // node tree.
        Node3D* scan = tile->add_child(model->duplicate());
        forest_tint(scan, false);
        forest_flat_ground(scan);
        forest_clear_roads(scan);
    }
    // Read on every build: the file is outside input and may change between flights.
    if (std::optional<Json> table =
            JsonIO::read_file(Paths::resolve(std::string(FOREST_DIR) + "forest_tile_trees.json"))) {
        // Adds obstacles only; the trees to be seen here belong to the scanned tile.
        std::vector<TreeObstacle> tile_trees = _forest_tree_table(*table);
        meta.trees.insert(meta.trees.end(), tile_trees.begin(), tile_trees.end());
    }

    auto gravel = dull(_pbr("Gravel043", Vec3(3.0f, 1.0f, 1.0f), false, Color(0.78f, 0.68f, 0.55f))->copy());
    for (const Line& road : OUTER_ROADS) road_ribbon(root, road, ROAD_WIDTH, gravel);

    outer_forest(root, rng, density, meta.trees);

    // The lamp model is optional. Without it only the material overrides are skipped; the glow and
    // the light below are still added.
    if (Node3D* lamp = _spawn_real(root, std::string(REAL) + "street_lamp_01/street_lamp_01_1k.gltf",
                                   LAMP_POS, 2.35f, 1.29f, &meta.colliders, 0.45f)) {
        // Overrides on this lamp's own nodes: the model's materials stay as they are for other maps.
        auto glass = _cached("forest_lamp_glass", [](StandardMaterial& m) {
            m.transparency = Transparency::AlphaBlend;
            m.albedo = {1.0f, 0.72f, 0.38f, 0.55f};
            m.emission_enabled = true;
            m.emission = {1.0f, 0.56f, 0.22f};
            m.emission_energy = 2.6f;
            m.roughness = 0.18f;
            m.metallic = 0.0f;
        });
        auto bulb = _cached("forest_lamp_bulb", [](StandardMaterial& m) {
            m.albedo = {1.0f, 0.86f, 0.62f};
            m.emission_enabled = true;
            m.emission = {1.0f, 0.7f, 0.36f};
            m.emission_energy = 7.0f;
        });
        for (MeshInstance3D* mi : mesh_nodes(lamp)) {
            if (!mi->mesh()) continue;
            for (size_t i = 0; i < mi->mesh()->surface_count(); ++i) {
                const std::string& name = material_name(mi->mesh()->surface_material(i));
                if (name == "street_lamp_01_glass") mi->set_surface_override_material(i, glass);
                if (name == "street_lamp_01_bulb") mi->set_surface_override_material(i, bulb);
            }
        }
    }
    // Glow and light take x and z from LAMP_POS, but their heights are fixed numbers, so a
    // different lamp size means adjusting both by hand.
    auto* glow = root->emplace_child<MeshInstance3D>("LampGlow", PrimitiveMesh::sphere(0.11f, 0.24f, 16, 8));
    glow->set_material_override(_emat(Color(1.0f, 0.82f, 0.52f), 4.0f));
    glow->set_position(Vec3(LAMP_POS.x, 4.58f, LAMP_POS.z));
    add_omni(root, "LampLight", Vec3(LAMP_POS.x, 4.53f, LAMP_POS.z), Color(1.0f, 0.72f, 0.42f), 7.0f, 18.0f,
             1.2f);

    fireflies(root);
    moon(root);
}

}  // namespace kestro
