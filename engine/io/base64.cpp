/*
 * Converts between bytes and Base64 text. Encoding turns each group of three bytes into four
 * characters; decoding reverses this group by group and gives up at the first violation. value_of
 * is the inverse of ALPHABET, so the two must change together.
 */
#include "engine/io/base64.h"

#include <string_view>

namespace kestro {

namespace {
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64::encode(const Bytes& data) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        // Missing bytes stay zero: the single byte 0x4D gives 0x4D0000, whose top two sextets are
        // 19 and 16, hence "TQ==".
        uint32_t n = data[i] << 16;
        if (i + 1 < data.size()) n |= data[i + 1] << 8;
        if (i + 2 < data.size()) n |= data[i + 2];
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += i + 1 < data.size() ? ALPHABET[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? ALPHABET[n & 63] : '=';
    }
    return out;
}

std::optional<Bytes> Base64::decode(const std::string& text) {
    // White space is stripped at the ends only; inside, every byte must belong to the code.
    auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    std::string_view clean(text.data() + begin, end - begin);
    // Empty text passes and decodes to zero bytes, which differs from nullopt.
    if (clean.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            if (c == '=') {
                // Padding only at the very end, in the last two places.
                if (i + 4 != clean.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                // A character after padding, as in "AB=C", is an error.
                if (pad) return std::nullopt;
                v[k] = value_of(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // "TQ==" gives 0x4D0000 and the byte 0x4D, while "TR==" gives 0x4D1000 and fails the check
        // below.
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        // The bits a padded group leaves unused must be zero: one text per byte string.
        if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF))) return std::nullopt;
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>((n >> 8) & 255));
        if (pad < 1) out.push_back(static_cast<uint8_t>(n & 255));
    }
    return out;
}

}  // namespace kestro
