#pragma once

#include <optional>
#include <string>

#include "engine/io/files.h"

namespace kestro {

// Standard alphabet with padding. Decoding ignores whitespace and rejects anything else.
class Base64 {
public:
    static std::string encode(const Bytes& data);
    static std::optional<Bytes> decode(const std::string& text);
};

}  // namespace kestro
