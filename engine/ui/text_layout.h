#pragma once

#include <string_view>
#include <vector>

#include "engine/render/font.h"

namespace kestro {

// Breaks text into lines: at every '\n', and with `wrap` also between words so that no line is wider
// than `width`; a word is broken only when it alone does not fit a line. A number and the unit after it
// ("3,5 В") count as one word, so they never part at a break; the text itself is left as it is.
class TextLayout {
public:
    struct Line {
        size_t begin = 0, end = 0;  // byte range of the line's text, without the break's spaces
        float width = 0.0f;
    };
    static std::vector<Line> lines(const Font& font, int px, std::string_view text, bool wrap, float width);
    // Byte offset of the code point boundary nearest to x within a line.
    static size_t offset_at(const Font& font, int px, std::string_view line, float x);
};

}  // namespace kestro
