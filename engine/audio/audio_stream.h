#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestro {

// A generated stereo stream on the default output device: the main thread queues frames every frame
// (SDL_QueueAudio), no callback thread. Without a sound device it keeps time on the wall clock and
// drops the frames, so the game above it runs the same, silently.
class AudioStream {
public:
    AudioStream() = default;
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Opens the device paused; false when there is no sound device (the stream then runs silently).
    bool open(int rate, double buffer_seconds, double volume_db);
    void close();
    bool has_device() const { return _device != 0; }
    int rate() const { return _rate; }

    void play();
    bool is_playing() const { return _playing; }
    // Holds the output where it stands; queued frames play on after resuming.
    void set_paused(bool paused);
    bool is_paused() const { return _paused; }

    // Frames the stream can take now without holding more than its buffer.
    int frames_free();
    // Interleaved left/right frames; values beyond -1..1 after the volume are clamped, never wrapped.
    void push(std::span<const float> stereo);

    double volume() const { return _volume; }
    static int16_t to_pcm16(float v);

private:
    int _queued_frames();
    bool _running() const { return _playing && !_paused; }

    uint32_t _device = 0;  // SDL_AudioDeviceID, owned
    int _rate = 22050;
    int _buffer_frames = 0;
    double _volume = 1.0;
    bool _playing = false;
    bool _paused = false;
    std::vector<int16_t> _pcm;  // conversion scratch, reused
    // No device: frames "queued" and when they were last drained.
    double _virtual_queued = 0.0;
    int64_t _virtual_us = 0;
};

}  // namespace kestro
