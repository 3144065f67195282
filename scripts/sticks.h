#pragma once

namespace kestro {

// The pilot's sticks for one physics tick: roll right, pitch forward (nose down) and yaw right are
// positive in -1..1; throttle is 0..1. Produced by Controls, or set by a drone's owner.
struct Sticks {
    double roll = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
    double throttle = 0.0;
};

}  // namespace kestro
