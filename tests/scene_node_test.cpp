/*
 * Exercises scene nodes on small trees built inside each test. A three-node chain with an offset,
 * a turn and a scale serves the tests of transforms, search, visibility and duplication. The
 * remaining tests check how particular node types choose a material, compute bounds, or are found
 * by a walk from the root. Bounds are an optional result, so tests assert that a box exists before
 * reading it.
 */
#include <gtest/gtest.h>

#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/sprite_3d.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"

using namespace kestro;

namespace {
// The default tolerance absorbs the float rounding that turns and scales leave behind.
void expect_vec_near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// root (moved 10 on x) -> arm (turned 90 deg about y, scaled 2) -> a 1 x 1 x 1 box 1 m along the arm's x.
struct Chain {
    // The root owns the nodes below it. The two raw pointers only look into that tree and stay
    // valid as long as it does.
    Node3D root{"root"};
    Node3D* arm;
    MeshInstance3D* box;
    Chain() {
        root.set_position({10, 0, 0});
        arm = root.emplace_child<Node3D>("arm");
        arm->set_rotation({0, PI / 2, 0});
        arm->set_scale(Vec3(2.0f));
        box = arm->emplace_child<MeshInstance3D>("box", PrimitiveMesh::box({1, 1, 1}));
        box->set_position({1, 0, 0});
    }
};
}  // namespace

TEST(Node3D, TransformAndBoundsThroughAChain) {
    Chain c;
    // The arm turns +x onto -z and doubles it: the box sits 2 m toward -z of the root.
    expect_vec_near(c.box->global_position(), {10, 0, -2});
    expect_vec_near(c.box->global_transform().scale(), {2, 2, 2});
    expect_vec_near(c.arm->rotation(), {0, PI / 2, 0});
    auto world = c.root.world_bounds();
    ASSERT_TRUE(world);
    // The unit box is doubled to 2 a side and centred on {10, 0, -2}, so its low corner lies 1
    // less on each axis.
    expect_vec_near(world->position, {9, -1, -3});
    expect_vec_near(world->size, {2, 2, 2});
    // Without the root's own offset, relative to the identity.
    auto local = c.arm->subtree_bounds();
    ASSERT_TRUE(local);
    // The arm's own turn and scale still count, only the root's 10 on x is gone: the centre is {0,
    // 0, -2} and the low corner {-1, -1, -3}.
    expect_vec_near(local->position, {-1, -1, -3});
    // Setting a global transform lands the node there.
    c.box->set_global_transform(Transform3D::translated({0, 5, 0}));
    expect_vec_near(c.box->global_position(), {0, 5, 0});
    // Relative to the root at x = 10, the world point {0, 5, 0} is {-10, 5, 0}.
    expect_vec_near(c.box->transform_relative_to(&c.root).origin, {-10, 5, 0});
}

TEST(Node3D, BoundsSkipNodesThatDrawNothing) {
    Node3D root;
    // A tree with nothing to draw gives no box at all, rather than one of zero size at the origin.
    EXPECT_FALSE(root.world_bounds());
    root.emplace_child<DirectionalLight3D>();
    root.emplace_child<MeshInstance3D>();  // no mesh
    EXPECT_FALSE(root.world_bounds());
}

TEST(Node3D, TagsAndSearch) {
    Chain c;
    c.box->set_tag("no_collide", true);
    c.root.set_tag("model", "assets/x.glb");
    auto tagged = c.root.find_all_by_tag("no_collide");
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0], c.box);
    EXPECT_EQ(c.root.find_by_name("box"), c.box);
    // The search starts with the node it is called on, not with its children.
    EXPECT_EQ(c.root.find_by_name("root"), &c.root);
    EXPECT_EQ(c.root.find_by_name("nothing"), nullptr);
    ASSERT_NE(c.root.tag("model"), nullptr);
    EXPECT_EQ(c.root.tag("model")->get<std::string>(), "assets/x.glb");
    // A missing tag yields null, so callers must check the pointer before reading a value.
    EXPECT_EQ(c.root.tag("absent"), nullptr);
}

TEST(Node3D, TransformListTagRoundTripsAndSkipsJunk) {
    std::vector<Transform3D> xs = {Transform3D::translated({1, 2, 3}),
                                   Transform3D::from_quat(glm::angleAxis(0.5f, Vec3(0, 1, 0)), {4, 5, 6})};
    Json j = Node3D::transforms_to_json(xs);
    // Entries that are not a transform, here a string and a list too short to be one, are skipped
    // one by one and the good ones keep their order.
    j.push_back("junk");
    j.push_back(Json::array({1, 2}));
    auto back = Node3D::transforms_from_json(j);
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        expect_vec_near(back[i].origin, xs[i].origin);
        for (int k = 0; k < 3; ++k) expect_vec_near(back[i].basis[k], xs[i].basis[k]);
    }
    EXPECT_TRUE(Node3D::transforms_from_json(Json("not a list")).empty());
}

TEST(Node3D, VisibilityIsInherited) {
    Chain c;
    EXPECT_TRUE(c.box->is_visible_in_tree());
    c.arm->set_visible(false);
    // Hiding the arm leaves the box's own flag untouched. Only the query that also looks at the
    // ancestors reports it hidden.
    EXPECT_TRUE(c.box->is_visible());
    EXPECT_FALSE(c.box->is_visible_in_tree());
}

TEST(Node3D, DuplicateCopiesTheSubtreeAndSharesResources) {
    Chain c;
    auto mat = std::make_shared<StandardMaterial>();
    c.box->set_surface_override_material(0, mat);
    c.box->set_tag("model", "m");
    auto copy = c.root.duplicate();
    auto* box = dynamic_cast<MeshInstance3D*>(copy->find_by_name("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box, c.box);
    // Nodes are copied but resources are shared: the same mesh and material pointers appear in
    // both trees, so editing a mesh through one copy shows in the other.
    EXPECT_EQ(box->mesh(), c.box->mesh());
    EXPECT_EQ(box->active_material(0), mat);
    EXPECT_TRUE(box->has_tag("model"));
    expect_vec_near(box->global_position(), c.box->global_position());
}

// Each step adds a stronger source while the weaker ones stay set: the mesh's own material, then
// the node's override for that surface, then the override for the whole node.
TEST(MeshInstance3D, MaterialPrecedence) {
    auto mesh = PrimitiveMesh::box({1, 1, 1});
    auto own = std::make_shared<StandardMaterial>();
    auto surface = std::make_shared<StandardMaterial>();
    auto whole = std::make_shared<StandardMaterial>();
    mesh->set_surface_material(0, own);
    MeshInstance3D node("n", mesh);
    EXPECT_EQ(node.active_material(0), own);
    node.set_surface_override_material(0, surface);
    EXPECT_EQ(node.active_material(0), surface);
    node.set_material_override(whole);
    EXPECT_EQ(node.active_material(0), whole);
    // The mesh has a single surface, so asking for slot 3 must give null and not read past the
    // stored overrides.
    EXPECT_EQ(node.surface_override_material(3), nullptr);
}

TEST(MultiMeshInstance3D, BoundsFromInstancesOrTheFixedBox) {
    MultiMeshInstance3D mm("mm", PrimitiveMesh::box({1, 1, 1}));
    mm.set_instances({Transform3D::translated({-5, 0, 0}), Transform3D::translated({5, 2, 0})},
                     {Color(1, 0, 0)});
    // One colour was passed for two instances. The list is extended so that each instance has an
    // entry.
    EXPECT_EQ(mm.instance_colors().size(), 2u);
    auto b = mm.local_bounds();
    ASSERT_TRUE(b);
    // The box reaches half a unit around each instance: x runs from -5 - 0.5 to 5 + 0.5, and y
    // from -0.5 to 2 + 0.5.
    expect_vec_near(b->position, {-5.5f, -0.5f, -0.5f});
    expect_vec_near(b->end(), {5.5f, 2.5f, 0.5f});
    uint64_t v = mm.instances_version();
    mm.set_instance_transform(1, Transform3D::translated({0, 0, 0}));
    // Changing a single instance also raises the version, so whoever compares versions notices the
    // edit.
    EXPECT_GT(mm.instances_version(), v);
    mm.set_custom_bounds(AABB({-210, -5, -210}, {420, 50, 420}));
    // The fixed box replaces the one computed from the instances, it is not merged with it.
    expect_vec_near(mm.local_bounds()->size, {420, 50, 420});
}

TEST(Camera3D, OneCurrentCameraPerTree) {
    Node3D root;
    auto* a = root.emplace_child<Camera3D>("a");
    auto* b = root.emplace_child<Node3D>()->emplace_child<Camera3D>("b");
    // Adding cameras does not choose one. Until a camera is made current the search returns null.
    EXPECT_EQ(Camera3D::find_current(&root), nullptr);
    a->make_current();
    EXPECT_EQ(Camera3D::find_current(&root), a);
    b->make_current();
    // Making one camera current clears the other across the tree, although the two sit at
    // different depths.
    EXPECT_FALSE(a->is_current());
    EXPECT_EQ(Camera3D::find_current(&root), b);
    // A camera made current while detached, then attached, wins by being the later one.
    auto c = std::make_unique<Camera3D>("c");
    c->make_current();
    // Ownership moves to the root and c is left empty, so the returned pointer is the one to use
    // from here.
    Camera3D* cp = root.add_child(std::move(c));
    EXPECT_EQ(Camera3D::find_current(&root), cp);
}

TEST(WorldEnvironment, FoundByWalkingTheTree) {
    Node3D root;
    root.emplace_child<Node3D>();
    auto* env = root.emplace_child<Node3D>()->emplace_child<WorldEnvironment>();
    env->environment().fog.density = 0.5f;
    // The environment sits two levels down in the second branch, so the walk must go past the
    // empty first child and below the top level.
    EXPECT_EQ(WorldEnvironment::find_first(&root), env);
    EXPECT_EQ(WorldEnvironment::find_first(nullptr), nullptr);
}

TEST(DirectionalLight3D, ShinesAlongItsTurnedMinusZ) {
    DirectionalLight3D sun;
    // An x angle of -e puts the sun e above the horizon: its light travels down.
    sun.set_rotation({-0.5f, 0, 0});
    // Turning {0, 0, -1} by -0.5 about x gives y = -sin(0.5), about -0.48, and z = -cos(0.5),
    // about -0.88.
    Vec3 d = sun.direction();
    EXPECT_NEAR(d.y, -std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(d.z, -std::cos(0.5f), 1e-5f);
}

TEST(Sprite3D, BoundsCoverEveryWayItCanFace) {
    auto img = std::make_shared<Image>();
    img->width = 300;
    img->height = 400;
    img->channels = 4;
    // The expected half sizes of 1.5 and 2 make 300 x 400 pixels a sprite of 3 x 4, or 0.01 a
    // pixel.
    img->pixels.assign(300 * 400 * 4, 255);
    const struct {
        // A sprite turning about y sweeps its half width through z as well. One that turns freely
        // can point a corner along any axis, so each half extent is the corner distance, the root
        // of 1.5² + 2², which is 2.5.
        BillboardMode mode;
        Vec3 half;
    } CASES[] = {
        {BillboardMode::Disabled, {1.5f, 2.0f, 0.0f}},
        {BillboardMode::FixedY, {1.5f, 2.0f, 1.5f}},
        {BillboardMode::Enabled, {2.5f, 2.5f, 2.5f}},  // the corners sit 2.5 m from the centre
    };
    for (const auto& c : CASES) {
        Sprite3D sprite;
        sprite.texture = std::make_shared<Texture>(img);
        sprite.billboard = c.mode;
        auto b = sprite.local_bounds();
        ASSERT_TRUE(b);
        expect_vec_near(b->position, -c.half);
        expect_vec_near(b->end(), c.half);
    }
    Sprite3D bare;
    EXPECT_FALSE(bare.local_bounds()) << "no texture, no size: nothing drawn";
}
