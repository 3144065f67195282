#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/input_event.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/math/rect2.h"
#include "engine/render/canvas.h"
#include "engine/ui/theme.h"

namespace kestro {

class UIManager;

enum class MouseFilter { Stop, Pass, Ignore };
enum class FocusMode { None, Click, All };
enum class CursorShape { Arrow, PointingHand, IBeam, Move };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Size flags a container reads: fill the given space, take a share of the free space, or shrink to the
// minimum size at the start, centre or end of the given space.
enum SizeFlags : int {
    SIZE_SHRINK_BEGIN = 0,
    SIZE_FILL = 1,
    SIZE_EXPAND = 2,
    SIZE_EXPAND_FILL = 3,
    SIZE_SHRINK_CENTER = 4,
    SIZE_SHRINK_END = 8,
};

enum class LayoutPreset { TopLeft, FullRect, Center, TopWide, BottomWide, CenterTop, CenterBottom };

// A user-interface node: a rectangle placed by anchors and offsets in its parent control (or in the UI
// canvas for a top-level one), drawn in child order, with theme lookup, mouse filter and keyboard focus.
// Children that are not controls are ignored by layout and drawing.
class Control : public Node {
public:
    explicit Control(std::string name = "Control");
    ~Control() override;

    template <class T>
    T* add(std::unique_ptr<T> child) {
        return add_child(std::move(child));
    }
    Control* parent_control() const;
    UIManager* ui() const;

    // Placement. Anchors are fractions of the parent's rect; offsets are pixels from the anchors.
    void set_anchors(float left, float top, float right, float bottom);
    void set_offsets(float left, float top, float right, float bottom);
    void set_anchors_preset(LayoutPreset preset);
    // Keeps the anchors; moves or resizes through the offsets.
    void set_position(Vec2 pos);
    void set_size(Vec2 size);
    Vec2 position() const { return _rect.pos; }
    Vec2 size() const { return _rect.size; }
    Rect2 rect() const { return _rect; }  // in the parent control
    Vec2 global_position() const;
    Rect2 global_rect() const { return {global_position(), _rect.size}; }

    void set_custom_minimum_size(Vec2 s);
    Vec2 custom_minimum_size() const { return _custom_min; }
    // The larger of the custom minimum and what the content needs. During a layout pass each control
    // works it out once; outside one it is computed afresh.
    Vec2 combined_minimum_size() const;
    // UIManager brackets each layout pass with these, so minimum sizes are cached only inside one.
    static void begin_layout_pass();
    static void end_layout_pass();
    int size_flags_horizontal() const { return _flags_h; }
    int size_flags_vertical() const { return _flags_v; }
    void set_size_flags_horizontal(int f) { _flags_h = f; }
    void set_size_flags_vertical(int f) { _flags_v = f; }
    float stretch_ratio() const { return _stretch; }
    void set_stretch_ratio(float r) { _stretch = r; }

    void set_visible(bool v);
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    bool is_visible() const { return _visible; }
    bool is_visible_in_tree() const;
    void set_alpha(float a) { _alpha = a; }
    float alpha() const { return _alpha; }
    void set_clip_contents(bool c) { _clip = c; }
    bool clip_contents() const { return _clip; }

    void set_mouse_filter(MouseFilter f) { _mouse_filter = f; }
    MouseFilter mouse_filter() const { return _mouse_filter; }
    void set_focus_mode(FocusMode m);
    FocusMode focus_mode() const { return _focus_mode; }
    void set_cursor_shape(CursorShape c) { _cursor = c; }
    CursorShape cursor_shape() const { return _cursor; }
    void set_tooltip(std::string text) { _tooltip = std::move(text); }
    const std::string& tooltip() const { return _tooltip; }

    void grab_focus();
    void release_focus();
    bool has_focus() const;
    bool is_hovered() const;

    // Theme: this control's overrides, then the nearest theme up the tree (variation, then the control's
    // kind), then the built-in defaults.
    void set_theme(std::shared_ptr<const Theme> theme) { _theme = std::move(theme); }
    const Theme* theme() const { return _theme.get(); }
    void set_theme_type_variation(std::string v) { _variation = std::move(v); }
    const std::string& theme_type_variation() const { return _variation; }
    void add_color_override(const std::string& name, const Color& c) { _overrides.set_color("", name, c); }
    void add_constant_override(const std::string& name, int v) { _overrides.set_constant("", name, v); }
    void add_font_override(const std::string& name, std::shared_ptr<Font> f) {
        _overrides.set_font("", name, std::move(f));
    }
    void add_font_size_override(const std::string& name, int px) { _overrides.set_font_size("", name, px); }
    void add_stylebox_override(const std::string& name, const StyleBox& b) {
        _overrides.set_stylebox("", name, b);
    }

    Color theme_color(std::string_view name) const;
    int theme_constant(std::string_view name) const;
    std::shared_ptr<Font> theme_font(std::string_view name = "font") const;  // never null
    int theme_font_size(std::string_view name = "font_size") const;
    const StyleBox* theme_stylebox(std::string_view name) const;                   // may be null
    std::shared_ptr<const CanvasPicture> theme_icon(std::string_view name) const;  // may be null
    // Lookup under another kind name (a pop-up's rows, the tooltip), still through this control's themes;
    // the control's own overrides apply only under its own kind.
    const Theme::Value* theme_lookup_as(ThemeKind kind, std::string_view type, std::string_view name) const;
    std::shared_ptr<Font> theme_font_as(std::string_view type, std::string_view name) const;  // never null
    const Theme* nearest_theme() const;

    // Custom drawing after the control's own look, before its children, in control-local coordinates.
    std::function<void(Control&, Canvas&)> on_draw;
    // Fires on every layout that changed the size.
    Signal<> resized;

    // Called by UIManager.
    virtual std::string_view theme_type() const { return "Control"; }
    virtual void draw(Canvas& /*canvas*/) {}
    // A mouse or key event in control-local coordinates; true accepts it.
    virtual bool gui_input(const InputEvent& /*ev*/, Vec2 /*local*/) { return false; }
    // Places the children; the default puts each by its anchors and offsets.
    virtual void layout_children();
    virtual bool has_point(Vec2 local) const { return Rect2({0, 0}, _rect.size).has_point(local); }
    virtual void mouse_entered() {}
    virtual void mouse_exited() {}
    // The press this control took ends without a release: it hid or a parent went away.
    virtual void press_cancelled() {}
    virtual void focus_changed() {}
    // True when the content's minimum size may depend on the width just given (wrapping text).
    virtual bool width_changes_minimum() const { return false; }
    void set_rect(const Rect2& r);
    // Puts a child by its anchors and offsets inside `area` (in this control's coordinates).
    static void place_by_anchors(Control& child, const Rect2& area);

protected:
    virtual Vec2 content_minimum_size() const { return {0.0f, 0.0f}; }
    const Theme::Value* theme_lookup(ThemeKind kind, std::string_view name) const;

private:
    Rect2 _rect;
    float _anchor[4] = {0, 0, 0, 0};
    float _offset[4] = {0, 0, 0, 0};
    Vec2 _custom_min{0.0f};
    int _flags_h = SIZE_FILL;
    int _flags_v = SIZE_FILL;
    float _stretch = 1.0f;
    bool _visible = true;
    bool _clip = false;
    float _alpha = 1.0f;
    MouseFilter _mouse_filter = MouseFilter::Stop;
    FocusMode _focus_mode = FocusMode::None;
    CursorShape _cursor = CursorShape::Arrow;
    std::string _tooltip;
    std::shared_ptr<const Theme> _theme;  // shared by every screen
    std::string _variation;
    Theme _overrides;  // entries under the empty kind
    // parent() as a control, remembered for the parent it was worked out for (theme look-ups climb often).
    mutable const Node* _parent_seen = nullptr;
    mutable Control* _parent_control = nullptr;
    mutable Vec2 _min_cache{0.0f};
    mutable uint64_t _min_pass = 0;
};

}  // namespace kestro
