/*
 * Samples go into a flat float buffer, and push decides whether a new take begins before it
 * appends, so the sample after a jump opens the new take.
 */
#include "scripts/flight_recorder.h"

#include <glm/geometric.hpp>

namespace kestro {

void FlightRecorder::push(const Sample& s, int ticks_per_second) {
    hz = ticks_per_second;
    if (_last_pos && (glm::distance(s.pos, *_last_pos) > JUMP_M || (_last_crashed && !s.crashed))) end_take();
    _last_pos = s.pos;
    _last_crashed = s.crashed;
    append(s);
    trim();
}

std::vector<float> FlightRecorder::best_buffer() const {
    return frames(_cur) > min_frames() ? _cur : _prev;
}

void FlightRecorder::clear() {
    _cur.clear();
    _prev.clear();
    _last_pos.reset();
    _last_crashed = false;
}

size_t FlightRecorder::min_frames() const {
    return static_cast<size_t>(MIN_SEC * hz);
}

void FlightRecorder::end_take() {
    // A take of MIN_SEC or less is dropped and the older one in _prev survives. The clear() below
    // is needed because a moved-from vector has no guaranteed contents.
    if (frames(_cur) > min_frames()) _prev = std::move(_cur);
    _cur.clear();
}

void FlightRecorder::append(const Sample& s) {
    const float flags = (s.armed ? 1.0f : 0.0f) + (s.crashed ? 2.0f : 0.0f);
    const float frame[STRIDE] = {s.pos.x,     s.pos.y, s.pos.z,       s.rot.x,     s.rot.y,
                                 s.rot.z,     s.rot.w, s.motors[0],   s.motors[1], s.motors[2],
                                 s.motors[3], flags,   s.cam_tilt_off};
    _cur.insert(_cur.end(), frame, frame + STRIDE);
}

void FlightRecorder::trim() {
    const size_t keep = static_cast<size_t>(MAX_SEC * hz);
    // At 60 Hz keep is 10800 frames, but nothing is cut until the take passes 13500, so the shift
    // of the whole buffer stays rare.
    if (frames(_cur) <= keep * 5 / 4) return;
    const size_t drop = frames(_cur) - keep;
    _cur.erase(_cur.begin(), _cur.begin() + static_cast<std::ptrdiff_t>(drop * STRIDE));
}

}  // namespace kestro
