/*
 * Feeds arbitrary bytes to the zlib inflater, passing 1048576 as second argument.
 */
#include <cstddef>
#include <cstdint>

#include "engine/io/zlib_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestro::ZlibCodec::inflate(kestro::Bytes(data, data + size), 1 << 20);
    return 0;
}
