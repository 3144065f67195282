#pragma once

#include <map>
#include <string>

#include "engine/math/math_types.h"
#include "engine/render/canvas.h"
#include "engine/ui/ui_layer.h"

namespace kestro {

class Control;
class Drone;
class Label;
class Main;
struct RaceRecord;

// The in-flight on-screen display: up to sixteen items placed by the OSD layout (the preset, the
// per-item overrides, scale and colour in the settings), a blinking centre message and the note line.
// An overlay layer whose root covers the screen and lets the mouse through; it follows every settings
// change at once and updates only while shown with a drone bound.
class HUD : public UILayer {
public:
    // One row of the item table: x and y are fractions of the screen; an item belongs to a preset when
    // its letters hold the preset's letter; caption and sample text are what the layout editor shows.
    struct Item {
        const char* id;
        const char* caption;
        float x;
        float y;
        const char* letters;
        const char* sample;
    };
    static constexpr int ITEM_COUNT = 16;
    static const Item ITEMS[ITEM_COUNT];
    struct Preset {
        const char* id;
        char letter;
    };
    static const Preset PRESETS[4];
    static constexpr char DEFAULT_LETTER = 'c';  // a preset not in the table counts as "classic"
    struct NamedColor {
        const char* id;
        Color color;
    };
    static const NamedColor COLORS[3];
    // Text sizes in pixels before the toolkit's font scale; items not listed take DEFAULT_PX.
    struct BasePx {
        const char* id;
        int px;
    };
    static const BasePx BASE_PX[5];
    static constexpr int DEFAULT_PX = 13;
    static constexpr float SCALE_MIN = 0.7f;
    static constexpr float SCALE_MAX = 1.6f;

    // Where one item stands and whether it shows.
    struct LayoutEntry {
        bool on = false;
        float x = 0.0f;
        float y = 0.0f;
    };
    using Layout = std::map<std::string, LayoutEntry>;
    // Every item of ITEMS by id: the preset's visibility and the default place, then the fields of the
    // item's "osd.items" override that have the right type.
    static Layout layout();
    static int base_px(const std::string& id);
    // "osd.color" as a colour (white for an unknown name) and "osd.scale" clamped to its range.
    static Color osd_color();
    static float osd_scale();
    static Color color_named(const std::string& name);

    static constexpr int LAYER = 10;
    static constexpr double NOTE_SEC = 2.5;
    static constexpr double ALERT_SEC = 3.0;
    static constexpr Color NOTE_COLOR{0.5f, 1.0f, 0.6f};
    static constexpr Color ALERT_COLOR{1.0f, 0.45f, 0.3f};
    static constexpr float NOTE_MIN_WIDTH = 800.0f;
    static constexpr int NOTE_PX = 13;
    static constexpr Vec2 NOTE_AT{0.5f, 0.66f};
    static constexpr int CENTRE_PX = 20;
    static constexpr Color CENTRE_COLOR{1.0f, 0.4f, 0.2f};
    static constexpr Vec2 CENTRE_AT{0.5f, 0.375f};
    static constexpr Color SHADOW_COLOR{0.0f, 0.0f, 0.0f, 0.9f};
    static constexpr int SHADOW_PX = 2;
    static constexpr int MARKUP_PX = 13;
    static constexpr float MOTORS_MIN_WIDTH = 320.0f;
    // The throttle bar: the track, and the fill inset by FILL_AT, all times the scale.
    static constexpr Vec2 THR_TRACK{220.0f, 12.0f};
    static constexpr Vec2 THR_FILL_AT{2.0f, 2.0f};
    static constexpr float THR_FILL_W = 216.0f;
    static constexpr float THR_FILL_H = 8.0f;
    static constexpr Color GOOD{0.4f, 1.0f, 0.4f};
    static constexpr Color FAIR{1.0f, 0.85f, 0.3f};
    static constexpr Color POOR{1.0f, 0.35f, 0.25f};
    static constexpr double HOME_NEAR_M = 3.0;
    static constexpr double WIND_MIN_MPS = 0.05;

    HUD();

    // Attaches to a flight and shows; the top speed and the note line start afresh.
    void bind(Drone* drone, const std::string& map_name, const RaceRecord* race, int map_id = -1);
    void unbind();
    void note(const std::string& text);
    void alert(const std::string& text);

    bool visible() const { return is_visible(); }
    Drone* drone() const { return _drone; }
    const std::string& map_name() const { return _map_name; }
    int map_id() const { return _map_id; }
    const std::string& note_text() const { return _note; }
    const Color& note_color() const { return _note_color; }
    double note_left() const { return _note_left; }
    const Label* note_label() const { return _note_label; }
    const Label* centre_label() const { return _centre_label; }
    // The control that shows an item (a label for every text item), and whether it shows now.
    Control* element(const std::string& id) const;
    const Label* item_label(const std::string& id) const;
    bool item_shown(const std::string& id) const;
    const Control* throttle_fill() const { return _thr_fill; }
    const Layout& current_layout() const { return _layout; }
    // The horizon's attitude as last drawn: pitch and roll in radians.
    Vec2 horizon_attitude() const { return _horizon; }

    // Where a control of `size` placed at the screen fractions (x, y) goes: anchored at its start,
    // centre or end by x, centred vertically, whole pixels.
    static float anchor_for(float x);
    static Vec2 place(Vec2 size, Vec2 at, Vec2 viewport);
    // Sizes c to the larger of its minimum and current size and puts it at (x, y) of the viewport by
    // the rule above; a label also aligns its text to the anchor.
    static void place(Control& c, float x, float y, Vec2 viewport);
    // The artificial horizon about `origin` (y down): the line for a pitch and roll in the colour, the
    // fixed aircraft mark; sizes times `scale`. The OSD and its layout editor draw the same figure.
    static void draw_horizon(Canvas& canvas, Vec2 origin, float pitch, float roll, float scale,
                             const Color& color);
    // One of eight arrows for an angle clockwise from "↑", in 45 degree steps.
    static const char* arrow(double angle);
    // The wind item for the wind's world velocity: the arrow points where the air goes, seen from above
    // with world -z up the screen; empty in calm air.
    static std::string wind_text(const DVec3& wind);

    void process(double dt) override;

private:
    void _build_items();
    void _reload();
    void show_note(const std::string& text, const Color& color, double seconds);
    Main* _main() const;
    void _set_text(const std::string& id, const std::string& text);
    void _set_text(const std::string& id, const std::string& text, const Color& color);
    void _update_flight(const Main* main);
    void _update_battery();
    void _update_link(const Main* main);
    void _update_home(const Main* main);
    void _update_race(const Main* main);
    // True while the damage readout wants to show.
    bool _update_motors();
    void _update_centre();
    void _place_items(Vec2 screen, bool motors_wanted);
    void _draw_horizon(Canvas& canvas) const;
    int _index(const std::string& id) const;

    Drone* _drone = nullptr;            // not owned
    const RaceRecord* _race = nullptr;  // not owned; the root's record wins when there is a root
    std::string _map_name;
    int _map_id = -1;
    Control* _root = nullptr;  // child: covers the screen
    // Under _root, one per row of ITEMS in its order.
    Control* _items[ITEM_COUNT] = {};
    Control* _thr_fill = nullptr;    // under the throttle bar's track
    Label* _centre_label = nullptr;  // under _root
    Label* _note_label = nullptr;    // under _root
    Layout _layout;
    Color _color = COLORS[0].color;
    float _scale = 1.0f;
    double _max_speed = 0.0;  // km/h since bind
    double _blink = 0.0;      // seconds of updating: the blink phases
    Vec2 _horizon{0.0f};
    std::string _note;
    Color _note_color = NOTE_COLOR;
    double _note_left = 0.0;
};

}  // namespace kestro
