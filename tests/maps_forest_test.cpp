/*
 * Builds maps 1 and 2 with Maps::build over a DataRoot and checks the MapMeta that comes back:
 * spawn, node tree, tree list, colliders and materials. A test writes the asset files it wants
 * before it builds, because the build reads them then, and it leaves a file out to check what the
 * map does without it. The helpers write small models whose node and material names the checks
 * later look up. Where two builds are compared, positions and sizes must match exactly, with no
 * tolerance. The tree table test skips the build and hands parsed JSON straight to the table
 * reader.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/io/files.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/sprite_3d.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "scripts/maps/maps.h"

using namespace kestro;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;
using kestro::fixtures::FixturePrim;
using kestro::fixtures::layout;

namespace {

// The fixtures go to these paths inside the DataRoot. They must match the paths the build loads,
// or a test would quietly check the map without that asset.
constexpr const char* TILE = "assets/models/maps/forest_night/forest_tile.gltf";
constexpr const char* TREE_TABLE = "assets/models/maps/forest_night/forest_tile_trees.json";
constexpr const char* TREE_PACK = "assets/models/maps/forest_night/forest_trees.gltf";
constexpr const char* LAMP = "assets/models/real/street_lamp_01/street_lamp_01_1k.gltf";

// A small triangle whose centre is exactly `c`.
FixturePrim triangle_at(const Vec3& c, const std::string& material) {
    // The offsets sum to zero on each axis (x: -0.01 + 0.01 + 0, z: -0.01 - 0.01 + 0.02), so the
    // mean of the three vertices is `c` itself. The tile test averages vertices to recognise which
    // triangles were kept.
    return {{c + Vec3(-0.01f, 0, -0.01f), c + Vec3(0.01f, 0, -0.01f), c + Vec3(0, 0, 0.02f)},
            {0, 1, 2},
            material};
}

// Two tree variants: an opaque trunk and a cut-out crown each, in tile units.
void write_tree_pack(const DataRoot& data) {
    using fixtures::box_prim;
    // The variants differ in trunk radius and height, and the shorter trunk, the Fir's 0.9, is the
    // base of the lowest tree height the outer forest test accepts.
    fixtures::write_glb(data.file(TREE_PACK),
                        {{"Pine",
                          {box_prim(Vec3(-0.02f, 0, -0.02f), Vec3(0.02f, 1.2f, 0.02f), "Material.004"),
                           box_prim(Vec3(-0.2f, 0.4f, -0.2f), Vec3(0.2f, 1.5f, 0.2f), "Needles")}},
                         {"Fir",
                          {box_prim(Vec3(-0.03f, 0, -0.03f), Vec3(0.03f, 0.9f, 0.03f), "Material.004"),
                           box_prim(Vec3(-0.3f, 0.3f, -0.3f), Vec3(0.3f, 1.1f, 0.3f), "Needles")}}});
}

// A lamp post and a head whose surfaces carry the lamp's glass and bulb materials.
void write_lamp(const DataRoot& data) {
    using fixtures::box_prim;
    // The order of the head's boxes matters: the glass becomes surface 0 and the bulb surface 1,
    // and the lamp test reads the materials by those numbers.
    fixtures::write_glb(
        data.file(LAMP),
        {{"Post", {box_prim(Vec3(-0.05f, 0, -0.05f), Vec3(0.05f, 3.4f, 0.05f), "street_lamp_01_metal")}},
         {"Head",
          {box_prim(Vec3(-0.2f, 3.4f, -0.2f), Vec3(0.2f, 3.7f, 0.2f), "street_lamp_01_glass"),
           box_prim(Vec3(-0.05f, 3.45f, -0.05f), Vec3(0.05f, 3.55f, 0.05f), "street_lamp_01_bulb")}}});
}

// Shortest distance from `p` to a chain of segments. Neighbouring points must differ, because the
// squared segment length is the divisor. A line with fewer than two points has no segment and
// gives 1e18, so it counts as far from everything.
float dist_to_line(const Vec2& p, const std::vector<Vec2>& line) {
    float best = 1e18f;
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number on an empty
    // line.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        Vec2 a = line[i], ab = line[i + 1] - a;
        // The clamp keeps the nearest point on the segment. For a = (0, 0), ab = (10, 0) and p =
        // (13, 4), the projection is 130 / 100 = 1.3, cut to 1, so the distance is taken from the
        // end (10, 0) and is 5.
        float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
        best = std::min(best, glm::length(p - (a + ab * t)));
    }
    return best;
}

// Compares only the first `n` trees, so a sparse build can be checked as the beginning of a fuller
// one. The floats must be equal exactly: the same random sequence through the same arithmetic
// leaves no rounding difference to allow for.
bool same_trees(const std::vector<TreeObstacle>& a, const std::vector<TreeObstacle>& b, size_t n) {
    // A list shorter than `n` is a mismatch, and this check also keeps the loop inside both lists.
    if (a.size() < n || b.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i].x != b[i].x || a[i].z != b[i].z || a[i].trunk_r != b[i].trunk_r ||
            a[i].height != b[i].height)
            return false;
    return true;
}

}  // namespace

TEST(Maps, ForestAndFactoryAreFreeFlightMapsWithTheirOwnSpawn) {
    DataRoot data;
    struct Case {
        int id;
        Vec3 spawn;
        float yaw;
    };
    const Case CASES[] = {{1, {0.0f, 0.32f, 52.0f}, 0.55f}, {2, {0.0f, 0.12f, 105.0f}, 0.0f}};
    // The density changes how much scenery is placed, so the spawn and the empty gate lists must
    // come out the same at all three values.
    for (const Case& c : CASES)
        for (float density : {0.3f, 1.0f, 1.5f}) {
            MapMeta meta = Maps::build(c.id, density);
            EXPECT_EQ(meta.spawn, c.spawn) << c.id;
            EXPECT_EQ(meta.spawn_yaw, c.yaw) << c.id;
            EXPECT_TRUE(meta.gates.empty()) << c.id;
            EXPECT_TRUE(meta.std_gates.empty()) << c.id;
            EXPECT_TRUE(meta.gate_nodes.empty()) << c.id;
            EXPECT_TRUE(meta.mesh_collision) << c.id << ": the ground and what stands without assets collide";
            EXPECT_FALSE(meta.ground_func) << c.id;
            EXPECT_FALSE(meta.water_func) << c.id;
        }
}

TEST(Maps, ForestTreeTableReadsBadFieldsAsTheirDefaults) {
    struct Case {
        const char* json;
        std::vector<TreeObstacle> want;
    };
    // The wanted values show the rules. The scale defaults to 12, x and z to 0, r to 0.03 and h to
    // 1.5, so an empty entry gives r = 0.36 and h = 18. The scaled radius is never below 0.28:
    // 0.01 x 12 = 0.12 is raised to it. In the last case the second entry spells out its zeros,
    // because a default such as 0.03 x 1e308 would not fit a float either.
    const Case CASES[] = {
        {R"({"trees": [{"x": 1.0, "z": -2.0, "r": 0.01, "h": 1.2}]})", {{12, -24, 0.28f, 14.4f}}},
        {R"({"trees": [{}]})", {{0, 0, 0.36f, 18}}},
        {R"({"scale": 2, "trees": [{"x": "1", "z": null, "r": true, "h": [1]}]})", {{0, 0, 0.28f, 3}}},
        {R"({"scale": "big", "trees": [{"x": 1, "r": 0.1}]})", {{12, 0, 1.2f, 18}}},
        {R"({"trees": [1, "tree", null, [], {"x": 2}]})", {{24, 0, 0.36f, 18}}},
        {R"({"trees": {"x": 1}})", {}},
        {R"({"trees": "none"})", {}},
        {R"({"scale": 12})", {}},
        {R"([{"x": 1}])", {}},
        {R"("trees")", {}},
        // Results that do not fit a float are skipped; the entry after them still counts.
        {R"({"trees": [{"x": 1e39}, {"h": -1e300}, {"x": 1}]})", {{12, 0, 0.36f, 18}}},
        {R"({"scale": 1e308, "trees": [{"x": 10}, {"x": 0, "z": 0, "r": 0, "h": 0}]})", {{0, 0, 0.28f, 0}}},
    };
    for (const Case& c : CASES) {
        // Each text is valid JSON, even those with a wrong shape, so a failure here points at the
        // parser and not at the table reader.
        std::optional<Json> table = JsonIO::parse(c.json);
        ASSERT_TRUE(table) << c.json;
        std::vector<TreeObstacle> got = Maps::_forest_tree_table(*table);
        // Stops the test on a wrong count, since the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size()) << c.json;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-4f) << c.json;
            EXPECT_NEAR(got[i].z, c.want[i].z, 1e-4f) << c.json;
            EXPECT_NEAR(got[i].trunk_r, c.want[i].trunk_r, 1e-4f) << c.json;
            EXPECT_NEAR(got[i].height, c.want[i].height, 1e-4f) << c.json;
        }
    }
}

// Three builds in one data root see the table missing, then good, then cut short. A table
// remembered from an earlier build would give the wrong count at one of the later steps.
TEST(Maps, ForestReadsItsTreeTableOnEveryBuildWithOrWithoutTheTile) {
    DataRoot data;
    EXPECT_TRUE(Maps::build(1, 1.0f).trees.empty()) << "no table, no tile trees";
    Files::write_atomic(data.file(TREE_TABLE),
                        R"({"trees": [{"x": 1, "z": -2, "r": 0.01, "h": 1.2}, {"x": 3}]})");
    EXPECT_EQ(Maps::build(1, 1.0f).trees.size(), 2u) << "invisible trunks without the tile model";
    // Replaces the good table with text that breaks off in the middle. Two trees after this would
    // mean the earlier result was still in use.
    Files::write_atomic(data.file(TREE_TABLE), "{\"trees\": [{\"x\": ");
    EXPECT_TRUE(Maps::build(1, 1.0f).trees.empty()) << "an unreadable file adds nothing";
}

TEST(Maps, ForestTileIsTintedAndItsRoadsCleared) {
    DataRoot data;
    // On the north road line, 0.2 units to its side: (0.1, -0.25) + 0.2 x the line's normal.
    const Vec2 dir = glm::normalize(Vec2(0.2f, -0.5f));
    // (-dir.y, dir.x) is the direction turned by a right angle and still of length 1, so 0.2 is a
    // true distance from the line. The point comes out near (0.286, -0.176) in tile units.
    const Vec2 near_road = Vec2(0.1f, -0.25f) + Vec2(-dir.y, dir.x) * 0.2f;
    // The bushes: low and near the road (cut), just above the cut height, and low but away from roads.
    FixturePrim bushes;
    bushes.material = "Leaves";
    for (const Vec3& c : {Vec3(near_road.x, 0.3f, near_road.y), Vec3(near_road.x, 0.4f, near_road.y),
                          Vec3(3.0f, 0.1f, -3.0f)}) {
        FixturePrim t = triangle_at(c, "Leaves");
        // Each triangle's indices start at 0 and are shifted by the vertices already present, so
        // the second becomes 3, 4, 5. The shift must be read before the new vertices are appended
        // below.
        for (uint32_t i : t.indices)
            bushes.indices.push_back(i + static_cast<uint32_t>(bushes.vertices.size()));
        bushes.vertices.insert(bushes.vertices.end(), t.vertices.begin(), t.vertices.end());
    }
    FixturePrim soil{{{-4.9f, 0, -4.9f}, {-4.9f, 0, 4.9f}, {4.9f, 0, 4.9f}, {4.9f, 0, -4.9f}},
                     {0, 1, 2, 0, 2, 3},
                     "Material.003"};
    // The trunk triangle is as low and as near the road as the bush that is cut, so its place
    // alone would not spare it.
    fixtures::write_glb(data.file(TILE),
                        {{"Ground", {soil}},
                         {"Bushes", {bushes}},
                         {"Trunks", {triangle_at(Vec3(near_road.x, 0.1f, near_road.y), "Material.004")}}});
    // The second build uses the same files and must give the same tile. Cutting, tinting or
    // scaling that changed a loaded model for good would show up in this round.
    for (int build = 0; build < 2; ++build) {
        MapMeta meta = Maps::build(1, 1.0f);
        Node3D* tile = meta.node->find_by_name("ForestTile");
        ASSERT_NE(tile, nullptr);
        // One tile unit is 12 world units. The mesh checks below stay in tile units, as the scale
        // sits on the node.
        EXPECT_NEAR(tile->global_transform().basis[0][0], 12.0f, 1e-5f);
        MeshInstance3D* bushes = dynamic_cast<MeshInstance3D*>(tile->find_by_name("Bushes"));
        MeshInstance3D* trunks = dynamic_cast<MeshInstance3D*>(tile->find_by_name("Trunks"));
        MeshInstance3D* ground = dynamic_cast<MeshInstance3D*>(tile->find_by_name("Ground"));
        ASSERT_TRUE(bushes && trunks && ground);
        std::vector<Vec3> kept = bushes->mesh()->triangle_vertices();
        // Three triangles went in, nine vertices, and two must remain.
        ASSERT_EQ(kept.size(), 6u) << "build " << build << ": only the low triangle by the road goes";
        // The kept triangles stay in file order: the one at height 0.4 by the road first, then the
        // low one at x = 3.
        EXPECT_NEAR((kept[0].y + kept[1].y + kept[2].y) / 3, 0.4f, 1e-5f);
        EXPECT_NEAR((kept[3].x + kept[4].x + kept[5].x) / 3, 3.0f, 1e-5f);
        EXPECT_EQ(trunks->mesh()->triangle_count(), 1u) << "trunks are never cut";

        auto leaves = std::dynamic_pointer_cast<StandardMaterial>(bushes->mesh()->surface_material(0));
        ASSERT_NE(leaves, nullptr);
        EXPECT_EQ(leaves->transparency, Transparency::AlphaScissor);
        EXPECT_EQ(leaves->cull, CullMode::Disabled);
        EXPECT_FALSE(leaves->instance_color_as_albedo) << "the tile has no instance colours";
        auto bark = std::dynamic_pointer_cast<StandardMaterial>(trunks->mesh()->surface_material(0));
        EXPECT_EQ(bark->albedo, Color(0.52f, 0.47f, 0.41f));
        // The scan's ground is lit flat; without its picture it keeps its own tinted material.
        for (const Vec3& n : ground->mesh()->surface(0).normals) EXPECT_EQ(n, Vec3(0, 1, 0));
        auto soil = std::dynamic_pointer_cast<StandardMaterial>(ground->mesh()->surface_material(0));
        ASSERT_NE(soil, nullptr);
        EXPECT_EQ(soil->albedo, Color(0.82f, 0.88f, 0.84f));
        EXPECT_FALSE(soil->specular_highlights);
    }
}

TEST(Maps, ForestGroundShaderNeedsTheScanPictureAndTheDetail) {
    // The tile's ground with its scan picture, in a fresh data root with or without the detail.
    auto ground_material = [](bool detail) {
        // Each call has its own data root, so the detail picture written for one call cannot be
        // found by the other.
        DataRoot data;
        fixtures::write_png(data.file("assets/models/maps/forest_night/scan.png"));
        if (detail) fixtures::write_png(data.file("assets/pbr/Ground106/rough.jpg"));
        // Unlike the soil in the tile test, this ground has texture coordinates and names a
        // picture, which lies beside the tile model.
        FixturePrim ground{{{-4.9f, 0, -4.9f}, {-4.9f, 0, 4.9f}, {4.9f, 0, 4.9f}},
                           {0, 1, 2},
                           "Material.003",
                           {{0, 0}, {0, 1}, {1, 1}},
                           "scan.png"};
        fixtures::write_glb(data.file(TILE), {{"Ground", {ground}}});
        MapMeta meta = Maps::build(1, 1.0f);
        auto* mi =
            dynamic_cast<MeshInstance3D*>(meta.node->find_by_name("ForestTile")->find_by_name("Ground"));
        // The shared pointer keeps the material alive after the map and the data root go away at
        // the end of the call.
        return mi->mesh()->surface_material(0);
    };
    EXPECT_EQ(ground_material(false)->kind(), MaterialKind::Standard)
        << "no detail picture: the tinted material";
    auto shader = std::dynamic_pointer_cast<ShaderMaterial>(ground_material(true));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->shader, "forest_ground");
    EXPECT_NE(shader->uniform_or<std::shared_ptr<Texture>>("scan", nullptr), nullptr);
    // The fallback -1 differs from the wanted 0, so a uniform that was never set fails here
    // instead of passing as dry.
    EXPECT_EQ(shader->uniform_or("wet_on", -1.0f), 0.0f) << "no wet mask: dry everywhere";
    EXPECT_EQ(shader->uniform_or("tint", Color()), Color(0.82f, 0.88f, 0.84f));
}

TEST(Maps, ForestOuterTreesKeepClearOfTheTileTheSpawnAndTheRoads) {
    {
        DataRoot bare;
        EXPECT_TRUE(all_of<MultiMeshInstance3D>(Maps::build(1, 1.0f).node.get()).empty())
            << "no pack, no forest";
    }
    DataRoot data;
    write_tree_pack(data);
    // The roads outside the tile in world units, leaving it toward +z, +x and -z. Each starts
    // close to the tile's edge at 59 and ends beyond the 197 radius that bounds the trees.
    const std::vector<Vec2> ROADS[] = {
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
    MapMeta full = Maps::build(1, 1.0f);
    ASSERT_GT(full.trees.size(), 1000u);
    ASSERT_LT(full.trees.size(), 2100u) << "fewer spots than trees at density 1";
    for (const TreeObstacle& t : full.trees) {
        Vec2 p(t.x, t.z);
        // A tree is on the tile only when both coordinates are within 59: (70, 10) is allowed,
        // (50, 10) is not.
        EXPECT_FALSE(std::abs(t.x) < 59 && std::abs(t.z) < 59) << t.x << " " << t.z;
        EXPECT_LE(glm::length(p), 197.0f);
        // (0, 52) is the spawn of map 1 seen from above.
        EXPECT_GE(glm::length(p - Vec2(0, 52)), 16.0f);
        for (const auto& road : ROADS) EXPECT_GE(dist_to_line(p, road), 6.0f) << t.x << " " << t.z;
        EXPECT_GE(t.trunk_r, 0.3f);
        // The bound is 0.9 x 12 x 0.82 = 8.856, less a little for rounding.
        EXPECT_GT(t.height, 0.9f * 12 * 0.82f - 1e-3f);
    }
    size_t instanced = 0;
    for (MultiMeshInstance3D* mm : all_of<MultiMeshInstance3D>(full.node.get())) {
        // The sum must equal the number of trees, so a variant's trunk and crown have to share one
        // multimesh; one for each surface would count every tree twice.
        instanced += mm->instance_count();
        ASSERT_NE(mm->tag("xforms"), nullptr);
        EXPECT_EQ(Node3D::transforms_from_json(*mm->tag("xforms")).size(), mm->instance_count());
        EXPECT_TRUE(mm->uses_colors());
        EXPECT_FALSE(mm->cast_shadow());
    }
    EXPECT_EQ(instanced, full.trees.size());

    MapMeta sparse = Maps::build(1, 0.3f);
    // 0.3 x 2100 = 630. So few trees all find a spot, which makes the count exact here, while at
    // density 1 the spots run out before 2100.
    ASSERT_EQ(sparse.trees.size(), 630u);
    EXPECT_TRUE(same_trees(sparse.trees, full.trees, 630)) << "density 0.3 gives the first trees of 1.0";
    MapMeta dense = Maps::build(1, 1.5f);
    EXPECT_EQ(dense.trees.size(), full.trees.size()) << "every spot already has a tree";
}

// A build must start its random sequence afresh; one that carried on from the build before would
// move the scenery.
TEST(Maps, SameSeedAndDensityGiveTheSameScenery) {
    DataRoot data;
    write_tree_pack(data);
    // These files give the maps scenery to compare, since two empty lists would match and prove
    // nothing. The check for non-empty trees below guards that.
    fixtures::write_png(data.file("assets/textures/billboards/tree_dead.png"));
    fixtures::write_box_glb(data.file("assets/models/real/Barrel_01/Barrel_01_1k.gltf"),
                            Vec3(-0.3f, 0, -0.3f), Vec3(0.3f, 0.9f, 0.3f));
    fixtures::write_box_glb(data.file("assets/models/real/plastic_crate_03/plastic_crate_03_1k.gltf"),
                            Vec3(-0.3f, 0, -0.2f), Vec3(0.3f, 0.3f, 0.2f));
    for (int id : {1, 2})
        for (float density : {0.5f, 1.0f}) {
            MapMeta a = Maps::build(id, density);
            MapMeta b = Maps::build(id, density);
            EXPECT_EQ(layout(a.node.get()), layout(b.node.get())) << id << " " << density;
            // same_trees looks only at the first n trees, so extra trees in the second build would
            // go unnoticed without this check.
            ASSERT_EQ(a.trees.size(), b.trees.size()) << id;
            EXPECT_FALSE(a.trees.empty()) << id;
            EXPECT_TRUE(same_trees(a.trees, b.trees, a.trees.size())) << id;
            ASSERT_EQ(a.colliders.size(), b.colliders.size()) << id;
            for (size_t i = 0; i < a.colliders.size(); ++i) {
                EXPECT_EQ(a.colliders[i].position, b.colliders[i].position) << id << " " << i;
                EXPECT_EQ(a.colliders[i].size, b.colliders[i].size) << id << " " << i;
            }
        }
}

TEST(Maps, ForestLampGlowsOnItsOwnNodesOnly) {
    auto lamp_light = [](Node3D* root) {
        for (OmniLight3D* l : all_of<OmniLight3D>(root))
            if (l->name() == "LampLight") return l;
        // The cast gives this return the same type as the one in the loop, which a lambda without
        // a declared return type requires.
        return static_cast<OmniLight3D*>(nullptr);
    };
    {
        DataRoot empty;
        MapMeta bare = Maps::build(1, 1.0f);
        OmniLight3D* light = lamp_light(bare.node.get());
        ASSERT_NE(light, nullptr) << "the light marks the lamp's place without its model";
        EXPECT_EQ(light->position(), Vec3(6.0f, 4.53f, 50.0f));
        EXPECT_EQ(light->energy, 7.0f);
        EXPECT_TRUE(bare.colliders.empty());
    }
    DataRoot data;
    write_lamp(data);
    MapMeta forest = Maps::build(1, 1.0f);
    ASSERT_EQ(forest.colliders.size(), 1u) << "the post's box";
    Node3D* head = forest.node->find_by_name("Head");
    auto* mi = dynamic_cast<MeshInstance3D*>(head);
    ASSERT_NE(mi, nullptr);
    // The glow is set as an override on the node, by surface number: 0 is the glass, 1 the bulb.
    // The materials in the mesh itself can then stay as loaded for other users of the model.
    auto glass = std::dynamic_pointer_cast<StandardMaterial>(mi->surface_override_material(0));
    auto bulb = std::dynamic_pointer_cast<StandardMaterial>(mi->surface_override_material(1));
    ASSERT_TRUE(glass && bulb);
    EXPECT_EQ(glass->transparency, Transparency::AlphaBlend);
    EXPECT_EQ(glass->emission_energy, 2.6f);
    EXPECT_EQ(bulb->emission_energy, 7.0f);
    EXPECT_EQ(dynamic_cast<MeshInstance3D*>(forest.node->find_by_name("Post"))->surface_override_material(0),
              nullptr);

    // The factory's lamps, built after the forest, keep the model's own look.
    MapMeta factory = Maps::build(2, 1.0f);
    std::vector<Node3D*> heads = factory.node->find_all_by_name("Head");
    ASSERT_EQ(heads.size(), 14u);
    for (Node3D* h : heads) {
        auto* m = dynamic_cast<MeshInstance3D*>(h);
        // A missing override is not enough, because a forest build that had changed the loaded
        // material itself would make these lamps glow too. The mesh's own material is therefore
        // checked as well.
        EXPECT_EQ(m->surface_override_material(0), nullptr);
        auto own = std::dynamic_pointer_cast<StandardMaterial>(m->mesh()->surface_material(0));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->resource_name(), "street_lamp_01_glass");
        EXPECT_FALSE(own->emission_enabled);
        EXPECT_EQ(own->transparency, Transparency::Disabled);
    }
}

TEST(Maps, ForestMoonHangsWhereTheMoonlightComesFrom) {
    {
        DataRoot empty;
        MapMeta meta = Maps::build(1, 1.0f);
        EXPECT_EQ(meta.node->find_by_name("Moon"), nullptr) << "no picture, no bare square in the sky";
    }
    DataRoot data;
    fixtures::write_png(data.file("assets/textures/moon.png"));
    MapMeta meta = Maps::build(1, 1.0f);
    auto* moon = dynamic_cast<Sprite3D*>(meta.node->find_by_name("Moon"));
    ASSERT_NE(moon, nullptr);
    // The expected coordinates put the moon about 620 units from the origin: the root of 238.6² +
    // 269.7² + 504.7².
    const Vec3 at = moon->global_position();
    EXPECT_NEAR(at.x, 238.6f, 0.2f);
    EXPECT_NEAR(at.y, 269.7f, 0.2f);
    EXPECT_NEAR(at.z, -504.7f, 0.2f);
    EXPECT_EQ(moon->world_size(), Vec2(58.0f));
    EXPECT_TRUE(moon->fog_disabled);
    // The moonlight shines from there toward the origin.
    for (DirectionalLight3D* light : all_of<DirectionalLight3D>(meta.node.get()))
        if (light->name() == "Sun")
            EXPECT_NEAR(glm::dot(light->direction(), -glm::normalize(at)), 1.0f, 1e-4f);
}
