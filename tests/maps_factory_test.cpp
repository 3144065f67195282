/*
 * Builds map 2 with and without model files and checks what stands, collides and lights up. Small
 * models written by the tests take the place of the real ones: write_warehouse() makes a hall
 * whose panels each probe one limit of the front cut, and the tests then count triangles, cast
 * rays and read the captured log to see which panels went. The remaining tests cover the hall
 * labels, the fence segments, the fallbacks used when assets are missing, the street lamps and the
 * sharing of equal box meshes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "scripts/world_fx.h"

using namespace kestro;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;
using kestro::fixtures::FixturePrim;

namespace {

// The start of the log message for a successful cut, in Russian "warehouse: cut". The tests count
// it to learn how often the cut was made.
constexpr const char* CUT_LINE = "СКЛАД: срезано";

// A quad of two triangles from its four corners, in the model's own space (origin at the hall's
// front-left floor corner, the front on z = 0).
void add_quad(FixturePrim& prim, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    // Taken before the corners are added, so the new indices point at this quad and not at earlier
    // ones. The corners must go round the outline, because the two triangles share the diagonal
    // from a to c.
    auto base = static_cast<uint32_t>(prim.vertices.size());
    prim.vertices.insert(prim.vertices.end(), {a, b, c, d});
    prim.indices.insert(prim.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The cladding: a front panel between floor and roof (goes), a gable panel above the roof line, a
// skirting strip whose centres lie below 0.08 m, a side wall by the front and a panel 1 m behind the
// front (all stay); and a second surface of trim at the very front, which the cut leaves alone.
void write_warehouse(const DataRoot& data, bool indexed = true, const std::string& metal = "Metal",
                     const std::string& node = "Cladding") {
    // Five quads give ten triangles. Only the front panel meets every condition of the cut, so
    // eight remain.
    FixturePrim cladding;
    cladding.material = metal;
    add_quad(cladding, {1, 1, 0}, {3, 1, 0}, {3, 4, 0}, {1, 4, 0});          // front: 2 triangles cut
    add_quad(cladding, {1, 5, 0}, {3, 5, 0}, {3, 5.8f, 0}, {1, 5.8f, 0});    // gable above 4.95
    add_quad(cladding, {1, 0, 0}, {3, 0, 0}, {3, 0.06f, 0}, {1, 0.06f, 0});  // skirting below 0.08
    add_quad(cladding, {0, 1, 0}, {0, 1, -0.6f}, {0, 4, -0.6f}, {0, 4, 0});  // side wall, faces x
    add_quad(cladding, {1, 1, -1}, {3, 1, -1}, {3, 4, -1}, {1, 4, -1});      // 1 m in: stays
    // Writes out each triangle's corners in full: 20 shared vertices become 30, and the index list
    // is left empty. The shape is unchanged, only the way it is stored. The list is built before
    // the vertices it reads from are replaced.
    if (!indexed) {
        std::vector<Vec3> flat;
        for (uint32_t i : cladding.indices) flat.push_back(cladding.vertices[i]);
        cladding.vertices = flat;
        cladding.indices.clear();
    }
    FixturePrim trim;
    trim.material = "Trim";
    add_quad(trim, {5, 1, 0}, {7, 1, 0}, {7, 4, 0}, {5, 4, 0});
    // The floor gives the hall its footprint, 16 m wide and 46 m deep.
    FixturePrim floor = fixtures::box_prim(Vec3(0, -0.1f, -46), Vec3(16, 0, 0), "Floor");
    // The cladding and the trim are two surfaces of one node, so a cut has to rebuild the first
    // without losing the second.
    fixtures::write_glb(data.file(Maps::WH), {{"Floor", {floor}}, {node, {cladding, trim}}});
}

// Counts occurrences of the phrase, so two on one line count as two.
size_t count_lines(const std::string& log, const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}

// Log holds a pointer to text while the object lives, so it must not be copied or moved, and the
// destructor withdraws the pointer before the string goes. It sets the capture to null and does
// not restore an earlier one, so two captures must not overlap.
struct LogCapture {
    LogCapture() { Log::set_capture(&text); }
    ~LogCapture() { Log::set_capture(nullptr); }
    std::string text;
};

std::vector<MeshInstance3D*> named(Node3D* root, const std::string& name) {
    std::vector<MeshInstance3D*> out;
    // Nodes of that name that are not mesh instances are left out.
    for (Node3D* n : root->find_all_by_name(name))
        if (auto* m = dynamic_cast<MeshInstance3D*>(n)) out.push_back(m);
    return out;
}

}  // namespace

TEST(Maps, FactoryHallsOpenTheirFrontsOnceARun) {
    DataRoot data;
    write_warehouse(data);
    LogCapture log;
    // The second build must show the same opened halls without cutting again, which the single log
    // line after the loop proves.
    for (int build = 0; build < 2; ++build) {
        MapMeta meta = Maps::build(2, 1.0f);
        std::vector<MeshInstance3D*> halls = named(meta.node.get(), "Cladding");
        ASSERT_EQ(halls.size(), 5u);
        for (MeshInstance3D* hall : halls) {
            const Mesh& mesh = *hall->mesh();
            ASSERT_EQ(mesh.surface_count(), 2u) << "the trim stays with its geometry";
            EXPECT_EQ(mesh.surface(0).triangle_count(), 8u) << "build " << build;
            EXPECT_EQ(mesh.surface(1).triangle_count(), 2u);
            EXPECT_EQ(mesh.surface(1).material->resource_name(), "Trim");
            // The panels that stay fail this test for different reasons: the gable and the
            // skirting by height, the side wall by x = 0, the inner panel by z = -1.
            for (const Vec3& v : mesh.surface(0).triangle_vertices())
                EXPECT_FALSE(v.z == 0 && v.y >= 1 && v.y <= 4 && v.x >= 1 && v.x <= 3) << "front panel gone";
        }
        // Compares the mesh pointers, so equal copies would not pass.
        EXPECT_EQ(halls[0]->mesh(), halls[4]->mesh()) << "one cut serves every hall";
    }
    EXPECT_EQ(count_lines(log.text, CUT_LINE), 1u) << log.text;
    EXPECT_NE(log.text.find("СКЛАД: срезано 2 из 10 треугольников торца"), std::string::npos) << log.text;

    // The trim and the walls that stay still collide: fly into the hall and hit the trim's panel.
    MapMeta meta = Maps::build(2, 1.0f);
    SceneTree tree;
    tree.root()->add_child(std::move(meta.node));
    CollisionWorld* world = CollisionWorld::of(&tree);
    ASSERT_NE(world, nullptr);
    const float hall_x = -8.0f;  // the middle hall's left corner
    // Adding 2 to the corner lands in the removed panel, which spans 1 to 3, and adding 6 lands in
    // the trim, which spans 5 to 7. The first two rays end at z = 39.5, before the panel a metre
    // in; the third goes on to 38 and must meet it.
    EXPECT_FALSE(world->ray_cast({hall_x + 2, 2.5f, 45}, {hall_x + 2, 2.5f, 39.5f}, MapCollision::LAYER))
        << "the opened front lets the drone in";
    EXPECT_TRUE(world->ray_cast({hall_x + 6, 2.5f, 45}, {hall_x + 6, 2.5f, 39.5f}, MapCollision::LAYER))
        << "the trim panel is still solid";
    EXPECT_TRUE(world->ray_cast({hall_x + 2, 2.5f, 45}, {hall_x + 2, 2.5f, 38.0f}, MapCollision::LAYER))
        << "the panel a metre in is solid";
}

TEST(Maps, FactoryHallsStayClosedWhenTheCutCannotBeMade) {
    struct Case {
        const char* what;
        bool indexed;
        const char* metal;
        const char* node;
        bool cut;
    };
    // The first case has a material name that says nothing, so only the node's name, in mixed
    // case, can identify the cladding. The last has the right names but no index list, and must be
    // left whole without a log line.
    const Case CASES[] = {
        {"cladding found by its node name", true, "Steel", "outer_METAL_skin", true},
        {"no cladding at all", true, "Steel", "Walls", false},
        {"cladding without indices", false, "Metal", "Cladding", false},
    };
    for (const Case& c : CASES) {
        // Each case gets its own model and its own capture, and both are gone before the next case
        // makes new ones.
        DataRoot data;
        write_warehouse(data, c.indexed, c.metal, c.node);
        LogCapture log;
        for (int build = 0; build < 2; ++build) {
            MapMeta meta = Maps::build(2, 1.0f);
            std::vector<MeshInstance3D*> halls = named(meta.node.get(), c.node);
            ASSERT_EQ(halls.size(), 5u) << c.what;
            // Ten triangles mean the cladding is untouched, eight that the front is open.
            EXPECT_EQ(halls[0]->mesh()->surface(0).triangle_count(), c.cut ? 8u : 10u) << c.what;
        }
        EXPECT_EQ(count_lines(log.text, CUT_LINE), c.cut ? 1u : 0u) << c.what << ": " << log.text;
    }
}

TEST(Maps, FactoryHallLabelsCountFromTheWest) {
    auto labels = [](Node3D* root) {
        std::vector<std::pair<float, std::string>> out;
        for (Label3D* l : all_of<Label3D>(root))
            if (l->text.rfind("СКЛАД", 0) == 0) out.emplace_back(l->global_position().x, l->text);
        // Pairs sort by x first, so the list runs from west to east whatever order the halls were
        // built in.
        std::sort(out.begin(), out.end());
        return out;
    };
    auto hall_lamps = [](Node3D* root) {
        std::vector<OmniLight3D*> lights = all_of<OmniLight3D>(root);
        return std::count_if(lights.begin(), lights.end(),
                             [](OmniLight3D* l) { return l->name() == "HallLamp"; });
    };
    {
        // Lives only in this block, so the hall model written below goes into a data root of its
        // own.
        DataRoot empty;
        MapMeta bare = Maps::build(2, 1.0f);
        EXPECT_TRUE(labels(bare.node.get()).empty()) << "no hall model, no halls";
        EXPECT_EQ(hall_lamps(bare.node.get()), 0);
    }
    DataRoot data;
    write_warehouse(data);
    MapMeta meta = Maps::build(2, 1.0f);
    auto got = labels(meta.node.get());
    ASSERT_EQ(got.size(), 5u);
    // The centres are 48 m apart, which leaves 32 m between halls 16 m wide.
    const float XS[] = {-96, -48, 0, 48, 96};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].first, XS[i]);
        EXPECT_EQ(got[i].second, "СКЛАД " + std::to_string(i + 1));
    }
    EXPECT_EQ(got[2].second, "СКЛАД 3") << "straight ahead of the spawn";
    // Five lamps in each of the five halls.
    EXPECT_EQ(hall_lamps(meta.node.get()), 25);
}

TEST(Maps, FactoryFenceRoundsItsSegmentsHalvesAway) {
    DataRoot data;
    struct Case {
        float length;
        int segments;
    };
    // The count is the length over 8 m, rounded to the nearest whole number and at least 1: 326 /
    // 8 = 40.75 gives 41, and 3.9 and 0 still give one. At 20 m the quotient is 2.5 and must give
    // 3, where rounding halves to even would give 2.
    const Case CASES[] = {{147, 18}, {326, 41}, {316, 40}, {12, 2}, {4, 1}, {3.9f, 1}, {0, 1}, {20, 3}};
    for (const Case& c : CASES) {
        Node3D root;
        std::vector<ColliderBox> col;
        Maps::_factory_fence(&root, Vec3(5, 0, 10), Vec3(5, 0, 10 - c.length), &col);
        ASSERT_EQ(col.size(), static_cast<size_t>(c.segments)) << c.length;
        const float step = c.length / c.segments;
        for (int i = 0; i < c.segments; ++i) {
            // Each box is 0.2 m longer than its step, so neighbours overlap and leave no gap at
            // the joints.
            EXPECT_NEAR(col[i].size.z, step + 0.2f, 1e-4f) << c.length;
            EXPECT_NEAR(col[i].size.x, 0.2f, 1e-4f);
            EXPECT_EQ(col[i].size.y, 2.52f);
            // A box's position is its lowest corner, so half the size is added to reach the
            // centre. For 12 m the step is 6 m and the centres lie at z = 7 and 1.
            EXPECT_NEAR(col[i].position.z + col[i].size.z / 2, 10 - step * (i + 0.5f), 1e-3f) << "centred";
        }
    }
}

TEST(Maps, FactoryWithoutAssetsStandsAndCollides) {
    DataRoot data;
    MapMeta meta = Maps::build(2, 1.0f);
    EXPECT_TRUE(meta.mesh_collision);
    EXPECT_EQ(meta.node->find_all_by_name("Truck").size(), 3u) << "both fallbacks and the parked truck";
    EXPECT_TRUE(meta.trees.empty()) << "no dead-tree billboard, no trees";
    SceneTree tree;
    tree.root()->add_child(std::move(meta.node));
    CollisionWorld* world = CollisionWorld::of(&tree);
    ASSERT_NE(world, nullptr);
    struct Probe {
        const char* what;
        Vec3 at;
        float top;  // the first surface a ray down from 80 m meets
    };
    const Probe PROBES[] = {
        {"office roof", {55, 0, 60}, 11.6f},
        {"tank dome", {58, 0, -118}, 15 + 3.2f},
        {"gantry beam", {44, 0, -54}, 20.0f},
        {"ground on the fence line: the fence model is missing", {-158, 0, 0}, 0.0f},
        {"start pad", {0, 0, 105}, 0.11f},
        {"parked truck's roof strip", {-14, 0, -73.6f}, 4.44f},
    };
    for (const Probe& p : PROBES) {
        // Ends 1 m below the ground, so a spot with nothing built on it still returns the ground
        // at 0.
        auto hit = world->ray_cast(p.at + Vec3(0, 80, 0), p.at - Vec3(0, 1, 0), MapCollision::LAYER);
        ASSERT_TRUE(hit) << p.what;
        EXPECT_NEAR(hit->point.y, p.top, 0.05f) << p.what;
    }
}

TEST(Maps, FactoryStreetLampsLightUpAtNightOnlyWithTheirModel) {
    struct Case {
        bool model;
        size_t lights;
    };
    // The same map is lit twice, so the difference comes from the lamp model alone.
    for (const Case& c : {Case{false, 0}, Case{true, 14}}) {
        DataRoot data;
        if (c.model)
            fixtures::write_glb(
                data.file("assets/models/real/street_lamp_01/street_lamp_01_1k.gltf"),
                {{"Post", {fixtures::box_prim(Vec3(-0.05f, 0, -0.05f), Vec3(0.05f, 3, 0.05f), "pole")}},
                 {"Head",
                  {fixtures::box_prim(Vec3(-0.2f, 3, -0.2f), Vec3(0.2f, 3.3f, 0.2f),
                                      "street_lamp_01_glass")}}});
        MapMeta meta = Maps::build(2, 1.0f);
        Node3D* map = meta.node.get();
        auto* fx = map->emplace_child<WorldFx>();
        // The time and the spawn are set before setup(), which does its work on the finished map
        // in that one call.
        fx->time_of_day = "night";
        fx->spawn = meta.spawn;
        fx->setup(map);
        std::vector<OmniLight3D*> lights;
        // Only the direct children of fx are counted, which keeps the map's own lights out.
        for (const auto& ch : fx->children())
            if (auto* l = dynamic_cast<OmniLight3D*>(ch.get())) lights.push_back(l);
        ASSERT_EQ(lights.size(), c.lights);
        for (OmniLight3D* l : lights) {
            // The model's head ends at 3.3 m and is scaled by 3 to 9.9 m, so the light hangs at
            // 9.45 m.
            EXPECT_NEAR(l->global_position().y, 3.3f * 3.0f - 0.45f, 1e-3f) << "below the scaled lamp's top";
            EXPECT_NEAR(std::abs(l->global_position().x), 11.5f, 0.7f) << "along the access road";
        }
        size_t glowing = 0;
        // A head counts as glowing when its first surface has an override material; the other
        // heads keep the one from the model.
        for (Node3D* h : map->find_all_by_name("Head"))
            glowing += dynamic_cast<MeshInstance3D*>(h)->surface_override_material(0) != nullptr;
        EXPECT_EQ(glowing, c.lights);
        // The chimneys' red lights and the hall lamps are the map's own and stand either way.
        size_t chimney = 0;
        // The effects node is itself a child of the map, so this search also finds the street
        // lights, and the name sorts them out.
        for (OmniLight3D* l : all_of<OmniLight3D>(map)) chimney += l->name() == "ChimneyLight";
        EXPECT_EQ(chimney, 2u);
    }
}

TEST(Maps, EqualBoxesShareOneMeshSoTheyDrawTogether) {
    DataRoot data;
    MapMeta meta = Maps::build(2, 1.0f);
    // Sets of mesh pointers: many boxes sharing one mesh leave one entry. A size of 1 also proves
    // that at least one such box was found.
    std::set<const Mesh*> bodies, posts;
    for (MeshInstance3D* mi : all_of<MeshInstance3D>(meta.node.get())) {
        // The kind is tested first, because the size read below has its meaning only for a box.
        if (mi->mesh()->kind() != MeshKind::Box) continue;
        const Vec3 size = mi->mesh()->params().size;
        if (size == Vec3(2.5f, 2.62f, 12.19f)) bodies.insert(mi->mesh().get());
        if (size == Vec3(0.16f, 2.62f, 0.16f)) posts.insert(mi->mesh().get());
    }
    EXPECT_EQ(bodies.size(), 1u) << "every container body is one mesh";
    EXPECT_EQ(posts.size(), 1u);
    Node3D root;
    // One centimetre of difference is enough for a mesh of its own, so sharing must never merge
    // nearly equal sizes.
    EXPECT_NE(Maps::_box(&root, Vec3(0), Vec3(1, 2, 3), Color())->mesh(),
              Maps::_box(&root, Vec3(0), Vec3(1, 2, 3.01f), Color())->mesh());
}
