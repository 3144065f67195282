/*
 * Writes lines to stdout and warnings to stderr, or appends both to one string while a capture is
 * set. That string is borrowed and must outlive the capture.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace kestro {

namespace {
std::string* capture = nullptr;
}

void Log::line(const std::string& text) {
    if (capture) {
        *capture += text + "\n";
        return;
    }
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Log::warn(const std::string& text) {
    if (capture) {
        *capture += text + "\n";
        return;
    }
    std::fputs((text + "\n").c_str(), stderr);
}

void Log::set_capture(std::string* sink) {
    capture = sink;
}

}  // namespace kestro
