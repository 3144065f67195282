/*
 * Holds text as code points, so caret and selection positions are plain indices and an edit cannot
 * split a UTF-8 sequence. The selection runs between an anchor and the caret, in either order.
 * Input enters through handle, which turns it into caret moves, insertions or deletions and
 * reports the outcome for the field to act on. The caret stays within the text length, and edits
 * that remove text drop the anchor.
 */
#include "engine/ui/text_buffer.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>

#include "engine/io/utf8.h"
#include "engine/ui/clipboard.h"

namespace kestro {

void TextBuffer::set_text(const std::string& utf8) {
    _cps = Utf8::decode(utf8);
    if (_max > 0 && _cps.size() > _max) _cps.resize(_max);
    _cursor = _cps.size();
    _anchor = NO_ANCHOR;
}

std::string TextBuffer::text() const {
    return Utf8::encode(_cps);
}

void TextBuffer::set_max_length(size_t n) {
    _max = n;
    if (_max > 0 && _cps.size() > _max) {
        _cps.resize(_max);
        _cursor = std::min(_cursor, _cps.size());
        // The anchor could point past the shortened text.
        _anchor = NO_ANCHOR;
    }
}

// The first extending move pins the anchor at the old caret, and later ones keep it, so the
// selection can grow, shrink or flip around that point.
void TextBuffer::set_cursor(size_t cp, bool extend) {
    cp = std::min(cp, _cps.size());
    if (extend && _anchor == NO_ANCHOR) _anchor = _cursor;
    if (!extend) _anchor = NO_ANCHOR;
    _cursor = cp;
}

std::pair<size_t, size_t> TextBuffer::selection() const {
    if (!has_selection()) return {_cursor, _cursor};
    return {std::min(_anchor, _cursor), std::max(_anchor, _cursor)};
}

void TextBuffer::select_all() {
    _anchor = 0;
    _cursor = _cps.size();
}

std::string TextBuffer::selected_text() const {
    auto [a, b] = selection();
    return Utf8::encode(std::vector<char32_t>(_cps.begin() + ptrdiff_t(a), _cps.begin() + ptrdiff_t(b)));
}

bool TextBuffer::delete_selection() {
    if (!has_selection()) return false;
    auto [a, b] = selection();
    _cps.erase(_cps.begin() + ptrdiff_t(a), _cps.begin() + ptrdiff_t(b));
    _cursor = a;
    _anchor = NO_ANCHOR;
    return true;
}

// Filters the input first, then removes the selection, then applies the limit, so replaced text
// frees room for the new. With a limit of 10, a full buffer and 3 selected, a paste of 5 keeps its
// first 3.
bool TextBuffer::insert(const std::string& utf8, bool multiline) {
    std::vector<char32_t> add;
    for (char32_t cp : Utf8::decode(utf8)) {
        // Dropping carriage returns turns CRLF line ends into single newlines.
        if (cp == '\r') continue;
        if (cp == '\n' ? !multiline : (cp < 0x20 || cp == 0x7F)) continue;
        add.push_back(cp);
    }
    bool changed = delete_selection();
    // The inner min keeps the unsigned subtraction from wrapping if the text is ever longer than
    // the limit.
    if (_max > 0) add.resize(std::min(add.size(), _max - std::min(_max, _cps.size())));
    // Removing the selection counts as a change even when nothing is inserted.
    if (add.empty()) return changed;
    _cps.insert(_cps.begin() + ptrdiff_t(_cursor), add.begin(), add.end());
    _cursor += add.size();
    return true;
}

bool TextBuffer::erase(int dir) {
    if (delete_selection()) return true;
    if (dir < 0 && _cursor > 0) {
        _cps.erase(_cps.begin() + ptrdiff_t(--_cursor));
        return true;
    }
    if (dir > 0 && _cursor < _cps.size()) {
        _cps.erase(_cps.begin() + ptrdiff_t(_cursor));
        return true;
    }
    return false;
}

TextBuffer::Edit TextBuffer::handle(const InputEvent& ev, bool shift, bool ctrl, bool multiline,
                                    size_t line_start, size_t line_end) {
    if (ev.kind == InputEvent::Kind::Text) return insert(ev.text, multiline) ? Edit::Changed : Edit::None;
    if (ev.kind != InputEvent::Kind::Key || !ev.pressed) return Edit::None;
    const auto changed = [](bool c) { return c ? Edit::Changed : Edit::None; };
    switch (ev.scancode) {
        case SDL_SCANCODE_BACKSPACE:
            return changed(erase(-1));
        case SDL_SCANCODE_DELETE:
            return changed(erase(1));
        case SDL_SCANCODE_LEFT:
            // Without Shift, Left collapses a selection to its start instead of stepping. The test
            // against 0 is needed because the index is unsigned.
            set_cursor(!shift && has_selection() ? selection().first : (_cursor > 0 ? _cursor - 1 : 0),
                       shift);
            return Edit::Moved;
        case SDL_SCANCODE_RIGHT:
            // May go one past the end; set_cursor clamps it.
            set_cursor(!shift && has_selection() ? selection().second : _cursor + 1, shift);
            return Edit::Moved;
        case SDL_SCANCODE_HOME:
            set_cursor(line_start, shift);
            return Edit::Moved;
        case SDL_SCANCODE_END:
            set_cursor(line_end, shift);
            return Edit::Moved;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            // A one-line field leaves its text alone and reports Submit.
            return multiline ? changed(insert("\n", true)) : Edit::Submit;
        default:
            break;
    }
    if (!ctrl) return Edit::None;
    switch (ev.scancode) {
        case SDL_SCANCODE_A:
            select_all();
            return Edit::Moved;
        case SDL_SCANCODE_C:
            if (has_selection()) Clipboard::set(selected_text());
            return Edit::Moved;
        case SDL_SCANCODE_X:
            // With nothing selected the clipboard keeps its contents.
            if (!has_selection()) return Edit::Moved;
            Clipboard::set(selected_text());
            return changed(delete_selection());
        case SDL_SCANCODE_V:
            return changed(insert(Clipboard::get(), multiline));
        default:
            return Edit::None;
    }
}

// Adds up the UTF-8 length of the code points before cp, so the result indexes text(). For U+0061,
// U+00E9, U+20AC the offset of index 2 is 1 + 2 = 3, and an index past the end gives the full 6.
size_t TextBuffer::byte_offset(size_t cp) const {
    size_t bytes = 0;
    for (size_t i = 0; i < std::min(cp, _cps.size()); ++i) {
        const char32_t c = _cps[i];
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

}  // namespace kestro
