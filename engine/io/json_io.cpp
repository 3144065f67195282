#include "engine/io/json_io.h"

#include "engine/io/files.h"

namespace kestro {

namespace {

// Whether the text opens more than max_depth objects and arrays at once, counted outside strings. Done
// before parsing: the parser keeps a stack entry per open level even for the levels it would discard,
// so a megabyte of "[" would cost it megabytes.
bool nests_deeper(const std::string& text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<Json> JsonIO::parse(const std::string& text) {
    if (nests_deeper(text, MAX_DEPTH)) return std::nullopt;
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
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
