#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<kestro::Json> j = kestro::JsonIO::parse(std::string(reinterpret_cast<const char*>(data), size));
    // A copy and a dump walk the whole tree, as the settings merge and save do.
    if (j) kestro::JsonIO::dump(kestro::Json(*j), 1);
    return 0;
}
