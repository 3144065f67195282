/*
 * Runs the content generators into a temporary data root, then checks the models they wrote
 * through the same map, collision and drone code the game uses. A test creates its DataRoot first,
 * generates next and only then looks a model up, because the map caches also remember files they
 * found missing. The checks work on bounds, triangle counts, material names and transforms, and
 * for the hall and the warehouse also on flight and ray casts against a built map. The helpers in
 * the unnamed namespace collect meshes, capture the log and keep a built map alive in its own
 * scene tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "engine/assets/gltf_loader.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "scripts/drone.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "scripts/quad_physics.h"
#include "tools/assets/asset_generator.h"
#include "tools/assets/surface_painter.h"

using namespace kestro;
using namespace kestro::content;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;

namespace {

// Runs one generator of the content tool into the test's data root.
void generate(const DataRoot& data, const std::string& name) {
    // An ASSERT here returns from this helper only, not from the calling test. The test goes on
    // after a failed generation, which is why callers check the loaded model for null themselves.
    const Generator* g = GeneratorRegistry::find(name);
    ASSERT_NE(g, nullptr) << name;
    ASSERT_TRUE(g->write(AssetFolder{(data.dir / "assets").string()})) << name;
}

// all_of takes a mutable node, hence the cast. The tests only read through the pointers they get
// back.
std::vector<MeshInstance3D*> mesh_nodes(const Node3D* model) {
    return all_of<MeshInstance3D>(const_cast<Node3D*>(model));
}

// Counts per mesh instance, so a mesh shared by two nodes counts twice: this is the number of
// triangles drawn, not stored.
size_t triangles(const Node3D* model) {
    size_t n = 0;
    for (MeshInstance3D* mi : mesh_nodes(model))
        for (size_t i = 0; i < mi->mesh()->surface_count(); ++i) n += mi->mesh()->surface(i).triangle_count();
    return n;
}

// Compares the low and the high corner axis by axis, so a box of the right size in the wrong place
// fails too.
void expect_box(const AABB& got, const Vec3& lo, const Vec3& hi, float tol = 1e-3f) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(got.position[a], lo[a], tol) << "axis " << a;
        EXPECT_NEAR(got.end()[a], hi[a], tol) << "axis " << a;
    }
}

// The log writes into `text` from construction to destruction, so the object must stay in place
// for that time. Captures don't nest: the inner destructor sets the target to null and ends the
// outer capture as well.
struct LogCapture {
    LogCapture() { Log::set_capture(&text); }
    ~LogCapture() { Log::set_capture(nullptr); }
    std::string text;
};

// A built map in a tree of its own, so its collision body can be flown against.
struct FlownMap {
    SceneTree tree;
    // The map's collision flag is kept because each thrown drone needs it. The node itself moves
    // into the tree, where CollisionWorld::of finds its body.
    explicit FlownMap(int id) {
        MapMeta meta = Maps::build(id, 0.5f);
        exact = meta.mesh_collision;
        tree.root()->add_child(std::move(meta.node));
    }
    // Where a disarmed drone thrown from `from` at `vel` ends after a second.
    DVec3 throw_drone(const DVec3& from, const DVec3& vel) {
        // The velocity is set after reset(), so the reset can't disturb the throw. Sixty steps of
        // 1/60 s make the second: thrown at 25 from x = 30, a free drone would pass a wall at 35.2
        // after about 0.2 s, so a missing wall shows clearly.
        QuadPhysics q;
        q.spawn_pos = from;
        q.reset();
        q.vel = vel;
        q.mesh_collision = exact;
        q.space = CollisionWorld::of(&tree);
        for (int i = 0; i < 60; ++i) q.step(1.0 / 60.0, Sticks{}, false, "acro");
        return q.pos;
    }
    bool exact = false;
};

}  // namespace

// The hall fills the shell the hangar's collider boxes describe, no more, and stays in its budget.
TEST(GeneratorRegistry, HallFillsTheHangarShellExactly) {
    DataRoot data;
    generate(data, "hangar_hall");
    const Node3D* hall = Maps::_model(Maps::MH);
    ASSERT_NE(hall, nullptr);
    // The shell is centred on the origin in x and z and stands on y = 0, which makes it 73.6 wide,
    // 28 high and 105.2 long.
    expect_box(Maps::_measure(Maps::MH), Vec3(-36.8f, 0.0f, -52.6f), Vec3(36.8f, 28.0f, 52.6f));
    // The lower bound rejects a bare shell without detail, the upper one holds the triangle
    // budget.
    EXPECT_GT(triangles(hall), 5000u);
    EXPECT_LT(triangles(hall), 60000u);
    // Every surface of the hall has to count as solid, since a material that is_solid rejects
    // would leave a gap in what the drone can hit.
    for (MeshInstance3D* mi : mesh_nodes(hall))
        for (size_t i = 0; i < mi->mesh()->surface_count(); ++i)
            EXPECT_TRUE(MapCollision::is_solid(mi->mesh()->surface_material(i).get())) << mi->name();
}

// Thrown hard at each wall, a gate, a window and the roof from inside, the drone stays in the hall.
TEST(Maps, HangarHallStopsTheDroneAtItsWallsAndRoof) {
    DataRoot data;
    generate(data, "hangar_hall");
    // Map 0 is the one that uses the hall. The assertion makes sure the throws below run with mesh
    // collision switched on, as throw_drone copies this flag into the physics.
    FlownMap map(0);
    ASSERT_TRUE(map.exact);
    struct Case {
        const char* what;
        DVec3 from, vel;
        // Index of the tested coordinate in the end position: 0 is x, 1 is y, 2 is z.
        int axis;
        double limit;  // the inner face the drone must stay short of
    };
    // The limits lie inside the outer box of the hall: 36.8 - 35.2 and 52.6 - 51.0 leave 1.6 for
    // the walls, 28.0 - 26.6 leaves 1.4 for the roof.
    const Case cases[] = {
        {"east wall between windows", {30, 3, -40}, {25, 0, 0}, 0, 35.2},
        {"west window", {-30, 12, -44}, {-25, 0, 0}, 0, -35.2},
        {"north gate", {0, 5, -45}, {0, 0, -25}, 2, -51.0},
        {"south end wall", {20, 15, 45}, {0, 0, 25}, 2, 51.0},
        {"roof between trusses", {2, 22, 4}, {0, 30, 0}, 1, 26.6},
    };
    for (const Case& c : cases) {
        const DVec3 end = map.throw_drone(c.from, c.vel);
        // The sign of the limit tells which side the wall is on. The west window has -35.2, so the
        // drone must end above it, for example at -34; a limit of 0 would not fit this scheme.
        if (c.limit > 0)
            EXPECT_LT(end[c.axis], c.limit) << c.what;
        else
            EXPECT_GT(end[c.axis], c.limit) << c.what;
    }
}

// The factory finds the cladding by its first material and opens the front end of the generated hall,
// leaving the sides, back and roof shut.
TEST(GeneratorRegistry, WarehouseMeetsTheFactoryHall) {
    DataRoot data;
    generate(data, "warehouse");
    const Node3D* wh = Maps::_model(Maps::WH);
    ASSERT_NE(wh, nullptr);
    const AABB box = Maps::_measure(Maps::WH);
    // The height is passed in from the box itself, so this line tests only x and z to a
    // millimetre. The floor and the roof get their own, looser tolerances below.
    expect_box(box, Vec3(0.0f, box.position.y, -46.0f), Vec3(16.0f, box.end().y, 0.0f));
    EXPECT_NEAR(box.position.y, 0.0f, 0.05f) << "the floor at the origin";
    EXPECT_NEAR(box.end().y, 5.0f, 0.6f);
    std::vector<MeshInstance3D*> meshes = mesh_nodes(wh);
    ASSERT_FALSE(meshes.empty());
    // The first mesh node in traversal order has to be the cladding, with one surface named
    // "Metal". Reordering the generator's nodes breaks this even if the hall looks the same.
    const Mesh& cladding = *meshes[0]->mesh();
    ASSERT_EQ(cladding.surface_count(), 1u);
    EXPECT_EQ(cladding.surface_material(0)->resource_name(), "Metal");
    EXPECT_FALSE(cladding.surface(0).indices.empty());
    EXPECT_GT(triangles(wh), 3000u);
    EXPECT_LT(triangles(wh), 60000u);

    // The capture must exist before the map is built, because the line about the cut triangles is
    // logged during the build.
    LogCapture log;
    FlownMap map(2);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(log.text, m, std::regex("СКЛАД: срезано (\\d+) из (\\d+) треугольников торца")))
        << log.text;
    // The match holds iterators into log.text, so both numbers are read out before anything else
    // can be logged. With 4000 end triangles in total, for instance, the cut must lie between 101
    // and 999.
    const int cut = std::stoi(m[1]), total = std::stoi(m[2]);
    EXPECT_GT(cut, 100);
    EXPECT_LT(cut, total / 4) << "only the front end goes";
    CollisionWorld* world = CollisionWorld::of(&map.tree);
    for (float x : {-1.5f, 0.0f, 1.5f}) {  // the aisle between the containers
        // This ray comes from outside and must reach the interior unhindered, while the next
        // starts inside and must hit the back wall. Together they tell an opened front from a hall
        // that has no collision at all.
        EXPECT_FALSE(world->ray_cast({x, 2.5f, 46}, {x, 2.5f, 10}, MapCollision::LAYER))
            << "in through the front";
        EXPECT_TRUE(world->ray_cast({x, 2.5f, 20}, {x, 2.5f, -20}, MapCollision::LAYER))
            << "the back is shut";
    }
    // Both rays start inside and end well beyond the shell: 20 sideways in a hall 16 wide, and up
    // to y = 9 under a roof at about 5.
    EXPECT_TRUE(world->ray_cast({0, 2.5f, 20}, {-20, 2.5f, 20}, MapCollision::LAYER)) << "the side is shut";
    EXPECT_TRUE(world->ray_cast({0, 2.5f, 20}, {0, 9.0f, 20}, MapCollision::LAYER)) << "the roof is shut";
}

// Every prop the maps place: standing on y 0 around its origin, of a real object's height, in budget.
TEST(GeneratorRegistry, PropsStandOnTheGroundAtTheirSize) {
    DataRoot data;
    generate(data, "props");
    struct Case {
        const char* name;
        float h_min, h_max;
    };
    const Case cases[] = {
        {"Barrel_01", 0.8f, 1.0f},
        {"Barrel_02", 0.8f, 1.0f},
        {"boulder_01", 0.6f, 2.0f},
        {"namaqualand_boulder_02", 0.8f, 3.0f},
        {"concrete_road_barrier", 0.7f, 1.0f},
        {"exterior_aircon_unit", 0.5f, 1.0f},
        {"fire_hydrant", 0.6f, 1.0f},
        {"grass_bermuda_01", 0.1f, 0.5f},
        {"hand_truck", 1.0f, 1.4f},
        {"industrial_storage_cart", 0.8f, 1.2f},
        {"industrial_pastic_container", 1.0f, 1.3f},
        {"lifebuoy", 0.6f, 0.9f},
        {"metal_tool_chest", 0.9f, 1.4f},
        {"metal_trash_can", 0.7f, 1.1f},
        {"modular_chainlink_fence", 2.3f, 2.6f},
        {"modular_electricity_poles", 7.0f, 12.0f},
        {"modular_street_seating", 0.3f, 0.6f},
        {"ocean_buoy", 1.5f, 3.5f},
        {"old_military_compressor", 1.5f, 2.6f},
        {"old_tyre", 0.15f, 0.4f},
        {"outdoor_table_chair_set_01", 0.7f, 1.1f},
        {"painted_wooden_bench", 0.7f, 1.0f},
        {"planter_box_01", 0.4f, 0.9f},
        {"plastic_crate_03", 0.25f, 0.4f},
        {"portable_generator", 0.5f, 0.8f},
        {"street_lamp_01", 3.5f, 4.5f},
        {"water_manhole_cover", 0.02f, 0.08f},
    };
    for (const Case& c : cases) {
        // The checks below don't print the prop, so the trace puts its name into each failure
        // message.
        SCOPED_TRACE(c.name);
        // The folder and the file share the prop's name, as in old_tyre/old_tyre_1k.gltf.
        const std::string path = std::string(Maps::REAL) + c.name + "/" + c.name + "_1k.gltf";
        const Node3D* prop = Maps::_model(path);
        ASSERT_NE(prop, nullptr);
        const AABB b = Maps::_measure(path);
        EXPECT_NEAR(b.position.y, 0.0f, 0.005f);
        EXPECT_GE(b.size.y, c.h_min);
        EXPECT_LE(b.size.y, c.h_max);
        // The centre may be off by at most half the width plus a centimetre, which keeps the
        // origin within the footprint. A prop 0.6 wide may have its centre up to 0.31 from the
        // origin.
        EXPECT_LT(std::abs(b.center().x), 0.5f * b.size.x + 0.01f);
        EXPECT_LT(std::abs(b.center().z), 0.5f * b.size.z + 0.01f);
        // Twelve triangles are a plain box, the least a prop may consist of.
        EXPECT_GE(triangles(prop), 12u);
        EXPECT_LE(triangles(prop), 5000u);
    }
    // Names are gathered over all meshes of the lamp, so glass and bulb may sit on different
    // nodes. The loop above has already shown that this model loads.
    std::set<std::string> lamp;
    for (MeshInstance3D* mi :
         mesh_nodes(Maps::_model(std::string(Maps::REAL) + "street_lamp_01/street_lamp_01_1k.gltf")))
        for (size_t i = 0; i < mi->mesh()->surface_count(); ++i)
            lamp.insert(mi->mesh()->surface_material(i)->resource_name());
    EXPECT_TRUE(lamp.count("street_lamp_01_glass"));
    EXPECT_TRUE(lamp.count("street_lamp_01_bulb"));
}

// Each sized model placed by the game at yaw 0 takes its listed size along its axis, stands on the
// ground, and every vehicle and boat lies lengthwise along z.
TEST(GeneratorRegistry, ExtModelsTakeTheirRealSizeWhenPlaced) {
    DataRoot data;
    generate(data, "ext_models");
    for (const Maps::ExtInfo& row : Maps::EXT_INFO) {
        SCOPED_TRACE(row.slug);
        // A new parent for each row keeps the bounds and counts of one model apart from the next.
        Node3D parent("parent");
        Node3D* placed = Maps::_ext(&parent, row.slug, Vec3(0), 0.0f);
        ASSERT_NE(placed, nullptr);
        const std::optional<AABB> b = placed->subtree_bounds();
        ASSERT_TRUE(b);
        // The listed axis is the model's own. A model sized along x that gets an extra yaw ends up
        // lengthwise along world z, so axis 0 becomes 2; height (1) is not affected by a yaw.
        const int world_axis = row.axis == 0 && row.extra_yaw != 0.0f ? 2 : row.axis;
        // One percent of the listed size is allowed, so a 12 m model may be 12 cm off.
        EXPECT_NEAR(b->size[world_axis], row.size_m, row.size_m * 0.01f);
        const bool ground_at_origin =
            std::find(Maps::EXT_GROUND_AT_ORIGIN.begin(), Maps::EXT_GROUND_AT_ORIGIN.end(), row.slug) !=
            Maps::EXT_GROUND_AT_ORIGIN.end();
        if (ground_at_origin)
            EXPECT_LT(b->position.y, -0.01f) << "roots below the ground";
        else
            EXPECT_NEAR(b->position.y, 0.0f, 1e-3f);
        // Only rows sized along z are held to this ratio; those measured by height or by width
        // skip it.
        if (world_axis == 2) EXPECT_GT(b->size.z, 1.5f * b->size.x) << "lengthwise along z";
        EXPECT_LE(triangles(placed), 12000u);
    }
    // These are measured straight from the file, before any placement, so a model lying on its
    // side is caught even if scaling would give it the right size.
    for (const char* upright : {"birch_tree", "poplar_tree", "posing_man", "feather_flag", "traffic_cone"}) {
        const AABB b = Maps::_measure(std::string(Maps::EXT) + upright + "/" + upright + ".glb");
        EXPECT_GT(b.size.y, std::max(b.size.x, b.size.z)) << upright;
    }
}

// The pilot's drone model: about as wide as the game expects it, its centre near the origin.
TEST(GeneratorRegistry, DroneModelIsAFlyingQuadOfItsSize) {
    DataRoot data;
    generate(data, "drone_model");
    std::unique_ptr<Node3D> drone = GltfLoader::load(Paths::resolve(Drone::MODEL_PATH));
    ASSERT_TRUE(drone);
    const std::optional<AABB> b = drone->subtree_bounds();
    ASSERT_TRUE(b);
    // The width along x is held to 0.202..0.222, the depth along z more loosely to 0.182..0.242.
    EXPECT_NEAR(b->size.x, 0.212f, 0.01f);
    EXPECT_NEAR(b->size.z, 0.212f, 0.03f);
    EXPECT_LT(b->size.y, 0.12f);
}

// The tile's nodes, materials and tree table as the forest reads them, and its roads cleared.
TEST(GeneratorRegistry, ForestTileAsTheForestReadsIt) {
    DataRoot data;
    generate(data, "forest_tile");
    generate(data, "forest_trees");
    const std::string dir = "assets/models/maps/forest_night/";
    const Node3D* tile = Maps::_model(dir + "forest_tile.gltf");
    ASSERT_NE(tile, nullptr);
    const AABB box = Maps::_measure(dir + "forest_tile.gltf");
    EXPECT_NEAR(box.position.x, -4.9f, 0.05f);
    EXPECT_NEAR(box.end().z, 4.9f, 0.05f);
    EXPECT_LT(box.size.y, 2.2f);
    size_t ground = 0, trunks = 0, vegetation = 0;
    size_t road_bits = 0;  // vegetation triangles low on a road, which the map must cut
    for (MeshInstance3D* mi : mesh_nodes(tile)) {
        // Node transforms must be identity, because the code below reads raw vertices as tile
        // coordinates and compares them with the road lines.
        EXPECT_EQ(mi->transform().origin, Vec3(0)) << mi->name();
        EXPECT_EQ(mi->transform().basis, Mat3(1.0f)) << mi->name();
        const Mesh& mesh = *mi->mesh();
        ASSERT_EQ(mesh.surface_count(), 1u) << mi->name();
        const auto mat = std::dynamic_pointer_cast<StandardMaterial>(mesh.surface_material(0));
        ASSERT_TRUE(mat);
        const MeshSurface& s = mesh.surface(0);
        ASSERT_FALSE(s.indices.empty());
        // The material name alone sorts the meshes: one name is ground, one is trunks, and
        // whatever else appears counts as vegetation and needs a picture with alpha.
        if (mat->resource_name() == "Material.003") {
            ++ground;
            EXPECT_TRUE(mat->albedo_texture) << "the ground shader needs the scan's picture";
            float lowest = 1e9f;
            for (const Vec3& v : s.vertices) lowest = std::min(lowest, v.y);
            // The map lays the tile at x12 on its ground plane at 0: a point at or below it would let
            // the plane show through or fight it for the depth.
            EXPECT_GT(lowest * 12.0f, 0.01f) << "the tile's ground stays above the map's ground plane";
        } else if (mat->resource_name() == "Material.004") {
            ++trunks;
        } else {
            ++vegetation;
            EXPECT_TRUE(mat->albedo_texture && mat->albedo_texture->image().has_alpha());
            // A triangle is judged by its centroid. Writing the condition as t + 2 < size avoids
            // unsigned underflow on a short index list.
            for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
                const Vec3 c =
                    (s.vertices[s.indices[t]] + s.vertices[s.indices[t + 1]] + s.vertices[s.indices[t + 2]]) /
                    3.0f;
                // Both thresholds are in tile units: at x12 they mean 4.2 high and 3 from the road
                // line on the map. The break counts a triangle at a crossing once.
                for (const auto& road : Maps::FOREST_TILE_ROADS)
                    if (c.y < 0.35f && Maps::_dist_to_line(Vec2(c.x, c.z), road) < 0.25f) {
                        ++road_bits;
                        break;
                    }
            }
        }
    }
    EXPECT_EQ(ground, 1u);
    EXPECT_EQ(trunks, 1u);
    EXPECT_GE(vegetation, 1u);
    EXPECT_GT(road_bits, 100u) << "the roads are overgrown until the map clears them";

    // The tree table stands where the trunks are: beside the roads, never on them.
    std::optional<Json> table = JsonIO::read_file(Paths::resolve(dir + "forest_tile_trees.json"));
    ASSERT_TRUE(table);
    std::vector<TreeObstacle> trees = Maps::_forest_tree_table(*table);
    EXPECT_GT(trees.size(), 100u);
    for (const TreeObstacle& t : trees) {
        float d = 1e18f;
        // Trees are listed in map units and roads in tile units, hence the division by 12: a tree
        // at x = 6 is compared at 0.5.
        for (const auto& road : Maps::FOREST_TILE_ROADS)
            d = std::min(d, Maps::_dist_to_line(Vec2(t.x, t.z) / 12.0f, road));
        EXPECT_GT(d, 0.25f);
        EXPECT_GT(t.height, 12.0f);
    }
    EXPECT_TRUE(Maps::_tex(dir + "textures/road_wet.png"));

    // Built, the map clears every low vegetation triangle off the roads, and the pack's pines stand.
    MapMeta meta = Maps::build(1, 0.5f);
    Node3D* scan = meta.node->find_all_by_name("ForestTile").at(0);
    size_t left = 0;
    for (MeshInstance3D* mi : all_of<MeshInstance3D>(scan)) {
        const MeshSurface& s = mi->mesh()->surface(0);
        const std::string& name = mi->mesh()->surface_material(0)->resource_name();
        // Ground and trunks may cover the roads; only vegetation is cleared, so only it is
        // counted, by the same centroid test as before the build.
        if (name == "Material.003" || name == "Material.004") continue;
        for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
            const Vec3 c =
                (s.vertices[s.indices[t]] + s.vertices[s.indices[t + 1]] + s.vertices[s.indices[t + 2]]) /
                3.0f;
            for (const auto& road : Maps::FOREST_TILE_ROADS)
                left += c.y < 0.35f && Maps::_dist_to_line(Vec2(c.x, c.z), road) < 0.25f;
        }
    }
    EXPECT_EQ(left, 0u);
    EXPECT_FALSE(meta.node->find_all_by_name("OuterTrees").empty());
    const Node3D* pack = Maps::_model(dir + "forest_trees.gltf");
    ASSERT_NE(pack, nullptr);
    for (const auto& child : pack->children()) {
        auto* mi = dynamic_cast<MeshInstance3D*>(child.get());
        ASSERT_NE(mi, nullptr) << "every direct child a tree variant";
        // The mesh's own bounds leave out the node transform, so variants may be spread out in the
        // file while each stays centred on its own origin.
        const AABB b = mi->mesh()->bounds();
        EXPECT_NEAR(b.position.y, 0.0f, 0.02f) << "standing on its origin";
        EXPECT_LT(glm::length(Vec2(b.center().x, b.center().z)), 0.02f);
    }
}

// The models wear the surface sets where one fits: the material carries the set's own pictures.
TEST(GeneratorRegistry, ModelsWearTheSurfaceSetsThatFit) {
    const struct {
        const char* generator;
        const char* path;
        const char* material;
        const char* set;
    } CASES[] = {
        {"hangar_hall", "assets/models/maps/hangar/hangar.glb", "hall_brick", "Bricks076A"},
        {"warehouse", "assets/models/maps/warehouse/warehouse.glb", "Metal", "CorrugatedSteel009"},
        {"props", "assets/models/real/painted_wooden_bench/painted_wooden_bench_1k.gltf", "bench_wood",
         "Planks037A"},
        {"props", "assets/models/real/concrete_road_barrier/concrete_road_barrier_1k.gltf",
         "barrier_concrete", "Concrete034"},
        {"ext_models", "assets/models/ext/container_trailer/container_trailer.glb", "container",
         "CorrugatedSteel009"},
        {"terrain_mountains", Maps::MT, "Grass004", "Grass004"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.path);
        // A fresh root per case, so each row sees only the output of its own generator.
        DataRoot data;
        generate(data, c.generator);
        const Node3D* model = Maps::_model(c.path);
        ASSERT_NE(model, nullptr);
        std::shared_ptr<StandardMaterial> mat;
        // The search doesn't stop at the first hit: with several surfaces of that name, the last
        // one is compared.
        for (MeshInstance3D* mi : mesh_nodes(model))
            for (size_t i = 0; i < mi->mesh()->surface_count(); ++i)
                if (auto m = std::dynamic_pointer_cast<StandardMaterial>(mi->mesh()->surface_material(i));
                    m && m->resource_name() == c.material)
                    mat = m;
        ASSERT_TRUE(mat);
        ASSERT_TRUE(mat->albedo_texture && mat->normal_enabled && mat->normal_texture &&
                    mat->roughness_texture);
        const Image& got = mat->albedo_texture->image();
        // The set is painted at the width of the model's picture, so the two buffers can be
        // compared byte by byte. The limit of 6 is a mean over all bytes, out of 255.
        const SurfacePictures* want = SurfacePainter::painted(c.set, got.width);
        ASSERT_NE(want, nullptr);
        double diff = 0.0;
        for (size_t i = 0; i < got.pixels.size() && i < want->color.pixels.size(); ++i)
            diff += std::abs(int(got.pixels[i]) - int(want->color.pixels[i]));
        EXPECT_LT(diff / want->color.pixels.size(), 6.0)
            << "the picture is the set's, but for the file's compression";
    }
}
