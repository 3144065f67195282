#pragma once

#include <optional>
#include <string>

#include "engine/os/child_process.h"

namespace kestro::test {

// A virtual X display of its own (Xvfb, 1280x720) and the requests a desktop sends to a program's
// window: the window manager's close request and the pointer's clicks.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // False when Xvfb is not installed or did not start.
    bool ready() const { return _x != nullptr; }
    // The DISPLAY value for programs started on it.
    const std::string& name() const { return _name; }
    // The first window on screen, once one is (waits at most that long); 0 when none shows.
    unsigned long wait_for_window(double timeout_s);
    // Waits at most that long for a light pixel (drawn text, plain or hovered) inside the window's
    // rectangle.
    bool wait_for_light(unsigned long window, int x, int y, int w, int h, double timeout_s);
    // WM_DELETE_WINDOW, as a window manager's close button sends it.
    void request_close(unsigned long window);
    // Pointer moved there, then the left button pressed and let go.
    void click(unsigned long window, int x, int y);

private:
    ChildProcess _server;
    std::string _name;
    void* _x = nullptr;  // owned Display*
};

}  // namespace kestro::test
