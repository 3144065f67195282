/*
 * Shows a list of rows beside its owner and reports the chosen index through a callback. open()
 * stores the entries, works out the rectangle and hands the list to the UI manager; choose()
 * closes it and then runs the callback. Drawing and hit testing share row_rect(), so what is
 * highlighted is what gets picked. Theme values, font and UI manager all come from _owner, which
 * must outlive the list.
 */
#include "engine/ui/popup_list.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_manager.h"

namespace kestro {

PopupList::PopupList(const Control* owner) : Control("PopupList"), _owner(owner) {}

const Theme::Value* PopupList::look(ThemeKind kind, std::string_view name) const {
    return _owner->theme_lookup_as(kind, "PopupMenu", name);
}

const StyleBox* PopupList::box(std::string_view name) const {
    auto* v = look(ThemeKind::StyleBox, name);
    return v ? std::get<std::shared_ptr<const StyleBox>>(*v).get() : nullptr;
}

Color PopupList::color(std::string_view name) const {
    auto* v = look(ThemeKind::Color, name);
    return v ? std::get<Color>(*v) : Color(1, 1, 1, 1);
}

int PopupList::font_px() const {
    auto* v = look(ThemeKind::FontSize, "font_size");
    return v ? std::get<int>(*v) : _owner->theme_font_size();
}

float PopupList::row_height() const {
    const StyleBox* hover = box("hover");
    return _owner->theme_font()->line_height(font_px()) + (hover ? hover->margin_size().y : 0.0f);
}

// Rows are a row height plus the separation apart: with the inner top at 4, height 24 and
// separation 2, row 2 starts at 56. A point in the gap between rows belongs to none.
Rect2 PopupList::row_rect(int i) const {
    const StyleBox* panel = box("panel");
    const Rect2 inner = panel ? panel->content_rect({{0, 0}, size()}) : Rect2({0, 0}, size());
    auto* sep_v = look(ThemeKind::Constant, "v_separation");
    const float sep = sep_v ? float(std::get<int>(*sep_v)) : 0.0f;
    return {inner.pos.x, inner.pos.y + float(i) * (row_height() + sep), inner.size.x, row_height()};
}

void PopupList::open(const std::vector<std::string>& items, int selected,
                     std::function<void(int)> on_choose) {
    _items = items;
    _hover = selected;
    _on_choose = std::move(on_choose);
    UIManager* ui = _owner->ui();
    if (!ui) return;
    const auto font = _owner->theme_font();
    const StyleBox* panel = box("panel");
    const StyleBox* hover = box("hover");
    float text_w = 0.0f;
    for (const auto& it : _items) text_w = std::max(text_w, font->width(it, font_px()));
    const Vec2 margins = panel ? panel->margin_size() : Vec2(0.0f);
    const float w = std::max(_owner->size().x, text_w + margins.x + (hover ? hover->margin_size().x : 0.0f));
    // A provisional rectangle, because row_rect() works from size(). The final height is then the
    // bottom of the last row plus the panel's bottom margin.
    set_rect({{0, 0}, {w, 0}});
    const float h = _items.empty()
                        ? margins.y
                        : row_rect(int(_items.size()) - 1).end().y + (panel ? panel->margin_bottom() : 0.0f);
    const Rect2 at = _owner->global_rect();
    Vec2 pos(at.pos.x, at.end().y + 4.0f);
    // Flips above the owner when there is no room below: on a 720 pixel high UI, an owner from 680
    // to 710 and a 200 pixel list give 714 + 200 > 720, so the list goes to 476.
    if (pos.y + h > ui->ui_size().y) pos.y = std::max(0.0f, at.pos.y - 4.0f - h);
    // The inner max keeps the upper bound from going below zero when the list is wider than the
    // UI, since std::clamp needs ordered bounds.
    pos.x = std::clamp(pos.x, 0.0f, std::max(0.0f, ui->ui_size().x - w));
    set_rect({pos, {w, h}});
    ui->open_popup(this);
}

void PopupList::close() {
    UIManager* ui = _owner->ui();
    // Only closes the pop-up if it is this one, leaving another owner's list open.
    if (ui && ui->popup() == this) ui->close_popup();
}

int PopupList::row_at(Vec2 local) const {
    for (int i = 0; i < int(_items.size()); ++i)
        if (row_rect(i).has_point(local)) return i;
    return -1;
}

void PopupList::choose(int i) {
    // Runs a copy, so the callback may call open() again, which replaces _on_choose, without
    // destroying the function being run. An index outside the list, such as -1 when nothing is
    // highlighted, just closes it.
    auto cb = _on_choose;
    close();
    if (cb && i >= 0 && i < int(_items.size())) cb(i);
}

void PopupList::draw(Canvas& canvas) {
    if (const StyleBox* panel = box("panel")) panel->draw(canvas, {{0, 0}, size()});
    const StyleBox* hover = box("hover");
    const auto font = _owner->theme_font();
    const int px = font_px();
    for (int i = 0; i < int(_items.size()); ++i) {
        const Rect2 r = row_rect(i);
        const bool hot = i == _hover;
        if (hot && hover) hover->draw(canvas, r);
        // Every row is inset by the hover box margins, highlighted or not, so text does not shift
        // as the highlight moves.
        const float x = r.pos.x + (hover ? hover->margin_left() : 0.0f);
        const float y = r.pos.y + (hover ? hover->margin_top() : 0.0f) + font->ascent(px);
        canvas.draw_text(*font, px, {x, y}, _items[size_t(i)],
                         color(hot ? "font_hover_color" : "font_color"));
    }
}

bool PopupList::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    if (ev.kind == K::MouseMotion) {
        // Off the rows the last highlight stays, so the keyboard can carry on from it.
        if (int row = row_at(local); row >= 0) _hover = row;
        return true;
    }
    if (ev.kind == K::MouseButton && ev.button == 1) {
        // The choice is made on release; the press is consumed without effect.
        if (!ev.pressed)
            if (int row = row_at(local); row >= 0) choose(row);
        return true;
    }
    if (ev.kind == K::MouseWheel) return true;
    if (ev.kind != K::Key || !ev.pressed) return false;
    const int n = int(_items.size());
    if (n == 0) return false;
    // Wraps at both ends: with three rows, Down from 2 gives 0 and Up from 0 gives 2. Adding n
    // before the subtraction keeps the remainder from going negative there.
    if (ev.scancode == SDL_SCANCODE_DOWN)
        _hover = (_hover + 1) % n;
    else if (ev.scancode == SDL_SCANCODE_UP)
        _hover = (_hover + n - 1) % n;
    else if (ev.scancode == SDL_SCANCODE_RETURN || ev.scancode == SDL_SCANCODE_KP_ENTER)
        choose(_hover);
    else
        return false;
    return true;
}

}  // namespace kestro
