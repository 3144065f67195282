#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestro {

namespace {

size_t next_cp(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Units that stay on the line of the number before them: "3,5 В", "9 м/с", "20 %".
const std::string_view UNITS[] = {"В",    "мВ", "А",   "мА", "мАч", "Вт", "Гц", "кГц", "дБ",
                                  "с",    "мс", "мин", "ч",  "м",   "см", "мм", "км",  "м/с",
                                  "км/ч", "г",  "кг",  "%",  "°",   "°C", "px"};

bool is_unit(std::string_view word) {
    // Punctuation after the unit ("м/с)", "В,") belongs to the sentence.
    while (!word.empty() && std::string_view(",.;:!?)").find(word.back()) != std::string_view::npos)
        word.remove_suffix(1);
    return std::find(std::begin(UNITS), std::end(UNITS), word) != std::end(UNITS);
}

size_t word_end_at(std::string_view text, size_t i, size_t end) {
    while (i < end && text[i] != ' ') ++i;
    return i;
}

// A dash or a slash standing alone ends the line of the word before it; no line starts with one.
bool clings_back(std::string_view word) {
    return word == "—" || word == "–" || word == "/";
}

// The end of the word at `begin`, taking along what never parts from it at a break: the unit after a
// number, a lone dash or slash after a word.
size_t unbreakable_end(std::string_view text, size_t begin, size_t end) {
    size_t word_end = word_end_at(text, begin, end);
    while (word_end > begin) {
        size_t next = word_end;
        while (next < end && text[next] == ' ') ++next;
        if (next >= end) break;
        const size_t next_end = word_end_at(text, next, end);
        const std::string_view word = text.substr(next, next_end - next);
        const bool unit = std::isdigit(uint8_t(text[word_end - 1])) && is_unit(word);
        if (!unit && !clings_back(word)) break;
        word_end = next_end;
    }
    return word_end;
}

// Splits one word that does not fit into pieces that do (at least one code point each).
void break_word(const Font& font, int px, std::string_view text, size_t begin, size_t end, float width,
                std::vector<TextLayout::Line>& out) {
    size_t start = begin;
    while (start < end) {
        size_t cut = next_cp(text, start);
        while (cut < end) {
            const size_t more = next_cp(text, cut);
            if (font.width(text.substr(start, more - start), px) > width) break;
            cut = more;
        }
        // A number and its unit are cut as one word: the space between them ends no piece.
        size_t piece_end = cut;
        while (piece_end > start && text[piece_end - 1] == ' ') --piece_end;
        out.push_back({start, piece_end, font.width(text.substr(start, piece_end - start), px)});
        start = cut;
        while (start < end && text[start] == ' ') ++start;
    }
}

void wrap_paragraph(const Font& font, int px, std::string_view text, size_t begin, size_t end, float width,
                    std::vector<TextLayout::Line>& out) {
    size_t line_begin = begin, line_end = begin;
    bool has_word = false;
    size_t i = begin;
    while (i < end) {
        size_t word_begin = i;
        while (word_begin < end && text[word_begin] == ' ') ++word_begin;
        if (word_begin >= end) break;
        const size_t word_end = unbreakable_end(text, word_begin, end);
        const size_t from = has_word ? line_begin : word_begin;
        const float w = font.width(text.substr(from, word_end - from), px);
        if (w <= width || !has_word) {
            if (w > width) {
                // The word alone is too wide for a line: break it, and go on after its last piece.
                break_word(font, px, text, word_begin, word_end, width, out);
                TextLayout::Line last = out.back();
                out.pop_back();
                line_begin = last.begin;
            } else if (!has_word) {
                line_begin = word_begin;
            }
            line_end = word_end;
            has_word = true;
        } else {
            out.push_back(
                {line_begin, line_end, font.width(text.substr(line_begin, line_end - line_begin), px)});
            line_begin = word_begin;
            has_word = false;
            i = word_begin;
            continue;
        }
        i = word_end;
    }
    if (has_word)
        out.push_back({line_begin, line_end, font.width(text.substr(line_begin, line_end - line_begin), px)});
    else
        out.push_back({begin, begin, 0.0f});
}

}  // namespace

std::vector<TextLayout::Line> TextLayout::lines(const Font& font, int px, std::string_view text, bool wrap,
                                                float width) {
    std::vector<Line> out;
    size_t begin = 0;
    while (true) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        if (wrap && width > 0.0f)
            wrap_paragraph(font, px, text, begin, end, width, out);
        else
            out.push_back({begin, end, font.width(text.substr(begin, end - begin), px)});
        if (end >= text.size()) break;
        begin = end + 1;
    }
    return out;
}

size_t TextLayout::offset_at(const Font& font, int px, std::string_view line, float x) {
    size_t best = 0;
    float best_d = std::abs(x);
    for (size_t i = next_cp(line, 0); i <= line.size(); i = next_cp(line, i)) {
        const float d = std::abs(font.width(line.substr(0, i), px) - x);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
        if (i == line.size()) break;
    }
    return line.empty() ? 0 : best;
}

}  // namespace kestro
