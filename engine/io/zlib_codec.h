#pragma once

#include <optional>

#include "engine/io/files.h"

namespace kestro {

// zlib streams. Inflate stops at max_size so a hostile input cannot blow up memory.
class ZlibCodec {
public:
    static Bytes deflate(const Bytes& data, int level = 6);
    static std::optional<Bytes> inflate(const Bytes& data, size_t max_size);
};

}  // namespace kestro
