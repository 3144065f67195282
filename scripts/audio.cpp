/*
 * Synthesises the game's sound one sample at a time and feeds it to the audio stream. Calls from
 * the game set levels, start countdowns or queue beeps; process() then has mix() make as many
 * frames as the stream has room for. Each frame comes from _next_sample(), which moves the shared
 * clock, oscillator phases and countdowns on, so sound time runs in samples made and not in the dt
 * of a frame.
 */
#include "scripts/audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/rng.h"
#include "scripts/settings.h"

namespace kestro {

namespace {

AudioSys* g_instance = nullptr;

constexpr double DT = 1.0 / AudioSys::MIX_RATE;
constexpr double STRIKE_S = 0.09;
constexpr double CRASH_S = 0.5;
constexpr double BEEP_LEVEL = 0.35 * 0.5;
constexpr double FILTER_K = 0.4;

bool beeps_allowed() {
    return Settings::read<bool>("audio.beeps");
}

double noise() {
    return global_rng().randf_range(-1.0, 1.0);
}

}  // namespace

AudioSys::AudioSys() : Node("AudioSys") {
    g_instance = this;
    set_process_mode(ProcessMode::Pausable);
    set_process(true);
    _stream.open(MIX_RATE, BUFFER_SECONDS, PLAYER_VOLUME_DB);
    // Room for the whole stream buffer: ceil(0.3 * 22050) = 6615 frames of two floats, so 13230
    // floats.
    _scratch.resize(static_cast<size_t>(std::ceil(BUFFER_SECONDS * MIX_RATE)) * 2);
}

AudioSys::~AudioSys() {
    // A later instance may have taken the pointer over, so only the one it names clears it.
    if (g_instance == this) g_instance = nullptr;
}

AudioSys* AudioSys::instance() {
    return g_instance;
}

void AudioSys::_start_player() {
    if (!_stream.is_playing()) _stream.play();
}

void AudioSys::motor_start(double pitch_mul) {
    _pitch_mul = pitch_mul;
    // Half of the condition for motor sound: the envelope stays zero until set_motor() has also
    // passed armed as true.
    _motor_on = true;
    _start_player();
}

// The stream itself keeps playing, so queued beeps and a running burst can still finish.
void AudioSys::motor_stop() {
    _motor_on = false;
    _armed = false;
    _throttle = 0.0;
}

void AudioSys::motor_pause(bool paused) {
    _stream.set_paused(paused);
}

void AudioSys::set_motor(double throttle, bool armed, double freq_hz, double vibe) {
    _throttle = throttle;
    _armed = armed;
    _freq_override = freq_hz;
    _vibe = vibe;
}

void AudioSys::strike(double vol) {
    // A second strike restarts the countdown and replaces the volume; bursts do not add up.
    _strike_left = STRIKE_S;
    _strike_vol = vol;
    _start_player();
}

void AudioSys::crash() {
    _crash_left = CRASH_S;
    _start_player();
}

void AudioSys::_queue_beep(const Beep& b) {
    _beep_queue.push_back(b);
    _start_player();
}

void AudioSys::beep(int count, double freq) {
    if (!beeps_allowed()) return;
    for (int i = 0; i < count; ++i) _queue_beep({freq, 0.07, 0.05});
}

void AudioSys::beep_arm() {
    if (!beeps_allowed()) return;
    _queue_beep({1600.0, 0.08, 0.06});
    _queue_beep({2100.0, 0.1, 0.0});
}

void AudioSys::beep_disarm() {
    if (!beeps_allowed()) return;
    _queue_beep({2100.0, 0.08, 0.06});
    _queue_beep({1300.0, 0.12, 0.0});
}

double AudioSys::_motor_envelope() const {
    if (!_armed || !_motor_on) return 0.0;
    const double t = _clock;
    // Flutter grows with the square of the throttle: 18 % at full, 4.5 % at half.
    const double flutter = 1.0 + 0.18 * std::sin(41.0 * t) * _throttle * _throttle;
    const double wobble = 1.0 + 0.22 * std::min(_vibe, 1.2) * std::sin(23.0 * t + 1.1);
    return (0.1 + 0.2 * _throttle) * flutter * wobble;
}

double AudioSys::_beep_sample() {
    // A beep plays its tone, then its pause, and only then does the next one leave the queue.
    if (_beep.tone_s > 0.0) {
        _beep.tone_s -= DT;
        return std::sin(2.0 * std::numbers::pi * _beep.freq_hz * _clock) > 0.0 ? BEEP_LEVEL : -BEEP_LEVEL;
    }
    if (_beep.pause_s > 0.0) {
        _beep.pause_s -= DT;
    } else if (!_beep_queue.empty()) {
        _beep = _beep_queue.front();
        _beep_queue.pop_front();
    }
    return 0.0;
}

double AudioSys::_next_sample() {
    _clock += DT;

    // A positive override wins; otherwise throttle 0.5 gives 70 + 170 = 240 Hz before the
    // multiplier.
    const double f = (_freq_override > 0.0 ? _freq_override : 70.0 + 340.0 * _throttle) * _pitch_mul;
    const double env = _motor_envelope();
    double saws = 0.0;
    // The detune is symmetric about f: the factors are 0.9805, 0.9935, 1.0065 and 1.0195.
    for (size_t m = 0; m < _phase.size(); ++m) {
        // Keep the phase small so its precision never drifts over a long flight.
        _phase[m] = std::fmod(_phase[m] + f * (1.0 + 0.013 * (m - 1.5)) * DT, 1.0);
        saws += 2.0 * _phase[m] - 1.0;
    }
    double s = saws * env * 0.25;
    if (env > 0.0) s += noise() * (0.05 * _throttle + 0.045 * std::min(_vibe, 1.2));

    if (_strike_left > 0.0) {
        _strike_left -= DT;
        s += noise() * _strike_vol * _strike_left / STRIKE_S;
    }
    s += _beep_sample();
    if (_crash_left > 0.0) {
        _crash_left -= DT;
        s += noise() * 0.6 * _crash_left / CRASH_S;
    }

    _filter += FILTER_K * (s - _filter);
    return _filter;
}

void AudioSys::mix(std::span<float> stereo) {
    const double gain = Settings::read<double>("audio.motor_vol");
    // Needs a full pair, so an odd last float stays untouched.
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        const float v = static_cast<float>(_next_sample() * gain);
        stereo[i] = v;
        stereo[i + 1] = v;
    }
}

void AudioSys::process(double) {
    if (!_stream.is_playing() || _stream.is_paused()) return;
    const size_t frames = std::min(static_cast<size_t>(_stream.frames_free()), _scratch.size() / 2);
    if (frames == 0) return;
    std::span<float> out(_scratch.data(), frames * 2);
    mix(out);
    _stream.push(out);
}

}  // namespace kestro
