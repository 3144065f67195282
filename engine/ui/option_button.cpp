/*
 * Keeps a list of entries, shows the selected one as the button's text and offers the rest in an
 * owned PopupList. activate() hands the entries and a callback to the list, and the user's pick
 * comes back through select(). _selected is -1 exactly when there are no entries, otherwise a
 * valid index.
 */
#include "engine/ui/option_button.h"

#include <algorithm>

#include "engine/ui/ui_manager.h"

namespace kestro {

OptionButton::OptionButton(std::string name)
    : Button("", std::move(name)), _popup(std::make_unique<PopupList>(this)) {
    set_text_alignment(HAlign::Left);
}

OptionButton::~OptionButton() {
    // Closing first makes the UI manager let go of the list before the unique_ptr frees it.
    _popup->close();
}

void OptionButton::add_item(std::string text) {
    _items.push_back(std::move(text));
    // The first entry added to an empty list becomes the selection, silently.
    if (_selected < 0) select(0);
}

void OptionButton::clear_items() {
    _items.clear();
    _selected = -1;
    set_text("");
}

void OptionButton::select(int index) {
    if (_items.empty()) {
        _selected = -1;
        return;
    }
    _selected = std::clamp(index, 0, int(_items.size()) - 1);
    set_text(_items[size_t(_selected)]);
}

bool OptionButton::popup_open() const {
    UIManager* m = ui();
    return m && m->popup() == _popup.get();
}

Vec2 OptionButton::content_minimum_size() const {
    // Wide enough for the longest entry, so the button does not jump when the choice changes.
    const auto font = theme_font();
    const int px = theme_font_size();
    float w = 0.0f;
    for (const auto& it : _items) w = std::max(w, font->width(it, px));
    const StyleBox* box = theme_stylebox("normal");
    const Vec2 margins = box ? box->margin_size() : Vec2(0.0f);
    return glm::ceil(Vec2(w + ARROW_ROOM, font->line_height(px)) + margins);
}

void OptionButton::activate() {
    if (_items.empty()) return;
    _popup->open(_items, _selected, [this](int i) {
        if (i == _selected) return;
        // Selecting before emitting lets handlers read the new choice from selected(). Picking the
        // current entry again emits nothing.
        select(i);
        item_selected.emit(i);
    });
}

void OptionButton::draw(Canvas& canvas) {
    Button::draw(canvas);
    // A small down-pointing triangle at the right edge.
    const StyleBox* box = theme_stylebox("normal");
    const float right = size().x - (box ? box->margin_right() : 8.0f);
    const Vec2 c(right - 6.0f, size().y * 0.5f);
    // Indexed by state(), so the order must follow the numbering of the button states.
    static const char* COLORS[] = {"font_color", "font_hover_color", "font_pressed_color",
                                   "font_hover_pressed_color", "font_disabled_color"};
    canvas.draw_polygon({c + Vec2(-5, -2.5f), c + Vec2(5, -2.5f), c + Vec2(0, 3.5f)},
                        theme_color(COLORS[int(state())]));
}

}  // namespace kestro
