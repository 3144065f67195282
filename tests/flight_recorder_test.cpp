#include <gtest/gtest.h>

#include "scripts/flight_recorder.h"

using namespace kestro;

namespace {

FlightRecorder::Sample at(Vec3 pos, bool armed = true, bool crashed = false) {
    FlightRecorder::Sample s;
    s.pos = pos;
    s.armed = armed;
    s.crashed = crashed;
    return s;
}

// Flies n ticks in a straight line from `from`, 1 cm per tick.
void fly(FlightRecorder& rec, int n, Vec3 from, bool crashed = false, int hz = 60) {
    for (int i = 0; i < n; ++i) rec.push(at(from + Vec3(0.01f * i, 0, 0), !crashed, crashed), hz);
}

float first_x(const std::vector<float>& buf) {
    return buf.empty() ? -1.0f : buf[0];
}

}  // namespace

TEST(FlightRecorder, FrameLayoutAndFlags) {
    struct Case {
        bool armed, crashed;
        float flags;
    };
    const Case cases[] = {{true, false, 1.0f}, {false, true, 2.0f}, {false, false, 0.0f}, {true, true, 3.0f}};
    for (const Case& c : cases) {
        FlightRecorder rec;
        FlightRecorder::Sample s = at({1, 2, 3}, c.armed, c.crashed);
        s.rot = Quat(0.5f, 0.1f, 0.2f, 0.3f);  // w, x, y, z
        s.motors = {0.1f, 0.2f, 0.3f, 0.4f};
        s.cam_tilt_off = -0.25f;
        rec.push(s, 60);
        const std::vector<float> want = {1,    2,    3,    0.1f, 0.2f,    0.3f,  0.5f,
                                         0.1f, 0.2f, 0.3f, 0.4f, c.flags, -0.25f};
        EXPECT_EQ(rec.current_take(), want) << "armed " << c.armed << " crashed " << c.crashed;
    }
}

TEST(FlightRecorder, JumpsAndCrashEndsStartNewTakes) {
    // A take longer than 1.5 s survives a jump as the previous take; the new one starts at the spawn.
    FlightRecorder rec;
    fly(rec, 200, {100, 0, 0});
    rec.push(at({0, 0, 0}), 60);  // R pressed 100 m from the spawn
    EXPECT_EQ(FlightRecorder::frames(rec.previous_take()), 200u);
    EXPECT_EQ(FlightRecorder::frames(rec.current_take()), 1u);
    EXPECT_FLOAT_EQ(first_x(rec.current_take()), 0.0f);
    EXPECT_FLOAT_EQ(first_x(rec.best_buffer()), 100.0f) << "a new take under 1.5 s is not handed out";
    fly(rec, 90, {0, 0, 0});
    EXPECT_FLOAT_EQ(first_x(rec.best_buffer()), 0.0f) << "91 frames exceed 1.5 s at 60 Hz";

    // Exactly 90 frames ending in a jump are dropped; the older take stays.
    FlightRecorder short_take;
    fly(short_take, 120, {0, 0, 0});
    short_take.push(at({50, 0, 0}), 60);
    fly(short_take, 89, {50, 0, 0});
    ASSERT_EQ(FlightRecorder::frames(short_take.current_take()), 90u);
    short_take.push(at({-50, 0, 0}), 60);
    EXPECT_EQ(FlightRecorder::frames(short_take.previous_take()), 120u);
    EXPECT_FLOAT_EQ(first_x(short_take.previous_take()), 0.0f);

    // A crash followed by a reset on the spot (within 8 m) still ends the take, crash included.
    FlightRecorder crash;
    fly(crash, 100, {0, 0, 0});
    fly(crash, 180, {1, 0, 0}, true);  // 3 s lying crashed
    crash.push(at({0, 0, 0}, false, false), 60);
    EXPECT_EQ(FlightRecorder::frames(crash.previous_take()), 280u);
    EXPECT_EQ(crash.previous_take()[279 * 13 + 11], 2.0f) << "the crashed frames belong to the old take";
    EXPECT_EQ(FlightRecorder::frames(crash.current_take()), 1u);

    // A reset of a drone that had not crashed, within 8 m of the spawn, continues the take.
    FlightRecorder near;
    fly(near, 100, {5, 0, 0});
    near.push(at({0, 0, 0}), 60);
    EXPECT_EQ(FlightRecorder::frames(near.current_take()), 101u);
    EXPECT_TRUE(near.previous_take().empty());
}

TEST(FlightRecorder, ClearAndEmptyPreviousTake) {
    FlightRecorder rec;
    fly(rec, 300, {0, 0, 0});
    rec.clear();
    fly(rec, 60, {0, 0, 0});
    EXPECT_TRUE(rec.best_buffer().empty()) << "right after a clear only the empty previous take exists";
    // No last position after a clear: a far first push is no jump.
    rec.clear();
    rec.push(at({500, 0, 0}), 60);
    rec.push(at({500, 0, 0}), 60);
    EXPECT_EQ(FlightRecorder::frames(rec.current_take()), 2u);
}

TEST(FlightRecorder, TrimsTheCurrentTakeAndFollowsTheTickRate) {
    struct Case {
        int hz;
        size_t grows_to, cut_to, min_frames;
    };
    const Case cases[] = {{60, 13500, 10800, 90}, {240, 54000, 43200, 360}};
    for (const Case& c : cases) {
        FlightRecorder rec;
        for (size_t i = 0; i < c.grows_to; ++i) rec.push(at({0, 0, 0}), c.hz);
        EXPECT_EQ(rec.hz, c.hz);
        EXPECT_EQ(FlightRecorder::frames(rec.current_take()), c.grows_to);
        rec.push(at({1, 0, 0}), c.hz);
        EXPECT_EQ(FlightRecorder::frames(rec.current_take()), c.cut_to) << c.hz;
        EXPECT_FLOAT_EQ(rec.current_take()[(c.cut_to - 1) * 13], 1.0f) << "the newest frame is kept";

        FlightRecorder shorter;
        fly(shorter, static_cast<int>(c.min_frames), {0, 0, 0}, false, c.hz);
        EXPECT_TRUE(shorter.best_buffer().empty()) << c.hz;
        shorter.push(at({0, 0, 0}), c.hz);
        EXPECT_EQ(FlightRecorder::frames(shorter.best_buffer()), c.min_frames + 1) << c.hz;
    }
}
