#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/json.h"

namespace kestro {

// JSON text and files; never throws. Text that is not valid UTF-8 is replaced, not rejected, on write.
// Text nested deeper than MAX_DEPTH is refused (copies and merges of the tree recurse), and so is a
// file larger than its reader's limit.
class JsonIO {
public:
    static constexpr int MAX_DEPTH = 256;
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t(16) << 20;

    static std::optional<Json> parse(const std::string& text);
    static std::optional<Json> read_file(const std::string& path, uint64_t max_bytes = MAX_FILE_BYTES);
    static std::string dump(const Json& value, int indent = -1);
    static bool write_file(const std::string& path, const Json& value, int indent = 1);
};

}  // namespace kestro
