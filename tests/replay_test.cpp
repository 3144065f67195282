/*
 * Plays a synthetic recorded flight through the whole top level and checks the drone, cameras,
 * sound, overlay and keys against it. Frames from sample() go into the recorder, ReplayFlight
 * starts the playback, and the tests push input and frames through the scene tree and compare the
 * drone with recorded_pos() at the play head. Tests of plain take arithmetic build a Replay
 * straight from take(), with no scene. Recording has to come before starting, and the Replay
 * pointer must not be used once an end key, the exit button or a teardown has closed the playback.
 */
#include "scripts/replay.h"
#include "tests/game_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/camera_3d.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/pause_menu.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"
#include "scripts/video_fx.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// Frame i lies at i / 60 s, so a take of 600 frames ends at 599 / 60 = 9.983 s, not at 10 s.
constexpr int HZ = 60;
// Far from the hangar's walls, so only a test's own wall stands in the way.
const Vec3 BASE(600.0f, 40.0f, 600.0f);
const Vec3 VEL(0.0f, 0.0f, -6.0f);  // straight ahead (-z) at 6 m/s
// In radians: 0.24 rad per second. The constant rate lets a test compute the expected heading at a
// time between two frames.
constexpr float YAW_PER_FRAME = 0.004f;

// Frame i of the test flight: a straight line at VEL, turning slowly, motors at half, armed from arm_at.
FlightRecorder::Sample sample(int i, int arm_at) {
    FlightRecorder::Sample s;
    // Frame 30 is half a second in, so it lies 3 m ahead of BASE, at z = 597.
    s.pos = BASE + VEL * (static_cast<float>(i) / HZ);
    s.rot = glm::angleAxis(YAW_PER_FRAME * static_cast<float>(i), Vec3(0, 1, 0));
    s.motors = {0.5f, 0.5f, 0.5f, 0.5f};
    // A negative arm_at gives a flight that is not armed in any frame.
    s.armed = arm_at >= 0 && i >= arm_at;
    s.cam_tilt_off = 0.001f * static_cast<float>(i);
    return s;
}

// The same line as in sample(), but for any time. Because the flight is straight and even, a
// position interpolated between two frames must land on it too.
Vec3 recorded_pos(double t) {
    return BASE + VEL * static_cast<float>(t);
}

// A take written as the recorder writes it; frames in `crashed` carry the crashed flag.
std::vector<float> take(int n, int arm_at, const std::vector<std::pair<int, int>>& crashed = {}) {
    FlightRecorder rec;
    std::vector<float> buf;
    for (int i = 0; i < n; ++i) {
        FlightRecorder::Sample s = sample(i, arm_at);
        // Each range is half open, {120, 180} covering frames 120 to 179. The flag is or-ed so
        // that a later range does not wipe what an earlier one set.
        for (auto [from, to] : crashed) s.crashed = s.crashed || (i >= from && i < to);
        // Pushed one by one into a fresh recorder, so the layout is the recorder's own.
        rec.clear();
        rec.push(s, HZ);
        // The recorder was cleared before the push, so its take holds just this frame and the
        // append repeats no earlier one.
        buf.insert(buf.end(), rec.current_take().begin(), rec.current_take().end());
    }
    return buf;
}

// The whole top level with an empty asset folder and a temporary user folder, a hangar flight whose
// recorder holds the test flight.
struct ReplayFlight : test::GameFixture {
    ReplayFlight() : GameFixture("kestro_replay") {
        // Both settings go in before start_flight, which starts the hangar's race demo when
        // ui.race_demo is on. The tests also count on a drone that stays disarmed until a key arms
        // it.
        settings->setv("control.auto_arm", false);
        settings->setv("ui.race_demo", false);
        main->start_flight(0);
    }
    // Records n frames of the test flight, as the root does every physics tick.
    void record(int n, int arm_at = 90) {
        // Drops whatever the flight has recorded so far, so that frame i of the take is sample i.
        main->recorder.clear();
        for (int i = 0; i < n; ++i) main->recorder.push(sample(i, arm_at), HZ);
    }
    // Returns null when the recording does not start a replay, so callers assert on the result
    // first. With the defaults the arming lies at 1.5 s and the play head starts at 0.5 s.
    Replay* start(int n = 600, int arm_at = 90) {
        record(n, arm_at);
        main->start_replay();
        return main->replay;
    }
    // The flight model's position, which is separate from the scene node's global_position(); the
    // speed test compares the two.
    Vec3 drone_pos() const { return Vec3(main->drone->pos()); }
};

// Loudness of the motor sound that is set now.
double motor_rms(AudioSys& audio) {
    // 4000 samples for each of two channels. The level is the root mean square over both, so
    // silence gives 0 whatever the sign of the wave.
    std::vector<float> stereo(2 * 4000);
    audio.mix(stereo);
    double sum = 0.0;
    for (float s : stereo) sum += double(s) * s;
    return std::sqrt(sum / double(stereo.size()));
}

}  // namespace

TEST(Replay, PlaysTheRecordedFlightAtEachSpeed) {
    for (double speed : Replay::SPEEDS) {
        SCOPED_TRACE(speed);
        ReplayFlight f;
        Replay* r = f.start();
        ASSERT_NE(r, nullptr);
        ASSERT_NEAR(r->start(), 0.5, 1e-9) << "one second before the arming at frame 90";
        // From ×1 two steps down reach ×¼, the slowest, and the loop climbs from there. The exact
        // comparison works because 0.25, 0.5, 1, 2 and 4 have exact binary values.
        r->change_speed(-2);
        while (r->speed() < speed) r->change_speed(1);
        ASSERT_EQ(r->speed(), speed);
        EXPECT_NEAR(glm::distance(f.drone_pos(), recorded_pos(0.5)), 0.0f, 1e-3f) << "placed at the start";
        // Frames of uneven length, as a loaded machine draws them.
        const double steps[] = {1.0 / 60, 1.0 / 25, 1.0 / 90, 0.07};
        double expected = r->start();
        // Six rounds of the four steps make 0.827 s. At ×4 the play head goes from 0.5 s to about
        // 3.81 s, well short of the end at 9.98 s, so no clamping disturbs the sum.
        for (int k = 0; k < 24; ++k) {
            const double dt = steps[k % 4];
            f.tree.frame(dt);
            expected += dt * speed;
            ASSERT_NEAR(r->t, expected, 1e-9);
            EXPECT_NEAR(glm::distance(f.drone_pos(), recorded_pos(expected)), 0.0f, 2e-3f)
                << "at " << expected;
        }
        const Quat want = glm::angleAxis(YAW_PER_FRAME * static_cast<float>(expected * HZ), Vec3(0, 1, 0));
        // A quaternion and its negative are the same rotation, hence the absolute value of the dot
        // product.
        EXPECT_NEAR(std::abs(glm::dot(Quat(f.main->drone->rot_q()), want)), 1.0f, 1e-5f);
        // The samples set no velocity, so the value checked here has to come from the recorded
        // positions.
        EXPECT_NEAR(glm::distance(Vec3(f.main->drone->vel()), VEL), 0.0f, 1e-2f);
        EXPECT_NEAR(glm::distance(Vec3(f.main->drone->global_position()), f.drone_pos()), 0.0f, 1e-3f)
            << "the node follows the flight model";
        // On to the end: it stops on the last frame and waits there.
        for (int k = 0; k < 2000 && r->playing; ++k) f.tree.frame(0.05);
        EXPECT_FALSE(r->playing);
        EXPECT_DOUBLE_EQ(r->t, r->length());
        EXPECT_NEAR(glm::distance(f.drone_pos(), recorded_pos(599.0 / HZ)), 0.0f, 1e-3f);
        f.frames(10);
        EXPECT_EQ(f.main->replay, r) << "a replay at its end does not finish by itself";
    }
}

TEST(Replay, SeeksWithinTheTakeAndStartsAgainFromTheEnd) {
    ReplayFlight f;
    Replay* r = f.start(1200);
    ASSERT_NE(r, nullptr);
    const double t0 = r->start(), len = r->length();
    ASSERT_NEAR(len, 1199.0 / HZ, 1e-9);
    // With 1200 frames the take runs from 0.5 s to 19.983 s. The fourth step right would reach
    // 20.5 s and is cut to the end; the fourth step left would reach -0.017 s and is cut to the
    // start.
    struct Step {
        Key key;
        double t;
    } steps[] = {
        {Key::Right, t0 + 5.0},  {Key::Right, t0 + 10.0},
        {Key::Right, t0 + 15.0}, {Key::Right, len},  // past the end stops at the end
        {Key::Left, len - 5.0},  {Key::Left, len - 10.0},
        {Key::Left, len - 15.0}, {Key::Left, t0},  // past the start
    };
    // Paused, so the frame run after each key moves the drone to the new time without moving the
    // play head on.
    r->playing = false;
    for (const Step& s : steps) {
        f.key(s.key);
        EXPECT_NEAR(r->t, s.t, 1e-9);
        f.frames(1);
        EXPECT_NEAR(glm::distance(f.drone_pos(), recorded_pos(s.t)), 0.0f, 1e-3f);
    }
    // Held keys repeat.
    f.key(Key::Right);
    // The second argument marks a key repeat. Seeking accepts repeats, so the two events add up to
    // 10 s, whereas the end keys ignore them.
    f.key(Key::Right, true);
    EXPECT_NEAR(r->t, t0 + 10.0, 1e-9);
    // Paused at the end, play starts over.
    r->seek(1000.0);
    f.key(Key::Space);
    EXPECT_TRUE(r->playing);
    // No frame has run since the key, so the play head is exactly at the start.
    EXPECT_DOUBLE_EQ(r->t, t0);
    f.key(Key::Space);
    EXPECT_FALSE(r->playing);
    EXPECT_DOUBLE_EQ(r->t, t0) << "a pause elsewhere keeps the play head";
}

TEST(Replay, SeekBarPressAndDragSetThePlayHead) {
    ReplayFlight f;
    Replay* r = f.start();
    ASSERT_NE(r, nullptr);
    r->playing = false;
    // The bar's rectangle is read once and reused for all events, so the layout has to be done
    // first.
    f.ui.layout();
    Control* bar = r->seek_bar();
    const Rect2 rect = bar->global_rect();
    ASSERT_GT(rect.size.x, 600.0f) << "the bar spans the screen";
    auto mouse = [&](InputEvent::Kind kind, float share, bool pressed) {
        InputEvent ev;
        ev.kind = kind;
        ev.button = 1;
        // Motion events carry pressed = false during the drag as well as after the release, so the
        // bar itself has to remember that the button went down on it.
        ev.pressed = pressed;
        ev.x = rect.pos.x + rect.size.x * share;
        ev.y = rect.center().y;
        f.tree.push_input(ev);
    };
    const double t0 = r->start(), span = r->length() - r->start();
    mouse(InputEvent::Kind::MouseButton, 0.25f, true);
    // The bar maps its width to the span from start to end, not from zero: a quarter is 0.5 +
    // 9.483 / 4 = 2.871 s. The tolerance leaves room for float pixel positions.
    EXPECT_NEAR(r->t, t0 + span * 0.25, 1e-3);
    mouse(InputEvent::Kind::MouseMotion, 0.75f, false);
    EXPECT_NEAR(r->t, t0 + span * 0.75, 1e-3) << "dragging with the button held";
    mouse(InputEvent::Kind::MouseMotion, 1.5f, false);
    EXPECT_DOUBLE_EQ(r->t, r->length()) << "past the bar's end";
    mouse(InputEvent::Kind::MouseButton, 1.5f, false);
    mouse(InputEvent::Kind::MouseMotion, 0.1f, false);
    EXPECT_DOUBLE_EQ(r->t, r->length()) << "released: moving no longer seeks";
}

TEST(Replay, CamerasAndWhereTheyStand) {
    ReplayFlight f;
    Replay* r = f.start();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cam(), Replay::BEHIND) << "starts behind";
    r->playing = false;  // the drone holds still, the cameras settle
    const Vec3 p = f.drone_pos();
    const float speed = glm::length(VEL);
    const float lead = std::clamp(speed * 1.6f, 8.0f, 30.0f);
    // At 6 m/s the lead is 9.6 m and the distance √(9.6² + 2.5² + 7²) = 12.14 m. 1600 / 12.14 is
    // about 132, so the field of view is capped at 70 degrees.
    const float broadcast_d = glm::length(Vec3(lead, 2.5f, 7.0f));
    // The rows follow the order in which the C key steps through the cameras, beginning after
    // Behind and coming back to it. The broadcast place is checked axis by axis and FPV uses the
    // drone's own camera, so their empty offsets are not read.
    struct Case {
        int cam;
        const char* name;
        Vec3 at;  // relative to the drone
        float fov;
    } cases[] = {
        {Replay::BROADCAST, "ТРАНСЛЯЦИЯ", {}, std::clamp(1600.0f / broadcast_d, 18.0f, 70.0f)},
        {Replay::ABOVE, "СВЕРХУ", {0.0f, 28.0f, 10.0f}, 60.0f},
        {Replay::FPV, "FPV", {}, 0.0f},
        // Faster than 2 m/s the camera trails the motion: 4.5 m back along +z, 1.5 m up.
        {Replay::BEHIND, "СЗАДИ", {0.0f, 1.5f, 4.5f}, 70.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.key(Key::C);
        ASSERT_EQ(r->cam(), c.cam);
        f.frames(1);
        EXPECT_NE(r->info()->text().find(c.name), std::string::npos) << r->info()->text();
        // The first frame is enough for the text, but the camera glides to its place and needs
        // these frames to come within 5 cm of it.
        f.frames(300);
        if (c.cam == Replay::FPV) {
            EXPECT_TRUE(f.main->drone->cam()->is_current());
            EXPECT_FALSE(r->camera()->is_current());
            EXPECT_EQ(f.main->video_fx->quality, 1.0f) << "the video link stands aside";
            continue;
        }
        const Camera3D* cam = r->camera();
        EXPECT_TRUE(cam->is_current());
        EXPECT_NEAR(cam->fov_deg, c.fov, 1e-3f);
        // A camera looks along its local -z. A dot product above 0.99 means it is aimed within
        // about 8 degrees of the drone.
        const Vec3 look = cam->global_transform().basis * Vec3(0, 0, -1);
        EXPECT_GT(glm::dot(glm::normalize(look), glm::normalize(p - cam->global_position())), 0.99f)
            << "it looks at the drone";
        if (c.cam == Replay::BROADCAST) {
            const Vec3 d = cam->global_position() - p;
            // The speed comes from positions 600 m out, a float's few millimetres off.
            EXPECT_NEAR(glm::length(d), broadcast_d, 1e-2f);
            EXPECT_NEAR(d.z, VEL.z / speed * lead, 1e-2f) << "ahead of the drone";
            // Either side of the flight path is accepted, so the sign is dropped.
            EXPECT_NEAR(std::abs(d.x), 7.0f, 1e-3f) << "to one side";
            EXPECT_NEAR(d.y, 2.5f, 1e-3f);
        } else {
            EXPECT_NEAR(glm::distance(cam->global_position(), p + c.at), 0.0f, 0.05f);
        }
    }
    // A camera change snaps the camera next to the drone and drops the broadcast place.
    r->next_cam();
    f.frames(1);
    ASSERT_TRUE(r->broadcast_place().has_value());
    r->next_cam();
    EXPECT_FALSE(r->broadcast_place().has_value());
    // The camera selected now is Above, but no frame has run: it stands at the snap point 4.5 m
    // behind and 1.5 m up, from which it then moves.
    EXPECT_NEAR(glm::distance(r->camera()->global_position(), p + Vec3(0.0f, 1.5f, 4.5f)), 0.0f, 1e-3f);
}

TEST(Replay, BroadcastPlaceStaysInFrontOfWallsAndMovesOnWhenTheDroneIsGone) {
    ReplayFlight f;
    Replay* r = f.start(1200);
    ASSERT_NE(r, nullptr);
    r->playing = false;
    r->next_cam();
    ASSERT_EQ(r->cam(), Replay::BROADCAST);
    const Vec3 p = f.drone_pos();
    // The box takes half extents, and the offset goes into the shape's transform. The world owns
    // the body; the returned pointer serves to remove it later.
    auto wall_at = [&](const Vec3& at, const Vec3& half) {
        auto body = std::make_unique<StaticBody3D>("Wall");
        body->add_shape("w", CollisionShape::make_box(half), Transform3D(Mat3(1.0f), at));
        return f.main->world->add_child(std::move(body));
    };
    // A wall across the way 5 m ahead of the drone: the place is pulled 0.8 m back from it.
    StaticBody3D* wall = wall_at(p + Vec3(0.0f, 0.0f, -5.0f), Vec3(20.0f, 20.0f, 0.2f));
    f.frames(1);
    ASSERT_TRUE(r->broadcast_place().has_value());
    const Vec3 wanted(7.0f, 2.5f, -9.6f);  // 9.6 m ahead (6 m/s x 1.6), 7 m aside, 2.5 m up
    const Vec3 place = *r->broadcast_place();
    EXPECT_GT(place.z, p.z - 4.8f) << "this side of the wall";
    // The wall's near face is 5 - 0.2 = 4.8 m ahead, half of the 9.6 m wanted. The line to the
    // place is therefore cut at 6.07 m, and 0.8 m less leaves 5.27 m.
    EXPECT_NEAR(glm::distance(place, p), glm::length(wanted) * 4.8f / 9.6f - 0.8f, 1e-2f);
    f.frames(5);
    // Compared exactly, since a kept place is not worked out again.
    EXPECT_EQ(*r->broadcast_place(), place) << "a place that sees the drone is kept";
    wall->queue_free();
    // queue_free() defers the removal, so a frame has to pass before the way is clear.
    f.frames(1);

    // Something between the place and the drone hides it: a new place.
    r->seek(0.0);
    f.frames(1);
    const Vec3 open = *r->broadcast_place();
    EXPECT_NEAR(glm::distance(open, p), glm::length(wanted), 1e-2f);
    // A cube of 0.6 m halfway along the line of sight, about 6 m from both ends.
    StaticBody3D* post = wall_at((open + p) * 0.5f, Vec3(0.3f));
    f.frames(1);
    EXPECT_NE(*r->broadcast_place(), open);
    EXPECT_LT(glm::distance(*r->broadcast_place(), p), glm::length(wanted)) << "pulled in front of the post";
    post->queue_free();
    f.frames(1);

    // The drone 60 m on: too far, a new place ahead of it.
    r->seek(60.0 / glm::length(VEL));
    f.frames(1);
    const Vec3 now = f.drone_pos();
    EXPECT_NEAR(glm::distance(*r->broadcast_place(), now), glm::length(wanted), 1e-2f);
    EXPECT_LT(r->broadcast_place()->z, now.z) << "ahead of the drone";
}

TEST(Replay, MotorSoundAndPropellersFollowSpeedAndPause) {
    struct Case {
        int speed_steps;  // from ×1
        bool playing;
        // Sound is expected at ×½ and faster while playing, but not at ×¼ and not in a pause.
        bool sound;
    } cases[] = {{0, true, true}, {-1, true, true}, {-2, true, false}, {2, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed_steps << (c.playing ? " playing" : " paused"));
        ReplayFlight f;
        Replay* r = f.start();
        ASSERT_NE(r, nullptr);
        r->change_speed(c.speed_steps);
        r->seek(2.0);  // past the arming
        r->playing = c.playing;
        f.frames(3);
        // Reaching the end would clear playing and stop the motors, and the checks below would
        // then look at the wrong state.
        ASSERT_TRUE(r->playing == c.playing) << "still inside the take";
        EXPECT_EQ(motor_rms(*f.audio) > 0.01, c.sound);
        // The propellers keep the recorded 0.5 at every playing speed, including ×¼ where the
        // sound is off; a pause sets them to 0.
        for (double m : f.main->drone->phys.motors) EXPECT_NEAR(m, c.playing ? 0.5 : 0.0, 1e-6);
    }
    ReplayFlight f;
    // Arming at frame 300 is 5 s, so the replay starts at 4 s. The seek is cut to that, and two
    // frames do not reach the arming.
    Replay* r = f.start(600, 300);
    r->seek(-10.0);
    f.frames(2);
    EXPECT_LT(motor_rms(*f.audio), 0.01) << "silent before the arming";
}

TEST(Replay, SpeedsStopAtTheEndsAndReadAsTheyShow) {
    Replay r(take(60, 0), HZ);
    const char* texts[] = {"×¼", "×½", "×1", "×2", "×4"};
    for (size_t i = 0; i < Replay::SPEEDS.size(); ++i)
        EXPECT_EQ(Replay::speed_text(Replay::SPEEDS[i]), texts[i]);
    EXPECT_EQ(r.speed(), 1.0);
    // Steps past either end are dropped, not stored up: after +5 from ×1 a single step down gives
    // ×2 at once.
    r.change_speed(5);
    EXPECT_EQ(r.speed(), 4.0);
    r.change_speed(-1);
    EXPECT_EQ(r.speed(), 2.0);
    r.change_speed(-9);
    EXPECT_EQ(r.speed(), 0.25);
    r.change_speed(1);
    EXPECT_EQ(r.speed(), 0.5);
}

TEST(Replay, StartsOneSecondBeforeTheArming) {
    struct Case {
        int frames, arm_at;
        // Expected start in seconds: the arming time less one second, but not below zero. Arming
        // at frame 30 would give -0.5 and becomes 0, as does a take without any arming (-1).
        double start;
    } cases[] = {{300, -1, 0.0}, {300, 90, 0.5}, {300, 30, 0.0}, {300, 0, 0.0}, {600, 299, 299.0 / 60 - 1}};
    for (const Case& c : cases) {
        Replay r(take(c.frames, c.arm_at), HZ);
        EXPECT_NEAR(r.start(), c.start, 1e-9) << c.arm_at;
        EXPECT_DOUBLE_EQ(r.t, r.start());
        EXPECT_NEAR(r.length(), (c.frames - 1.0) / HZ, 1e-9);
    }
}

TEST(Replay, CrashMarksAtEveryCrashStart) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> crashed;
        // One mark for each change from flying to crashed, at first frame / 60: frame 300 gives 5
        // s. A take that begins crashed gets a mark at 0, and a crash still running at the end
        // keeps its mark.
        std::vector<double> marks;
    } cases[] = {
        {"none", {}, {}},
        {"two crashes", {{120, 180}, {300, 400}}, {2.0, 5.0}},
        {"crashed from the first frame", {{0, 30}, {200, 300}}, {0.0, 200.0 / 60}},
        {"to the end", {{500, 600}}, {500.0 / 60}},
    };
    for (const Case& c : cases) {
        Replay r(take(600, 90, c.crashed), HZ);
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(r.crash_times().size(), c.marks.size()) << c.what;
        for (size_t i = 0; i < c.marks.size(); ++i)
            EXPECT_NEAR(r.crash_times()[i], c.marks[i], 1e-9) << c.what;
    }
}

TEST(Replay, EndKeysGiveTheFlightBackAndThePauseMenuStaysClosed) {
    for (Key k : {Key::Escape, Key::Enter, Key::KeypadEnter, Key::V}) {
        SCOPED_TRACE(static_cast<int>(k));
        ReplayFlight f;
        Replay* r = f.start();
        ASSERT_NE(r, nullptr);
        // Tracks the node's life without owning it, so its destruction can be checked when r
        // itself may no longer be touched.
        std::weak_ptr<void> alive = r->lifetime();
        int finished = 0;
        r->finished.connect([&] { ++finished; });
        EXPECT_FALSE(f.main->hud->visible()) << "the OSD hides during a replay";
        EXPECT_TRUE(f.ui.mouse_visible()) << "the pointer shows for the bar and the buttons";
        f.frames(20);
        f.key(k, true);
        EXPECT_EQ(f.main->replay, r) << "a held key's repeat does not end it";
        f.key(k);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(f.main->replay, nullptr);
        EXPECT_EQ(f.main->state, "fly");
        EXPECT_FALSE(f.main->pause_menu->is_visible());
        EXPECT_FALSE(f.tree.paused());
        EXPECT_TRUE(f.main->hud->visible());
        EXPECT_FALSE(f.ui.mouse_visible());
        EXPECT_EQ(FlightRecorder::frames(f.main->recorder.best_buffer()), 0u) << "the recorder starts over";
        // The replay leaves main at once, but its node is destroyed on a later frame, so the key
        // handler can return into a live object.
        f.frames(1);
        EXPECT_TRUE(alive.expired());
        // The drone is the pilot's again: at its spawn, disarmed, stepping and answering its keys.
        Drone* d = f.main->drone;
        // The tolerance allows for the frame the drone has already flown by its own physics since
        // it was put back.
        EXPECT_NEAR(glm::distance(f.drone_pos(), f.main->map_meta.spawn), 0.0f, 0.2f);
        EXPECT_FALSE(d->armed);
        const Camera3D* cur = Camera3D::find_current(f.main->world);
        ASSERT_NE(cur, nullptr);
        EXPECT_NE(cur->name(), "ReplayCam");
        f.key(Key::Space);
        EXPECT_TRUE(d->armed) << "Space arms the drone again";
        f.frames(5);
        EXPECT_GT(FlightRecorder::frames(f.main->recorder.current_take()), 0u)
            << "the flight is recorded again";
    }
}

TEST(Replay, KeysDuringTheReplayStayItsOwn) {
    ReplayFlight f;
    Replay* r = f.start();
    ASSERT_NE(r, nullptr);
    f.frames(5);
    // Still the 600 frames pushed by the test: main's ticks add none while the replay moves the
    // drone.
    EXPECT_EQ(FlightRecorder::frames(f.main->recorder.current_take()), 600u) << "the puppet is not recorded";
    f.key(Key::Space);
    EXPECT_FALSE(f.main->drone->armed) << "Space pauses the replay, it does not arm";
    EXPECT_FALSE(r->playing);
    f.key(Key::R);
    f.frames(1);
    EXPECT_NEAR(glm::distance(f.drone_pos(), recorded_pos(r->t)), 0.0f, 1e-3f)
        << "R does not reset the puppet";
    f.key(Key::V);
    EXPECT_EQ(f.main->replay, nullptr);
    // The first V ended the replay and emptied the recorder, so the second finds no take and shows
    // the note instead.
    f.key(Key::V);
    EXPECT_EQ(f.main->replay, nullptr) << "the recorder was cleared: nothing to replay";
    EXPECT_EQ(f.main->hud->note_text(), "Повторять пока нечего — сначала полетай");
}

TEST(Replay, ButtonsTakeNoFocusAndAct) {
    ReplayFlight f;
    Replay* r = f.start();
    ASSERT_NE(r, nullptr);
    f.ui.layout();
    // The rows share one replay and depend on their order: the pause comes first so that time
    // stands still for the exact checks, −5 с undoes +5 с, and МЕДЛЕННЕЕ undoes БЫСТРЕЕ.
    struct Case {
        const char* text;
        bool (*check)(const Replay&);
    } cases[] = {
        {"ПАУЗА / ИГРАТЬ", [](const Replay& x) { return !x.playing; }},
        {"+5 с", [](const Replay& x) { return std::abs(x.t - x.start() - 5.0) < 1e-9; }},
        {"−5 с", [](const Replay& x) { return x.t == x.start(); }},
        {"БЫСТРЕЕ", [](const Replay& x) { return x.speed() == 2.0; }},
        {"МЕДЛЕННЕЕ", [](const Replay& x) { return x.speed() == 1.0; }},
        {"КАМЕРА", [](const Replay& x) { return x.cam() == Replay::BROADCAST; }},
    };
    // Walks the replay's subtree with an explicit stack and matches the full button text; null
    // when no button carries it.
    auto find = [&](const char* text) -> Button* {
        std::vector<Node*> todo = {r};
        while (!todo.empty()) {
            Node* n = todo.back();
            todo.pop_back();
            if (auto* b = dynamic_cast<Button*>(n); b && b->text() == text) return b;
            for (const auto& c : n->children()) todo.push_back(c.get());
        }
        return nullptr;
    };
    auto click = [&](Button* b) {
        const Vec2 at = b->global_rect().center();
        // A click is a press and a release at the same point, sent through the tree like real
        // input.
        for (bool down : {true, false}) {
            InputEvent ev;
            ev.kind = InputEvent::Kind::MouseButton;
            ev.button = 1;
            ev.pressed = down;
            ev.x = at.x;
            ev.y = at.y;
            f.tree.push_input(ev);
        }
    };
    for (const Case& c : cases) {
        Button* b = find(c.text);
        ASSERT_NE(b, nullptr) << c.text;
        EXPECT_EQ(b->focus_mode(), FocusMode::None);
        click(b);
        EXPECT_TRUE(c.check(*r)) << c.text;
        EXPECT_EQ(f.ui.focus_owner(), nullptr) << c.text;
    }
    click(find("ВЫХОД"));
    EXPECT_EQ(f.main->replay, nullptr);
}

TEST(Replay, OverlayShowsCameraSpeedStateAndTime) {
    ReplayFlight f;
    // 3703 frames last 3702 / 60 = 61.7 s, and arming at frame 0 puts the start at 0.
    Replay* r = f.start(3703, 0);  // a minute and a bit
    ASSERT_NE(r, nullptr);
    // A frame of zero length refreshes the texts without moving the play head.
    f.frames(1, 0.0);
    EXPECT_EQ(r->info()->text(), "СЗАДИ   ·   ×1   ·   ИГРАЕТ");
    EXPECT_EQ(r->clock()->text(), "00:00.0 / 01:01.7");
    r->change_speed(-2);
    // 59.96 s rounds up to a full minute, so the clock has to read 01:00.0 and not 00:60.0.
    r->seek(59.96);
    r->playing = false;
    f.frames(1);
    EXPECT_EQ(r->info()->text(), "СЗАДИ   ·   ×¼   ·   ПАУЗА");
    EXPECT_EQ(r->clock()->text(), "01:00.0 / 01:01.7");
}

TEST(Replay, PauseMenuRowStartsItAndTooShortARecordingOnlyGetsANote) {
    struct Case {
        int frames;
        bool starts;
    } cases[] = {{0, false}, {20, false}, {95, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ReplayFlight f;
        f.record(c.frames, 0);
        f.main->pause();
        Button* row = f.main->pause_menu->button(PauseMenu::Action::Replay);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(), "ПОВТОР ПОЛЁТА  (V)");
        EXPECT_TRUE(row->is_visible());
        row->pressed.emit();
        EXPECT_EQ(f.main->state, "fly");
        EXPECT_FALSE(f.tree.paused());
        EXPECT_EQ(f.main->replay != nullptr, c.starts);
        // The note has to appear exactly when the replay does not start, so both sides are
        // compared as truth values.
        EXPECT_EQ(f.main->hud->note_text() == "Повторять пока нечего — сначала полетай", !c.starts);
    }
}

TEST(Replay, VStartsItOnlyInAnOfflineFlight) {
    struct Case {
        const char* what;
        const char* mode;
        bool paused;
        bool starts;
    } cases[] = {
        {"flying", "race", false, true},
        {"online", "online", false, false},
        {"in the pause", "race", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayFlight f;
        f.record(200);
        f.main->play_mode = c.mode;
        if (c.paused) f.main->pause();
        f.key(Key::V);
        EXPECT_EQ(f.main->replay != nullptr, c.starts);
    }
}

TEST(Replay, TheReplayRowEndsARunningRaceDemoFirst) {
    ReplayFlight f;
    f.settings->setv("ui.race_demo", true);
    // The fixture started its flight with the demo switched off, so the flight is started again
    // with it on.
    f.main->start_flight(0);
    ASSERT_NE(f.main->race_demo, nullptr) << "the hangar's course starts with its demo";
    f.record(200);
    f.key(Key::V);
    EXPECT_EQ(f.main->replay, nullptr) << "V does nothing during the demo";
    f.main->pause();
    // Unlike V, the menu row ends the demo itself and then starts the replay from the frames
    // recorded above.
    f.main->pause_menu->button(PauseMenu::Action::Replay)->pressed.emit();
    EXPECT_EQ(f.main->race_demo, nullptr);
    ASSERT_NE(f.main->replay, nullptr);
    f.frames(3);
    EXPECT_TRUE(f.main->replay->camera()->is_current()) << "only the replay films the drone";
}

TEST(Replay, ATeardownAbortsItSilently) {
    ReplayFlight f;
    Replay* r = f.start();
    ASSERT_NE(r, nullptr);
    int finished = 0;
    r->finished.connect([&] { ++finished; });
    // The camera is watched by a handle of its own, since the replay and its camera could
    // otherwise outlive one another unnoticed.
    std::weak_ptr<void> cam = r->camera()->lifetime();
    f.main->exit_to_menu();
    // The signal tells listeners that playback ended normally; leaving for the menu must not set
    // off what they do then.
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(f.main->replay, nullptr);
    f.frames(1);
    EXPECT_TRUE(cam.expired()) << "its camera goes with it";
}

TEST(UIKit, ClockTextRoundsBeforeItSplitsTheMinutes) {
    // Rounding to tenths comes first: 59.96 becomes 600 tenths, which splits into 1 min 0.0 s.
    // Minutes run past 59 without turning into hours, and negative times read as zero.
    struct Case {
        double s;
        const char* text;
    } cases[] = {
        {0.0, "00:00.0"},    {0.04, "00:00.0"},    {9.96, "00:10.0"},  {59.94, "00:59.9"},
        {59.96, "01:00.0"},  {60.0, "01:00.0"},    {60.04, "01:00.0"}, {61.25001, "01:01.3"},
        {119.97, "02:00.0"}, {3599.96, "60:00.0"}, {-0.5, "00:00.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(UIKit::clock_text(c.s), c.text) << c.s;
}
