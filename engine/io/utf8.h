#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestro {

// UTF-8 helpers that never throw: bad sequences (and, when encoding, code points without a UTF-8
// form) become U+FFFD.
class Utf8 {
public:
    static bool is_valid(const std::string& s);
    static std::string sanitize(const std::string& s);
    static std::vector<char32_t> decode(const std::string& s);
    static std::string encode(const std::vector<char32_t>& cps);
    static std::string encode(char32_t cp);
    static size_t length(const std::string& s);
    // The first max_cps code points.
    static std::string truncate(const std::string& s, size_t max_cps);
};

}  // namespace kestro
