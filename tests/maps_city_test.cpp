/*
 * Builds the city map from temporary assets and checks its layout, colliders, cars, trees,
 * shopfronts, lamps, collision and rendered look. Each test holds a DataRoot, which starts the map
 * caches empty, so assets have to be written after it is made and before the build that should
 * find them. Some tests read the MapMeta that Maps::build returns; others call the builder's
 * helpers on a bare Node3D, or move the finished node into a SceneTree for lights and collision.
 * Density 0.75 is the boundary that many cases straddle. Draw counts matter because one extra
 * random draw shifts whatever is placed later from the same generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/core/scene_tree.h"
#include "engine/physics/box_query.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "maps_render.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "scripts/quad_physics.h"
#include "scripts/world_fx.h"

using namespace kestro;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;
using kestro::fixtures::MapsRender;

namespace {

constexpr int CITY = 3;
// Serves both as the file to write under the data root and as the exact "model" tag by which the
// placed lamps are found again, so the two must stay the same string.
const char* const LAMP = "assets/models/real/street_lamp_01/street_lamp_01_1k.gltf";

// A one-mesh model of `slug` in the ext folder: a box from `lo` to `hi`.
void write_ext(const DataRoot& data, const std::string& slug, const Vec3& lo = Vec3(-0.5f, 0.0f, -0.5f),
               const Vec3& hi = Vec3(0.5f, 1.0f, 0.5f)) {
    // Folder and file share the slug. The default box is a 1 m cube centred in x and z with its
    // base at y = 0, so a placed model stands on its origin.
    fixtures::write_box_glb(data.file("assets/models/ext/" + slug + "/" + slug + ".glb"), lo, hi);
}

// A street lamp 5 m tall whose top is its glass.
void write_lamp(const DataRoot& data) {
    // The whole box carries the one material, so the glass is the full 5 m column and the lamp's
    // top is the box's top at y = 5.
    fixtures::write_box_glb(data.file(LAMP), Vec3(-0.15f, 0.0f, -0.15f), Vec3(0.15f, 5.0f, 0.15f),
                            "lamp_glass");
}

// Exact on purpose: a repeated build has to give the same floats in the same order, so neither a
// tolerance nor sorting is wanted here.
bool same_boxes(const std::vector<ColliderBox>& a, const std::vector<ColliderBox>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].size != b[i].size) return false;
    return true;
}

// The collider boxes of the buildings: taller than anything else the city has a box for.
std::vector<ColliderBox> buildings(const MapMeta& meta) {
    // Keeps the order of meta.colliders, which same_boxes relies on when two filtered lists are
    // compared.
    std::vector<ColliderBox> out;
    for (const ColliderBox& c : meta.colliders)
        if (c.size.y > 5.0f) out.push_back(c);
    return out;
}

// The parked cars' collider boxes, told by their fixed size.
std::vector<ColliderBox> cars(const MapMeta& meta) {
    std::vector<ColliderBox> out;
    // Only the height is tested, since a car's length and width swap between x and z with its
    // heading while 1.45 stays. A placed car model with a box of another height would not be
    // counted.
    for (const ColliderBox& c : meta.colliders)
        if (std::abs(c.size.y - 1.45f) < 1e-4f) out.push_back(c);
    return out;
}

// How many numbers a generator gave since `start`: the two meet again after that many draws.
int draws_between(Rng start, const Rng& now) {
    // Peeks at the value `now` would give next, on a copy so the caller's generator does not move.
    // `start` came by value and is stepped until its own next value is the same: after two draws,
    // the match comes at n = 2. It looks at most 63 steps ahead and gives -1 when nothing matches.
    // One step is one next_u32, so a call that takes two of them counts as two.
    Rng probe = now;
    const uint32_t want = probe.next_u32();
    for (int n = 0; n < 64; ++n, start.next_u32())
        if (Rng(start).next_u32() == want) return n;
    return -1;
}

// Mean spread between a pixel's strongest and weakest channel, 0..255.
float saturation_of(const std::vector<uint8_t>& px) {
    // Pixels are four bytes, and the fourth is left out. A grey pixel (90, 90, 90) adds 0 and an
    // orange one (200, 120, 60) adds 140. The picture must not be empty, as the sum is divided by
    // the pixel count.
    double sum = 0.0;
    for (size_t i = 0; i < px.size(); i += 4)
        sum += std::max({px[i], px[i + 1], px[i + 2]}) - std::min({px[i], px[i + 1], px[i + 2]});
    return static_cast<float>(sum / static_cast<double>(px.size() / 4));
}

}  // namespace

TEST(Maps, CitySpawnFacesTheBoulevardWithoutACourseAtAnyDensity) {
    DataRoot data;
    // Two densities below 0.75, the boundary itself and one above it, so that neither side can
    // move the spawn.
    for (float density : {0.3f, 0.74f, 0.75f, 1.5f}) {
        MapMeta meta = Maps::build(CITY, density);
        EXPECT_EQ(meta.spawn, Vec3(0.0f, 0.12f, 12.0f)) << density;
        EXPECT_EQ(meta.spawn_yaw, 0.0f) << density;
        EXPECT_TRUE(meta.gates.empty() && meta.std_gates.empty() && meta.gate_nodes.empty()) << density;
        EXPECT_TRUE(meta.mesh_collision) << "the ground and the blocks collide exactly";
        EXPECT_FALSE(meta.ground_func || meta.water_func) << "flat, dry ground";
    }
}

TEST(Maps, CityLayoutRepeatsAndBelowAndFromThreeQuartersDensityKeepsItsBuildings) {
    DataRoot data;
    MapMeta first = Maps::build(CITY, 1.0f);
    MapMeta again = Maps::build(CITY, 1.0f);
    EXPECT_TRUE(same_boxes(first.colliders, again.colliders));
    ASSERT_EQ(first.trees.size(), again.trees.size());
    // Also keeps the comparisons below from being about empty lists, which same_boxes would call
    // equal.
    EXPECT_GT(buildings(first).size(), 99u) << "every block but the plaza has a building";

    // The street trees draw once more from 0.75 on, so the grid's later draws move there and only there.
    struct Pair {
        float a, b;
        bool same;
    };
    // The first pair lies wholly below 0.75 and the second wholly at or above it, so their
    // buildings must agree. The last pair straddles the boundary and must differ, which shows that
    // the comparison can tell two layouts apart.
    static const Pair PAIRS[] = {{0.3f, 0.74f, true}, {0.75f, 1.5f, true}, {0.74f, 0.75f, false}};
    for (const Pair& p : PAIRS) {
        MapMeta a = Maps::build(CITY, p.a);
        MapMeta b = Maps::build(CITY, p.b);
        EXPECT_EQ(same_boxes(buildings(a), buildings(b)), p.same) << p.a << " / " << p.b;
        // Holds for the straddling pair too: the cars' draws are finished before the density can
        // change how many are made.
        EXPECT_TRUE(same_boxes(cars(a), cars(b))) << "the cars come before the grid and draw no model";
    }
}

TEST(Maps, CityCarsKeepClearOfTheCrossings) {
    DataRoot data;
    MapMeta meta = Maps::build(CITY, 1.0f);
    std::vector<ColliderBox> parked = cars(meta);
    // The loop below checks nothing when no car is found, so the count has to come first.
    ASSERT_GT(parked.size(), 60u);
    for (const ColliderBox& c : parked) {
        // A collider box is stored by its lowest corner, so half its size is added to reach the
        // middle.
        Vec3 centre = c.position + c.size * 0.5f;
        // Along a north-south street the station is z (or z + 5.5 for the second slot), else x.
        bool north_south = c.size.z > c.size.x;
        float along = north_south ? centre.z : centre.x;
        float across = north_south ? centre.x : centre.z;
        // Streets run on multiples of 44 m. A car at across = 48.1 gives 48.1 / 44 = 1.09, which
        // rounds to 1, so its street is the line at 44 and it stands 4.1 m from it.
        float line = std::round(across / 44.0f) * 44.0f;
        // A car on the lower side of its street is in the second slot, 5.5 m further along, so
        // that shift is taken off before measuring from the crossing.
        float station = across > line ? along : along - 5.5f;
        // The crossings are on multiples of 44 as well. A station of 30 is 14 m from the one at 44
        // and passes; a station of 50 is 6 m from it and would fail.
        EXPECT_GT(std::abs(station - std::round(station / 44.0f) * 44.0f), 9.0f) << along << " " << across;
        EXPECT_NEAR(std::abs(across - line), 4.1f, 1e-3f) << "against the kerb";
    }
}

TEST(Maps, CityPlazaHasOnlyItsPavingPadAndBench) {
    DataRoot data;
    fixtures::write_png(data.file("assets/textures/billboards/tree_leafy.png"));
    fixtures::write_png(data.file("assets/textures/billboards/tree_island.png"));
    MapMeta meta = Maps::build(CITY, 1.0f);
    // The boulevard's planters stand on the plaza's east edge; nothing else of the city does.
    const AABB plaza(Vec3(-38.5f, -1.0f, 5.5f), Vec3(33.0f, 100.0f, 33.0f));
    // The plaza box is given as corner and size, so it covers x from -38.5 to -5.5 and z from 5.5
    // to 38.5. Planters are let through by their exact size, wherever they stand.
    for (const ColliderBox& c : meta.colliders)
        EXPECT_TRUE(c.size == Vec3(1.6f, 0.55f, 1.6f) || !plaza.intersects(c)) << c.position.x;
    // The planter row at x = -7.4 falls inside the plaza's x range, hence the exception. Trees are
    // tested by the foot of the trunk at y = 0, not by their crown.
    for (const TreeObstacle& t : meta.trees)
        EXPECT_TRUE(std::abs(t.x) == 7.4f || !plaza.contains(Vec3(t.x, 0.0f, t.z))) << t.x << " " << t.z;
    // Its paving, the one box of its material: thinner than a pavement slab.
    bool paving = false;
    for (auto* mi : all_of<MeshInstance3D>(meta.node.get())) {
        const Transform3D t = mi->global_transform();
        // Comparing the transform's scale with the paving's size works because a box alone in its
        // material ends up as a unit box scaled to size. The centre at y = 0.03 puts the 0.06 m
        // slab exactly on the ground.
        paving |= glm::length(t.origin - Vec3(-22.0f, 0.03f, 22.0f)) < 1e-4f &&
                  glm::length(t.scale() - Vec3(33.0f, 0.06f, 33.0f)) < 1e-4f;
    }
    EXPECT_TRUE(paving);
    bool pad = false;
    for (auto* mi : all_of<MeshInstance3D>(meta.node.get()))
        pad |= glm::length(mi->global_position() - Vec3(-22.0f, 0.13f, 30.0f)) < 1e-4f;
    EXPECT_TRUE(pad) << "the start pad's orange disc, 22 m west and 18 m south of the spawn";
}

TEST(Maps, CityTreesAreModelsFromThreeQuartersDensityWithTheirModels) {
    DataRoot data;
    fixtures::write_png(data.file("assets/textures/billboards/tree_leafy.png"));
    fixtures::write_png(data.file("assets/textures/billboards/tree_island.png"));
    write_ext(data, "birch_tree");
    write_ext(data, "poplar_tree");
    write_ext(data, "medium_sized_sedan");
    // Counts placed models whose "model" tag contains the slug, so the folder part of the path
    // does not matter. Each comparison adds 0 or 1.
    auto count = [](const MapMeta& meta, const std::string& needle) {
        size_t n = 0;
        for (Node3D* m : meta.node->find_all_by_tag("model"))
            n += m->tag("model")->get<std::string>().find(needle) != std::string::npos;
        return n;
    };
    // The model files are already there for this build, so a count of zero can only come from the
    // density.
    MapMeta below = Maps::build(CITY, 0.74f);
    EXPECT_EQ(count(below, "birch_tree") + count(below, "poplar_tree"), 0u);
    EXPECT_EQ(count(below, "medium_sized_sedan"), 0u) << "box cars below 0.75";
    MapMeta from = Maps::build(CITY, 0.75f);
    EXPECT_GT(count(from, "birch_tree"), 0u);
    EXPECT_GT(count(from, "poplar_tree"), 0u);
    EXPECT_GT(count(from, "medium_sized_sedan"), 0u);
    // Model trees stand with a 0.3 m trunk, billboards with 0.35; the planters' billboards are 5.6 m.
    size_t model_trunks = 0;
    // Ties the obstacles to what is drawn: a model tree without its trunk, or a trunk without its
    // model, makes the two counts differ.
    for (const TreeObstacle& t : from.trees) model_trunks += t.trunk_r == 0.3f;
    EXPECT_EQ(model_trunks, count(from, "birch_tree") + count(from, "poplar_tree"));
    for (const TreeObstacle& t : below.trees) EXPECT_EQ(t.trunk_r, 0.35f);
}

TEST(Maps, CityPlantersCarryChestnutsOrBillboards) {
    struct Case {
        bool chestnut, billboard;
        float trunk, height;  // 0: no tree obstacle
    };
    static const Case CASES[] = {
        {true, false, 0.25f, 5.7f}, {false, true, 0.35f, 5.6f}, {false, false, 0.0f, 0.0f}};
    for (const Case& c : CASES) {
        // Made anew for each case, so the chestnut of the first case is neither on disk nor in the
        // caches when the billboard case builds.
        DataRoot data;
        if (c.chestnut) write_ext(data, "chestnut_tree");
        if (c.billboard) fixtures::write_png(data.file("assets/textures/billboards/tree_leafy.png"));
        // Below 0.75 on purpose: the planters take their chestnut model even where the street
        // trees stay billboards.
        MapMeta meta = Maps::build(CITY, 0.5f);
        int found = 0;
        // Picks the planter trees by place: 7.4 m to either side of the boulevard's centre line,
        // in the stretch of z that holds five of them. With neither asset the body is never
        // entered, and the zero count below is the check.
        for (const TreeObstacle& t : meta.trees)
            if (std::abs(std::abs(t.x) - 7.4f) < 1e-4f && t.z > -30.0f && t.z < 10.0f) {
                ++found;
                EXPECT_EQ(t.trunk_r, c.trunk);
                EXPECT_EQ(t.height, c.height);
            }
        EXPECT_EQ(found, c.height > 0.0f ? 5 : 0) << c.chestnut << c.billboard;
    }
}

TEST(Maps, CityCarIsAModelByItsSpotOrTheProceduralCar) {
    DataRoot data;
    write_ext(data, "milano_95", Vec3(-2.0f, 0.0f, -0.8f), Vec3(2.0f, 1.4f, 0.8f));  // 4 m along x
    struct Case {
        float x;
        bool model;  // entry |int(7.3 x)| mod 7 is a milano_95 (2 or 3)
    };
    // Traced through the formula: 0.3 gives int(2.19) = 2, 0.5 gives int(3.65) = 3, and -0.3 gives
    // -2, whose absolute value is 2 again. 0.0 and 0.6 give 0 and 4, which are not milano_95, the
    // only car model written here.
    static const Case CASES[] = {{0.3f, true}, {0.5f, true}, {-0.3f, true}, {0.0f, false}, {0.6f, false}};
    for (float density : {1.0f, 0.5f}) {
        // Has to run before the _city_car calls, because the setting stays in Maps between calls
        // and would otherwise be left from the previous density.
        Maps::build(-1, density);  // sets whether car models may be used
        for (const Case& c : CASES) {
            Node3D root;
            std::vector<ColliderBox> col;
            Node3D* car = Maps::_city_car(&root, Vec3(c.x, 0.0f, 0.0f), 0.0f, Maps::CAR_PAINTS[0], &col);
            ASSERT_TRUE(car);
            bool model = car->has_tag("model");
            EXPECT_EQ(model, c.model && density >= 0.75f) << c.x << " at " << density;
            ASSERT_EQ(col.size(), 1u);
            // The model's own box, turned lengthwise; the procedural car's is 4.6 m long.
            EXPECT_NEAR(col[0].size.z, model ? 3.9f * 0.85f : 4.6f, 1e-3f) << c.x;
        }
    }
}

TEST(Maps, CityProceduralCarFacesItsYawAndTurnsItsBox) {
    DataRoot data;
    // Switches car models off, so that the procedural car is what gets built below.
    Maps::build(-1, 0.5f);
    struct Case {
        float yaw;
        Vec3 front;  // where the headlights face
        Vec3 box;
    };
    // Yaw 0 looks along +z and a positive quarter turn along +x. The collider stays axis-aligned,
    // so quarter turns swap its 2.1 and 4.6 while a half turn leaves it alone.
    static const Case CASES[] = {
        {0.0f, {0, 0, 1}, {2.1f, 1.45f, 4.6f}},
        {PI, {0, 0, -1}, {2.1f, 1.45f, 4.6f}},
        {PI * 0.5f, {1, 0, 0}, {4.6f, 1.45f, 2.1f}},
        {-PI * 0.5f, {-1, 0, 0}, {4.6f, 1.45f, 2.1f}},
    };
    for (const Case& c : CASES) {
        Node3D root;
        std::vector<ColliderBox> col;
        // Away from the origin, so that a part or box left at the origin or turned about it would
        // show.
        const Vec3 p(10.0f, 0.0f, -5.0f);
        Node3D* car = Maps::_city_car(&root, p, c.yaw, Maps::CAR_PAINTS[3], &col);
        ASSERT_EQ(col.size(), 1u);
        EXPECT_LT(glm::length(col[0].size - c.box), 1e-4f) << c.yaw;
        // 0.725 is half of 1.45, so the collider's underside rests on the ground at y = 0.
        EXPECT_LT(glm::length(col[0].position + col[0].size * 0.5f - Vec3(p.x, 0.725f, p.z)), 1e-4f);
        std::optional<AABB> drawn = car->world_bounds();
        ASSERT_TRUE(drawn);
        EXPECT_NEAR(drawn->end().y, 1.30f, 1e-3f) << "the roof's top";
        EXPECT_NEAR(drawn->position.y, 0.0f, 0.01f) << "on its tyres (a 14-sided rim stands a little high)";
        // The drawn car runs along whichever axis its front points to. It is 4.40 m long inside a
        // 4.6 m collider, and 1.30 m high inside 1.45 m.
        const float length = std::abs(c.front.x) > 0.5f ? drawn->size.x : drawn->size.z;
        EXPECT_NEAR(length, 4.40f, 1e-3f) << "the body with its light strips";
        int lit = 0;
        for (auto* mi : all_of<MeshInstance3D>(car)) {
            auto* m = dynamic_cast<StandardMaterial*>(mi->material_override().get());
            // The strong green part tells the headlights from the other light strip; exactly one
            // mesh may pass.
            if (m && m->emission_enabled && m->emission.g > 0.8f) {
                EXPECT_GT(glm::dot(mi->global_position() - p, c.front), 2.1f) << "headlights in front";
                ++lit;
            }
        }
        EXPECT_EQ(lit, 1);
        EXPECT_EQ(all_of<MeshInstance3D>(car).size(), 14u) << "4 boxes, 4 tyres, 4 hubs, 2 light strips";
    }
    // Each paint its own colour, whatever car came first.
    for (const Color& paint : Maps::CAR_PAINTS) {
        Node3D root;
        Node3D* car = Maps::_city_car(&root, Vec3(0.0f), 0.0f, paint, nullptr);
        // Relies on the painted body being the first mesh in tree order; adding another part
        // before it would make this read the wrong material.
        auto* body =
            dynamic_cast<StandardMaterial*>(all_of<MeshInstance3D>(car)[0]->material_override().get());
        ASSERT_TRUE(body);
        EXPECT_EQ(body->albedo, paint);
    }
}

TEST(Maps, CityShopfrontDrawsInOrderAndStandsOnItsFace) {
    DataRoot data;
    const Vec3 p(100.0f, 0.16f, 50.0f);
    const float w = 20.0f, d = 12.0f, h = 8.0f;
    for (int side = 0; side < 4; ++side) {
        Node3D root;
        Rng rng(5);
        // Copied before the call because _city_shopfront advances the caller's generator.
        const Rng start = rng;
        Maps::_city_shopfront(&root, p, w, d, h, rng, side);
        EXPECT_EQ(draws_between(start, rng), 2) << "the count, then the awning of the one side";
        std::vector<Node3D*> fronts = root.find_all_by_name("Shopfront");
        ASSERT_EQ(fronts.size(), 1u);
        // The awning's slab leans out of the face; the window lies on it, 0.92 of the face wide.
        static const Vec3 OUT[] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
        // Sides 0 and 1 face along z, so the face lies d / 2 = 6 m out and is 20 m wide; sides 2
        // and 3 face along x, 10 m out and 12 m wide. The window is thus expected 6.09 m out and
        // 18.4 m wide, or 10.09 m out and 11.04 m wide.
        const float half = side < 2 ? d * 0.5f : w * 0.5f;
        const float face_w = side < 2 ? w : d;
        auto parts = all_of<MeshInstance3D>(fronts[0]);
        // The window has to stay the first mesh under "Shopfront", as it is found by position in
        // the tree.
        const std::optional<AABB> window = parts[0]->world_bounds();
        ASSERT_TRUE(window);
        EXPECT_NEAR(glm::dot(window->center() - p, OUT[side]), half + 0.09f, 1e-3f) << side;
        EXPECT_NEAR(side < 2 ? window->size.x : window->size.z, 0.92f * face_w, 1e-3f) << side;
        // The awning is told by its material being drawn from both sides, and one such part must
        // reach more than 1.4 m beyond the face.
        bool awning_out = false;
        for (auto* mi : parts)
            if (auto* m = dynamic_cast<StandardMaterial*>(mi->material_override().get());
                m && m->cull == CullMode::Disabled)
                awning_out |= glm::dot(mi->global_position() - p, OUT[side]) > half + 1.4f;
        EXPECT_TRUE(awning_out) << side;
    }
    for (int seed = 1; seed < 6; ++seed) {
        Node3D root;
        Rng rng(static_cast<uint64_t>(seed));
        const Rng start = rng;
        // Without a side the function chooses for itself, which costs the extra draws for the
        // order: five in all for one shopfront, six for two.
        Maps::_city_shopfront(&root, p, w, d, h, rng);
        const int n = static_cast<int>(root.find_all_by_name("Shopfront").size());
        EXPECT_TRUE(n == 1 || n == 2);
        EXPECT_EQ(draws_between(start, rng), 4 + n) << "three for the side order, the count, one a side";
    }
    Node3D low;
    Rng rng(5);
    const Rng start = rng;
    // Just under the limit. The generator must be left untouched as well, or a low building would
    // shift everything drawn after it.
    Maps::_city_shopfront(&low, p, w, d, 4.9f, rng);
    EXPECT_EQ(low.child_count(), 0u);
    EXPECT_EQ(draws_between(start, rng), 0) << "a building under 5 m draws nothing";
}

TEST(Maps, CityShopfrontPostsFollowTheFrontWidth) {
    DataRoot data;
    struct Case {
        float width;
        size_t posts;
    };
    // The count grows with the width from two posts and stops at five: 20 m and 40 m give the same
    // number.
    static const Case CASES[] = {{4.0f, 2}, {7.8f, 3}, {12.0f, 4}, {20.0f, 5}, {40.0f, 5}};
    for (const Case& c : CASES) {
        Node3D root;
        Rng rng(1);
        // Side 1 faces along z, so the width argument is the width of the front being measured.
        Maps::_city_shopfront(&root, Vec3(0.0f), c.width, 10.0f, 8.0f, rng, 1);
        size_t posts = 0;
        // Posts are recognised by the exact size held in their mesh. That works on a shopfront
        // fresh from the helper, before any merging swaps box meshes for a scaled unit box.
        for (auto* mi : all_of<MeshInstance3D>(&root))
            posts += mi->mesh()->params().size == Vec3(0.09f, 2.9f, 0.16f);
        EXPECT_EQ(posts, c.posts) << c.width;
    }
}

TEST(Maps, MergedBoxesDrawPerMaterialAndStillCollideOneByOne) {
    DataRoot data;
    auto red = Maps::_mat(Color(0.9f, 0.1f, 0.1f));
    auto blue = Maps::_mat(Color(0.1f, 0.1f, 0.9f));
    Node3D root;
    Maps::_box_mat(&root, Vec3(0, 1, 0), Vec3(2, 2, 2), red);
    auto* turned = root.emplace_child<Node3D>("Turned");
    turned->set_transform(Transform3D(Transform3D::basis_from_euler_yxz(Vec3(0, 0.5f, 0)), Vec3(10, 0, 0)));
    // Tilted inside a parent that is itself turned and moved, so a merge that dropped either
    // rotation or the offset would change its collision shape.
    Maps::_box_mat(turned, Vec3(0, 0.5f, 3), Vec3(1, 1, 4), red)->set_rotation(Vec3(0.3f, 0, 0));
    Maps::_box_mat(&root, Vec3(-5, 2, 0), Vec3(3, 4, 1), blue);
    Maps::_box_mat(&root, Vec3(-9, 0, 0), Vec3(1, 0.02f, 1), blue)->set_cast_shadow(false);  // paint
    // Kept: a box that holds something, and the boxes of a placed model.
    MeshInstance3D* holder = Maps::_box_mat(&root, Vec3(0, 5, 0), Vec3(1, 1, 1), blue);
    Maps::_cyl(holder, Vec3(0), 0.2f, 0.2f, 1.0f, Color(1, 1, 1));
    auto* model = root.emplace_child<Node3D>("Model");
    model->set_tag("model", "x.glb");
    Maps::_box_mat(model, Vec3(0, 0, 9), Vec3(1, 1, 1), red);

    // The exact boxes before merging, for comparison.
    auto shapes = [](Node3D& tree_root) {
        // Collision is built on a copy, so the MapCollision child never enters the tree that is
        // about to be merged and counted.
        std::unique_ptr<Node3D> copy = tree_root.duplicate();
        MapCollision::build(copy.get());
        std::vector<std::pair<Vec3, Vec3>> out;  // half extents, centre
        auto* body = dynamic_cast<StaticBody3D*>(copy->find_child("MapCollision", false));
        for (const auto& c : body->children()) {
            auto* s = dynamic_cast<CollisionShape3D*>(c.get());
            // The holder's cylinder may give another kind of shape; only boxes are compared.
            if (s->shape()->kind() == CollisionShape::Kind::Box)
                out.push_back({s->shape()->half_extents(), s->placement().origin});
        }
        // Merging changes the order of the nodes, so the shapes are lined up by centre instead.
        // Several boxes share x = 0, which is why y and z break ties.
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) {
            return std::tie(a.second.x, a.second.y, a.second.z) <
                   std::tie(b.second.x, b.second.y, b.second.z);
        });
        return out;
    };
    auto before = shapes(root);
    // Two red boxes can share one instanced draw. The two free blue ones differ in their shadow
    // switch, so each is alone in its group.
    Maps::_merge_boxes(&root);
    auto after = shapes(root);

    auto multis = all_of<MultiMeshInstance3D>(&root);
    ASSERT_EQ(multis.size(), 1u) << "one instanced box for the material with several boxes";
    EXPECT_EQ(multis[0]->material_override(), red);
    EXPECT_EQ(multis[0]->instance_count(), 2u);
    EXPECT_TRUE(multis[0]->has_tag("xforms"));
    // A lone box of its material and shadow switch: the one shared unit box, scaled to its size.
    std::vector<MeshInstance3D*> lone;
    // The holder is a direct child too and is left out by pointer; the model's box sits one level
    // deeper and is not seen here.
    for (const auto& c : root.children())
        if (auto* mi = dynamic_cast<MeshInstance3D*>(c.get()); mi && mi != holder) lone.push_back(mi);
    ASSERT_EQ(lone.size(), 2u);
    EXPECT_EQ(lone[0]->mesh(), lone[1]->mesh());
    EXPECT_EQ(lone[0]->mesh()->params().size, Vec3(1.0f));
    EXPECT_LT(glm::length(lone[0]->scale() - Vec3(3, 4, 1)), 1e-5f);
    EXPECT_TRUE(lone[0]->cast_shadow());
    EXPECT_FALSE(lone[1]->cast_shadow()) << "a box without a shadow keeps it off";
    EXPECT_EQ(holder->parent(), &root) << "a box with children stays";
    EXPECT_EQ(model->child_count(), 1u) << "a model keeps its meshes";
    EXPECT_EQ(turned->child_count(), 0u);
    // Must stop the test on a mismatch, since the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_LT(glm::length(before[i].first - after[i].first), 1e-4f) << i;
        EXPECT_LT(glm::length(before[i].second - after[i].second), 1e-4f) << i;
    }
}

TEST(Maps, CityStreetLampsLightTheNearestAtNightOnlyWithTheirModel) {
    for (bool with_model : {true, false}) {
        DataRoot data;
        if (with_model) write_lamp(data);
        MapMeta meta = Maps::build(CITY, 1.0f);
        SceneTree tree;
        // The node moves into the tree and leaves meta.node empty, but the spawn and the other
        // fields of meta stay usable.
        Node3D* map = tree.root()->add_child(std::move(meta.node));
        std::vector<Node3D*> lamps;
        for (Node3D* n : map->find_all_by_tag("model"))
            if (n->tag("model")->get<std::string>() == LAMP) lamps.push_back(n);
        EXPECT_EQ(lamps.size(), with_model ? 110u : 0u);
        auto* fx = map->emplace_child<WorldFx>();
        // The hour and the spawn are set before setup, which places the lights that are counted
        // next.
        fx->time_of_day = "night";
        fx->spawn = meta.spawn;
        fx->setup(map);
        auto lights = all_of<OmniLight3D>(fx);
        // There are 110 lamps but at most 64 lights, so setup has to choose among them.
        ASSERT_EQ(lights.size(), with_model ? 64u : 0u);
        if (!with_model) continue;
        // The 64 nearest of the spawn: none farther than any lamp left dark.
        std::vector<float> dist;
        for (Node3D* l : lamps) dist.push_back(glm::length(l->global_position() - meta.spawn));
        // After sorting, dist[63] is the distance of the 64th nearest lamp, the farthest one that
        // may be lit.
        std::sort(dist.begin(), dist.end());
        for (OmniLight3D* light : lights) {
            // Takes off 5 - 0.45 = 4.55 m to get from the light back to the lamp's foot. The 0.2 m
            // allowed below covers a light that is not exactly above that foot.
            Vec3 foot = light->global_position() - Vec3(0.0f, 4.55f, 0.0f);
            EXPECT_LE(glm::length(Vec3(foot.x, 0.0f, foot.z) - meta.spawn), dist[63] + 0.2f);
            EXPECT_NEAR(foot.y, 0.0f, 1e-3f) << "0.45 m below a 5 m lamp's top";
        }
        bool ahead = false;
        for (OmniLight3D* light : lights)
            ahead |= glm::length(light->global_position() - Vec3(0, 4.55f, -6.4f)) < 1e-3f;
        EXPECT_TRUE(ahead) << "the lamp on the spawn's own street, 18.4 m ahead";
    }
}

TEST(Maps, CityCollisionStopsTheDroneAtATowerAndLeavesTheOpenStreetsFree) {
    DataRoot data;
    write_lamp(data);
    MapMeta meta = Maps::build(CITY, 1.0f);
    SceneTree tree;
    tree.root()->add_child(std::move(meta.node));
    const CollisionWorld* world = CollisionWorld::of(&tree);
    ASSERT_TRUE(world);

    // Sweeps of a drone-sized box on the map layer.
    BoxQuery drone(Vec3(0.15f, 0.05f, 0.15f), MapCollision::LAYER);
    struct Sweep {
        const char* what;
        Vec3 from, to;
        bool clear;
    };
    // At y = 2 a sweep runs into the 5 m lamps, and at y = 6.5 it passes over them. Each blocked
    // path has a clear counterpart, so a world that stops everything or nothing fails.
    static const Sweep SWEEPS[] = {
        {"the lamp-free street x = 44, end to end", {44, 2, 230}, {44, 2, -230}, true},
        {"the east-west street z = 44 between its lamps", {230, 2, 44}, {-230, 2, 44}, true},
        {"the spawn's street meets the lamp on its centre line", {0, 2, 12}, {0, 2, -30}, false},
        {"above the lamps down the spawn's street", {0, 6.5f, 12}, {0, 6.5f, -230}, true},
        {"across into the towers of the block (22, 22)", {44, 10, 22}, {0, 10, 22}, false},
    };
    for (const Sweep& s : SWEEPS) {
        // The motion is given relative to the start. `safe` is the fraction of it that can be
        // travelled, so 1 means the whole path is free.
        std::optional<CastFractions> f =
            drone.cast_motion(world, Transform3D::translated(s.from), s.to - s.from);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->safe >= 1.0f, s.clear) << s.what << " stops at " << f->safe;
    }

    // A drone flying at a tower wall at 15 m/s ends against it, never inside.
    float face = 0.0f;
    // Of the buildings that the line z = 22 cuts through on this block, takes the wall farthest
    // towards +x, which is the one the drone meets when flying towards -x. With no match the face
    // stays 0 and the check below stops the test.
    for (const ColliderBox& c : buildings(meta))
        if (c.position.z < 22.0f && c.end().z > 22.0f && c.position.x < 40.0f && c.end().x > 22.0f)
            face = std::max(face, c.end().x);
    ASSERT_GT(face, 30.0f) << "a tower stands on the block";
    // A fixed seed makes the flight repeat if the physics draws random numbers.
    global_rng().set_seed(3);
    QuadPhysics q;
    q.spawn_pos = DVec3(face + 1.5, 12.0, 22.0);
    q.spawn_yaw = PI * 0.5;  // facing -x
    q.reset();
    // Set after reset, so the run begins at this speed whatever reset does to the velocity.
    q.vel = DVec3(-15.0, 0.0, 0.0);
    q.mesh_collision = true;
    q.space = world;
    double nearest = 1e9;
    // 300 steps of 1/600 s are half a second. At 15 m/s that is 7.5 m, five times the 1.5 m gap,
    // so the drone is certain to need the wall to stop it.
    for (int i = 0; i < 300; ++i) {
        q.step(1.0 / 600.0, Sticks{}, false, "acro");
        // Keeps the closest approach rather than the last position, because the drone may bounce
        // off and a brief dip into the wall must still count.
        nearest = std::min(nearest, q.pos.x);
    }
    EXPECT_GT(nearest, face) << "the wall holds";
    EXPECT_LT(nearest, face + 0.5) << "it reached the wall";
}

TEST_F(MapsRender, CityFromTheSpawnByDayAtNightAndInRain) {
    DataRoot data;
    write_skies(data);
    write_lamp(data);
    // The drone's camera over the pad's street, looking down the boulevard toward the crossing.
    const Vec3 eye(0.0f, 1.6f, 14.0f), at(0.0f, 4.0f, -40.0f);
    // All three shots share one eye and target, so differences in brightness and colour come from
    // the hour and the weather alone.
    std::vector<uint8_t> day = shoot_map(CITY, eye, at, "map", "clear", "city_day.png");
    std::vector<uint8_t> night = shoot_map(CITY, eye, at, "night", "clear", "city_night.png");
    std::vector<uint8_t> rain = shoot_map(CITY, eye, at, "map", "rain", "city_rain.png");
    // Warm lamp glow at night: pixels far redder than blue on a dark frame.
    size_t glow = 0;
    // Counts a pixel such as (200, 150, 100), as 200 is above 150 and above 100 + 60. A white one
    // such as (200, 190, 170) is bright enough but not warm enough.
    for (size_t i = 0; i < night.size(); i += 4) glow += night[i] > 150 && night[i] > night[i + 2] + 60;
    EXPECT_GT(mean_of(day), 60.0f) << "a sunset, not a black frame";
    // Measured against the day shot rather than a fixed level: with a day mean of 100, the night
    // must stay below 60.
    EXPECT_LT(mean_of(night), mean_of(day) * 0.6f) << "night is darker";
    EXPECT_GT(glow, 20u) << "the lamps glow";
    EXPECT_LT(saturation_of(rain), saturation_of(day) * 0.8f) << "rain greys the sunset";
    EXPECT_EQ(log.find("shader"), std::string::npos) << log;
}
