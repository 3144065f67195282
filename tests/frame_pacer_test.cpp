#include <gtest/gtest.h>

#include <cstdint>

#include "engine/os/frame_pacer.h"

using namespace kestro;

namespace {

// Runs frames that each take work_us before their swap returns (or, unchanged, that are not drawn),
// resting as the pacer says; the average period of the last `measured` frames, in microseconds.
double paced_period_us(FramePacer& pacer, int64_t work_us, int frames, int measured, bool unchanged = false) {
    int64_t now = 1'000'000, mark = 0;
    for (int i = 0; i < frames; ++i) {
        if (i == frames - measured) mark = now;
        now += work_us;
        now += unchanged ? pacer.after_unchanged_frame(now) : pacer.after_swap(now);
    }
    return double(now - mark) / measured;
}

}  // namespace

TEST(FramePacer, HoldsTheLoopToTheDisplayOnlyWhereTheSwapDoesNot) {
    const struct {
        const char* what;
        bool vsync, swap_interval, unchanged;
        double display_hz;
        int64_t work_us;  // a granted swap interval that waits makes each frame last a display period
        double period_us;
    } cases[] = {
        {"vsync off runs free", false, false, false, 60.0, 1'000, 1'000.0},
        {"no swap interval: capped at the display's rate", true, false, false, 144.0, 1'000, 1e6 / 144.0},
        {"a display without a rate counts as 60 Hz", true, false, false, 0.0, 1'000, 1e6 / 60.0},
        {"a swap interval that waits is left alone", true, true, false, 60.0, 16'667, 16'667.0},
        {"a swap interval that never waits gets the cap", true, true, false, 60.0, 1'000, 1e6 / 60.0},
        {"frames slower than the display are not held", true, false, false, 60.0, 25'000, 25'000.0},
        {"frames not drawn rest to the display's rate, vsync off too", false, false, true, 60.0, 100,
         1e6 / 60.0},
    };
    for (const auto& c : cases) {
        FramePacer pacer;
        pacer.set_mode(c.vsync, c.swap_interval, c.display_hz);
        EXPECT_NEAR(paced_period_us(pacer, c.work_us, 4 * FramePacer::PROBE_FRAMES, 60, c.unchanged),
                    c.period_us, 2.0)
            << c.what;
    }
}

// One slow frame (a map build) is not made up for by a burst of frames after it.
TEST(FramePacer, LateFrameDoesNotMakeTheNextOnesRush) {
    FramePacer pacer;
    pacer.set_mode(true, false, 60.0);
    int64_t now = 0;
    for (int i = 0; i < 10; ++i) now += 1'000 + pacer.after_swap(now + 1'000);
    now += 300'000;
    EXPECT_EQ(pacer.after_swap(now), 0);
    now += 1'000;
    EXPECT_NEAR(double(pacer.after_swap(now)), pacer.period_us() - 1'000.0, 1.0);
}

// Turning vertical sync on again (a settings change) trusts a granted swap interval anew.
TEST(FramePacer, NewModeForgetsTheCap) {
    FramePacer pacer;
    pacer.set_mode(true, true, 60.0);
    paced_period_us(pacer, 1'000, 2 * FramePacer::PROBE_FRAMES, 10);
    ASSERT_TRUE(pacer.capping());
    pacer.set_mode(false, true, 60.0);
    EXPECT_FALSE(pacer.capping());
    EXPECT_EQ(pacer.after_swap(0), 0);
    pacer.set_mode(true, true, 60.0);
    EXPECT_FALSE(pacer.capping());
}
