/*
 * Drives the video link between a pilot and a drone on a fake clock and checks what the viewer
 * would see: link quality, the lost-signal line, the effect pass and the delayed or frozen camera
 * picture. A case places the drone by hand, then advances time through frame(), which moves the
 * clock and calls the effect's process directly, so no tree frame runs in between. Quality is
 * smoothed over time, so cases let it settle with frames() or pin it through override_q. Tree,
 * settings and effect are built anew for each case.
 */
#include "scripts/video_fx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/screen_effect.h"
#include "engine/scene/camera_3d.h"
#include "engine/ui/label.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/settings.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

constexpr double FRAME = 1.0 / 60.0;

// The root with a drone in "fly" looking through its own camera, on no map: the only collision body
// is the one a case adds. The wall clock is fake and moves with every frame.
struct VideoFxTest : ::testing::Test {
    fs::path dir;
    SceneTree tree;
    Settings* settings = nullptr;
    Main* main = nullptr;
    VideoFx* fx = nullptr;
    Drone* drone = nullptr;

    // The order matters: the folder and both variables must be in place before Paths::reload(),
    // and Settings, Controls and AudioSys join the root before Main. Physics processing is off for
    // the drone, so its position is the one a case gives it.
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        dir = fs::temp_directory_path() / ("kestro_video_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "assets");
        setenv("KESTRO_USER_DIR", (dir / "user").c_str(), 1);
        setenv("KESTRO_DATA", dir.c_str(), 1);
        Paths::reload();
        Clock::set_fake_msec(50000);
        settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        fx = main->video_fx;
        drone = main->world->emplace_child<Drone>();
        drone->set_physics_process(false);
        main->drone = drone;
        main->state = "fly";
        drone->cam()->make_current();
    }
    void TearDown() override {
        Clock::set_fake_msec(std::nullopt);
        unsetenv("KESTRO_DATA");
        fs::remove_all(dir);
    }
    void frame(double dt = FRAME) {
        // The clock takes whole milliseconds, so a 1/60 s frame moves it by 17 ms while the effect
        // is told 16.67 ms. The latency case uses 20 ms frames, which both count alike.
        Clock::advance_fake_msec(static_cast<int64_t>(std::lround(dt * 1000.0)));
        fx->process(dt);
    }
    void frames(double seconds) {
        // The 1e-9 keeps rounding in the summed steps from adding a frame: 0.5 s gives 30 frames,
        // not 31.
        for (double t = 0.0; t < seconds - 1e-9; t += FRAME) frame();
    }
    // The drone `dist` metres from the pilot's antenna along +x, its node placed too.
    void drone_at(const Vec3& p) {
        drone->set_pos(DVec3(p));
        drone->_sync_transform();
    }
    void drone_away(double dist) { drone_at(fx->pilot_point() + Vec3(static_cast<float>(dist), 0.0f, 0.0f)); }
    StaticBody3D* add_box(const Vec3& centre, const Vec3& half) {
        auto* body = tree.root()->emplace_child<StaticBody3D>("Fixture");
        body->set_collision_layer(1);
        body->add_shape("box", CollisionShape::make_box(half), Transform3D::translated(centre));
        return body;
    }
    // The unsmoothed quality is `q` less the running dip.
    double raw_for(double q) const { return std::max(0.0, q - fx->dip()); }
};

}  // namespace

TEST_F(VideoFxTest, QualityFallsWithDistanceByMode) {
    struct Case {
        const char* mode;
        double dist;
        double quality;
        const char* lost;  // the lost line once the link has settled, or empty
    };
    // The rows fit a straight fall. Analog goes from 1 at 180 m to 0 at 650 m, so 415 m gives (650
    // - 415) / 470 = 0.5; digital goes from 350 m to 1100 m, so 725 m gives 375 / 750 = 0.5.
    const Case cases[] = {
        {"analog", 100.0, 1.0, ""},
        {"analog", 180.0, 1.0, ""},
        {"analog", 415.0, 0.5, ""},
        {"analog", 650.0, 0.0, "НЕТ СИГНАЛА"},
        {"analog", 2000.0, 0.0, "НЕТ СИГНАЛА"},
        {"digital", 350.0, 1.0, ""},
        {"digital", 725.0, 0.5, ""},
        {"digital", 1100.0, 0.0, "СИГНАЛ ПОТЕРЯН · ВОССТАНОВЛЕНИЕ…"},
        {"hd", 415.0, 0.5, ""},  // a hand-edited mode counts as analog
    };
    for (const Case& c : cases) {
        settings->setv("video.mode", c.mode);
        drone_away(c.dist);
        // The state of the previous row carries over, so the smoothed quality and the lost line
        // need this time to catch up with the new distance.
        frames(1.5);
        EXPECT_NEAR(fx->raw_quality(), raw_for(c.quality), 1e-6) << c.mode << " " << c.dist;
        EXPECT_EQ(fx->lost_label()->is_visible(), *c.lost != '\0') << c.mode << " " << c.dist;
        if (*c.lost) EXPECT_EQ(fx->lost_label()->text(), c.lost);
        // A digital link that good has nothing to show: no pass runs.
        EXPECT_EQ(fx->effect()->visible, c.mode != std::string("digital") || fx->quality < 0.7f);
    }
    // The last row set "hd", so this checks both the fallback name and the value handed to the
    // effect.
    EXPECT_EQ(fx->mode, "analog");
    EXPECT_EQ(fx->effect()->uniforms.at("mode").x, 1.0f);

    // Clean: a perfect link, no effect and no lost line, even with the pin at 0.
    settings->setv("video.mode", "clean");
    frames(1.0);
    EXPECT_EQ(fx->raw_quality(), 1.0);
    fx->override_q = 0.0f;
    frame();
    EXPECT_FALSE(fx->effect()->visible);
    EXPECT_FALSE(fx->lost_label()->is_visible());
}

TEST_F(VideoFxTest, WallsBetweenPilotAndDroneCutTheLink) {
    drone_away(20.0);
    const Vec3 pilot = fx->pilot_point();
    EXPECT_EQ(fx->blocked_fraction(pilot, Vec3(drone->pos())), 0.0) << "no collision body at all";
    // The ground the drone stands on is its own spot, not an obstacle.
    StaticBody3D* floor = add_box(Vec3(drone->pos()) - Vec3(0, 0.5f, 0), Vec3(2.0f, 0.5f, 2.0f));
    // The box's centre is 0.5 m under the drone and its half height is 0.5 m, so its top face lies
    // exactly at the point where the line from the pilot ends.
    EXPECT_EQ(fx->blocked_fraction(pilot, Vec3(drone->pos())), 0.0);
    floor->queue_free();
    flush_queued_frees();
    // Halfway along the 20 m path and reaching 5 m to each side, the wall is wide enough to block
    // the link wholly, hence 1.0 and not a part of it.
    add_box(pilot + Vec3(10, 0, 0), Vec3(0.5f, 5.0f, 5.0f));
    EXPECT_EQ(fx->blocked_fraction(pilot, Vec3(drone->pos())), 1.0);
    frames(0.5);
    // At 20 m distance costs nothing, so the full block alone takes 0.62 off the link.
    EXPECT_NEAR(fx->raw_quality(), raw_for(0.38), 1e-6);

    // The wall still stands; switching breakup off is what brings the raw quality back to 1.
    settings->setv("video.breakup", false);
    frames(1.5);
    EXPECT_EQ(fx->raw_quality(), 1.0);
    EXPECT_EQ(fx->dip(), 0.0) << "no dips without breakup";
    EXPECT_NEAR(fx->quality, 1.0, 0.01) << "recovering at its slow rate";
}

TEST_F(VideoFxTest, ALostLinkDropsFastAndRecoversSlowly) {
    drone_away(0.0);
    frames(0.5);
    ASSERT_FLOAT_EQ(fx->quality, 1.0f);
    drone_away(5000.0);
    // Both loops give up at 5 s, so a link that never crosses its threshold fails the checks below
    // instead of hanging the test.
    double fall = 0.0;
    while (fx->quality >= 0.07f && fall < 5.0) frame(), fall += FRAME;
    drone_away(0.0);
    double rise = 0.0;
    while (fx->quality <= 0.93f && rise < 5.0) frame(), rise += FRAME;
    EXPECT_LT(fall, 0.4);
    // The rise begins where the fall ended, just under 0.07, and must take about three times as
    // long; the band from 2.5 to 3.5 leaves room for counting in whole frames.
    EXPECT_GT(rise, fall * 2.5);
    EXPECT_LT(rise, fall * 3.5);
}

TEST_F(VideoFxTest, PinnedQualityIsShownAtOnce) {
    drone_away(0.0);
    frames(0.2);
    fx->override_q = 0.3f;
    frame();
    // One frame is enough because a pinned value skips the smoothing.
    EXPECT_FLOAT_EQ(fx->quality, 0.3f);
    main->hud->bind(drone, "АНГАР", &main->race(), 0);
    main->hud->process(FRAME);
    EXPECT_EQ(main->hud->item_label("link")->text(), "LQ 30  ·  -82 дБм");
}

TEST_F(VideoFxTest, HistoryGivesTheTransformOfTheMomentAsked) {
    std::deque<VideoFx::Sample> h;
    EXPECT_EQ(VideoFx::sample_history(h, 1.0).origin, Vec3(0.0f)) << "empty: identity";
    const Transform3D turned(Transform3D::basis_from_euler_yxz({0.0f, 1.0f, 0.0f}), Vec3(10, 0, 0));
    // Two samples share the time 1.1: the span between them has no length, and the later one must
    // win at exactly 1.1.
    h = {{1.0, Transform3D::translated({0, 0, 0})},
         {1.1, turned},
         {1.1, Transform3D::translated({7, 0, 0})},
         {1.3, Transform3D::translated({20, 0, 0})}};
    struct Case {
        double t;
        float x;
        float yaw;
    };
    // Times outside the history clamp to its first or last sample. At 1.05 the blend is halfway to
    // the turned sample, so x is 5 and yaw 0.5. At 1.25 it is 0.15 / 0.2 = 0.75 of the way from 7
    // to 20, so x is 7 + 9.75 = 16.75.
    const Case cases[] = {
        {0.5, 0.0f, 0.0f},    {1.0, 0.0f, 0.0f},  {1.05, 5.0f, 0.5f}, {1.1, 7.0f, 0.0f},
        {1.25, 16.75f, 0.0f}, {1.3, 20.0f, 0.0f}, {9.0, 20.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Transform3D x = VideoFx::sample_history(h, c.t);
        EXPECT_NEAR(x.origin.x, c.x, 1e-4) << c.t;
        EXPECT_NEAR(Transform3D::euler_yxz_from_basis(x.basis).y, c.yaw, 1e-4) << c.t;
    }
}

TEST_F(VideoFxTest, LatencyShowsWhereTheCameraWasAndTheCameraComesBack) {
    Camera3D* cam = drone->cam();
    // Kept for the end of the case, where the camera must be back on exactly this local position.
    const Vec3 mount = cam->position();
    // Without latency in analog mode the camera is never touched.
    for (int i = 0; i < 30; ++i) drone_at(Vec3(i * 0.2f, 2, 0)), frame();
    EXPECT_FALSE(fx->overrides_camera());

    settings->setv("video.latency_ms", 100.0);
    std::vector<float> xs;
    for (int i = 0; i < 60; ++i) {
        xs.push_back(i * 0.2f);
        drone_at(Vec3(xs.back(), 2, 0));
        frame(0.02);
    }
    EXPECT_TRUE(fx->overrides_camera());
    // The newest entry has index 59, so the picture shown belongs to index 54, where the drone was
    // at x = 10.8.
    EXPECT_NEAR(cam->global_position().x, xs[xs.size() - 6] + mount.x, 1e-3) << "five frames of 20 ms back";
    // At 20 ms a frame that is 30 steps, and 30 steps have 31 ends.
    EXPECT_NEAR(static_cast<double>(fx->history().size()), 31.0, 1.0) << "0.6 s of frames are kept";

    // The chase view gives the camera back to its mount.
    main->chase_cam->make_current();
    frame();
    EXPECT_FALSE(fx->overrides_camera());
    EXPECT_FLOAT_EQ(fx->quality, 1.0f);
    EXPECT_FALSE(fx->effect()->visible);
    EXPECT_TRUE(fx->history().empty());
    EXPECT_EQ(cam->position(), mount);
    EXPECT_EQ(cam->rotation().y, 0.0f);
}

TEST_F(VideoFxTest, LostDigitalLinkFreezesThePicture) {
    settings->setv("video.mode", "digital");
    drone_at(Vec3(0, 2, 0));
    frame();
    fx->override_q = 0.02f;
    // The drone travels on to x = 10 while the camera must stay where the last good frame showed
    // it.
    for (int i = 1; i <= 20; ++i) drone_at(Vec3(i * 0.5f, 2, 0)), frame();
    EXPECT_NEAR(drone->cam()->global_position().x, 0.0f, 1e-3) << "held since the link was lost";
    fx->override_q = 1.0f;
    drone_at(Vec3(20, 2, 0));
    frames(0.1);  // the freeze lasts at most 0.05 s after the link is back
    EXPECT_NEAR(drone->cam()->global_position().x, 20.0f + drone->cam()->position().x, 1e-3);
}

TEST_F(VideoFxTest, AnalogRollAddsUpWithoutJumps) {
    drone_away(0.0);
    fx->override_q = 0.1f;  // bad 0.9: a tenth of the picture per quarter second
    frames(1.0);
    EXPECT_NEAR(fx->roll_phase(), 0.4, 0.01);
    EXPECT_FLOAT_EQ(fx->effect()->uniforms.at("roll").x, static_cast<float>(fx->roll_phase()));
    // The phase is summed frame by frame. Computed as time times speed it would leap from 0.4 to
    // about 0.61 when the speed changes from 0.4 to 0.6 per second; here it moves on by only 0.01.
    const double before = fx->roll_phase();
    fx->override_q = 0.05f;  // a worse link rolls faster from where the picture is
    frame();
    EXPECT_NEAR(fx->roll_phase(), before + FRAME * 0.6, 1e-4);
    fx->override_q = 0.5f;
    frame();
    EXPECT_EQ(fx->roll_phase(), 0.0) << "a fair link stops the roll";

    // The effect's clock stays small however long the game runs.
    frame(999.99);
    frame(0.02);
    // The summed time is about 1001.04 s, past the wrap at 1000, so the uniform reads about 1.04.
    EXPECT_NEAR(fx->effect()->uniforms.at("clock").x, std::fmod(1.0 + 2 * FRAME + 999.99 + 0.02, 1000.0),
                1e-3);
}
