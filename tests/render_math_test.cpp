#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/rng.h"
#include "engine/render/light_clusters.h"
#include "engine/render/shadow_cascades.h"

using namespace kestro;

namespace {

Mat4 camera_at(const Vec3& pos, const Vec3& target) {
    return glm::inverse(glm::lookAt(pos, target, Vec3(0, 1, 0)));
}

}  // namespace

TEST(LightClusters, EveryLightThatReachesAPointIsListedInItsCluster) {
    // Conservative culling is the whole contract: a missed light is a visible hole in the lighting.
    Rng rng;
    rng.set_seed(5);
    std::vector<PointLight> lights;
    for (int i = 0; i < 64; ++i) {
        PointLight l;
        l.position = Vec3(rng.randf_range(-60, 60), rng.randf_range(0, 8), rng.randf_range(-120, 10));
        l.range = rng.randf_range(2, 16);
        lights.push_back(l);
    }
    const Mat4 world = camera_at(Vec3(0, 4, 8), Vec3(0, 1, -30));
    const Mat4 view = glm::inverse(world);
    LightClusters lc;
    lc.build(lights, view, 1.2f, 16.0f / 9.0f, 0.05f, 800.0f);
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        Vec3 p(rng.randf_range(-60, 60), rng.randf_range(0, 8), rng.randf_range(-120, 10));
        int c = lc.cluster_of(Vec3(view * Vec4(p, 1)));
        if (c < 0) continue;
        for (uint32_t li = 0; li < lights.size(); ++li) {
            if (glm::distance(p, lights[li].position) >= lights[li].range) continue;
            auto first = lc.indices().begin() + lc.offsets()[c];
            auto last = first + lc.counts()[c];
            ASSERT_NE(std::find(first, last, li), last) << "light " << li << " misses cluster " << c;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(LightClusters, LightsOutsideTheViewAreListedNowhereAndListsStaySmall) {
    std::vector<PointLight> lights;
    lights.push_back({Vec3(0, 0, 30), 5.0f});     // behind the camera
    lights.push_back({Vec3(0, 0, -5000), 5.0f});  // past the far plane
    lights.push_back({Vec3(0, 0, -20), 0.0f});    // no range
    for (int i = 0; i < 64; ++i) lights.push_back({Vec3(-40.0f + i * 1.25f, 0, -40), 2.0f});
    LightClusters lc;
    lc.build(lights, Mat4(1.0f), 1.2f, 16.0f / 9.0f, 0.05f, 1000.0f);
    size_t most = 0;
    for (int c = 0; c < LightClusters::COUNT; ++c) most = std::max<size_t>(most, lc.counts()[c]);
    for (uint32_t li : lc.indices()) EXPECT_GE(li, 3u);
    // 64 small lights in a row across the view: a cluster sees a handful, not all of them.
    EXPECT_LT(most, 16u);
    EXPECT_GT(most, 0u);
}

TEST(LightClusters, ListsHoldLittleMoreThanTheLightsThatReachTheirPoints) {
    // Every listed light is a loop turn for each pixel of the cluster: lamps over a field must not
    // be listed far from where they shine.
    Rng rng;
    rng.set_seed(11);
    std::vector<PointLight> lights;
    for (int i = 0; i < 64; ++i)
        lights.push_back({Vec3(rng.randf_range(-60, 60), 3.5f, rng.randf_range(-120, 0)), 16.0f});
    const Mat4 view = glm::inverse(camera_at(Vec3(0, 6, 12), Vec3(0, 1, -40)));
    LightClusters lc;
    lc.build(lights, view, deg_to_rad(75.0f), 16.0f / 9.0f, 0.05f, 1500.0f);
    int listed = 0, reaching = 0;
    for (int i = 0; i < 4000; ++i) {
        const Vec3 ground(rng.randf_range(-60, 60), 0.0f, rng.randf_range(-120, 0));
        const int c = lc.cluster_of(Vec3(view * Vec4(ground, 1)));
        if (c < 0) continue;
        listed += static_cast<int>(lc.counts()[c]);
        for (const PointLight& l : lights) reaching += glm::distance(ground, l.position) < l.range;
    }
    ASSERT_GT(reaching, 1000);
    EXPECT_LT(listed, reaching * 2) << "listed " << listed << " for " << reaching << " that reach";
}

TEST(LightClusters, AttenuationIsTheInverseSquareCutToZeroAtTheRange) {
    struct Case {
        float d, range, exp, want;
    } cases[] = {{0.0f, 16, 1.4f, 1.0f},
                 {0.5f, 16, 1.4f, 0.9986f},
                 {4.0f, 1e6f, 1.0f, 1.0f / 16.0f},
                 {8.0f, 16, 1.0f, 0.75f / 64},
                 {8.0f, 16, 2.0f, 0.5625f / 64},
                 {16, 16, 1.4f, 0.0f},
                 {20, 16, 1.4f, 0.0f},
                 {1, 0, 1.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(light_attenuation(c.d, c.range, c.exp), c.want, 1e-4f) << c.d;
}

TEST(ShadowCascades, SplitsGrowFromTheNearPlaneToTheShadowDistance) {
    auto s = ShadowCascades::split_distances(0.05f, 260.0f);
    EXPECT_FLOAT_EQ(s.front(), 0.05f);
    EXPECT_FLOAT_EQ(s.back(), 260.0f);
    for (int i = 1; i <= ShadowCascades::COUNT; ++i) EXPECT_GT(s[i], s[i - 1]);
    // Near cascades are much smaller than even splits, so the shadow near the drone stays sharp.
    EXPECT_LT(s[1], 260.0f / 4.0f * 0.5f);
}

TEST(ShadowCascades, ViewsCoverTheirSliceKeepTheirTexelSizeAndTrackMoves) {
    ShadowCascades sc;
    ShadowCascades::Camera cam;
    cam.world = camera_at(Vec3(0, 2, 0), Vec3(0, 2, -10));
    const Vec3 sun = glm::normalize(Vec3(0.3f, -1.0f, -0.4f));
    sc.update(cam, sun, 260.0f, 1024);
    for (int i = 0; i < ShadowCascades::COUNT; ++i) {
        EXPECT_TRUE(sc.moved(i));
        sc.mark_drawn(i);
        // A point on the view axis inside the slice lands inside the cascade's map.
        float d = 0.5f * ((i == 0 ? 0.05f : sc.split_far(i - 1)) + sc.split_far(i));
        Vec4 p = sc.view_proj(i) * Vec4(0, 2, -d, 1);
        EXPECT_LT(std::abs(p.x / p.w), 1.0f);
        EXPECT_LT(std::abs(p.y / p.w), 1.0f);
        EXPECT_LT(std::abs(p.z / p.w), 1.0f);
    }
    // The same view again moves nothing; turning on the spot keeps every cascade's texel size.
    std::array<float, ShadowCascades::COUNT> texels{};
    for (int i = 0; i < ShadowCascades::COUNT; ++i) texels[i] = sc.texel_size(i);
    sc.update(cam, sun, 260.0f, 1024);
    for (int i = 0; i < ShadowCascades::COUNT; ++i) EXPECT_FALSE(sc.moved(i)) << i;
    cam.world = camera_at(Vec3(0, 2, 0), Vec3(10, 2, 0));
    sc.update(cam, sun, 260.0f, 1024);
    for (int i = 0; i < ShadowCascades::COUNT; ++i) {
        EXPECT_FLOAT_EQ(sc.texel_size(i), texels[i]);
        EXPECT_TRUE(sc.moved(i)) << i;
        sc.mark_drawn(i);
    }
    sc.invalidate();
    for (int i = 0; i < ShadowCascades::COUNT; ++i) EXPECT_TRUE(sc.moved(i)) << i;
}
