#pragma once

#include <optional>
#include <string>

#include "engine/io/files.h"

namespace kestro {

// Standard alphabet with padding. Decoding strips white space at the ends and rejects anything else,
// non-zero padding bits included, so a byte string has exactly one text.
class Base64 {
public:
    static std::string encode(const Bytes& data);
    static std::optional<Bytes> decode(const std::string& text);
};

}  // namespace kestro
