#pragma once

namespace kestro {

// The platform's mouse cursor; without a video system (headless, tests) nothing happens.
class Cursor {
public:
    static void set_visible(bool visible);
    // Captured: the cursor hides and stays put, and motion events report only how far the mouse moved
    // (looking around with a held button).
    static void set_captured(bool captured);
};

}  // namespace kestro
