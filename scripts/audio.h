#pragma once

#include <array>
#include <deque>
#include <span>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "engine/core/node.h"

namespace kestro {

// Every sound of the game, synthesised into one stereo stream: the motors (four detuned sawtooth
// oscillators following the motor speed, with flutter, vibration wobble and noise), queued square
// beeps, a short noise burst for strikes and landings and a longer one for crashes, all through a
// one-pole low-pass. A global service created before the root; it fills the stream once per frame.
class AudioSys : public Node {
public:
    static constexpr int MIX_RATE = 22050;
    static constexpr double BUFFER_SECONDS = 0.3;
    static constexpr double PLAYER_VOLUME_DB = -6.0;

    AudioSys();
    ~AudioSys() override;
    static AudioSys* instance();

    void motor_start(double pitch_mul = 1.0);
    void motor_stop();
    void motor_pause(bool paused);
    void set_motor(double throttle, bool armed, double freq_hz = -1.0, double vibe = 0.0);
    void strike(double vol = 0.3);
    void crash();
    void beep(int count = 1, double freq = 2000.0);
    void beep_arm();
    void beep_disarm();

    bool motor_on() const { return _motor_on; }
    size_t beeps_queued() const { return _beep_queue.size(); }
    const AudioStream& stream() const { return _stream; }

    // Generates the next stereo frames (left, right interleaved) with the gain applied; the per-frame
    // fill uses it, and so can a caller that wants the samples themselves.
    void mix(std::span<float> stereo);

    void process(double dt) override;

private:
    struct Beep {
        double freq_hz;
        double tone_s;
        double pause_s;
    };
    void _queue_beep(const Beep& b);
    void _start_player();
    double _next_sample();
    double _motor_envelope() const;
    double _beep_sample();

    AudioStream _stream;
    std::vector<float> _scratch;  // one buffer of frames, reused by every fill

    bool _motor_on = false;
    double _throttle = 0.0;
    bool _armed = false;
    double _freq_override = -1.0;
    double _vibe = 0.0;
    double _pitch_mul = 1.0;
    std::array<double, 4> _phase{0.0, 0.25, 0.5, 0.75};
    double _filter = 0.0;
    double _clock = 0.0;
    std::deque<Beep> _beep_queue;
    Beep _beep{0.0, 0.0, 0.0};
    double _strike_left = 0.0;
    double _strike_vol = 0.3;
    double _crash_left = 0.0;
};

}  // namespace kestro
