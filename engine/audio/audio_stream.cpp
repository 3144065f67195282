/*
 * Converts float stereo to 16-bit samples and queues them on an SDL device, or counts frames
 * against the clock when there is none. Open comes first; then the caller asks frames_free how
 * much fits and pushes that. Both cases meet in _queued_frames, which reads the backlog from SDL
 * or from the virtual count.
 */
#include "engine/audio/audio_stream.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/log.h"

namespace kestro {

AudioStream::~AudioStream() {
    close();
}

bool AudioStream::open(int rate, double buffer_seconds, double volume_db) {
    close();
    _rate = rate;
    _buffer_frames = std::max(1, static_cast<int>(std::lround(buffer_seconds * rate)));
    // Decibels to linear gain: 0 gives 1.0, -20 gives 0.1.
    _volume = std::pow(10.0, volume_db / 20.0);
    _virtual_queued = 0.0;
    _virtual_us = Clock::ticks_usec();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warn(std::string("no sound: ") + SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    SDL_AudioSpec have{};
    // With no format changes allowed, SDL converts for the hardware itself, so push can rely on
    // 16-bit stereo at the asked rate.
    _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (_device == 0) Log::warn(std::string("no sound device: ") + SDL_GetError());
    return _device != 0;
}

void AudioStream::close() {
    // Shutting down SDL's audio subsystem already closes its devices, hence the second test.
    if (_device != 0 && SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(_device);
    _device = 0;
    _playing = false;
    _paused = false;
}

void AudioStream::play() {
    if (_playing) return;
    _playing = true;
    _virtual_us = Clock::ticks_usec();
    if (_device != 0) SDL_PauseAudioDevice(_device, _paused ? 1 : 0);
}

void AudioStream::set_paused(bool paused) {
    _queued_frames();  // settle the wall-clock drain up to the moment of the switch
    _paused = paused;
    if (_device != 0 && _playing) SDL_PauseAudioDevice(_device, paused ? 1 : 0);
}

int AudioStream::_queued_frames() {
    if (_device != 0) return static_cast<int>(SDL_GetQueuedAudioSize(_device) / (2 * sizeof(int16_t)));
    const int64_t now = Clock::ticks_usec();
    // Elapsed time becomes frames: 10 ms at 22050 Hz drains 220.5. The count stays fractional, so
    // frequent calls lose nothing to rounding.
    if (_running()) _virtual_queued = std::max(0.0, _virtual_queued - (now - _virtual_us) * 1e-6 * _rate);
    // Moves on even while paused, so held time is not drained after resuming.
    _virtual_us = now;
    return static_cast<int>(_virtual_queued);
}

int AudioStream::frames_free() {
    return std::max(0, _buffer_frames - _queued_frames());
}

int16_t AudioStream::to_pcm16(float v) {
    // NaN would pass through clamp, and lround has no defined result for it.
    if (!std::isfinite(v)) return 0;
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

void AudioStream::push(std::span<const float> stereo) {
    if (stereo.empty()) return;
    if (_device == 0) {
        // Drain up to now first, or the new frames would be charged for time already past.
        _queued_frames();
        _virtual_queued += stereo.size() / 2.0;
        return;
    }
    _pcm.resize(stereo.size());
    const float volume = static_cast<float>(_volume);
    for (size_t i = 0; i < stereo.size(); ++i) _pcm[i] = to_pcm16(stereo[i] * volume);
    SDL_QueueAudio(_device, _pcm.data(), static_cast<Uint32>(_pcm.size() * sizeof(int16_t)));
}

}  // namespace kestro
