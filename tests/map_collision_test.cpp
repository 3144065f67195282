/*
 * Builds small maps out of mesh nodes, runs MapCollision::build on them and checks the static body
 * and collision shapes it adds. The helpers make materials, layered triangle meshes and mesh
 * nodes, and Built holds the map root with the number of shapes returned. The tests cover which
 * materials count as solid, how shapes are shared or baked, what is skipped, and where the shapes
 * end up, in one case by casting rays through a real collision world.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "scripts/map_collision.h"

using namespace kestro;

namespace {

// Makes a fresh material on each call, so an edit cannot leak into another case. The edit is
// optional and is tested first, since calling an empty std::function throws.
std::shared_ptr<StandardMaterial> standard(std::function<void(StandardMaterial&)> edit = {}) {
    auto m = std::make_shared<StandardMaterial>();
    if (edit) edit(*m);
    return m;
}

std::shared_ptr<StandardMaterial> cut_out() {
    return standard([](StandardMaterial& m) { m.transparency = Transparency::AlphaScissor; });
}

// One horizontal triangle per surface at heights 0, 1, 2...
std::shared_ptr<Mesh> layered_mesh(size_t surfaces, const std::string& name = "") {
    auto mesh = std::make_shared<Mesh>();
    for (size_t i = 0; i < surfaces; ++i) {
        float y = static_cast<float>(i);
        MeshSurface s;
        // The triangle spans z from -1 to 1 and has its tip at x = 0, so a vertical ray at x = 0
        // crosses it at any z in between. The ray probes further down rely on this.
        s.vertices = {{-1, y, -1}, {1, y, -1}, {0, y, 1}};
        mesh->add_surface(std::move(s));
    }
    mesh->set_resource_name(name);
    return mesh;
}

// The parent owns the new node; the returned pointer lets a test move it, tag it or hang children
// below it.
MeshInstance3D* add_mesh(Node3D* parent, std::shared_ptr<Mesh> mesh,
                         std::shared_ptr<Material> override_mat = {}) {
    auto* node = parent->emplace_child<MeshInstance3D>("mesh", std::move(mesh));
    if (override_mat) node->set_material_override(std::move(override_mat));
    return node;
}

// A map under test. The root is owned here until a test moves it into a scene tree; after that
// body() and shape() must not be called, as they go through the root.
struct Built {
    std::unique_ptr<Node3D> root = std::make_unique<Node3D>("map");
    int count = 0;
    StaticBody3D* body() const {
        return dynamic_cast<StaticBody3D*>(root->find_child("MapCollision", false));
    }
    // The index is the order in which the shapes were added. It needs a finished build, because
    // body() is null before that.
    CollisionShape3D* shape(size_t i) const { return dynamic_cast<CollisionShape3D*>(body()->child(i)); }
    void build() { count = MapCollision::build(root.get()); }
};

}  // namespace

// Asks is_solid directly and then builds a one-mesh map, so the rule and its use in the build
// cannot drift apart. Blending alone does not make a material passable: only the blended material
// that is also unshaded is skipped, while shaded glass stays solid.
TEST(MapCollision, SolidAndNonSolidMaterials) {
    struct Case {
        const char* what;
        std::shared_ptr<Material> material;
        bool solid;
    };
    auto shader = [](bool alpha) {
        auto m = std::make_shared<ShaderMaterial>("grass");
        m->writes_alpha = alpha;
        return m;
    };
    const Case cases[] = {
        {"no material", nullptr, true},
        {"opaque", standard(), true},
        {"cut-out leaves", cut_out(), false},
        {"alpha hash", standard([](StandardMaterial& m) { m.transparency = Transparency::AlphaHash; }),
         false},
        {"billboard", standard([](StandardMaterial& m) { m.billboard = BillboardMode::FixedY; }), false},
        {"unshaded see-through moon", standard([](StandardMaterial& m) {
             m.transparency = Transparency::AlphaBlend;
             m.unshaded = true;
         }),
         false},
        {"shaded lamp glass",
         standard([](StandardMaterial& m) { m.transparency = Transparency::AlphaBlend; }), true},
        {"unshaded opaque", standard([](StandardMaterial& m) { m.unshaded = true; }), true},
        {"shader writing alpha", shader(true), false},
        {"shader without alpha", shader(false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MapCollision::is_solid(c.material.get()), c.solid);
        Built map;
        add_mesh(map.root.get(), layered_mesh(1), c.material);
        map.build();
        EXPECT_EQ(map.count, c.solid ? 1 : 0);
        // The body is there even when no shape was made, with its layer set and a mask of 0.
        ASSERT_NE(map.body(), nullptr);
        EXPECT_EQ(map.body()->collision_layer(), MapCollision::LAYER);
        EXPECT_EQ(map.body()->collision_mask(), 0u);
    }
}

// A map with nothing solid still gets its body, just without children. The water is excluded by
// its tag and not by its material, as the plane has none.
TEST(MapCollision, FoliageWaterAndLightsMakeAnEmptyBody) {
    Built map;
    add_mesh(map.root.get(), PrimitiveMesh::quad({2, 4}), cut_out());
    auto* water = add_mesh(map.root.get(), PrimitiveMesh::plane({100, 100}));
    water->set_tag("no_collide", true);
    add_mesh(water, PrimitiveMesh::box({1, 1, 1}));  // the whole subtree of a water plane is skipped
    map.root->emplace_child<OmniLight3D>("lamp");
    map.build();
    EXPECT_EQ(map.count, 0);
    ASSERT_NE(map.body(), nullptr);
    EXPECT_EQ(map.body()->child_count(), 0u);
    EXPECT_EQ(map.root->children().back().get(), map.body()) << "added after the walk";
}

// Four mesh nodes give three shapes, numbered in walk order. The two pines share one shape and
// differ only in placement, and the ground node with the cut-out override adds nothing and uses up
// no number.
TEST(MapCollision, MixedSurfacesShareOneSoupOfTheSolidTriangles) {
    Built map;
    auto tree_mesh = layered_mesh(2, "pine");
    tree_mesh->set_surface_material(0, standard());  // trunk
    tree_mesh->set_surface_material(1, cut_out());   // crown
    add_mesh(map.root.get(), tree_mesh);
    add_mesh(map.root.get(), tree_mesh)->set_position({10, 0, 0});
    auto ground = layered_mesh(1);
    add_mesh(map.root.get(), ground, standard());
    add_mesh(map.root.get(), ground, cut_out());  // mask "0": nothing, no cache entry
    map.build();
    ASSERT_EQ(map.count, 3);
    EXPECT_EQ(map.shape(0)->name(), "S0_pine");
    EXPECT_EQ(map.shape(1)->name(), "S1_pine");
    // The ground mesh has an empty resource name, so the shape is named after "ArrayMesh" instead.
    EXPECT_EQ(map.shape(2)->name(), "S2_ArrayMesh");
    EXPECT_EQ(map.shape(0)->shape()->triangle_count(), 1u) << "only the trunk";
    EXPECT_EQ(map.shape(0)->shape(), map.shape(1)->shape());
    EXPECT_EQ(map.shape(1)->placement().origin, Vec3(10, 0, 0));
    EXPECT_NE(map.shape(0)->shape(), map.shape(2)->shape());

    Built again;  // the cache lives for one build: a new map gets its own shape
    add_mesh(again.root.get(), tree_mesh);
    again.build();
    EXPECT_NE(again.shape(0)->shape(), map.shape(0)->shape());
}

// Scale is folded into a box's extents. A triangle soup keeps a uniform scale in its placement and
// so stays shareable, but a non-uniform scale is baked into a copy of its vertices.
TEST(MapCollision, BoxesAreExactUnderAnyScaleAndSoupsAreBakedUnderNonUniformScale) {
    Built map;
    map.root->set_position({0, 1, 0});  // the root's own transform counts
    auto* box = add_mesh(map.root.get(), PrimitiveMesh::box({1, 2, 1}));
    box->set_transform(
        Transform3D(Transform3D::basis_from_euler_yxz({0, 0.5f, 0}), {5, 0, 0}).scaled_local({2, 1, 3}));
    auto soup_mesh = layered_mesh(1);
    auto* even = add_mesh(map.root.get(), soup_mesh);
    even->set_transform(Transform3D(Mat3(2.0f), {0, 0, 20}));
    auto* stretched = add_mesh(map.root.get(), soup_mesh);
    stretched->set_transform(Transform3D(Mat3(1.0f), {0, 0, 40}).scaled_local({1, 1, 4}));
    map.build();
    ASSERT_EQ(map.count, 3);
    const CollisionShape& b = *map.shape(0)->shape();
    EXPECT_EQ(b.kind(), CollisionShape::Kind::Box);
    // The box measures 1 x 2 x 1 and is scaled by 2, 1 and 3, giving 2 x 2 x 3 and half extents of
    // 1, 1 and 1.5.
    EXPECT_NEAR(b.half_extents().x, 1.0f, 1e-5f);
    EXPECT_NEAR(b.half_extents().y, 1.0f, 1e-5f);
    EXPECT_NEAR(b.half_extents().z, 1.5f, 1e-5f);
    EXPECT_NEAR(glm::length(map.shape(0)->placement().scale() - Vec3(1)), 0.0f, 1e-5f);
    // The node stands at (5, 0, 0) and the root is raised by 1, which adds up to (5, 1, 0).
    EXPECT_EQ(map.shape(0)->placement().origin, Vec3(5, 1, 0));
    EXPECT_NEAR(map.shape(1)->placement().scale().x, 2.0f, 1e-5f) << "shared soup placed at its scale";
    EXPECT_EQ(map.shape(2)->placement().origin, Vec3(0)) << "baked soup sits at the identity";
    EXPECT_NE(map.shape(1)->shape(), map.shape(2)->shape());

    SceneTree tree;
    // The world is looked up through a tree, so the map has to move into one. This empties
    // map.root, which is why the shape checks come before it.
    tree.root()->add_child(std::move(map.root));
    CollisionWorld* world = CollisionWorld::of(&tree);
    ASSERT_NE(world, nullptr);
    struct Probe {
        Vec3 from, to;
        bool hit;
        float y;
    };
    // The box's top lies at 1 + 1 = 2. The doubled soup reaches z = 20 + 2 = 22, so 21.9 hits; the
    // stretched one reaches 40 + 4 = 44, so 43.8 hits and 45 misses. Both soups lie at the root's
    // height of 1.
    const Probe probes[] = {
        {{5, 10, 1.4f}, {5, -10, 1.4f}, true, 2.0f},  // within the box's stretched depth
        {{0, 9, 21.9f}, {0, -9, 21.9f}, true, 1.0f},  // shared soup, doubled
        {{0, 9, 43.8f}, {0, -9, 43.8f}, true, 1.0f},  // baked soup, four times as deep
        {{0, -9, 43.8f}, {0, 9, 43.8f}, true, 1.0f},  // its downward face is hit from below too
        {{0, 9, 45.0f}, {0, -9, 45.0f}, false, 0.0f},
    };
    for (const Probe& p : probes) {
        auto hit = world->ray_cast(p.from, p.to, MapCollision::LAYER);
        // Stops the test on a mismatch, so the hit is only read below when there is one.
        ASSERT_EQ(hit.has_value(), p.hit) << p.from.z;
        if (p.hit) {
            EXPECT_NEAR(hit->point.y, p.y, 0.02f) << p.from.z;
        }
    }
}

TEST(MapCollision, HiddenSubtreesAndNonTriangleSurfacesMakeNothing) {
    Built map;
    auto* hidden = map.root->emplace_child<Node3D>("hidden");
    hidden->set_visible(false);
    // A mesh under a mesh under the hidden node: hiding has to reach the whole subtree, not just
    // the direct children.
    add_mesh(add_mesh(hidden, layered_mesh(1)), PrimitiveMesh::box({1, 1, 1}));
    auto lines = std::make_shared<Mesh>();
    MeshSurface wire;
    wire.primitive = PrimitiveType::Lines;
    // Three vertices would pass for a triangle if the primitive type were ignored.
    wire.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    lines->add_surface(wire);
    wire.primitive = PrimitiveType::Points;
    lines->add_surface(wire);
    add_mesh(map.root.get(), lines);
    add_mesh(map.root.get(), lines);
    // A mesh node without a mesh must be passed over without a crash.
    add_mesh(map.root.get(), nullptr);
    map.build();
    EXPECT_EQ(map.count, 0);
}

// A filled "xforms" tag replaces the node's own instances, and an empty one falls back to them: 2
// own with 5 listed give 5 shapes, 3 own with none listed give 3.
TEST(MapCollision, InstancedMeshesUseTheirXformsTagOrTheirOwnInstances) {
    struct Case {
        size_t own, listed;
        int shapes;
    };
    for (Case c : {Case{3, 0, 3}, Case{2, 5, 5}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.own << " own, " << c.listed << " listed");
        Built map;
        auto* mm = map.root->emplace_child<MultiMeshInstance3D>("rails", PrimitiveMesh::box({0.1f, 1, 0.1f}));
        std::vector<Transform3D> own, listed;
        // Own instances run along x and listed ones along z, so a shape's origin shows which of
        // the two sources it came from.
        for (size_t i = 0; i < c.own; ++i) own.push_back(Transform3D::translated({float(i), 0, 0}));
        for (size_t i = 0; i < c.listed; ++i) listed.push_back(Transform3D::translated({0, 0, float(i)}));
        mm->set_instances(own);
        mm->set_tag("xforms", Node3D::transforms_to_json(listed));
        map.build();
        ASSERT_EQ(map.count, c.shapes);
        if (c.listed > 0) {
            // Index 4 is the last of the five listed transforms, at z = 4; the two own instances
            // could not have filled it.
            EXPECT_EQ(map.shape(4)->placement().origin, Vec3(0, 0, 4));
        }
        if (c.listed == 0 && c.own > 0) {
            EXPECT_EQ(map.shape(2)->placement().origin, Vec3(2, 0, 0));
        }
    }
}
