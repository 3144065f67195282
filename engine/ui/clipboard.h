#pragma once

#include <string>

namespace kestro {

// The system clipboard when a window exists, else one kept in the process (headless runs and tests).
class Clipboard {
public:
    static void set(const std::string& text);
    static std::string get();
};

}  // namespace kestro
