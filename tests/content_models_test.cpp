#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "scripts/quad_physics.h"
#include "tools/assets/asset_generator.h"

using namespace kestro;
using namespace kestro::content;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;

namespace {

// Runs one generator of the content tool into the test's data root.
void generate(const DataRoot& data, const std::string& name) {
    const Generator* g = GeneratorRegistry::find(name);
    ASSERT_NE(g, nullptr) << name;
    ASSERT_TRUE(g->write(AssetFolder{(data.dir / "assets").string()})) << name;
}

std::vector<MeshInstance3D*> mesh_nodes(const Node3D* model) {
    return all_of<MeshInstance3D>(const_cast<Node3D*>(model));
}

size_t triangles(const Node3D* model) {
    size_t n = 0;
    for (MeshInstance3D* mi : mesh_nodes(model))
        for (size_t i = 0; i < mi->mesh()->surface_count(); ++i) n += mi->mesh()->surface(i).triangle_count();
    return n;
}

void expect_box(const AABB& got, const Vec3& lo, const Vec3& hi, float tol = 1e-3f) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(got.position[a], lo[a], tol) << "axis " << a;
        EXPECT_NEAR(got.end()[a], hi[a], tol) << "axis " << a;
    }
}

struct LogCapture {
    LogCapture() { Log::set_capture(&text); }
    ~LogCapture() { Log::set_capture(nullptr); }
    std::string text;
};

// A built map in a tree of its own, so its collision body can be flown against.
struct FlownMap {
    SceneTree tree;
    explicit FlownMap(int id) {
        MapMeta meta = Maps::build(id, 0.5f);
        exact = meta.mesh_collision;
        tree.root()->add_child(std::move(meta.node));
    }
    // Where a disarmed drone thrown from `from` at `vel` ends after a second.
    DVec3 throw_drone(const DVec3& from, const DVec3& vel) {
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
    expect_box(Maps::_measure(Maps::MH), Vec3(-36.8f, 0.0f, -52.6f), Vec3(36.8f, 28.0f, 52.6f));
    EXPECT_GT(triangles(hall), 5000u);
    EXPECT_LT(triangles(hall), 60000u);
    for (MeshInstance3D* mi : mesh_nodes(hall))
        for (size_t i = 0; i < mi->mesh()->surface_count(); ++i)
            EXPECT_TRUE(MapCollision::is_solid(mi->mesh()->surface_material(i).get())) << mi->name();
}

// Thrown hard at each wall, a gate, a window and the roof from inside, the drone stays in the hall.
TEST(Maps, HangarHallStopsTheDroneAtItsWallsAndRoof) {
    DataRoot data;
    generate(data, "hangar_hall");
    FlownMap map(0);
    ASSERT_TRUE(map.exact);
    struct Case {
        const char* what;
        DVec3 from, vel;
        int axis;
        double limit;  // the inner face the drone must stay short of
    };
    const Case cases[] = {
        {"east wall between windows", {30, 3, -40}, {25, 0, 0}, 0, 35.2},
        {"west window", {-30, 12, -44}, {-25, 0, 0}, 0, -35.2},
        {"north gate", {0, 5, -45}, {0, 0, -25}, 2, -51.0},
        {"south end wall", {20, 15, 45}, {0, 0, 25}, 2, 51.0},
        {"roof between trusses", {2, 22, 4}, {0, 30, 0}, 1, 26.6},
    };
    for (const Case& c : cases) {
        const DVec3 end = map.throw_drone(c.from, c.vel);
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
    expect_box(box, Vec3(0.0f, box.position.y, -46.0f), Vec3(16.0f, box.end().y, 0.0f));
    EXPECT_NEAR(box.position.y, 0.0f, 0.05f) << "the floor at the origin";
    EXPECT_NEAR(box.end().y, 5.0f, 0.6f);
    std::vector<MeshInstance3D*> meshes = mesh_nodes(wh);
    ASSERT_FALSE(meshes.empty());
    const Mesh& cladding = *meshes[0]->mesh();
    ASSERT_EQ(cladding.surface_count(), 1u);
    EXPECT_EQ(cladding.surface_material(0)->resource_name(), "Metal");
    EXPECT_FALSE(cladding.surface(0).indices.empty());
    EXPECT_GT(triangles(wh), 3000u);
    EXPECT_LT(triangles(wh), 60000u);

    LogCapture log;
    FlownMap map(2);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log.text, m, std::regex("СКЛАД: срезано (\\d+) из (\\d+) треугольников торца")))
        << log.text;
    const int cut = std::stoi(m[1]), total = std::stoi(m[2]);
    EXPECT_GT(cut, 100);
    EXPECT_LT(cut, total / 4) << "only the front end goes";
    CollisionWorld* world = CollisionWorld::of(&map.tree);
    for (float x : {-1.5f, 0.0f, 1.5f}) {  // the aisle between the containers
        EXPECT_FALSE(world->ray_cast({x, 2.5f, 46}, {x, 2.5f, 10}, MapCollision::LAYER)) << "in through the front";
        EXPECT_TRUE(world->ray_cast({x, 2.5f, 20}, {x, 2.5f, -20}, MapCollision::LAYER)) << "the back is shut";
    }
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
        SCOPED_TRACE(c.name);
        const std::string path = std::string(Maps::REAL) + c.name + "/" + c.name + "_1k.gltf";
        const Node3D* prop = Maps::_model(path);
        ASSERT_NE(prop, nullptr);
        const AABB b = Maps::_measure(path);
        EXPECT_NEAR(b.position.y, 0.0f, 0.005f);
        EXPECT_GE(b.size.y, c.h_min);
        EXPECT_LE(b.size.y, c.h_max);
        EXPECT_LT(std::abs(b.center().x), 0.5f * b.size.x + 0.01f);
        EXPECT_LT(std::abs(b.center().z), 0.5f * b.size.z + 0.01f);
        EXPECT_GE(triangles(prop), 12u);
        EXPECT_LE(triangles(prop), 5000u);
    }
    std::set<std::string> lamp;
    for (MeshInstance3D* mi : mesh_nodes(Maps::_model(std::string(Maps::REAL) + "street_lamp_01/street_lamp_01_1k.gltf")))
        for (size_t i = 0; i < mi->mesh()->surface_count(); ++i)
            lamp.insert(mi->mesh()->surface_material(i)->resource_name());
    EXPECT_TRUE(lamp.count("street_lamp_01_glass"));
    EXPECT_TRUE(lamp.count("street_lamp_01_bulb"));
}
