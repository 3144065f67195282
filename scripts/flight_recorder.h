#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/math/math_types.h"

namespace kestro {

// Keeps the last flight in memory for the replay: one 13-float frame per physics tick, in a current
// take and a previous one. A jump of the drone or the end of a crash starts a new take, so a replay
// never shows a jump.
class FlightRecorder {
public:
    // What one physics tick of the flown drone leaves behind.
    struct Sample {
        Vec3 pos{0.0f};
        Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
        std::array<float, 4> motors{};  // lagged motor speeds 0..1
        bool armed = false;
        bool crashed = false;
        float cam_tilt_off = 0.0f;  // rad
    };

    static constexpr int STRIDE = 13;
    static constexpr double MAX_SEC = 180.0;
    static constexpr double MIN_SEC = 1.5;
    static constexpr float JUMP_M = 8.0f;

    // hz: the physics ticks per second at this push.
    void push(const Sample& s, int hz);
    std::vector<float> best_buffer() const;
    void clear();
    static size_t frames(const std::vector<float>& buf) { return buf.size() / STRIDE; }

    int hz = 60;  // frames per second of the takes, read again at every push
    const std::vector<float>& current_take() const { return _cur; }
    const std::vector<float>& previous_take() const { return _prev; }

private:
    size_t min_frames() const;
    void end_take();
    void append(const Sample& s);
    void trim();

    std::vector<float> _cur;
    std::vector<float> _prev;
    std::optional<Vec3> _last_pos;
    bool _last_crashed = false;
};

}  // namespace kestro
