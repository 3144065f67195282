#pragma once

#include <cstdint>
#include <optional>

namespace kestro {

// Milliseconds since the process started; tests may hold it at a fake value.
class Clock {
public:
    static int64_t ticks_msec();
    static int64_t ticks_usec();
    static void set_fake_msec(std::optional<int64_t> msec);
    static void advance_fake_msec(int64_t msec);
};

}  // namespace kestro
