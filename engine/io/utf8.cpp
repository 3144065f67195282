/*
 * Converts between UTF-8 strings and code points, with one decoder, next_cp, behind the reading
 * methods. It moves the index forward by at least one byte even on bad input, which is what lets
 * the loops in is_valid and decode end. Cleaning and cutting are round trips: decode puts U+FFFD
 * where bytes were bad, and encode writes the list back.
 */
#include "engine/io/utf8.h"

namespace kestro {

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at s[i]; advances i; returns REPLACEMENT (and ok=false) on a bad sequence.
char32_t next_cp(const std::string& s, size_t& i, bool& ok) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    ok = true;
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    char32_t cp;
    // The smallest code point that needs this many bytes; a result below it is an overlong form,
    // such as C0 80 for 0.
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        ok = false;
        return REPLACEMENT;
    }
    // i + extra is the index of the sequence's last byte, so it has to lie inside the string.
    if (i + extra >= s.size()) {
        ++i;
        ok = false;
        return REPLACEMENT;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + k);
        // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: E2 41
        // 42 gives U+FFFD, then 'A' and 'B'.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            ok = false;
            return REPLACEMENT;
        }
        // For C3 A9, 3 shifted left by six and joined with 0x29 makes 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        ok = false;
        return REPLACEMENT;
    }
    i += extra + 1;
    return cp;
}
}  // namespace

bool Utf8::is_valid(const std::string& s) {
    bool ok = true;
    for (size_t i = 0; i < s.size() && ok;) next_cp(s, i, ok);
    return ok;
}

std::vector<char32_t> Utf8::decode(const std::string& s) {
    std::vector<char32_t> out;
    bool ok;
    for (size_t i = 0; i < s.size();) out.push_back(next_cp(s, i, ok));
    return out;
}

std::string Utf8::encode(char32_t cp) {
    std::string out;
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC comes out as E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string Utf8::encode(const std::vector<char32_t>& cps) {
    std::string out;
    for (char32_t cp : cps) out += encode(cp);
    return out;
}

std::string Utf8::sanitize(const std::string& s) {
    return is_valid(s) ? s : encode(decode(s));
}

size_t Utf8::length(const std::string& s) {
    return decode(s).size();
}

std::string Utf8::truncate(const std::string& s, size_t max_cps) {
    auto cps = decode(s);
    // Cutting the list of code points, not the bytes, keeps a multi-byte character from being
    // split.
    if (cps.size() > max_cps) cps.resize(max_cps);
    return encode(cps);
}

}  // namespace kestro
