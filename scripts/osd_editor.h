#pragma once

#include <array>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "scripts/hud.h"

namespace kestro {

class CheckBox;
class ColorRect;

// The OSD layout editor: a 16:9 preview of a flight picture with every OSD item at its place, dragged
// with the mouse and snapped to a grid, and a side panel with the presets, one check box per item, the
// size and the colour. Every change is stored at once in the OSD layout settings. An overlay of the
// settings screen; it covers the whole screen and removes itself on "ГОТОВО".
class OsdEditor : public Control {
public:
    static constexpr Vec2 GRID{60.0f, 32.0f};
    static constexpr float REF_WIDTH = 1280.0f;  // the preview width at which items have their OSD size
    static constexpr float OFF_ALPHA = 0.22f;
    static constexpr float SIDE_WIDTH = 440.0f;
    static constexpr float SIDE_CAPTION_W = 90.0f;
    static constexpr float SAMPLE_BANK = 0.18f;         // radians, of the preview's horizon
    static constexpr Vec2 HORIZON_SIZE{300.0f, 60.0f};  // times the pixel scale
    static constexpr Vec2 SAMPLE_THR{130.0f, 8.0f};     // the fill of a sample throttle

    OsdEditor();

    Signal<> closed;  // "ГОТОВО", just before the editor removes itself

    const HUD::Layout& working_layout() const { return _layout; }
    Control* preview() const { return _preview; }
    Control* element(const std::string& id) const;
    CheckBox* check_box(const std::string& id) const;
    // Preview width / REF_WIDTH times the OSD scale, as of the last lay-out.
    float pixel_scale() const { return _s; }
    const std::string& dragged() const { return _drag; }

    // x and y snapped to the grid, each clamped to 0..1.
    static Vec2 snapped(Vec2 p);

    void enter_tree() override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;

private:
    void _build();
    void _build_preview(Control* parent);
    void _build_side(Control* parent);
    void _fit_preview();
    void _reload();
    void _save();
    void _lay_out();
    void _draw_background(Canvas& canvas) const;
    void _choose_preset(const char* id);
    int _index(const std::string& id) const;
    // The index of the item whose element lies under a window point, or -1.
    int _element_at(Vec2 global) const;
    // Where the mouse is, in fractions of the preview.
    Vec2 _at(Vec2 local) const;

    bool _built = false;
    HUD::Layout _layout;
    float _s = 1.0f;
    Color _color{1.0f, 1.0f, 1.0f};
    std::string _drag;
    Vec2 _grab{0.0f};
    // All owned through the control tree.
    Control* _area = nullptr;
    Control* _preview = nullptr;
    ColorRect* _thr_fill = nullptr;
    std::array<Control*, HUD::ITEM_COUNT> _elements{};
    std::array<CheckBox*, HUD::ITEM_COUNT> _checks{};
};

}  // namespace kestro
