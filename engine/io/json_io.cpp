#include "engine/io/json_io.h"

#include "engine/io/files.h"

namespace kestro {

std::optional<Json> JsonIO::parse(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> JsonIO::read_file(const std::string& path) {
    auto text = Files::read_text(path);
    if (!text) return std::nullopt;
    return parse(*text);
}

std::string JsonIO::dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

bool JsonIO::write_file(const std::string& path, const Json& value, int indent) {
    return Files::write_atomic(path, dump(value, indent));
}

}  // namespace kestro
