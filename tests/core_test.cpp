/*
 * Checks the random generator and the transform math that other code builds on. The Rng tests pin
 * the exact sequence of one seed, the bounds of each range and the seeding of the shared global
 * source; the math tests compare results within float tolerances.
 */
#include <gtest/gtest.h>

#include "engine/core/rng.h"
#include "engine/math/transform.h"

using namespace kestro;

TEST(Rng, GoldenFirstDrawsOfSeed42) {
    Rng rng(42);
    // Exact draws in order: a change to the seeding or to the step of the generator shows up here,
    // as would every replay that depends on a seed.
    const uint32_t expected[] = {3270867926u, 1795671209u, 1924641435u, 1143034755u, 4121910957u};
    for (uint32_t e : expected) EXPECT_EQ(rng.next_u32(), e);
}

TEST(Rng, RangesStayInsideTheirBounds) {
    Rng rng(7);
    bool saw_lo = false, saw_hi = false;
    for (int i = 0; i < 10000; ++i) {
        double f = rng.randf();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        double r = rng.randf_range(-2.5, 4.0);
        ASSERT_GE(r, -2.5);
        ASSERT_LT(r, 4.0);
        int64_t k = rng.randi_range(-3, 3);
        ASSERT_GE(k, -3);
        ASSERT_LE(k, 3);
        // Seven values over 10000 draws make it practically certain that both -3 and 3 turn up.
        saw_lo |= k == -3;
        saw_hi |= k == 3;
    }
    EXPECT_TRUE(saw_lo && saw_hi) << "both ends of an inclusive range are drawn";
}

TEST(Rng, SameSeedSameSequenceAndGlobalSourceIsSeedable) {
    global_rng().set_seed(99);
    double a = global_rng().randf();
    global_rng().set_seed(99);
    EXPECT_EQ(global_rng().randf(), a);
    Rng x(5), y(5);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(x.next_u32(), y.next_u32());
}

TEST(Transform3D, EulerYxzRoundTripAndInverse) {
    const Vec3 cases[] = {{0.3f, -1.2f, 0.5f}, {-0.7f, 2.9f, -0.1f}, {0.0f, 0.0f, 0.0f}, {1.2f, 0.4f, -2.0f}};
    for (const Vec3& e : cases) {
        Mat3 b = Transform3D::basis_from_euler_yxz(e);
        Vec3 back = Transform3D::euler_yxz_from_basis(b);
        // The matrices are compared, not the angles, because different Euler angles can describe
        // the same rotation.
        Mat3 again = Transform3D::basis_from_euler_yxz(back);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(again[c][r], b[c][r], 1e-5f);
        Transform3D t(b, Vec3(1, 2, 3));
        Vec3 p = t.inverse().xform(t.xform(Vec3(4, -5, 6)));
        EXPECT_NEAR(glm::distance(p, Vec3(4, -5, 6)), 0.0f, 1e-4f);
    }
    // Yaw 0 faces -z: a quarter turn left (positive yaw) faces -x.
    Mat3 left = Transform3D::basis_from_euler_yxz(Vec3(0, PI / 2, 0));
    Vec3 fwd = left * Vec3(0, 0, -1);
    EXPECT_NEAR(fwd.x, -1.0f, 1e-5f);
}

TEST(Transform3D, SafeNormalizeOfZeroIsZero) {
    EXPECT_EQ(safe_normalize(Vec3(0.0f)), Vec3(0.0f));
    EXPECT_NEAR(glm::length(safe_normalize(Vec3(3, 4, 0))), 1.0f, 1e-6f);
}

TEST(AABB, TransformedBoxHoldsEveryCorner) {
    AABB box(Vec3(-1, 0, -2), Vec3(2, 3, 4));
    Transform3D t(Transform3D::basis_from_euler_yxz(Vec3(0.4f, 0.9f, -0.3f)), Vec3(5, 1, -2));
    t = t.scaled_local(Vec3(2, 1, 0.5f));
    AABB out = box.transformed(t);
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose a side per axis: i = 5 takes the end in x and z and the start in y.
        Vec3 c(i & 1 ? box.end().x : box.position.x, i & 2 ? box.end().y : box.position.y,
               i & 4 ? box.end().z : box.position.z);
        // Growing the box by 1e-4 absorbs float rounding for corners that lie exactly on its
        // faces.
        EXPECT_TRUE(out.grown(1e-4f).contains(t.xform(c)));
    }
}
