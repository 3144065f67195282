#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestro {

using Json = nlohmann::json;

// JSON text and files; never throws. Text that is not valid UTF-8 is replaced, not rejected, on write.
class JsonIO {
public:
    static std::optional<Json> parse(const std::string& text);
    static std::optional<Json> read_file(const std::string& path);
    static std::string dump(const Json& value, int indent = -1);
    static bool write_file(const std::string& path, const Json& value, int indent = 1);
};

}  // namespace kestro
