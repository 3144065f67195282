#pragma once

#include <string>

namespace kestro {

// Console lines: developer tags and the few lines normal play prints. Tests can capture them.
class Log {
public:
    static void line(const std::string& text);
    static void warn(const std::string& text);
    static void set_capture(std::string* sink);  // nullptr: print to stdout again
};

}  // namespace kestro
