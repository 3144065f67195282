#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/input_event.h"

namespace kestro {

// The editing state the one-line and multi-line text fields share: code points, a caret and a
// selection anchor, a limit counted in code points, and the common editing keys with the clipboard.
class TextBuffer {
public:
    enum class Edit { None, Moved, Changed, Submit };

    void set_text(const std::string& utf8);  // cut to the limit; caret to the end
    std::string text() const;
    const std::vector<char32_t>& code_points() const { return _cps; }
    size_t length() const { return _cps.size(); }
    void set_max_length(size_t n);  // 0: no limit
    size_t max_length() const { return _max; }

    size_t cursor() const { return _cursor; }
    void set_cursor(size_t cp, bool extend_selection);
    bool has_selection() const { return _anchor != NO_ANCHOR && _anchor != _cursor; }
    std::pair<size_t, size_t> selection() const;  // [begin, end) in code points
    void select_all();
    void deselect() { _anchor = NO_ANCHOR; }
    std::string selected_text() const;

    // Replaces the selection with `utf8` (control characters dropped, '\n' kept when multiline), as much
    // of it as the limit leaves room for. True when the text changed.
    bool insert(const std::string& utf8, bool multiline);
    // Deletes the selection, or one code point before (dir < 0) or after the caret.
    bool erase(int dir);
    // Text input and the editing keys; `line_start`/`line_end` give Home and End their targets.
    Edit handle(const InputEvent& ev, bool shift, bool ctrl, bool multiline, size_t line_start,
                size_t line_end);

    // Byte offset of code point `cp` in text().
    size_t byte_offset(size_t cp) const;

private:
    static constexpr size_t NO_ANCHOR = size_t(-1);
    bool delete_selection();

    std::vector<char32_t> _cps;
    size_t _cursor = 0;
    size_t _anchor = NO_ANCHOR;
    size_t _max = 0;
};

}  // namespace kestro
