/*
 * Builds a check box from Button's toggle mode by filling its icon hooks. Button asks icon_size()
 * for the room to reserve and later calls draw_icon() at the place it worked out, so both must
 * agree on the size.
 */
#include "engine/ui/check_box.h"

namespace kestro {

CheckBox::CheckBox(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
    set_toggle_mode(true);
    set_text_alignment(HAlign::Left);
}

std::shared_ptr<const CanvasPicture> CheckBox::icon() const {
    if (disabled()) return theme_icon(checked() ? "checked_disabled" : "unchecked_disabled");
    return theme_icon(checked() ? "checked" : "unchecked");
}

Vec2 CheckBox::icon_size() const {
    auto pic = icon();
    // Without an icon in the theme a plain square keeps the box visible.
    return pic ? Vec2(float(pic->width), float(pic->height)) : Vec2(16.0f, 16.0f);
}

void CheckBox::draw_icon(Canvas& canvas, Vec2 at) {
    // The fallback below draws a frame, filled when checked, in the 16 by 16 square that
    // icon_size() reports.
    if (auto pic = icon()) {
        canvas.draw_image({at, icon_size()}, pic);
        return;
    }
    BoxShape box;
    box.set_border_all(1.5f);
    box.border = theme_color("font_color");
    if (checked()) box.fill = theme_color("font_color");
    canvas.draw_box({at, icon_size()}, box);
}

}  // namespace kestro
