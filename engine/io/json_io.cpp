#include "engine/io/json_io.h"

#include "engine/io/files.h"

namespace kestro {

std::optional<Json> JsonIO::parse(const std::string& text) {
    // The parser itself is iterative; the depth is counted as it opens objects and arrays.
    int depth = 0;
    bool too_deep = false;
    Json::parser_callback_t count_depth = [&](int, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
            if (++depth > MAX_DEPTH) too_deep = true;
        } else if (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end) {
            --depth;
        }
        return !too_deep;
    };
    Json value = Json::parse(text, count_depth, false);
    if (too_deep || value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> JsonIO::read_file(const std::string& path, uint64_t max_bytes) {
    auto text = Files::read_text(path, max_bytes);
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
