/*
 * Feeds arbitrary bytes to the image decoder and drops the result.
 */
#include <cstddef>
#include <cstdint>

#include "engine/io/image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestro::ImageLoader::decode(data, size);
    return 0;
}
