/*
 * Checks how AudioStream counts queued frames, both with SDL's dummy driver and with a driver name
 * that does not exist, where open fails but the queue still has to work. The tests share
 * open_with_driver, which restarts SDL's audio subsystem, and they quit that subsystem at the end.
 */
#include "engine/audio/audio_stream.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace kestro;

namespace {

constexpr int RATE = 22050;
constexpr int BUFFER = 6615;  // 0.3 s

// Opens with the given SDL audio driver and restores the test run's driver afterwards.
bool open_with_driver(AudioStream& s, const char* driver) {
    // SDL picks its driver when the audio subsystem starts, so a running one has to stop before
    // the variable can take effect.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string keep = before ? before : "";
    setenv("SDL_AUDIODRIVER", driver, 1);
    const bool ok = s.open(RATE, 0.3, -6.0);
    if (before)
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    return ok;
}

}  // namespace

TEST(AudioStream, QueueNeverHoldsMoreThanItsBuffer) {
    const struct {
        const char* driver;
        bool device;
    } cases[] = {{"dummy", true}, {"no_such_driver", false}};
    for (auto c : cases) {
        AudioStream s;
        EXPECT_EQ(open_with_driver(s, c.driver), c.device) << c.driver;
        EXPECT_EQ(s.has_device(), c.device);
        EXPECT_EQ(s.frames_free(), BUFFER) << c.driver;
        // Samples are interleaved stereo, so 2 * 1000 floats are 1000 frames and leave 6615 - 1000
        // = 5615 free.
        std::vector<float> frames(2 * 1000, 0.25f);
        s.push(frames);
        EXPECT_EQ(s.frames_free(), BUFFER - 1000) << c.driver << ": a paused stream does not drain";
        s.push(std::vector<float>(2 * (BUFFER - 1000), 0.0f));
        EXPECT_EQ(s.frames_free(), 0) << c.driver;
        s.close();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(AudioStream, WithoutADeviceTimeStillDrainsTheQueue) {
    AudioStream s;
    ASSERT_FALSE(open_with_driver(s, "no_such_driver"));
    s.push(std::vector<float>(2 * BUFFER, 0.0f));
    s.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const int drained = s.frames_free();
    // 22050 * 50 / 1000 is 1102 frames, 10 ms less than the sleep.
    EXPECT_GE(drained, RATE * 50 / 1000) << "about 60 ms worth of frames left the queue";
    EXPECT_LE(drained, RATE * 300 / 1000);
    s.set_paused(true);
    const int held = s.frames_free();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(s.frames_free(), held) << "paused holds the output where it stands";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
