#pragma once

namespace kestro {

// The platform's mouse cursor; without a video system (headless, tests) nothing happens.
class Cursor {
public:
    static void set_visible(bool visible);
};

}  // namespace kestro
