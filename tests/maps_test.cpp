/*
 * Builds the game's maps and their single parts against a scratch asset folder, then checks what
 * comes back as plain data and as rendered pixels. The usual path is to create a DataRoot, write
 * only the assets a case needs, call Maps::build or one kit function, and inspect the returned
 * MapMeta, the collider list or the node tree. Files have to be written before the call, since
 * their presence decides which props, trees and textures appear. The render tests put the same
 * nodes in a SceneTree, draw a frame and judge averages and pixel shares rather than exact images.
 * ASSERT checks stand before indexing and dereferencing, because they leave the test at once where
 * EXPECT carries on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/particles_3d.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "map_fixtures.h"
#include "maps_render.h"
#include "scripts/maps/maps.h"
#include "scripts/settings.h"
#include "scripts/world_fx.h"
#include "tests/render_gl_context.h"

using namespace kestro;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;
using kestro::fixtures::layout;
using kestro::fixtures::MapsRender;

namespace {

// Each axis is compared on its own, so the tolerance bounds a component and not the distance
// between the points. The checks are non-fatal, so one call can report several wrong axes,
// labelled by the text in what.
void expect_vec_near(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

}  // namespace

TEST(Maps, ListHoldsTheEightMapsInIdOrder) {
    static const char* const NAMES[] = {"АНГАР",  "ЛЕС",  "ЗАВОД",   "ГОРОД",
                                        "RORUDI", "ГОРЫ", "ПУСТЫНЯ", "НАБЕРЕЖНАЯ"};
    auto maps = Maps::list();
    // Must stop the test on a different count: the loop below indexes NAMES by the size of the
    // list, and NAMES has eight entries.
    ASSERT_EQ(maps.size(), 8u);
    for (size_t i = 0; i < maps.size(); ++i) {
        EXPECT_EQ(maps[i].name, NAMES[i]);
        EXPECT_FALSE(maps[i].desc.empty()) << i;
    }
    EXPECT_EQ(maps[0].desc,
              "Амстердамский марктхолл: кирпич, стальные фермы и ворота под 27-метровой крышей.");
    EXPECT_EQ(maps[7].desc,
              "Гранитная набережная городской реки на закате: пролёты под арками каменного моста, пешеходный "
              "мост-арка, речной трамвай. 10 колец над водой. Не макни дрон!");
}

// Builds the same map sparse and dense and expects the same course, spawn and flags, so a user's
// density setting can't change the track being flown.
TEST(Maps, HangarCourseAndSpawnNeverDependOnDensity) {
    DataRoot data;
    struct Want {
        Vec3 pos, dir;
        float yaw;
    };
    // Directions are (sin yaw, 0, cos yaw) rounded to four decimals: yaw PI gives (0, 0, -1), and
    // -2.7234 gives (-0.4061, 0, -0.9138). A moved gate has to be updated here as well.
    static const Want COURSE[] = {
        {{0, 3, 30}, {0, 0, -1}, PI},
        {{-10, 4, 16}, {-0.4061f, 0, -0.9138f}, -2.7234f},
        {{10, 5, 2}, {0.4061f, 0, -0.9138f}, 2.7234f},
        {{-8, 6, -12}, {-0.3489f, 0, -0.9371f}, -2.7852f},
        {{8, 8, -26}, {0.3489f, 0, -0.9371f}, 2.7852f},
        {{0, 12, -40}, {0, 0, -1}, PI},
        {{-16, 5, -46}, {-0.8984f, 0, -0.4392f}, -2.0255f},
        {{16, 3.5f, -44}, {0.8984f, 0, -0.4392f}, 2.0255f},
    };
    for (float density : {0.3f, 1.5f}) {
        MapMeta meta = Maps::build(0, density);
        ASSERT_EQ(meta.gates.size(), 8u) << density;
        ASSERT_EQ(meta.gate_nodes.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            std::string what = "gate " + std::to_string(i) + " at density " + std::to_string(density);
            expect_vec_near(meta.gates[i].pos, COURSE[i].pos, 1e-5f, what);
            // The looser 1e-4 allows for the rounding in the table. The length check after it can
            // be tighter because it measures the built direction, not the table's.
            expect_vec_near(meta.gates[i].dir, COURSE[i].dir, 1e-4f, what);
            EXPECT_NEAR(glm::length(meta.gates[i].dir), 1.0f, 1e-6f) << what;
            EXPECT_FLOAT_EQ(meta.gates[i].r, 2.6f) << what;
            // The ring's axis (its local y, stood up) lies along the pass direction.
            Transform3D ring = meta.gate_nodes[i]->global_transform();
            // Normalised first, so that any scale in the node's transform does not count and only
            // the axis direction is compared.
            expect_vec_near(glm::normalize(ring.basis[1]), meta.gates[i].dir, 1e-4f, what + " ring axis");
            expect_vec_near(ring.origin, COURSE[i].pos, 1e-5f, what + " ring centre");
        }
        expect_vec_near(meta.spawn, Vec3(0, 0.12f, 42), 1e-6f, "spawn");
        EXPECT_EQ(meta.spawn_yaw, 0.0f);
        // The hangar supplies neither a ground nor a water height function; the solid floor comes
        // from mesh collision instead.
        EXPECT_FALSE(meta.ground_func);
        EXPECT_FALSE(meta.water_func);
        EXPECT_FALSE(meta.custom);
        EXPECT_TRUE(meta.mesh_collision) << "the slab and the pad are solid";
    }
}

TEST(Maps, HangarWithAnEmptyAssetFolderStillHasItsHallLightsAndCourse) {
    DataRoot data;
    Settings settings;  // in the temporary user folder
    // Both options are switched on before the build so that finding them off in the environment
    // proves the map overrides the user. The build is given no Settings argument, yet it follows
    // these values.
    settings.setv("graphics.gi", true);
    settings.setv("graphics.ssil", true);
    MapMeta meta = Maps::build(0, 1.0f);
    // The five hall boxes and nothing else: the props are missing, so they add none.
    ASSERT_EQ(meta.colliders.size(), 5u);
    // A collider's position is its lowest corner, not its centre. The roof's 73.6 by 105.2 is
    // twice the hall's half extents of 36.8 and 52.6.
    expect_vec_near(meta.colliders[0].position, Vec3(-36.8f, -1.0f, -52.0f), 1e-5f, "west wall");
    expect_vec_near(meta.colliders[4].size, Vec3(73.6f, 1.4f, 105.2f), 1e-5f, "roof");
    EXPECT_TRUE(meta.trees.empty()) << "no billboards, no trees";

    auto lamps = all_of<OmniLight3D>(meta.node.get());
    ASSERT_EQ(lamps.size(), 6u);
    for (OmniLight3D* lamp : lamps) {
        EXPECT_EQ(lamp->position().y, 12.0f);
        EXPECT_EQ(lamp->energy, 130.0f);
        EXPECT_EQ(lamp->range, 34.0f);
        EXPECT_FALSE(lamp->shadow_enabled);
    }
    auto* world = WorldEnvironment::find_first(meta.node.get());
    ASSERT_NE(world, nullptr);
    const Environment& env = world->environment();
    EXPECT_FALSE(env.gi.enabled) << "indoors, whatever the settings say";
    EXPECT_FALSE(env.ssil.enabled);
    EXPECT_TRUE(env.ssao.enabled);
    EXPECT_EQ(env.sky.kind, SkyKind::Procedural) << "no panorama: the sky of the fog colour";
    // The fog's red of 0.72 is moved 35% of the way to white: 0.72 + 0.28 * 0.35 = 0.818.
    EXPECT_NEAR(env.sky.horizon.r, 0.72f + 0.28f * 0.35f, 1e-5f);
    // At the default fog setting the map's own visibility of 520 is used unscaled.
    EXPECT_NEAR(env.fog.density, 0.9f / 520.0f, 1e-7f);
    auto suns = all_of<DirectionalLight3D>(meta.node.get());
    ASSERT_EQ(suns.size(), 1u);
    EXPECT_EQ(suns[0]->energy, 0.5f);
    expect_vec_near(suns[0]->rotation(), Vec3(-0.9f, 0.62f, 0.0f), 1e-5f, "sun rotation");

    // Settings are picked up when a map is built, so a second build is needed to see them. 150 is
    // a quarter of the neutral 600, which turns a visibility of 520 into 130.
    settings.setv("graphics.fog", 150.0);
    settings.setv("graphics.shadows", false);
    MapMeta misty = Maps::build(0, 1.0f);
    EXPECT_NEAR(WorldEnvironment::find_first(misty.node.get())->environment().fog.density, 0.9f / 130.0f,
                1e-7f)
        << "the user's visibility scales the map's";
    EXPECT_FALSE(all_of<DirectionalLight3D>(misty.node.get())[0]->shadow_enabled);

    // The slab's tweaks went to a copy: the cached concrete keeps its own look.
    auto concrete = Maps::_pbr("Concrete034", Vec3(22.0f, 32.0f, 1.0f));
    // The lookup has to name the same set and the same uv scale as the slab, as the scale is part
    // of what tells two cached materials apart. Tweaks made on the shared material itself would
    // show up here and on every other user of it.
    EXPECT_EQ(concrete->roughness, 1.0f);
    EXPECT_TRUE(concrete->specular_highlights);
}

TEST(Maps, HangarPropsAndHallComeWithTheirAssets) {
    DataRoot data;
    // A barrel 0.6 wide and 0.9 tall with its base at y = 0, so the expected collider can be
    // worked out by hand: 0.6 * 0.8 = 0.48 wide at full height.
    fixtures::write_box_glb(data.file("assets/models/real/Barrel_02/Barrel_02_1k.gltf"),
                            Vec3(-0.3f, 0.0f, -0.3f), Vec3(0.3f, 0.9f, 0.3f));
    fixtures::write_box_glb(data.file(Maps::MH), Vec3(-36.8f, 0.0f, -52.6f), Vec3(36.8f, 28.0f, 52.6f));
    MapMeta meta = Maps::build(0, 1.0f);
    // Five hall boxes, then six barrels standing where the table puts them, 0.8 of their width.
    ASSERT_EQ(meta.colliders.size(), 11u);
    // Index 5 is the first prop only because the five hall boxes are pushed first.
    const ColliderBox& first = meta.colliders[5];
    expect_vec_near(first.size, Vec3(0.48f, 0.9f, 0.48f), 1e-4f, "barrel box");
    // Adding half the width, 0.48 / 2 = 0.24, turns the collider's corner back into the spot where
    // the barrel stands.
    expect_vec_near(first.position + Vec3(0.24f, 0.0f, 0.24f), Vec3(-30, 0, 30), 1e-4f, "barrel spot");
    EXPECT_EQ(meta.node->find_all_by_tag("model").size(), 6u) << "the barrels carry their path";
    // Looks at direct children only, so the hall has to hang straight off the map's root node
    // under this name.
    bool has_hall = false;
    for (const auto& c : meta.node->children()) has_hall |= c->name() == "hangar";
    EXPECT_TRUE(has_hall);
}

TEST(Maps, TreesFollowTheDensityAndRepeatExactly) {
    DataRoot data;
    fixtures::write_png(data.file("assets/textures/billboards/tree_fir.png"));
    fixtures::write_png(data.file("assets/textures/billboards/tree_leafy.png"));
    // The count is cut, not rounded; a broken density still gives a bounded count.
    static const struct {
        // The base count is 70: 0.35 gives 24.5, cut to 24. A negative density gives none, NaN
        // counts as 1, and a huge value stops at four times the base, 280.
        float density;
        size_t trees;
    } COUNTS[] = {{0.3f, 21}, {0.35f, 24}, {1.0f, 70}, {1.5f, 105}, {-2.0f, 0}, {NAN, 70}, {1e30f, 280}};
    for (const auto& c : COUNTS) EXPECT_EQ(Maps::build(0, c.density).trees.size(), c.trees) << c.density;

    MapMeta low = Maps::build(0, 0.3f);
    MapMeta high = Maps::build(0, 1.5f);
    MapMeta again = Maps::build(0, 1.5f);
    for (size_t i = 0; i < low.trees.size(); ++i) {
        // Exact equality is intended: the trees come from one seeded sequence, so a lower density
        // stops earlier in the same sequence instead of scattering anew.
        EXPECT_EQ(low.trees[i].x, high.trees[i].x) << "a lower density gives the first trees of a higher one";
        EXPECT_EQ(low.trees[i].height, high.trees[i].height) << i;
    }
    for (size_t i = 0; i < high.trees.size(); ++i) {
        const TreeObstacle& t = high.trees[i];
        // Trees stand in a ring around the origin, between 70 and 190 out. The small slack covers
        // the rounding of the hypotenuse.
        float dist = std::hypot(t.x, t.z);
        EXPECT_GE(dist, 70.0f - 1e-3f);
        EXPECT_LE(dist, 190.0f + 1e-3f);
        EXPECT_EQ(t.trunk_r, 0.4f);
        // The lower bound is the smallest height, 8, times 0.8, which is 6.4; the upper bound
        // stays at 17.
        EXPECT_GE(t.height, 8.0f * 0.8f - 1e-4f);
        EXPECT_LE(t.height, 17.0f + 1e-4f);
    }
    EXPECT_EQ(layout(high.node.get()), layout(again.node.get())) << "the same map twice is the same map";
    // Equal sizes have to be certain before the loop reads both lists with one index.
    ASSERT_EQ(high.colliders.size(), again.colliders.size());
    for (size_t i = 0; i < high.colliders.size(); ++i)
        EXPECT_EQ(high.colliders[i].position, again.colliders[i].position);
}

// Guards the random stream: whatever is placed after the trees keeps its spot only if a missing
// picture takes as many draws as a present one.
TEST(Maps, TreeFieldDrawsTheSameNumbersWhateverItPlaces) {
    DataRoot data;
    fixtures::write_png(data.file("assets/textures/billboards/shown.png"));
    const std::vector<Maps::TreeKind> SHOWN = {{"shown.png"}};
    const std::vector<Maps::TreeKind> MISSING = {{"missing.png"}};
    // Runs ten attempts from a fresh generator with a fixed seed and returns the number that
    // follows. Equal results mean that both runs left the generator at the same point in its
    // sequence.
    auto next_draw_after = [](const std::vector<Maps::TreeKind>& kinds, const Maps::SkipFunc& skip,
                              std::vector<TreeObstacle>& trees) {
        Node3D root;
        Rng rng(5);
        Maps::_tree_field(&root, rng, trees, 10, Vec3(0.0f), 5.0f, 9.0f, 3.0f, 6.0f, kinds, skip);
        return rng.next_u32();
    };
    std::vector<TreeObstacle> shown, missing, skipped;
    uint32_t after_shown = next_draw_after(SHOWN, nullptr, shown);
    EXPECT_EQ(next_draw_after(MISSING, nullptr, missing), after_shown)
        << "a missing billboard draws the same";
    // A null skip function refuses nothing, so all ten attempts become trees.
    EXPECT_EQ(shown.size(), 10u);
    EXPECT_TRUE(missing.empty()) << "no billboard, no tree obstacle";

    uint32_t after_skipped = next_draw_after(
        SHOWN, [](const Vec3&) { return true; }, skipped);
    Rng two_per_attempt(5);
    // Ten attempts at two draws each make 20. The match also shows that a refused spot is not
    // retried, since a retry would take further draws.
    for (int i = 0; i < 20; ++i) two_per_attempt.next_u32();
    EXPECT_EQ(after_skipped, two_per_attempt.next_u32()) << "a refused spot costs exactly its two draws";
    EXPECT_TRUE(skipped.empty());

    // The base stands on the ground function; the obstacle keeps only the height above it.
    std::vector<TreeObstacle> hilly;
    Node3D root;
    Rng rng(5);
    // The ground height is x + 100. Spots lie within 9 of the centre, so the ground under them is
    // at least 91 and the bound of 90 below leaves a little room.
    Maps::_tree_field(&root, rng, hilly, 3, Vec3(0.0f), 5.0f, 9.0f, 3.0f, 6.0f, SHOWN, nullptr,
                      [](double x, double) { return x + 100.0; });
    ASSERT_EQ(hilly.size(), 3u);
    for (const auto& child : root.children()) {
        auto* tree = dynamic_cast<Node3D*>(child.get());
        ASSERT_NE(tree, nullptr);
        auto box = tree->world_bounds();
        ASSERT_TRUE(box.has_value());
        EXPECT_GT(box->position.y, 90.0f);
    }
    // At most 6, the upper height passed in. Had the ground been added, the value would be above
    // 90.
    EXPECT_LE(hilly[0].height, 6.0f);
}

TEST(Maps, UserTrackWithItemsReplacesTheCourse) {
    DataRoot data;
    // The items list is present but empty: its presence alone makes the track custom, and the map
    // is then built with no gates at all.
    MapMeta meta = Maps::build(0, 1.0f, Json{{"items", Json::array()}});
    EXPECT_TRUE(meta.custom);
    EXPECT_TRUE(meta.gates.empty());
    EXPECT_TRUE(meta.gate_nodes.empty());
    // The course moves from gates to std_gates, so code that wants the map's own track can still
    // read it while a user track is loaded.
    ASSERT_EQ(meta.std_gates.size(), 8u) << "the map's own course stays on record";
    expect_vec_near(meta.std_gates[5].pos, Vec3(0, 12, -40), 1e-6f, "std gate 5");
    expect_vec_near(meta.spawn, Vec3(0, 0.12f, 42), 1e-6f, "the map's own spawn without a start item");
    for (MeshInstance3D* mesh : all_of<MeshInstance3D>(meta.node.get()))
        EXPECT_NE(mesh->name(), "Gate") << "no standard ring left in the tree";

    // This object has a key but no items, so the build falls back to the standard eight gates.
    MapMeta plain = Maps::build(0, 1.0f, Json{{"map", 0}});
    EXPECT_FALSE(plain.custom) << "only a track with items replaces the course";
    EXPECT_EQ(plain.gates.size(), 8u);
}

TEST(Maps, UnknownIdsBuildAnEmptyMap) {
    DataRoot data;
    // Just below the first id, just past the last id of 7, and far outside the range.
    for (int id : {-1, 8, 100}) {
        MapMeta meta = Maps::build(id, 1.0f);
        // An unknown id still yields a node, so a caller can add it to a tree without a special
        // case; the map is merely empty.
        ASSERT_NE(meta.node, nullptr);
        EXPECT_TRUE(all_of<MeshInstance3D>(meta.node.get()).empty()) << id;
        EXPECT_TRUE(meta.gates.empty());
        EXPECT_TRUE(meta.std_gates.empty());
        EXPECT_TRUE(meta.colliders.empty());
        expect_vec_near(meta.spawn, Vec3(0, 0.12f, 8), 1e-6f, "starting spawn");
        EXPECT_EQ(meta.spawn_yaw, 0.0f);
        EXPECT_FALSE(meta.mesh_collision) << id;
    }
}

TEST(Maps, MaterialsAreSharedByTheirEightBitColour) {
    DataRoot data;
    // These compare handles, so equality means one shared object and not two alike. Scaled to 255,
    // 0.5 and 0.5005 give 127.5 and 127.6 and end up on the same byte, while 0.51 gives 130.
    EXPECT_EQ(Maps::_mat(Color(0.5f, 0.25f, 0.1f)), Maps::_mat(Color(0.5005f, 0.2502f, 0.1001f)));
    EXPECT_NE(Maps::_mat(Color(0.5f, 0.25f, 0.1f)), Maps::_mat(Color(0.51f, 0.25f, 0.1f)));
    // The kind of material separates entries too, as do the glow energy and the uv scale in the
    // next two checks. Leaving one of them out of the cache key would make one object change
    // another's look.
    EXPECT_NE(Maps::_mat(Color(0.5f, 0.25f, 0.1f)), Maps::_fabric_mat(Color(0.5f, 0.25f, 0.1f)));
    EXPECT_NE(Maps::_emat(Color(1, 0, 0), 1.8f), Maps::_emat(Color(1, 0, 0), 2.0f));
    EXPECT_NE(Maps::_pbr("Grass001", Vec3(1.0f)), Maps::_pbr("Grass001", Vec3(2.0f)));

    // A surface set takes only the pictures that exist.
    fixtures::write_png(data.file("assets/pbr/Part/color.jpg"));
    // Only two pictures of the set exist, so each remaining slot has to stay off or null by itself
    // instead of the whole set failing.
    fixtures::write_png(data.file("assets/pbr/Part/ao.jpg"));
    auto part = Maps::_pbr("Part", Vec3(2, 3, 1), true, Color(0.5f, 0.5f, 0.5f));
    EXPECT_NE(part->albedo_texture, nullptr);
    EXPECT_TRUE(part->ao_enabled);
    EXPECT_FALSE(part->normal_enabled);
    EXPECT_EQ(part->roughness_texture, nullptr);
    EXPECT_TRUE(part->world_triplanar);
    EXPECT_EQ(part->uv_scale, Vec3(2, 3, 1));
    // A missing set still returns a usable material, so callers need no null check for an absent
    // texture folder.
    auto none = Maps::_pbr("Nothing");
    EXPECT_EQ(none->albedo_texture, nullptr) << "a missing set shows its tint alone";
}

TEST(Maps, RealPropsStandOnTheirBottomCentre) {
    DataRoot data;
    const std::string path = "assets/models/real/Box_01/Box_01_1k.glb";
    // The box is off-centre, with its middle at x = 2, z = 1 and its base at y = 0.5, so the test
    // fails if the prop is placed by its origin rather than its bottom centre.
    fixtures::write_box_glb(data.file(path), Vec3(1.0f, 0.5f, -1.0f), Vec3(3.0f, 2.5f, 3.0f));
    Node3D root;
    std::vector<ColliderBox> col;
    Node3D* prop = Maps::_spawn_real(&root, path, Vec3(10, 0, 5), PI * 0.5f, 2.0f, &col, 0.45f);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->tag("model")->get<std::string>(), path);
    auto box = prop->world_bounds();
    ASSERT_TRUE(box.has_value());
    // Scaled 2x, turned a quarter: 8 m wide along x, 4 m along z, 4 m tall, standing on (10, 0, 5).
    expect_vec_near(box->center(), Vec3(10, 2, 5), 1e-4f, "centre");
    expect_vec_near(box->size, Vec3(8, 4, 4), 1e-4f, "size");
    ASSERT_EQ(col.size(), 1u);
    // The box does not turn: 0.45 of the scaled width and depth, the full height.
    expect_vec_near(col[0].size, Vec3(2 * 2 * 0.45f, 4, 4 * 2 * 0.45f), 1e-4f, "box");
    // With a size of 1.8 by 4 by 3.6 the corner is (10 - 0.9, 0, 5 - 1.8) = (9.1, 0, 3.2).
    expect_vec_near(col[0].position, Vec3(10 - col[0].size.x / 2, 0, 5 - col[0].size.z / 2), 1e-4f,
                    "box corner");

    Maps::_spawn_real(&root, path, Vec3(0.0f), 0.0f, 1.0f, &col, 0.0f);
    EXPECT_EQ(col.size(), 1u) << "shrink 0 adds no box";
    // A missing file returns null and leaves both the tree and the collider list alone, which is
    // why the child count ends at 2 after three calls.
    EXPECT_EQ(Maps::_spawn_real(&root, "assets/models/real/none.glb", Vec3(0.0f), 0.0f, 1.0f, &col), nullptr);
    EXPECT_EQ(col.size(), 1u);
    EXPECT_EQ(root.child_count(), 2u);
}

TEST(Maps, ExtModelsTakeTheirRealSizeAndTurnTheirBox) {
    DataRoot data;
    // A bus built lengthwise along x, 2 units long, 0.5 wide, 0.6 tall.
    fixtures::write_box_glb(data.file("assets/models/ext/city_bus/city_bus.glb"), Vec3(-1.0f, 0.0f, -0.25f),
                            Vec3(1.0f, 0.6f, 0.25f));
    fixtures::write_box_glb(data.file("assets/models/ext/traffic_cone/traffic_cone.glb"),
                            Vec3(-0.1f, 0.0f, -0.2f), Vec3(0.1f, 1.0f, 0.2f));
    Node3D root;
    std::vector<ColliderBox> col;
    Node3D* bus = Maps::_ext(&root, "city_bus", Vec3(0.0f), 0.0f, &col);
    ASSERT_NE(bus, nullptr);
    auto box = bus->world_bounds();
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->size.z, 11.5f, 1e-3f) << "its extra yaw lays the bus along z";
    ASSERT_EQ(col.size(), 1u);
    // The model's length of 2 becomes 11.5, a scale of 5.75. The box keeps 85% of width and length
    // but the full height: about 2.44 by 3.45 by 9.78.
    float s = 11.5f / 2.0f;
    expect_vec_near(col[0].size, Vec3(0.5f * s * 0.85f, 0.6f * s, 11.5f * 0.85f), 1e-3f, "bus box");

    // The cone has no extra yaw: 0.7 m tall, so s = 0.7; width 0.2 s along x, depth 0.4 s along z.
    static const struct {
        // Boxes stay axis-aligned, so a turn can only swap width and depth. It swaps when the
        // model lies nearer to a quarter turn than to a straight one: 0.7 is just short of PI / 4
        // = 0.785 and keeps the sides, and the exact tie swaps.
        float yaw;
        bool swapped;
    } TURNS[] = {{0.0f, false}, {PI * 0.5f, true},  {PI * 0.25f, true},
                 {0.7f, false}, {-PI * 0.5f, true}, {PI, false}};
    for (const auto& t : TURNS) {
        std::vector<ColliderBox> cone;
        ASSERT_NE(Maps::_ext(&root, "traffic_cone", Vec3(0.0f), t.yaw, &cone), nullptr);
        ASSERT_EQ(cone.size(), 1u);
        // Unswapped the sides are 0.119 and 0.238, far enough apart for a wrong swap to exceed the
        // tolerance.
        float w = 0.2f * 0.7f * 0.85f, d = 0.4f * 0.7f * 0.85f;
        if (t.swapped) std::swap(w, d);
        EXPECT_NEAR(cone[0].size.x, w, 1e-4f) << t.yaw;
        EXPECT_NEAR(cone[0].size.z, d, 1e-4f) << t.yaw;
    }
    EXPECT_EQ(Maps::_ext(&root, "tram", Vec3(0.0f), 0.0f, &col), nullptr) << "missing model";
    EXPECT_EQ(col.size(), 1u);
}

TEST(Maps, ExtModelsWithTheirGroundAtTheOriginStandOnIt) {
    DataRoot data;
    // A linden whose trunk goes 2 units below its origin; 12 units tall, so scale 1.
    fixtures::write_box_glb(data.file("assets/models/ext/linden_tree/linden_tree.glb"),
                            Vec3(-1.0f, -2.0f, -1.0f), Vec3(1.0f, 10.0f, 1.0f));
    Node3D root;
    Node3D* tree = Maps::_ext(&root, "linden_tree", Vec3(3.0f, 5.0f, 0.0f), 0.0f);
    ASSERT_NE(tree, nullptr);
    // The lowest point is 5 - 2 = 3. Standing the tree on its bounding box would give 5 and leave
    // the buried part of the trunk showing.
    EXPECT_NEAR(tree->world_bounds()->position.y, 3.0f, 1e-4f) << "its origin, not its lowest point, at 5 m";
}

TEST(Maps, StartPadPlacesTheTableSetOnlyWithTheTable) {
    static const char* const SET[] = {"folding_table", "purist_5_sx", "propeller_5in", "traffic_cone"};
    static const struct {
        bool table;
        // With the table 1 + 1 + 3 + 3 = 8 models are placed. Without it 3 remain, although the
        // files of the other models are still written, so the table's file decides for the things
        // that belong with it.
        size_t models;  // placed models carry their path
    } CASES[] = {{true, 1 + 1 + 3 + 3}, {false, 3}};
    for (const auto& c : CASES) {
        // Created inside the loop so that the second case starts without the table file left by
        // the first.
        DataRoot data;
        for (const char* slug : SET) {
            if (!c.table && std::string(slug) == "folding_table") continue;
            fixtures::write_box_glb(data.file(std::string("assets/models/ext/") + slug + "/" + slug + ".glb"),
                                    Vec3(-0.5f, 0.0f, -0.1f), Vec3(0.5f, 0.2f, 0.1f));
        }
        Node3D root;
        Maps::_start_pad(&root, Vec3(0.0f, 0.0f, 42.0f));
        auto placed = root.find_all_by_tag("model");
        EXPECT_EQ(placed.size(), c.models) << c.table;
        for (Node3D* n : placed) {
            if (n->tag("model")->get<std::string>().find("propeller") == std::string::npos) continue;
            auto box = n->world_bounds();
            // Laid flat on the table top: thin along y, lifted to 0.83 m.
            EXPECT_NEAR(box->center().y, 0.83f, 0.01f);
            EXPECT_LT(box->size.y, 0.05f);
        }
        // Each fixture model holds a single mesh, so taking off one mesh per placed model leaves
        // those the pad makes itself.
        EXPECT_EQ(all_of<MeshInstance3D>(&root).size() - placed.size(), 2u) << "the two discs";
    }
}

TEST(Maps, ModelsWithoutMeshesMeasureAsTheUnitBox) {
    DataRoot data;
    AABB missing = Maps::_measure("assets/models/real/none/none_1k.gltf");
    // The fallback stands on the ground: x and z run from -0.5 to 0.5 and y from 0 to 1, so its
    // bottom centre is the origin.
    EXPECT_EQ(missing.position, Vec3(-0.5f, 0.0f, -0.5f));
    EXPECT_EQ(missing.size, Vec3(1.0f));
}

TEST(Maps, PrimitivesOfTheKit) {
    DataRoot data;
    Node3D root;
    MeshInstance3D* ring = Maps::_gate(&root, Vec3(1, 2, 3), 0.3f, 2.6f, Color(1.0f, 0.55f, 0.1f));
    EXPECT_EQ(ring->mesh()->kind(), MeshKind::Torus);
    // The tube is 0.12 to either side of the ring radius: 2.6 - 0.12 = 2.48 and 2.6 + 0.12 = 2.72.
    EXPECT_NEAR(ring->mesh()->params().inner_radius, 2.48f, 1e-6f);
    EXPECT_NEAR(ring->mesh()->params().outer_radius, 2.72f, 1e-6f);
    expect_vec_near(glm::normalize(ring->transform().basis[1]), Vec3(std::sin(0.3f), 0, std::cos(0.3f)),
                    1e-5f, "ring axis");
    auto* glow = dynamic_cast<StandardMaterial*>(ring->material_override().get());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->emission_energy, 1.8f);

    std::vector<ColliderBox> col;
    MeshInstance3D* box = Maps::_box(&root, Vec3(1, 2, 3), Vec3(2, 4, 6), Color(0.3f, 0.3f, 0.3f), &col);
    EXPECT_EQ(box->mesh()->kind(), MeshKind::Box);
    ASSERT_EQ(col.size(), 1u);
    // The call takes the centre and the collider stores the corner: (1, 2, 3) minus half of (2, 4,
    // 6) is (0, 0, 0).
    EXPECT_EQ(col[0].position, Vec3(0, 0, 0));
    EXPECT_EQ(col[0].size, Vec3(2, 4, 6));

    MeshInstance3D* pipe =
        Maps::_pipe_between(&root, Vec3(0, 0, 0), Vec3(3, 4, 0), 0.2f, Maps::_mat(Color()));
    // A 3-4-5 triangle keeps the numbers exact: length 5, middle (1.5, 2, 0), axis (0.6, 0.8, 0).
    // The axis has length 1, so the length sits in the mesh and not in the node's scale.
    EXPECT_NEAR(pipe->mesh()->params().height, 5.0f, 1e-5f);
    expect_vec_near(pipe->position(), Vec3(1.5f, 2, 0), 1e-5f, "pipe centre");
    expect_vec_near(pipe->transform().basis[1], Vec3(0.6f, 0.8f, 0), 1e-5f, "pipe axis");

    std::vector<ColliderBox> containers;
    Maps::_factory_container(&root, Vec3(5, 0, 5), Color(0.5f, 0.2f, 0.1f), &containers);
    ASSERT_EQ(containers.size(), 1u);
    expect_vec_near(containers[0].position, Vec3(3.7f, 0, -1.15f), 1e-5f, "container box");

    // The count before the call is also the index of the next child, which is how the new node is
    // found further down.
    size_t before = root.child_count();
    Maps::_multi_box(&root, Vec3(1.0f), {}, Maps::_mat(Color()));
    EXPECT_EQ(root.child_count(), before) << "no transforms, no node";
    Maps::_multi_box(&root, Vec3(1.0f), {Transform3D::translated(Vec3(1, 0, 0)), Transform3D()},
                     Maps::_mat(Color()));
    auto* multi = dynamic_cast<Node3D*>(root.child(before));
    ASSERT_NE(multi, nullptr);
    // The instance transforms are also kept on the node as a JSON tag, and reading them back must
    // give both.
    EXPECT_EQ(Node3D::transforms_from_json(*multi->tag("xforms")).size(), 2u);

    MeshInstance3D* water =
        Maps::_water_plane(&root, Vec3(0.0f), Vec2(100.0f, 40.0f), "river", Color(), Color(), Color());
    // The tag marks the surface as something not to collide with. The check after it shows that
    // asking again with the same name and colours gives the same material.
    EXPECT_TRUE(water->has_tag("no_collide"));
    EXPECT_EQ(water->material_override().get(),
              Maps::_water_material("river", Color(), Color(), Color()).get());
}

TEST(Maps, FogDensityFollowsTheVisibilitySetting) {
    static const struct {
        // Density is 0.9 / max(40, vis * setting / 600). 520 at 150 gives 130; 100 at 150 would
        // give 25 and is held at 40; 520 at 1000 gives about 867, so the setting can also thin the
        // fog.
        float vis, setting, density;
    } CASES[] = {
        {520, 600, 0.9f / 520},
        {520, 150, 0.9f / 130},
        {100, 150, 0.9f / 40},
        {20, 600, 0.9f / 40},
        {520, 1000, 0.9f / (520 * 1000.0f / 600)},
    };
    for (const auto& c : CASES)
        EXPECT_NEAR(Maps::fog_density(c.vis, c.setting), c.density, 1e-7f) << c.vis << " " << c.setting;
}

TEST_F(MapsRender, WaterDrawsWithItsOwnShader) {
    DataRoot data;
    SceneTree tree;
    auto* map = tree.root()->emplace_child<Node3D>("Map");
    Maps::_env(map, "none", Vec3(-0.6f, 0.4f, 0.0f), 1.0f, Color(0.6f, 0.7f, 0.8f), 600.0f);
    Maps::_water_plane(map, Vec3(0.0f), Vec2(200.0f, 200.0f), "test", Color(0.55f, 0.68f, 0.85f),
                       Color(0.01f, 0.07f, 0.10f), Color(0.05f, 0.20f, 0.22f));
    add_camera(map, Vec3(0.0f, 3.0f, 0.0f), Vec3(0.0f, 0.0f, -10.0f));
    std::vector<uint8_t> px = draw(tree, "water.png");
    // Looking down onto the water: deep green-blue, never the plain white of an unknown shader.
    double r = 0.0, b = 0.0;
    // Four bytes per pixel, red first. Starting at half the buffer leaves out the first half of
    // the rows, so the sky does not dilute the averages.
    for (size_t i = px.size() / 2; i < px.size(); i += 4) {
        r += px[i];
        b += px[i + 2];
    }
    // Half the buffer at four bytes per pixel is size / 8: 100 pixels are 400 bytes, of which 200
    // are read, so n is 50.
    size_t n = px.size() / 8;
    EXPECT_LT(r / n, 100.0) << "dark water";
    EXPECT_GT(b / n, r / n + 10.0) << "bluer than red";
    // Colours alone could pass by chance, so the captured log must be free of shader messages too;
    // it is printed when the check fails.
    EXPECT_EQ(log.find("shader"), std::string::npos) << log;
}

TEST_F(MapsRender, LensDropsShowOnlyThroughTheDroneCamera) {
    DataRoot data;
    SceneTree tree;
    auto* map = tree.root()->emplace_child<Node3D>("Map");
    Maps::_env(map, "none", Vec3(-0.6f, 0.4f, 0.0f), 1.0f, Color(0.6f, 0.7f, 0.8f), 600.0f);
    Maps::_box(map, Vec3(0.0f, 0.0f, -8.0f), Vec3(20.0f, 0.5f, 2.0f), Color(0.9f, 0.2f, 0.1f));
    Camera3D* own = add_camera(map, Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, -10.0f));
    // Same place and same target as the first camera, so the two frames differ by which camera is
    // current and not by the view.
    Camera3D* chase = add_camera(map, Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, -10.0f));
    auto* fx = map->emplace_child<WorldFx>();
    fx->weather = "storm";
    // The effect asks through this callback which camera carries the lens. It returns a raw
    // pointer, which stays valid as the tree owning the camera outlives both draws.
    fx->drone_camera = [own]() { return own; };
    fx->setup(map);
    fx->rain()->emitting = false;  // only the lens changes between the two frames
    own->make_current();
    std::vector<uint8_t> wet = draw(tree, "lens_drops.png");
    chase->make_current();
    std::vector<uint8_t> dry = draw(tree, "lens_dry.png");
    size_t changed = 0;
    for (size_t i = 0; i < wet.size(); i += 4)
        changed += std::abs(wet[i] - dry[i]) + std::abs(wet[i + 1] - dry[i + 1]) > 12;
    // A pixel counts when its red and green differences add up to more than 12, which ignores
    // slight noise. Size / 4 is the pixel count, so more than 2% of the frame has to change.
    EXPECT_GT(changed, wet.size() / 4 / 50) << "drops cover part of the drone's view";
    EXPECT_EQ(log.find("screen effect"), std::string::npos) << log;
}

TEST_F(MapsRender, HangarFromTheSpawnByDayAtNightAndInRain) {
    DataRoot data;
    write_skies(data);
    struct Shot {
        float mean = 0.0f;
        float ring = 0.0f;  // share of pixels in the rings' orange-yellow: red high, blue low
    };
    // Returns two measures for each shot, so the tests below compare frames with each other and
    // depend little on exact colours.
    auto shoot = [&](const char* time, const char* weather, const char* file) {
        // The drone's camera just above the pad, looking down the course to the first ring.
        std::vector<uint8_t> px =
            shoot_map(0, Vec3(0.0f, 1.5f, 45.5f), Vec3(0.0f, 3.0f, 30.0f), time, weather, file);
        Shot s;
        s.mean = mean_of(px);
        // A gate colour such as (1.0, 0.55, 0.1) is about 255, 140, 26 and counts. White light has
        // high red too, but its blue rules it out.
        for (size_t i = 0; i < px.size(); i += 4) s.ring += px[i] > 200 && px[i + 2] < 110 ? 1.0f : 0.0f;
        s.ring /= W * H;
        return s;
    };
    Shot day = shoot("map", "clear", "hangar_day.png");
    Shot night = shoot("night", "clear", "hangar_night.png");
    Shot rain = shoot("map", "rain", "hangar_rain.png");
    EXPECT_GT(day.ring, 0.002f) << "the rings and the pad show by day";
    EXPECT_GT(night.ring, 0.002f) << "and glow at night";
    // The margin of 0.8 asks for a clear drop. Rain need only be darker by any amount, as it dims
    // the scene less predictably.
    EXPECT_LT(night.mean, day.mean * 0.8f) << "night is darker";
    EXPECT_LT(rain.mean, day.mean) << "rain dims the sun and greys the sky";
    EXPECT_EQ(log.find("shader"), std::string::npos) << log;
}

namespace {

struct Look {
    float mean = 0.0f;    // mean brightness 0..255
    float warm = 0.0f;    // share of pixels clearly warmer than blue (lamp light, labels, sunset)
    float sparks = 0.0f;  // share of bright pixels: fireflies and lamps
};

// Sums over RGBA pixels and divides at the end, so w and h must be the size of the frame in px and
// not zero; otherwise the shares leave the range 0 to 1.
Look look_of(const std::vector<uint8_t>& px, int w, int h) {
    Look l;
    for (size_t i = 0; i < px.size(); i += 4) {
        l.mean += (px[i] + px[i + 1] + px[i + 2]) / 3.0f;
        l.warm += px[i] > px[i + 2] + 40 ? 1.0f : 0.0f;
        // Tests the sum of the channels against 360, a mean above 120. Pure red at 255 stays below
        // it, so a saturated colour alone is not a spark.
        l.sparks += px[i] + px[i + 1] + px[i + 2] > 3 * 120 ? 1.0f : 0.0f;
    }
    l.mean /= static_cast<float>(w * h);
    l.warm /= static_cast<float>(w * h);
    l.sparks /= static_cast<float>(w * h);
    return l;
}

}  // namespace

// Both free-flight maps from their spawn, as the drone's camera sees them, with an empty asset folder
// apart from the skies: the map's own light, another time of day, and rain.
TEST_F(MapsRender, ForestAndFactoryFromTheSpawn) {
    DataRoot data;
    write_skies(data);
    // The ground sets as dark as real soil, gravel and asphalt; everything else stays plain.
    fixtures::write_png(data.file("assets/pbr/Ground106/color.jpg"), Color(0.42f, 0.36f, 0.3f));
    fixtures::write_png(data.file("assets/pbr/Gravel043/color.jpg"), Color(0.55f, 0.52f, 0.48f));
    fixtures::write_png(data.file("assets/pbr/Asphalt033/color.jpg"), Color(0.42f, 0.42f, 0.42f));
    // The forest tile's scanned ground, drawn with the forest ground shader: its picture, the detail
    // and a damp wet mask.
    const std::string tile_dir = "assets/models/maps/forest_night/";
    // Written under the name the tile's material refers to below, so the model finds its picture
    // next to it.
    fixtures::write_png(data.file(tile_dir + "scan.png"), Color(0.4f, 0.34f, 0.27f));
    fixtures::write_png(data.file(tile_dir + "textures/road_wet.png"), Color(0.5f, 0.5f, 0.5f));
    fixtures::write_png(data.file("assets/pbr/Ground106/rough.jpg"), Color(0.64f, 0.64f, 0.64f));
    fixtures::write_glb(data.file(tile_dir + "forest_tile.gltf"),
                        {{"Ground",
                          {{{{-4.9f, 0, -4.9f}, {-4.9f, 0, 4.9f}, {4.9f, 0, 4.9f}, {4.9f, 0, -4.9f}},
                            {0, 1, 2, 0, 2, 3},
                            "Material.003",
                            {{0, 0}, {0, 1}, {1, 1}, {1, 0}},
                            "scan.png"}}}});
    auto shoot = [&](int id, const char* time, const char* weather, const char* file) {
        // Every shot gets its own tree and map, so weather, lights and cameras of one cannot leak
        // into the next.
        SceneTree tree;
        MapMeta meta = Maps::build(id, 1.0f);
        // Ownership of the node passes to the tree here, so meta.node must not be used afterwards.
        // The other fields of meta remain valid and supply the spawn for the camera.
        Node3D* map = tree.root()->add_child(std::move(meta.node));
        // The drone's camera 1.5 m above the spawn, looking along the spawn heading, a little down.
        Vec3 eye = meta.spawn + Vec3(0.0f, 1.4f, 0.0f);
        // A spawn yaw of 0 looks along -z, the opposite sign to a gate's (sin yaw, 0, cos yaw).
        // The vector is not of unit length, which does no harm as it only sets a point to look at,
        // 0.8 lower at 10 ahead.
        Vec3 ahead(-std::sin(meta.spawn_yaw), -0.08f, -std::cos(meta.spawn_yaw));
        Camera3D* cam = add_camera(map, eye, eye + ahead * 10.0f);
        cam->fov_deg = 90.0f;
        add_world_fx(map, cam, time, weather, meta.spawn);
        return look_of(draw(tree, file, 12), W, H);
    };
    Look forest = shoot(1, "map", "clear", "forest_night.png");
    Look forest_day = shoot(1, "day", "clear", "forest_day.png");
    Look forest_rain = shoot(1, "map", "rain", "forest_rain.png");
    Look factory = shoot(2, "map", "clear", "factory_sunset.png");
    Look factory_night = shoot(2, "night", "clear", "factory_night.png");
    Look factory_rain = shoot(2, "map", "rain", "factory_rain.png");
    // Dark tones keep their shades (the moonlit ground and sky), so night is told by its share of the day.
    EXPECT_LT(forest.mean, forest_day.mean * 0.35f) << "the forest is a night map";
    // One bright pixel is enough, as the fireflies cover very little of the frame.
    EXPECT_GT(forest.sparks, 0.0f) << "with fireflies in the air";
    EXPECT_GT(forest_day.mean, forest.mean * 1.5f) << "by day it is brighter";
    EXPECT_GT(forest_rain.mean, 0.0f);
    EXPECT_GT(factory.warm, 0.05f) << "sunset light is warm";
    EXPECT_LT(factory_night.mean, factory.mean * 0.6f) << "night is darker";
    // Compares the warm share and not the brightness: greying narrows the gap between red and blue
    // even where the frame stays as bright.
    EXPECT_LT(factory_rain.warm, factory.warm) << "rain greys the sunset";
    EXPECT_EQ(log.find("shader"), std::string::npos) << log;
}
