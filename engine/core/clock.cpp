/*
 * Reads a steady clock counted from this unit's static initialisation, or returns a held fake
 * value instead. Milliseconds derive from ticks_usec, so one fake value governs both units.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace kestro {

namespace {
const auto START = std::chrono::steady_clock::now();
std::optional<int64_t> fake_msec;
}  // namespace

int64_t Clock::ticks_usec() {
    if (fake_msec) return *fake_msec * 1000;
    auto d = std::chrono::steady_clock::now() - START;
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

int64_t Clock::ticks_msec() {
    return ticks_usec() / 1000;
}

void Clock::set_fake_msec(std::optional<int64_t> msec) {
    fake_msec = msec;
}

void Clock::advance_fake_msec(int64_t msec) {
    if (fake_msec) *fake_msec += msec;
}

}  // namespace kestro
