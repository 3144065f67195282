#pragma once

#include <cstdint>

namespace kestro {

// How long the loop rests after each frame. With vertical sync on, a swap interval that really holds
// the swap paces the loop by itself; where the driver has none, or grants one that never waits
// (offscreen buffers, some virtual displays), the pacer caps the loop at the display's rate. With
// vertical sync off the loop runs free. A frame that shows nothing new (no swap) always rests to the
// display's rate.
class FramePacer {
public:
    // The rate a display that reports none is taken to have.
    static constexpr double FALLBACK_HZ = 60.0;
    // Frames watched before deciding that a granted swap interval does not wait.
    static constexpr int PROBE_FRAMES = 30;

    // swap_interval: the driver accepted the swap interval; display_hz <= 0 when it reports no rate.
    void set_mode(bool vsync, bool swap_interval, double display_hz);
    // Called once per frame right after the swap, with the time then; returns the rest before the
    // next frame starts, in microseconds.
    int64_t after_swap(int64_t now_us);
    // The same for a frame that was not drawn because it would have looked like the one shown.
    int64_t after_unchanged_frame(int64_t now_us);
    // The pacer holds the loop to the display's rate itself.
    bool capping() const { return _capping; }
    int64_t period_us() const { return _period_us; }

private:
    bool _vsync = false;
    bool _capping = false;
    int64_t _period_us = 0;
    int64_t _rest_to_next(int64_t now_us);

    // When the last capped frame was due to start.
    int64_t _due_us = -1;
    // The start of the current window of frames watched while a granted swap interval is trusted.
    int64_t _probe_start_us = -1;
    int _probe_frames = 0;
};

}  // namespace kestro
