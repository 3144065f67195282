/*
 * Holds the placement, visibility, focus and theme lookup that the widgets build on. In a layout
 * pass, layout_children() works out an area for each child and ends in set_rect(), which stores
 * the rectangle and reports size changes. Minimum sizes flow the other way, from
 * content_minimum_size() through combined_minimum_size() to the parent. Focus and hover are not
 * stored here but asked of the UIManager, and theme values are found by climbing the parent
 * controls.
 */
#include "engine/ui/control.h"

#include <algorithm>

#include "engine/ui/ui_manager.h"

namespace kestro {

Control::Control(std::string name) : Node(std::move(name)) {}

Control::~Control() {
    // The manager is handed raw pointers, as in grab_focus(), so it must forget this one before
    // the memory goes.
    UIManager::forget_everywhere(this);
}

Control* Control::parent_control() const {
    Node* p = parent();
    // The cast is repeated when the parent pointer differs from the remembered one. A parent that
    // is not a control gives null, which ends climbs such as global_position() and theme lookup
    // there.
    if (p != _parent_seen) {
        _parent_seen = p;
        _parent_control = dynamic_cast<Control*>(p);
    }
    return _parent_control;
}

UIManager* Control::ui() const {
    return UIManager::of(this);
}

void Control::set_anchors(float left, float top, float right, float bottom) {
    _anchor[0] = left;
    _anchor[1] = top;
    _anchor[2] = right;
    _anchor[3] = bottom;
}

void Control::set_offsets(float left, float top, float right, float bottom) {
    _offset[0] = left;
    _offset[1] = top;
    _offset[2] = right;
    _offset[3] = bottom;
}

void Control::set_anchors_preset(LayoutPreset preset) {
    struct PresetAnchors {
        LayoutPreset preset;
        float l, t, r, b;
    };
    static const PresetAnchors TABLE[] = {
        {LayoutPreset::TopLeft, 0, 0, 0, 0},
        {LayoutPreset::FullRect, 0, 0, 1, 1},
        {LayoutPreset::Center, 0.5f, 0.5f, 0.5f, 0.5f},
        {LayoutPreset::TopWide, 0, 0, 1, 0},
        {LayoutPreset::BottomWide, 0, 1, 1, 1},
        {LayoutPreset::CenterTop, 0.5f, 0, 0.5f, 0},
        {LayoutPreset::CenterBottom, 0.5f, 1, 0.5f, 1},
    };
    for (const auto& p : TABLE)
        if (p.preset == preset) set_anchors(p.l, p.t, p.r, p.b);
    // Clears earlier offsets, so call set_offsets() after choosing a preset, not before.
    set_offsets(0, 0, 0, 0);
}

void Control::set_position(Vec2 pos) {
    const Vec2 s = _rect.size;
    _offset[0] = pos.x;
    _offset[1] = pos.y;
    _offset[2] = pos.x + s.x;
    _offset[3] = pos.y + s.y;
    // The rectangle is updated along with the offsets, so position() gives the new value before
    // the next layout.
    _rect.pos = pos;
}

void Control::set_size(Vec2 size) {
    _offset[2] = _offset[0] + size.x;
    _offset[3] = _offset[1] + size.y;
    _rect.size = size;
}

Vec2 Control::global_position() const {
    Vec2 p = _rect.pos;
    for (Control* c = parent_control(); c; c = c->parent_control()) p += c->_rect.pos;
    return p;
}

void Control::set_custom_minimum_size(Vec2 s) {
    _custom_min = s;
}

namespace {
uint64_t layout_pass = 0;  // 0: no pass running
// Counts up and is not reset between passes, so a size stamped in an earlier pass does not match
// the current one. The first pass is 1, which keeps it apart from the 0 that each control starts
// with.
uint64_t pass_counter = 0;
}  // namespace

void Control::begin_layout_pass() {
    layout_pass = ++pass_counter;
}

void Control::end_layout_pass() {
    layout_pass = 0;
}

Vec2 Control::combined_minimum_size() const {
    // Containers ask their children for this recursively and more than once per pass; the cache
    // spares the repeated descent. A change to the content after the first query is therefore not
    // seen until the next pass.
    if (layout_pass != 0 && _min_pass == layout_pass) return _min_cache;
    const Vec2 m = glm::max(_custom_min, content_minimum_size());
    if (layout_pass != 0) {
        _min_cache = m;
        _min_pass = layout_pass;
    }
    return m;
}

void Control::set_visible(bool v) {
    if (_visible == v) return;
    _visible = v;
    // A hidden screen never keeps the keyboard, the hover or a drag.
    if (!v) UIManager::forget_everywhere(this);
}

bool Control::is_visible_in_tree() const {
    for (const Control* c = this; c; c = c->parent_control())
        if (!c->_visible) return false;
    return true;
}

void Control::set_focus_mode(FocusMode m) {
    _focus_mode = m;
    if (m == FocusMode::None) release_focus();
}

void Control::grab_focus() {
    if (UIManager* m = ui()) m->set_focus(this);
}

void Control::release_focus() {
    UIManager* m = ui();
    // Checks the owner first, so releasing does not take the focus from another control.
    if (m && m->focus_owner() == this) m->set_focus(nullptr);
}

bool Control::has_focus() const {
    UIManager* m = ui();
    return m && m->focus_owner() == this;
}

bool Control::is_hovered() const {
    UIManager* m = ui();
    return m && m->hovered() == this;
}

void Control::set_rect(const Rect2& r) {
    // Both comparisons need the old rectangle, so they come before the assignment.
    const bool width_changed = r.size.x != _rect.size.x;
    const bool resized_now = r.size != _rect.size;
    _rect = r;
    // Content that wraps may need a different height at the new width, so another layout is
    // requested. Being given the same width again requests nothing, which lets the layout settle.
    if (width_changed && width_changes_minimum())
        if (UIManager* m = ui()) m->request_relayout();
    // Emitted last, so handlers already see the new rectangle.
    if (resized_now) resized.emit();
}

void Control::place_by_anchors(Control& child, const Rect2& area) {
    // `a` is the begin corner and `b` the end corner. In an area 200 wide, anchors 0 and 1 with
    // offsets 10 and -10 give 10 and 190, a width of 180.
    Vec2 a(area.pos.x + area.size.x * child._anchor[0] + child._offset[0],
           area.pos.y + area.size.y * child._anchor[1] + child._offset[1]);
    Vec2 b(area.pos.x + area.size.x * child._anchor[2] + child._offset[2],
           area.pos.y + area.size.y * child._anchor[3] + child._offset[3]);
    const Vec2 min = child.combined_minimum_size();
    // Too small: grow from the begin edge, or around the middle when both anchors sit at the centre.
    for (int axis = 0; axis < 2; ++axis) {
        const float need = min[axis] - (b[axis] - a[axis]);
        if (need <= 0.0f) continue;
        // Entries `axis` and `axis + 2` are the begin and end anchors of one axis. With both at
        // 0.5, no offsets and a minimum of 100 in that same area, the child spans 50 to 150.
        const bool centred = child._anchor[axis] == 0.5f && child._anchor[axis + 2] == 0.5f;
        if (centred) {
            a[axis] -= need * 0.5f;
            b[axis] += need * 0.5f;
        } else {
            b[axis] += need;
        }
    }
    child.set_rect({a, b - a});
}

void Control::layout_children() {
    const Rect2 area({0, 0}, _rect.size);
    // Hidden controls are placed as well, unlike in the containers that go through
    // visible_children().
    for (const auto& n : children())
        if (auto* c = dynamic_cast<Control*>(n.get())) place_by_anchors(*c, area);
}

const Theme::Value* Control::theme_lookup(ThemeKind kind, std::string_view name) const {
    return theme_lookup_as(kind, theme_type(), name);
}

const Theme::Value* Control::theme_lookup_as(ThemeKind kind, std::string_view type,
                                             std::string_view name) const {
    // Overrides dress this control's own look, not the rows or tips it draws under another kind.
    if (type == theme_type())
        if (auto* v = _overrides.find(kind, "", name)) return v;
    // Climbs from this control upward and tries both names in one theme before going on to the
    // next. A plain entry in a near theme therefore beats a variation entry in a farther one.
    for (const Control* c = this; c; c = c->parent_control()) {
        if (!c->_theme) continue;
        if (!_variation.empty() && type == theme_type())
            if (auto* v = c->_theme->find(kind, _variation, name)) return v;
        if (auto* v = c->_theme->find(kind, type, name)) return v;
    }
    return nullptr;
}

const Theme* Control::nearest_theme() const {
    for (const Control* c = this; c; c = c->parent_control())
        if (c->_theme) return c->_theme.get();
    return nullptr;
}

Color Control::theme_color(std::string_view name) const {
    auto* v = theme_lookup(ThemeKind::Color, name);
    // A missing colour is white; a missing constant, below, is 0.
    return v ? std::get<Color>(*v) : Color(1, 1, 1, 1);
}

int Control::theme_constant(std::string_view name) const {
    auto* v = theme_lookup(ThemeKind::Constant, name);
    return v ? std::get<int>(*v) : 0;
}

std::shared_ptr<Font> Control::theme_font(std::string_view name) const {
    return theme_font_as(theme_type(), name);
}

std::shared_ptr<Font> Control::theme_font_as(std::string_view type, std::string_view name) const {
    if (auto* v = theme_lookup_as(ThemeKind::Font, type, name)) return std::get<std::shared_ptr<Font>>(*v);
    // Only the nearest theme is asked for a default font. If it has none, the engine's default is
    // used, not that of a theme farther up.
    const Theme* t = nearest_theme();
    return t && t->default_font ? t->default_font : Font::default_font();
}

int Control::theme_font_size(std::string_view name) const {
    if (auto* v = theme_lookup(ThemeKind::FontSize, name)) return std::get<int>(*v);
    const Theme* t = nearest_theme();
    return t ? t->default_font_size : 16;
}

const StyleBox* Control::theme_stylebox(std::string_view name) const {
    auto* v = theme_lookup(ThemeKind::StyleBox, name);
    // The raw pointer holds no share of the box, so use it at once rather than keep it;
    // theme_icon() returns a share.
    return v ? std::get<std::shared_ptr<const StyleBox>>(*v).get() : nullptr;
}

std::shared_ptr<const CanvasPicture> Control::theme_icon(std::string_view name) const {
    auto* v = theme_lookup(ThemeKind::Icon, name);
    return v ? std::get<std::shared_ptr<const CanvasPicture>>(*v) : nullptr;
}

}  // namespace kestro
