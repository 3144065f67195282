#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas.h"
#include "engine/ui/control.h"

namespace kestro {

// Runs the controls of one scene tree: lays them out on the 1280x720 reference canvas scaled to the
// window, draws them into a Canvas layer by layer, and routes input (hover, press and drag capture,
// wheel, mouse filters, keyboard focus, pop-ups, tooltips). Works without a window: the null renderer is
// simply a Canvas nobody draws.
//
// A frame: update(dt) (tooltip timer), layout() (minimum sizes bottom-up on demand, rects top-down,
// repeated while wrapping text changes height), draw(canvas).
class UIManager {
public:
    static constexpr float REF_WIDTH = 1280.0f;
    static constexpr float REF_HEIGHT = 720.0f;
    static constexpr int POPUP_LAYER = 1000;
    static constexpr double TOOLTIP_DELAY = 0.5;
    // Tooltips wrap at this width of text, so a long description stays a compact block.
    static constexpr float TOOLTIP_WRAP = 360.0f;

    explicit UIManager(SceneTree* tree);
    ~UIManager();
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // The manager that runs `node`'s tree, if any.
    static UIManager* of(const Node* node);
    // A control is going away: every manager forgets it.
    static void forget_everywhere(const Control* c);

    // The window size in pixels; the UI canvas keeps the reference's shorter fit and grows along the other.
    void set_window_size(Vec2 px);
    float scale() const { return _scale; }
    Vec2 ui_size() const { return _ui_size; }

    void update(double dt);
    void layout();
    void draw(Canvas& canvas);
    // One event in window pixels; true when the UI used it. Installed as the tree's UI input handler.
    bool input(const InputEvent& ev);

    Control* focus_owner() const { return _focus; }
    void set_focus(Control* c);
    // A view that opens offers its first entry: it takes the focus unless the player's last press came
    // from the pointer, so the keys work at once and a mouse player sees no ring.
    void offer_focus(Control* c);
    Control* hovered() const { return _hovered; }
    // While flying, a focused control never takes Space, the arrows or W/A/S/D.
    void set_flight_keys_guard(bool on) { _flight_guard = on; }
    bool flight_keys_guard() const { return _flight_guard; }
    static bool is_flight_key(int scancode);
    bool ctrl_down() const { return _ctrl; }
    bool shift_down() const { return _shift; }

    // The cursor for the control under the mouse (or the one being dragged); applied to the window.
    CursorShape cursor_shape() const;
    void set_mouse_visible(bool visible);
    bool mouse_visible() const { return _mouse_visible; }

    // A pop-up (not owned, not in the tree) drawn and served above everything until closed.
    void open_popup(Control* popup);
    void close_popup();
    Control* popup() const { return _popup; }
    const Control* tooltip_for() const { return _tooltip_shown ? _hovered : nullptr; }
    // Where the shown tooltip lies in UI units (always inside the UI canvas); empty when none shows.
    Rect2 tooltip_rect() const;

    // A wrapping label's width changed during layout: run another pass.
    void request_relayout() { _relayout = true; }

private:
    struct Top {
        Control* control;
        int order;
    };
    std::vector<Top> tops() const;
    void collect(Node* n, int order, bool visible, std::vector<Top>& out) const;
    void layout_tree(Control& c);
    void draw_tree(Control& c, Canvas& canvas);
    struct Tooltip {
        Rect2 rect;
        std::vector<std::string> lines;
        std::shared_ptr<Font> font;
        int px = 14;
        Color color;
        const StyleBox* box = nullptr;
    };
    std::optional<Tooltip> tooltip() const;
    void draw_tooltip(Canvas& canvas);
    void refresh_hover();
    Control* hit(Control& c, Vec2 global) const;
    Control* hit_any(Vec2 global) const;
    bool mouse_input(InputEvent ev);
    bool key_input(const InputEvent& ev);
    struct Delivery {
        Control* taker = nullptr;  // the control that accepted the event, when it still exists
        bool used = false;         // accepted, or ended by a control that stops the mouse
    };
    Delivery deliver(Control* target, const InputEvent& ev, Vec2 global, bool through_stop);
    void set_hovered(Control* c);
    void move_focus(int step);
    void move_focus_towards(Vec2 dir);
    std::vector<Control*> focusables() const;
    void forget(const Control* c);
    void apply_cursor();

    SceneTree* _tree;  // not owned
    float _scale = 1.0f;
    Vec2 _ui_size{REF_WIDTH, REF_HEIGHT};
    // None of these pointers owns; controls tell every manager when they go.
    Control* _focus = nullptr;
    Control* _hovered = nullptr;
    Control* _captured = nullptr;
    Control* _popup = nullptr;
    Vec2 _mouse{-1.0f};
    double _hover_time = 0.0;
    // The pointer moved over the hovered control: only then does its tooltip come, not for a view that
    // merely showed under a resting (perhaps forgotten) pointer.
    bool _hover_moved = false;
    bool _tooltip_shown = false;
    bool _flight_guard = false;
    bool _ctrl = false, _shift = false;
    bool _mouse_visible = true;
    bool _relayout = false;
    CursorShape _applied_cursor = CursorShape::Arrow;
};

}  // namespace kestro
