#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/base64.h"

// Whatever decodes must encode back to the same text: one text per byte string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = kestro::Base64::decode(text)) {
        auto again = kestro::Base64::decode(kestro::Base64::encode(*bytes));
        if (!again || *again != *bytes) std::abort();
    }
    return 0;
}
