/*
 * Turns colour tags into plain text plus a list of colour marks, which Label then lays out and
 * draws. set_markup() scans once from left to right, keeping open colours on a stack so that a
 * closing tag returns to the enclosing colour. For "a[color=#f00]b[/color]c" it yields "abc" with
 * red from byte 1 and the base colour from byte 2.
 */
#include "engine/ui/markup_label.h"

#include <optional>
#include <vector>

namespace kestro {

namespace {

std::optional<Color> parse_hex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // All digits are checked first, so the arithmetic below never meets a -1.
    for (char c : hex)
        if (digit(c) < 0) return std::nullopt;
    float ch[4] = {0, 0, 0, 1};
    if (hex.size() == 3) {
        // Multiplying by 17 doubles the digit: 8 becomes 136, the same as hex 88.
        for (int i = 0; i < 3; ++i) ch[i] = float(digit(hex[size_t(i)]) * 17) / 255.0f;
    } else if (hex.size() == 6 || hex.size() == 8) {
        for (size_t i = 0; i < hex.size() / 2; ++i)
            ch[i] = float(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1])) / 255.0f;
    } else {
        return std::nullopt;
    }
    return Color(ch[0], ch[1], ch[2], ch[3]);
}

}  // namespace

MarkupLabel::MarkupLabel(std::string markup, std::string name) : Label("", std::move(name)) {
    set_markup(markup);
}

void MarkupLabel::set_markup(const std::string& markup) {
    _markup = markup;
    std::string plain;
    std::vector<ColorMark> marks;
    std::vector<Color> stack;  // open colours; the base colour is implied below them
    const std::string_view open = "[color=#", close = "[/color]";
    size_t i = 0;
    auto mark_now = [&] {
        const std::optional<Color> c = stack.empty() ? std::nullopt : std::optional<Color>(stack.back());
        // Adjacent tags meet at the same offset, so the newer colour replaces the mark there and
        // offsets stay strictly ascending.
        if (!marks.empty() && marks.back().begin == plain.size())
            marks.back().color = c;
        else
            marks.push_back({plain.size(), c});
    };
    while (i < markup.size()) {
        if (markup.compare(i, open.size(), open) == 0) {
            const size_t end = markup.find(']', i);
            if (end != std::string::npos) {
                if (auto c =
                        parse_hex(std::string_view(markup).substr(i + open.size(), end - i - open.size()))) {
                    stack.push_back(*c);
                    mark_now();
                    i = end + 1;
                    continue;
                }
            }
        }
        if (markup.compare(i, close.size(), close) == 0 && !stack.empty()) {
            stack.pop_back();
            mark_now();
            i += close.size();
            continue;
        }
        // A tag with a bad colour or no closing bracket, and a closing tag with nothing open, end
        // up here and are kept as text.
        plain += markup[i++];
    }
    set_marked_text(std::move(plain), std::move(marks));
}

}  // namespace kestro
