/*
 * Runs rays, sphere overlaps, box overlaps and box sweeps against static bodies in a real scene
 * tree. The fixture gives every test its own tree; bodies go under its root, shapes are added to
 * the bodies, and the collision world is then looked up through the tree. Queries run without a
 * frame being stepped first, so registration and removal must take effect immediately. Expected
 * values follow from the placed geometry, with boxes given by half extents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/box_query.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/collision_world.h"
#include "engine/physics/static_body_3d.h"
#include "tests/collision_fixtures.h"

using namespace kestro;

namespace {

Transform3D at(const Vec3& p) {
    return Transform3D::translated(p);
}

// A horizontal square of two triangles at height y whose front faces look down.
std::vector<Vec3> downward_square(float half, float y) {
    // The first two edges, (2h, 0, 0) and (2h, 0, 2h), have the cross product (0, -4h², 0), so
    // this vertex order makes the front face look down. Reordering the vertices would swap the
    // front and back cases tested with it.
    return {{-half, y, -half}, {half, y, -half}, {half, y, half},
            {-half, y, -half}, {half, y, half},  {-half, y, half}};
}

struct CollisionWorldTest : ::testing::Test {
    SceneTree tree;
    // The root takes ownership and the returned pointer only borrows. The body is already in the
    // tree when a test adds shapes to it.
    StaticBody3D* add_body(uint32_t layer = 1, uint32_t mask = 0) {
        auto body = std::make_unique<StaticBody3D>("Body");
        body->set_collision_layer(layer);
        body->set_collision_mask(mask);
        return tree.root()->add_child(std::move(body));
    }
    // Looked up afresh on each call, since the world disappears with its last body and a stored
    // pointer would outlive it.
    CollisionWorld* world() const { return CollisionWorld::of(&tree); }
};

}  // namespace

TEST_F(CollisionWorldTest, RayFindsTheFirstHitAndItsBodyEvenWithMaskZero) {
    StaticBody3D* body = add_body(1, 0);
    CollisionShape3D* low = body->add_shape("low", CollisionShape::make_box(Vec3(2, 0.5f, 2)), at({0, 0, 0}));
    body->add_shape("high", CollisionShape::make_box(Vec3(0.5f)), at({0, 3, 0}));
    // At x 0.2 the ray crosses both boxes and must report the upper one, whose top is 3 + 0.5 =
    // 3.5. At x 1.5 it passes beside that box, which reaches only to 0.5, and lands on the lower
    // one.
    auto hit = world()->ray_cast({0.2f, 10, 0}, {0.2f, -10, 0}, 1);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 3.5f, 0.01f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(hit->collider, body);
    auto beside = world()->ray_cast({1.5f, 10, 0}, {1.5f, -10, 0}, 1);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->shape, low);
    EXPECT_NEAR(beside->point.y, 0.5f, 0.01f);
}

TEST_F(CollisionWorldTest, QueriesSeeOnlyTheLayersOfTheirMask) {
    add_body(2)->add_shape("box", CollisionShape::make_box(Vec3(1)), at({0, 0, 0}));
    struct Case {
        uint32_t mask;
        bool hit;
    };
    // The body is on layer bit 2, so mask 3 (1 | 2) finds it and mask 1 does not.
    for (Case c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{CollisionWorld::ALL_LAYERS, true}}) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(world()->ray_cast({0, 5, 0}, {0, -5, 0}, c.mask).has_value(), c.hit);
        EXPECT_EQ(world()->overlap_sphere({0, 1.2f, 0}, 0.5f, c.mask).size(), c.hit ? 1u : 0u);
        BoxQuery box(Vec3(0.2f), c.mask);
        EXPECT_EQ(box.collide(world(), at({0, 1.1f, 0})).empty(), !c.hit);
        // The box's underside starts at 2.8 and meets the top at 1 after 1.8 of the 4 units, a
        // fraction of 0.45. A sweep that meets nothing still returns a result, with unsafe at 1.
        EXPECT_EQ(box.cast_motion(world(), at({0, 3, 0}), {0, -4, 0})->unsafe < 1.0f, c.hit);
    }
}

TEST_F(CollisionWorldTest, TriangleSoupCollidesFromBothSidesWithTheNormalFacingTheRay) {
    add_body()->add_shape("soup", CollisionShape::make_triangle_soup(downward_square(5, 2)), at({0, 0, 0}));
    struct Case {
        float from_y, to_y, normal_y;
    };
    // The downward ray strikes the back of the faces, so its expected normal is turned round to
    // point up at the ray's origin.
    for (Case c : {Case{10, -10, 1}, Case{-10, 10, -1}}) {
        auto hit = world()->ray_cast({0.3f, c.from_y, 0.7f}, {0.3f, c.to_y, 0.7f});
        ASSERT_TRUE(hit) << c.from_y;
        EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);
        EXPECT_NEAR(hit->normal.y, c.normal_y, 1e-3f);
    }
    BoxQuery box(Vec3(0.3f, 0.05f, 0.3f));
    for (float y : {2.03f, 1.97f}) {
        auto pairs = box.collide(world(), at({0, y, 0}));
        ASSERT_FALSE(pairs.empty()) << y;
        Vec3 out = pairs[0].on_collider - pairs[0].on_query;
        // The product is positive only when the push and the box centre lie on the same side of
        // the plane: at y 1.97 the offset is -0.03, so out.y must be negative too.
        EXPECT_GT(out.y * (y - 2.0f), 0.0f) << "pushes out on the side of the box centre, y " << y;
    }
}

TEST_F(CollisionWorldTest, EmptySoupMakesNoShapeAndSharedSoupScalesPerPlacement) {
    EXPECT_EQ(CollisionShape::make_triangle_soup({}), nullptr);
    EXPECT_EQ(CollisionShape::make_triangle_soup({{0, 0, 0}, {1, 0, 0}}), nullptr);
    EXPECT_EQ(CollisionShape::make_triangle_soup({{0, 0, 0}, {1, NAN, 0}, {0, 0, 1}}), nullptr);
    auto soup = CollisionShape::make_triangle_soup(downward_square(1, 1));
    ASSERT_TRUE(soup);
    EXPECT_EQ(soup->triangle_count(), 2u);
    StaticBody3D* body = add_body();
    body->add_shape("plain", soup, at({0, 0, 0}));
    // Scaling by 3 raises the soup from y 1 to y 3 and spreads it over x 7 to 13, which is why x
    // 12.5 hits and x 14 misses.
    body->add_shape("big", soup, Transform3D(Mat3(3.0f), {10, 0, 0}));
    EXPECT_NEAR(world()->ray_cast({0.5f, 9, 0}, {0.5f, -9, 0})->point.y, 1.0f, 1e-3f);
    EXPECT_NEAR(world()->ray_cast({12.5f, 9, 0}, {12.5f, -9, 0})->point.y, 3.0f, 1e-3f);
    EXPECT_FALSE(world()->ray_cast({14, 9, 0}, {14, -9, 0}));
    BoxQuery box(Vec3(0.2f, 0.05f, 0.2f));
    auto pairs = box.collide(world(), at({12.5f, 3.02f, 0}));
    ASSERT_FALSE(pairs.empty()) << "the scaled placement collides at its scaled height";
    EXPECT_NEAR(pairs[0].on_collider.y, 3.0f, 1e-3f);
    // This box spans y 0.97 to 1.07 and would touch the soup if its unscaled height were used
    // here.
    EXPECT_TRUE(box.collide(world(), at({12.5f, 1.02f, 0})).empty());
}

TEST_F(CollisionWorldTest, BodyLeavingTheTreeIsGoneAtOnceAndTheWorldWithIt) {
    for (int round = 0; round < 3; ++round) {
        StaticBody3D* body = add_body();
        for (int i = 0; i < 50; ++i)
            body->add_shape("b", CollisionShape::make_box(Vec3(0.4f)), at({i * 1.0f, 0, 0}));
        ASSERT_TRUE(world());
        // Later rounds must also count 50, not 100: bodies queued for freeing have left the world
        // although no frame has run.
        EXPECT_EQ(world()->object_count(), 50u);
        EXPECT_TRUE(world()->ray_cast({3, 5, 0}, {3, -5, 0}));
        if (round == 0) {
            auto detached = tree.root()->remove_child(body);
            EXPECT_EQ(world(), nullptr);
            tree.root()->add_child(std::move(detached));  // re-entering registers again
            EXPECT_EQ(world()->object_count(), 50u);
        }
        body->queue_free();
        EXPECT_EQ(world(), nullptr) << "no frame has run yet, round " << round;
    }
    tree.frame(1.0 / 60);
}

TEST_F(CollisionWorldTest, BodyBuiltOffTreeRegistersWhenItEnters) {
    auto body = std::make_unique<StaticBody3D>("Map");
    CollisionShape3D* s = body->add_shape("b", CollisionShape::make_box(Vec3(1)), at({0, 0, 0}));
    EXPECT_FALSE(s->is_registered());
    auto holder = std::make_unique<Node>("holder");
    // The body enters as a grandchild, so registration has to reach down through the added
    // subtree.
    holder->add_child(std::move(body));
    tree.root()->add_child(std::move(holder));
    EXPECT_TRUE(s->is_registered());
    EXPECT_TRUE(world()->ray_cast({0, 5, 0}, {0, -5, 0}));
}

TEST_F(CollisionWorldTest, SweptBoxStopsAtWallsAndRingsAtAnySpeed) {
    StaticBody3D* body = add_body();
    body->add_shape("wall", CollisionShape::make_box(Vec3(5, 5, 0.1f)), at({0, 0, 0}));
    body->add_shape("thin",
                    CollisionShape::make_triangle_soup(
                        {{-5, -5, 20}, {5, -5, 20}, {5, 5, 20}, {-5, -5, 20}, {5, 5, 20}, {-5, 5, 20}}),
                    at({0, 0, 0}));
    body->add_shape("ring", CollisionShape::make_triangle_soup(test::torus_triangles(2.6f, 0.12f)),
                    at({0, 0, 40}));
    BoxQuery box(Vec3(0.034f, 0.02f, 0.034f));  // the smallest drone's box
    struct Case {
        float target_z;  // the obstacle's surface the box must stop before
        Vec3 offset;
    };
    const Case cases[] = {
        {0.1f, {0, 0, 0}}, {20, {1, 2, 0}}, {40.12f, {2.6f, 0, 0}}, {40.12f, {0, -2.6f, 0}}};
    for (const Case& c : cases)
        for (float speed : {5.0f, 60.0f, 150.0f}) {
            SCOPED_TRACE(testing::Message() << c.target_z << " at " << speed);
            Vec3 motion(0, 0, -speed * 0.1f);  // one tenth of a second in one sweep
            // Starts the leading face 0.4 of the motion away from the surface. At speed 150 the
            // motion is 15 units, so the box starts 6 away and would end 9 beyond, far more than
            // the wall's thickness.
            Vec3 start = c.offset + Vec3(0, 0, c.target_z + 0.034f + 0.4f * -motion.z);
            auto f = box.cast_motion(world(), at(start), motion);
            ASSERT_TRUE(f);
            ASSERT_GT(f->unsafe, 0.0f);
            ASSERT_LT(f->unsafe, 1.0f);
            EXPECT_LE(f->safe, f->unsafe);
            float safe_front = start.z + motion.z * f->safe - 0.034f;
            EXPECT_NEAR(safe_front, c.target_z, 0.01f);
            // The safe position must be free of overlap, so that a mover can be placed there.
            EXPECT_TRUE(box.collide(world(), at(start + motion * f->safe)).empty());
        }
    // At y 10 the path clears the wall, which ends at y 5, so both fractions are exactly 1.
    auto clear = box.cast_motion(world(), at({0, 10, 3}), {0, 0, -1});
    EXPECT_EQ(clear->safe, 1.0f);
    EXPECT_EQ(clear->unsafe, 1.0f);
    EXPECT_FALSE(box.cast_motion(nullptr, at({0, 0, 0}), {1, 0, 0}));
}

TEST_F(CollisionWorldTest, OverlapGivesTheDeepestPairsUpToSixteen) {
    // A finely cut floor: the box rests on many triangles at once.
    std::vector<Vec3> floor;
    // Makes 400 cells of two triangles each, covering -0.5 to 0.5 in x and z.
    for (int i = -10; i < 10; ++i)
        for (int j = -10; j < 10; ++j) {
            float x = i * 0.05f, z = j * 0.05f, s = 0.05f;
            floor.insert(
                floor.end(),
                {{x, 0, z}, {x + s, 0, z + s}, {x + s, 0, z}, {x, 0, z}, {x, 0, z + s}, {x + s, 0, z + s}});
        }
    add_body()->add_shape("floor", CollisionShape::make_triangle_soup(floor), at({0, 0, 0}));
    add_body()->add_shape("post", CollisionShape::make_box(Vec3(0.1f, 1, 0.1f)), at({0.4f, 0, 0}));
    BoxQuery box(Vec3(0.2f, 0.05f, 0.2f));
    // The tilt sinks one side deeper than the other, so contact depths differ across the floor.
    // The post begins at x 0.3, beyond the box's reach of about 0.2.
    auto pairs =
        box.collide(world(), Transform3D(Transform3D::basis_from_euler_yxz({0.2f, 0, 0.1f}), {0, 0.03f, 0}));
    ASSERT_EQ(pairs.size(), 16u);
    for (const ContactPair& p : pairs) {
        Vec3 v = p.on_collider - p.on_query;
        // A zero-length difference would give no direction to push along.
        EXPECT_GT(glm::length(v), 0.0f);
    }
    EXPECT_TRUE(box.collide(world(), at({0, 0.3f, -1})).empty());
    EXPECT_TRUE(box.collide(nullptr, at({0, 0, 0})).empty());
}

TEST_F(CollisionWorldTest, SphereOverlapListsEachBodyOnce) {
    StaticBody3D* a = add_body();
    a->add_shape("a1", CollisionShape::make_box(Vec3(0.5f)), at({0, 0, 0}));
    a->add_shape("a2", CollisionShape::make_box(Vec3(0.5f)), at({1, 0, 0}));
    StaticBody3D* b = add_body();
    b->add_shape("b1", CollisionShape::make_box(Vec3(0.5f)), at({0, 0, 3}));
    // The sphere sits over the seam at x 0.5 and touches both shapes of the first body, which must
    // still be listed once.
    auto near_a = world()->overlap_sphere({0.5f, 0.8f, 0}, 0.5f);
    ASSERT_EQ(near_a.size(), 1u);
    EXPECT_EQ(near_a[0], a);
    // Reaches z 0.3 to 2.7, past the faces at 0.5 and 2.5, so it finds both bodies.
    EXPECT_EQ(world()->overlap_sphere({0.5f, 0, 1.5f}, 1.2f).size(), 2u);
    EXPECT_TRUE(world()->overlap_sphere({0, 5, 0}, 1).empty());
}
