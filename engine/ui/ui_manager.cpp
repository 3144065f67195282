/*
 * Lays out and draws the controls of a scene tree, routes input to them, and keeps the focus,
 * hover, capture and pop-up that these steps share. Mouse positions are divided by _scale on
 * entry, so the rest works in the units of _ui_size. A mouse event goes to the control found by
 * hit test and climbs its parents; a key goes to the pop-up if one is open, else to the focused
 * control and then to focus travel. The shared state is plain pointers, so forget() has to drop a
 * control before it is freed.
 */
#include "engine/ui/ui_manager.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/os/cursor.h"
#include "engine/ui/popup_list.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_layer.h"

namespace kestro {

namespace {
std::vector<UIManager*>& managers() {
    static std::vector<UIManager*> all;
    return all;
}

// Climbs from `c` to the root; a null `c` gives false, which of() relies on for nodes that are not
// controls.
bool is_descendant_or_self(const Control* c, const Control* ancestor) {
    for (const Node* n = c; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

bool video_ready() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
}  // namespace

UIManager::UIManager(SceneTree* tree) : _tree(tree) {
    managers().push_back(this);
    // The handler captures `this`, so the destructor has to clear it, and the tree has to outlive
    // the manager.
    if (_tree) _tree->set_ui_input_handler([this](const InputEvent& ev) { return input(ev); });
}

UIManager::~UIManager() {
    if (_tree) _tree->set_ui_input_handler(nullptr);
    std::erase(managers(), this);
}

UIManager* UIManager::of(const Node* node) {
    if (!node) return nullptr;
    const SceneTree* tree = node->tree();
    // The test for a null tree keeps a node outside any tree from matching a manager that was made
    // without one.
    for (UIManager* m : managers())
        if (tree && m->_tree == tree) return m;
    // A pop-up lives outside the tree: it belongs to the manager showing it.
    for (UIManager* m : managers())
        if (m->_popup && is_descendant_or_self(dynamic_cast<const Control*>(node), m->_popup)) return m;
    return nullptr;
}

void UIManager::forget_everywhere(const Control* c) {
    for (UIManager* m : managers()) m->forget(c);
}

void UIManager::forget(const Control* c) {
    if (_focus && is_descendant_or_self(_focus, c)) set_focus(nullptr);
    // Told, so that a control that hides does not come back drawn hovered or pressed.
    if (_hovered && is_descendant_or_self(_hovered, c)) set_hovered(nullptr);
    // The capture is cleared before the call, so a press_cancelled() that comes back into forget()
    // does not cancel a second time.
    if (_captured && is_descendant_or_self(_captured, c)) {
        Control* was = _captured;
        _captured = nullptr;
        was->press_cancelled();
    }
    if (_popup && is_descendant_or_self(_popup, c)) _popup = nullptr;
    // A pop-up goes with the control that opened it.
    if (auto* list = dynamic_cast<PopupList*>(_popup); list && is_descendant_or_self(list->owner(), c))
        _popup = nullptr;
}

// The smaller ratio makes the whole reference area fit, and the other axis gains units: a window
// of reference height and twice the reference width gives scale 1 and a _ui_size twice as wide. An
// empty size is ignored, which keeps the divisions by _scale valid.
void UIManager::set_window_size(Vec2 px) {
    if (px.x <= 0.0f || px.y <= 0.0f) return;
    _scale = std::min(px.x / REF_WIDTH, px.y / REF_HEIGHT);
    _ui_size = px / _scale;
}

// Finds the topmost controls only, as it does not descend into a control. A nested layer replaces
// the order of the outer one, while a hidden layer hides everything below it, visible layers
// included.
void UIManager::collect(Node* n, int order, bool visible, std::vector<Top>& out) const {
    for (const auto& child : n->children()) {
        if (auto* c = dynamic_cast<Control*>(child.get())) {
            if (visible) out.push_back({c, order});
            continue;
        }
        auto* layer = dynamic_cast<UILayer*>(child.get());
        collect(child.get(), layer ? layer->order() : order, visible && (!layer || layer->is_visible()), out);
    }
}

std::vector<UIManager::Top> UIManager::tops() const {
    std::vector<Top> out;
    if (_tree) collect(_tree->root(), 0, true, out);
    // Has to be stable: within one order the tree order decides, so a later sibling is drawn on
    // top and hit_any(), walking backwards, finds it first.
    std::stable_sort(out.begin(), out.end(), [](const Top& a, const Top& b) { return a.order < b.order; });
    return out;
}

void UIManager::layout_tree(Control& c) {
    c.layout_children();
    for (const auto& n : c.children())
        if (auto* child = dynamic_cast<Control*>(n.get()); child && child->is_visible()) layout_tree(*child);
}

void UIManager::layout() {
    const Rect2 viewport({0, 0}, _ui_size);
    // Wrapping text learns its width only when placed, so a pass that changed one runs again.
    for (int pass = 0; pass < 4; ++pass) {
        // Cleared before each pass, so that only a request made during this pass brings another.
        // After four passes the last result stands, which keeps a layout that never settles from
        // hanging the frame.
        _relayout = false;
        Control::begin_layout_pass();
        for (const Top& t : tops()) {
            if (!t.control->is_visible()) continue;
            Control::place_by_anchors(*t.control, viewport);
            layout_tree(*t.control);
        }
        // The pop-up is outside the tree, so tops() does not list it; its children are laid out
        // here but its own place is left alone.
        if (_popup) layout_tree(*_popup);
        Control::end_layout_pass();
        if (!_relayout) break;
    }
    // Comes after the last pass, because the hit test needs the final positions.
    refresh_hover();
}

// A view that showed or moved under a resting pointer is hovered at once, not at the next motion.
void UIManager::refresh_hover() {
    if (_captured) return;
    // A negative coordinate counts as a pointer outside the window.
    const bool pointer_in = _mouse_visible && _mouse.x >= 0.0f && _mouse.y >= 0.0f;
    set_hovered(pointer_in ? hit_any(_mouse) : nullptr);
}

// Draws a control before its children, so they lie on top, and its alpha stays pushed until they
// are done. The clip is pushed after the control's own drawing and so limits only the children.
// clip_contents() is asked again at the end: it must not change in between, or push and pop lose
// their balance.
void UIManager::draw_tree(Control& c, Canvas& canvas) {
    if (!c.is_visible()) return;
    const Vec2 origin = c.global_position();
    canvas.push_alpha(c.alpha());
    canvas.set_origin(origin);
    c.draw(canvas);
    if (c.on_draw) {
        canvas.set_origin(origin);
        c.on_draw(c, canvas);
    }
    if (c.clip_contents()) {
        canvas.set_origin(origin);
        canvas.push_clip({{0, 0}, c.size()});
    }
    for (const auto& n : c.children())
        if (auto* child = dynamic_cast<Control*>(n.get())) draw_tree(*child, canvas);
    if (c.clip_contents()) canvas.pop_clip();
    canvas.pop_alpha();
}

void UIManager::draw(Canvas& canvas) {
    canvas.set_scale(_scale);
    for (const Top& t : tops()) {
        canvas.begin_layer(t.order);
        draw_tree(*t.control, canvas);
    }
    // Drawn after the tree's layers, with the tooltip last so that it lies over the pop-up too.
    canvas.begin_layer(POPUP_LAYER);
    if (_popup) draw_tree(*_popup, canvas);
    draw_tooltip(canvas);
    canvas.set_origin({0, 0});
    apply_cursor();
}

void UIManager::update(double dt) {
    // _hover_moved is set by real motion only, so a control that appears under a resting pointer
    // shows no tooltip until the mouse moves. The time runs on while the pointer moves within one
    // control; set_hovered() restarts it.
    if (_hovered && _hover_moved && !_hovered->tooltip().empty() && !_captured) {
        _hover_time += dt;
        if (_hover_time >= TOOLTIP_DELAY) _tooltip_shown = true;
    }
}

std::optional<UIManager::Tooltip> UIManager::tooltip() const {
    if (!_tooltip_shown || !_hovered || _hovered->tooltip().empty()) return std::nullopt;
    const Control& c = *_hovered;
    Tooltip t;
    const auto* box_v = c.theme_lookup_as(ThemeKind::StyleBox, "TooltipPanel", "panel");
    // A bare pointer into the theme's entry, so a Tooltip is for use at once and not for keeping.
    t.box = box_v ? std::get<std::shared_ptr<const StyleBox>>(*box_v).get() : nullptr;
    const auto* size_v = c.theme_lookup_as(ThemeKind::FontSize, "TooltipLabel", "font_size");
    const auto* color_v = c.theme_lookup_as(ThemeKind::Color, "TooltipLabel", "font_color");
    t.px = size_v ? std::get<int>(*size_v) : 14;
    t.color = color_v ? std::get<Color>(*color_v) : Color(1, 1, 1, 1);
    t.font = c.theme_font_as("TooltipLabel", "font");
    const std::string& text = c.tooltip();
    float widest = 0.0f;
    for (const TextLayout::Line& l : TextLayout::lines(*t.font, t.px, text, true, TOOLTIP_WRAP)) {
        t.lines.push_back(text.substr(l.begin, l.end - l.begin));
        widest = std::max(widest, l.width);
    }
    const Vec2 body(std::ceil(widest), float(t.lines.size()) * t.font->line_height(t.px));
    const Vec2 size = body + (t.box ? t.box->margin_size() : Vec2(0.0f));
    // Below and right of the pointer; flipped to the other side where the window ends, then kept inside.
    Vec2 at = _mouse + Vec2(12, 16);
    // With a width of 800, the mouse at 780 and a 100 wide tooltip, 792 + 100 runs over the edge,
    // so x becomes 780 - 12 - 100 = 668.
    if (at.x + size.x > _ui_size.x) at.x = _mouse.x - 12 - size.x;
    if (at.y + size.y > _ui_size.y) at.y = _mouse.y - 8 - size.y;
    // The inner max keeps the upper bound from going below zero when the tooltip is larger than
    // the window; it then starts at 0.
    t.rect = Rect2(glm::clamp(at, Vec2(0.0f), glm::max(Vec2(0.0f), _ui_size - size)), size);
    return t;
}

Rect2 UIManager::tooltip_rect() const {
    const auto t = tooltip();
    return t ? t->rect : Rect2();
}

void UIManager::draw_tooltip(Canvas& canvas) {
    const auto t = tooltip();
    if (!t) return;
    canvas.set_origin({0, 0});
    if (t->box) t->box->draw(canvas, t->rect);
    const Vec2 inner = t->box ? t->box->content_rect(t->rect).pos : t->rect.pos;
    const float step = t->font->line_height(t->px);
    for (size_t i = 0; i < t->lines.size(); ++i)
        canvas.draw_text(*t->font, t->px, inner + Vec2(0.0f, float(i) * step + t->font->ascent(t->px)),
                         t->lines[i], t->color);
}

// Walks the children backwards, the reverse of draw_tree(), so what is drawn last is hit first. A
// child that sticks out of its parent can still be hit unless the parent clips. An Ignore control
// is never the result itself, but its children can be.
Control* UIManager::hit(Control& c, Vec2 global) const {
    if (!c.is_visible() || !c.can_process()) return nullptr;
    const Vec2 local = global - c.global_position();
    if (c.clip_contents() && !c.has_point(local)) return nullptr;
    const auto& kids = c.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto* child = dynamic_cast<Control*>(it->get()))
            if (Control* found = hit(*child, global)) return found;
    if (c.mouse_filter() != MouseFilter::Ignore && c.has_point(local)) return &c;
    return nullptr;
}

Control* UIManager::hit_any(Vec2 global) const {
    if (_popup)
        if (Control* found = hit(*_popup, global)) return found;
    const auto list = tops();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (Control* found = hit(*it->control, global)) return found;
    return nullptr;
}

// Hands an event to `target`, then up the parents while nobody accepts it and the mouse filter lets it
// pass (wheel events pass through every filter, so a scroll area scrolls over its buttons).
UIManager::Delivery UIManager::deliver(Control* target, const InputEvent& ev, Vec2 global,
                                       bool through_stop) {
    Delivery out;
    for (Control* c = target; c; c = c->parent_control()) {
        if (c->mouse_filter() == MouseFilter::Ignore) continue;
        const auto alive = c->lifetime();
        if (c->gui_input(ev, global - c->global_position())) {
            out.taker = alive.expired() ? nullptr : c;  // a handler may have freed it
            out.used = true;
            return out;
        }
        // A Stop control uses up the event even though it did not accept it; `taker` stays null,
        // so such a press captures nothing.
        if (c->mouse_filter() == MouseFilter::Stop) {
            out.used = true;
            if (!through_stop) break;
        }
    }
    return out;
}

void UIManager::set_hovered(Control* c) {
    if (c == _hovered) return;
    Control* old = _hovered;
    // The new state is in place before the callbacks run, and the old control hears of its exit
    // before the new one of its entry.
    _hovered = c;
    _hover_time = 0.0;
    _hover_moved = false;
    _tooltip_shown = false;
    if (old) old->mouse_exited();
    if (c) c->mouse_entered();
}

bool UIManager::mouse_input(InputEvent ev) {
    const Vec2 global = Vec2(ev.x, ev.y) / _scale;
    // Only the deltas are scaled in this copy; ev.x and ev.y stay in window pixels, and controls
    // get their position as the separate local argument.
    ev.dx /= _scale;
    ev.dy /= _scale;
    _mouse = global;
    Control* target = hit_any(global);

    if (ev.kind == InputEvent::Kind::MouseMotion) {
        set_hovered(target);
        _hover_moved = true;
        // During a drag the hover still follows the pointer, but the motion goes to the captured
        // control alone and counts as used whatever it answers.
        if (_captured) {
            _captured->gui_input(ev, global - _captured->global_position());
            return true;
        }
        return target && deliver(target, ev, global, false).used;
    }
    if (ev.kind == InputEvent::Kind::MouseWheel) return target && deliver(target, ev, global, true).used;

    if (!ev.pressed) {
        Control* c = _captured;
        // Ends the capture before the handler runs, so a handler that hides the control does not
        // make forget() cancel a press that is already over.
        _captured = nullptr;
        if (c) {
            c->gui_input(ev, global - c->global_position());
            return true;
        }
        return target && deliver(target, ev, global, false).used;
    }
    // A press outside an open pop-up closes it and goes no further.
    if (_popup && !(target && is_descendant_or_self(target, _popup))) {
        close_popup();
        return true;
    }
    set_hovered(target);
    if (!target) return false;
    // Focus moves before the press is delivered, so the handler already sees it. Pressing a
    // control with FocusMode::None leaves the focus where it was.
    if (target->focus_mode() != FocusMode::None && ev.button == 1) set_focus(target);
    // The control that took the press gets the motion and the release, wherever the mouse goes.
    const Delivery d = deliver(target, ev, global, false);
    _captured = d.taker;
    return d.used;
}

bool UIManager::is_flight_key(int sc) {
    static const int KEYS[] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN,
                               SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT, SDL_SCANCODE_W,
                               SDL_SCANCODE_A,     SDL_SCANCODE_S,     SDL_SCANCODE_D};
    return std::find(std::begin(KEYS), std::end(KEYS), sc) != std::end(KEYS);
}

bool UIManager::key_input(const InputEvent& ev) {
    if (ev.kind == InputEvent::Kind::Key) {
        // The modifiers are tracked ahead of every return, so that they stay right while the
        // pop-up or the flight guard takes the keys.
        if (ev.scancode == SDL_SCANCODE_LCTRL || ev.scancode == SDL_SCANCODE_RCTRL) _ctrl = ev.pressed;
        if (ev.scancode == SDL_SCANCODE_LSHIFT || ev.scancode == SDL_SCANCODE_RSHIFT) _shift = ev.pressed;
        if (_flight_guard && is_flight_key(ev.scancode)) return false;
    }
    if (_popup) {
        if (_popup->gui_input(ev, {0, 0})) return true;
        if (ev.is_key_press(SDL_SCANCODE_ESCAPE)) {
            close_popup();
            return true;
        }
        // Key events are used up here even if the list ignored them; text it did not take is
        // reported as unused.
        return ev.kind == InputEvent::Kind::Key;  // a modal list keeps the keyboard
    }
    // A focused control that is hidden or cannot process keeps the focus but gets no keys; travel
    // then starts afresh.
    const bool focus_usable = _focus && _focus->is_visible_in_tree() && _focus->can_process();
    if (focus_usable && _focus->gui_input(ev, {0, 0})) return true;
    if (ev.kind != InputEvent::Kind::Key || !ev.pressed) return false;
    struct Nav {
        int scancode;
        Vec2 dir;
    };
    static const Nav NAV[] = {{SDL_SCANCODE_UP, {0, -1}},
                              {SDL_SCANCODE_DOWN, {0, 1}},
                              {SDL_SCANCODE_LEFT, {-1, 0}},
                              {SDL_SCANCODE_RIGHT, {1, 0}}};
    const bool tab = ev.scancode == SDL_SCANCODE_TAB;
    const Nav* nav =
        std::find_if(std::begin(NAV), std::end(NAV), [&](const Nav& n) { return ev.scancode == n.scancode; });
    if (!tab && nav == std::end(NAV)) return false;
    if (!focus_usable) {
        // Nothing holds the keys yet (the last press was the mouse's): the first stop takes them.
        const auto list = focusables();
        if (list.empty()) return false;
        // Shift+Tab enters from the far end; the arrows enter at the front like plain Tab.
        set_focus(_shift && tab ? list.back() : list.front());
    } else if (tab) {
        move_focus(_shift ? -1 : 1);
    } else {
        move_focus_towards(nav->dir);
    }
    return true;
}

bool UIManager::input(const InputEvent& ev) {
    switch (ev.kind) {
        case InputEvent::Kind::MouseMotion:
        case InputEvent::Kind::MouseButton:
        case InputEvent::Kind::MouseWheel:
            return mouse_input(ev);
        case InputEvent::Kind::Key:
        case InputEvent::Kind::Text:
            return key_input(ev);
        default:
            return false;
    }
}

void UIManager::set_focus(Control* c) {
    // A refused control leaves the current focus alone; only null clears it.
    if (c && (c->focus_mode() == FocusMode::None || !c->is_visible_in_tree())) return;
    if (c == _focus) return;
    Control* old = _focus;
    _focus = c;
    if (old) old->focus_changed();
    if (c) c->focus_changed();
    // Keyboard travel into a scroll area brings the control into view.
    if (c)
        for (Control* p = c->parent_control(); p; p = p->parent_control())
            if (auto* scroll = dynamic_cast<ScrollContainer*>(p)) scroll->ensure_visible(*c);
}

void UIManager::offer_focus(Control* c) {
    if (!(_tree && _tree->last_press_was_pointer())) set_focus(c);
}

std::vector<Control*> UIManager::focusables() const {
    std::vector<Control*> out;
    for (const Top& t : tops()) {
        // Pre-order walk of each visible screen.
        std::function<void(Control&)> walk = [&](Control& c) {
            if (!c.is_visible()) return;
            // Controls of other modes are left out of keyboard travel, but their children are
            // still walked.
            if (c.focus_mode() == FocusMode::All) out.push_back(&c);
            for (const auto& n : c.children())
                if (auto* child = dynamic_cast<Control*>(n.get())) walk(*child);
        };
        walk(*t.control);
    }
    return out;
}

void UIManager::move_focus(int step) {
    const auto list = focusables();
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), _focus);
    const int n = int(list.size());
    // Without a current stop, +1 leads to the first entry and -1 to the last. The double modulo is
    // needed because % keeps the sign: with n = 3, at = 0 and step = -1 it gives (-1 + 3) % 3 = 2.
    const int at = it == list.end() ? (step > 0 ? -1 : 0) : int(it - list.begin());
    set_focus(list[size_t(((at + step) % n + n) % n)]);
}

void UIManager::move_focus_towards(Vec2 dir) {
    if (!_focus) return;
    const Vec2 from = _focus->global_rect().center();
    Control* best = nullptr;
    float best_score = 0.0f;
    for (Control* c : focusables()) {
        if (c == _focus) continue;
        const Vec2 d = c->global_rect().center() - from;
        const float along = glm::dot(d, dir);
        if (along <= 0.5f) continue;
        const float across = std::abs(d.x * dir.y - d.y * dir.x);
        // The lowest score wins, and sideways distance counts double: going right, a control at
        // offset (100, 0) scores 100 and beats a nearer one at (40, 50), which scores 40 + 2 * 50
        // = 140.
        const float score = along + 2.0f * across;
        if (!best || score < best_score) {
            best = c;
            best_score = score;
        }
    }
    if (best) set_focus(best);
}

// The pointer is only borrowed, so the pop-up has to live until it is closed or forgotten. The
// capture ends without press_cancelled(); if this runs inside a press handler that accepts the
// press, mouse_input() sets the capture again afterwards.
void UIManager::open_popup(Control* popup) {
    _popup = popup;
    _captured = nullptr;
}

void UIManager::close_popup() {
    _popup = nullptr;
}

CursorShape UIManager::cursor_shape() const {
    // The captured control comes first, so a drag keeps its cursor while passing over others.
    const Control* c = _captured ? _captured : _hovered;
    return c ? c->cursor_shape() : CursorShape::Arrow;
}

void UIManager::set_mouse_visible(bool visible) {
    _mouse_visible = visible;
    Cursor::set_visible(visible);
}

void UIManager::apply_cursor() {
    const CursorShape shape = cursor_shape();
    // Without video _applied_cursor stays as it was, so the shape is still applied once video is
    // up.
    if (shape == _applied_cursor || !video_ready()) return;
    struct CursorKind {
        CursorShape shape;
        SDL_SystemCursor sdl;
    };
    static const CursorKind KINDS[] = {{CursorShape::Arrow, SDL_SYSTEM_CURSOR_ARROW},
                                       {CursorShape::PointingHand, SDL_SYSTEM_CURSOR_HAND},
                                       {CursorShape::IBeam, SDL_SYSTEM_CURSOR_IBEAM},
                                       {CursorShape::Move, SDL_SYSTEM_CURSOR_SIZEALL}};
    static SDL_Cursor* made[std::size(KINDS)] = {};  // kept for the run, as SDL wants
    for (const auto& k : KINDS)
        if (k.shape == shape) {
            // Indexed by the enum's value, not by the place in KINDS, so the values of the listed
            // shapes have to stay below the table's size.
            SDL_Cursor*& cur = made[int(shape)];
            if (!cur) cur = SDL_CreateSystemCursor(k.sdl);
            if (cur) SDL_SetCursor(cur);
        }
    // Recorded even if SDL made no cursor, so a failure is not tried again every frame.
    _applied_cursor = shape;
}

}  // namespace kestro
