/*
 * Shows a tall child through a shorter area by keeping one scroll offset and placing the child at
 * minus that offset. Wheel, drag and ensure_visible go through set_scroll, which clamps and stores
 * the offset; the child itself moves when layout_children next runs. That method also measures the
 * content height, on which max_scroll, the bar's visibility and the grabber's size depend, so they
 * follow the latest layout.
 */
#include "engine/ui/scroll_container.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>

namespace kestro {

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
    set_clip_contents(true);
    set_mouse_filter(MouseFilter::Stop);
}

Control* ScrollContainer::content() const {
    const auto kids = visible_children();
    return kids.empty() ? nullptr : kids.front();
}

// The height is reported as 0 so a parent can make the area shorter than its content, which is
// what leaves something to scroll.
Vec2 ScrollContainer::content_minimum_size() const {
    Control* c = content();
    return {c ? c->combined_minimum_size().x + BAR_WIDTH : 0.0f, 0.0f};
}

float ScrollContainer::max_scroll() const {
    return std::max(0.0f, _content_h - size().y);
}

void ScrollContainer::set_scroll(float y) {
    _scroll = std::clamp(y, 0.0f, max_scroll());
}

void ScrollContainer::layout_children() {
    Control* c = content();
    if (!c) return;
    const float width = size().x - BAR_WIDTH;
    // At least the area's own height, so short content fills the area and max_scroll is 0; 500 of
    // content in an area of 200 gives 300.
    _content_h = std::max(size().y, c->combined_minimum_size().y);
    // The range may have shrunk since the offset was set, so it is clamped again before it places
    // the child.
    _scroll = std::clamp(_scroll, 0.0f, max_scroll());
    c->set_rect({{0.0f, -std::round(_scroll)}, {std::max(width, c->combined_minimum_size().x), _content_h}});
}

void ScrollContainer::ensure_visible(const Control& c) {
    Control* inside = content();
    if (!inside) return;
    // Measured from the content's top, so steps taken before the next layout still add up.
    const float top = c.global_position().y - inside->global_position().y;
    const float bottom = top + c.size().y;
    if (top < _scroll)
        set_scroll(top);
    else if (bottom > _scroll + size().y)
        set_scroll(bottom - size().y);
}

Rect2 ScrollContainer::bar_rect() const {
    return {size().x - BAR_WIDTH, 0.0f, BAR_WIDTH, size().y};
}

// The grabber's share of the track is the visible share of the content, but at least 24 pixels.
// Without a theme box, an area of 200 over content of 800 at offset 300 gives height 50 and,
// halfway through the range of 600, a top of 75.
Rect2 ScrollContainer::grabber_rect() const {
    const Rect2 track = bar_rect();
    const StyleBox* box = theme_stylebox_as_bar("scroll");
    const Rect2 inner = box ? box->content_rect(track) : track;
    const float visible = _content_h > 0.0f ? size().y / _content_h : 1.0f;
    const float h = std::max(24.0f, inner.size.y * visible);
    const float t = max_scroll() > 0.0f ? _scroll / max_scroll() : 0.0f;
    return {inner.pos.x, inner.pos.y + (inner.size.y - h) * t, inner.size.x, h};
}

void ScrollContainer::draw(Canvas& canvas) {
    if (!bar_shown()) return;
    if (const StyleBox* track = theme_stylebox_as_bar("scroll")) track->draw(canvas, bar_rect());
    const bool hot = _bar_hovered || _drag == Drag::Bar;
    const StyleBox* grab = theme_stylebox_as_bar(_drag == Drag::Bar ? "grabber_pressed"
                                                 : hot              ? "grabber_highlight"
                                                                    : "grabber");
    if (grab) grab->draw(canvas, grabber_rect());
}

bool ScrollContainer::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    if (ev.kind == K::MouseWheel) {
        if (max_scroll() <= 0.0f) return false;
        set_scroll(_scroll - ev.value * WHEEL_STEP);
        return true;
    }
    if (ev.kind == K::MouseButton && ev.button == 1) {
        if (!ev.pressed) {
            _drag = Drag::None;
            return true;
        }
        if (!bar_shown()) return false;
        _drag = bar_rect().has_point(local) ? Drag::Bar : Drag::Content;
        if (_drag == Drag::Bar && !grabber_rect().has_point(local)) {
            // A press on the track jumps the grabber's middle there.
            const float frac =
                (local.y - grabber_rect().size.y * 0.5f) / std::max(1.0f, size().y - grabber_rect().size.y);
            set_scroll(frac * max_scroll());
        }
        // Recorded after a possible jump, so the drag continues from the new offset.
        _drag_from = local.y;
        _drag_scroll = _scroll;
        return true;
    }
    if (ev.kind == K::MouseMotion) {
        _bar_hovered = bar_shown() && bar_rect().has_point(local);
        if (_drag == Drag::Bar) {
            const float travel = std::max(1.0f, size().y - grabber_rect().size.y);
            // Measured from the press, not from the last motion, so clamping at an end loses no
            // distance. With a travel of 150 and a range of 600, 30 pixels of bar scroll 120.
            set_scroll(_drag_scroll + (local.y - _drag_from) / travel * max_scroll());
            return true;
        }
        if (_drag == Drag::Content) {
            // The content follows the pointer, so dragging down lowers the offset.
            set_scroll(_drag_scroll - (local.y - _drag_from));
            return true;
        }
    }
    return false;
}

// Looks under "VScrollBar" instead of this control's own theme type. The returned pointer does not
// own the box, and it is null when the theme has no entry.
const StyleBox* ScrollContainer::theme_stylebox_as_bar(std::string_view name) const {
    const auto* v = theme_lookup_as(ThemeKind::StyleBox, "VScrollBar", name);
    return v ? std::get<std::shared_ptr<const StyleBox>>(*v).get() : nullptr;
}

}  // namespace kestro
