/*
 * Runs an Xvfb server as a child process and talks to it as an X client, so tests can find a
 * program's window, wait for it to draw and send it input. The constructor starts the server,
 * learns its display number through a pipe and connects; if a step fails, the connection stays
 * null and ready() is false. The waits poll every 20 ms until a deadline, and look at least once.
 * Apart from wait_for_window(), the window methods need an open connection, so call them only when
 * ready() is true.
 */
#include "tests/xvfb_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace kestro::test {

namespace {

Display* display(void* x) {
    return static_cast<Display*>(x);
}

std::optional<std::string> find_xvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/Xvfb";
        if (std::filesystem::exists(path)) return path;
    }
    return std::nullopt;
}

// The display number Xvfb writes to the descriptor once it accepts clients.
std::optional<std::string> read_display_number(int fd) {
    // Collects the bytes up to the newline, so "99" and a newline give ":99"; a pipe that ends
    // with nothing written gives no name.
    std::string number;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') number += c;
    if (number.empty()) return std::nullopt;
    return ":" + number;
}

// Windows come and go while they are looked at: an error about one that went is no fault here.
int ignore_error(Display*, XErrorEvent*) {
    // Xlib's default handler would print the error and end the process.
    return 0;
}

void send_event(Display* d, Window w, long mask, XEvent& ev) {
    XSendEvent(d, w, True, mask, &ev);
    // Xlib buffers requests, so without the flush the event could linger in this process.
    XFlush(d);
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
    const std::optional<std::string> xvfb = find_xvfb();
    int fds[2];
    if (!xvfb || ::pipe(fds) != 0) return;
    const bool started = _server.start(
        *xvfb, {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, {});
    ::close(fds[1]);
    // The write end is closed before this read; with it open here, the read would block forever if
    // Xvfb died without writing.
    const std::optional<std::string> name = started ? read_display_number(fds[0]) : std::nullopt;
    ::close(fds[0]);
    if (!name) return;
    _name = *name;
    _x = XOpenDisplay(_name.c_str());
    XSetErrorHandler(ignore_error);
}

XvfbDisplay::~XvfbDisplay() {
    // The connection goes first: closing it after the server has gone could raise an Xlib I/O
    // error, which ends the process by default.
    if (_x) XCloseDisplay(display(_x));
    _server.send(SIGTERM);
    _server.wait_for_exit(5.0);
}

unsigned long XvfbDisplay::wait_for_window(double timeout_s) {
    if (!_x) return 0;
    Display* d = display(_x);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    do {
        Window root_back, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                // For a window destroyed since the query the attributes call gives 0, and the
                // window is skipped.
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

bool XvfbDisplay::wait_for_light(unsigned long window, int x, int y, int w, int h, double timeout_s) {
    constexpr unsigned long LIGHT = 150;
    Display* d = display(_x);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    do {
        if (XImage* img = XGetImage(d, window, x, y, w, h, AllPlanes, ZPixmap)) {
            bool light = false;
            for (int py = 0; py < h && !light; ++py)
                for (int px = 0; px < w && !light; ++px) {
                    const unsigned long p = XGetPixel(img, px, py);
                    // One 8-bit channel above 150 is enough: 0x20A010 passes by its green, 160,
                    // while 0x969696, 150 throughout, does not.
                    light = ((p >> 16) & 0xff) > LIGHT || ((p >> 8) & 0xff) > LIGHT || (p & 0xff) > LIGHT;
                }
            XDestroyImage(img);
            if (light) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void XvfbDisplay::request_close(unsigned long window) {
    Display* d = display(_x);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty mask the server sends the event to the client that created the window,
    // whatever events it selected.
    send_event(d, window, NoEventMask, ev);
}

void XvfbDisplay::click(unsigned long window, int x, int y) {
    Display* d = display(_x);
    XWarpPointer(d, None, window, 0, 0, 0, 0, x, y);
    // Waits until the server has moved the pointer, so the move comes before the press.
    XSync(d, False);
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.window = window;
        ev.xbutton.root = DefaultRootWindow(d);
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = Button1;
        ev.xbutton.same_screen = True;
        ev.xbutton.time = CurrentTime;
        send_event(d, window, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, ev);
    }
}

}  // namespace kestro::test
