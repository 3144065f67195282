#include "engine/os/frame_pacer.h"

#include <cmath>

namespace kestro {

namespace {
// A loop that a swap interval holds never runs faster than the display; one that beats it by this
// share has a swap interval that does not wait.
constexpr double UNPACED_SHARE = 0.8;
}  // namespace

void FramePacer::set_mode(bool vsync, bool swap_interval, double display_hz) {
    _vsync = vsync;
    _capping = vsync && !swap_interval;
    const double hz = display_hz > 0.0 ? display_hz : FALLBACK_HZ;
    _period_us = static_cast<int64_t>(std::llround(1e6 / hz));
    _probe_start_us = -1;
    _probe_frames = 0;
}

int64_t FramePacer::after_swap(int64_t now_us) {
    if (!_vsync) return 0;
    if (!_capping) {
        // Watch the granted swap interval in windows of frames; one window too fast and the cap takes over.
        if (_probe_start_us < 0 || ++_probe_frames < PROBE_FRAMES) {
            if (_probe_start_us < 0) _probe_start_us = now_us;
            return 0;
        }
        const bool too_fast = now_us - _probe_start_us < UNPACED_SHARE * PROBE_FRAMES * _period_us;
        _probe_start_us = now_us;
        _probe_frames = 0;
        if (!too_fast) return 0;
        _capping = true;
    }
    return _rest_to_next(now_us);
}

int64_t FramePacer::after_unchanged_frame(int64_t now_us) {
    return _rest_to_next(now_us);
}

int64_t FramePacer::_rest_to_next(int64_t now_us) {
    // The next frame is due one period after the last one was; a late frame does not make the next
    // ones rush to catch up.
    _due_us = _due_us < 0 || now_us - _due_us > _period_us ? now_us : _due_us + _period_us;
    return _due_us - now_us;
}

}  // namespace kestro
