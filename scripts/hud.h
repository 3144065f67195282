#pragma once

#include <map>
#include <string>

#include "engine/math/math_types.h"
#include "engine/ui/ui_layer.h"

namespace kestro {

class Control;
class Drone;
class Label;
struct RaceRecord;

// The in-flight on-screen display. This first part holds the binding to a flight and the note line
// (short notes and alerts, centred under the view's middle); the items grow on it. An overlay layer
// whose root covers the screen and lets the mouse through.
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
    static constexpr Color SHADOW_COLOR{0.0f, 0.0f, 0.0f, 0.9f};
    static constexpr int SHADOW_PX = 2;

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

    // Where a control of `size` placed at the screen fractions (x, y) goes: anchored at its start,
    // centre or end by x, centred vertically, whole pixels.
    static float anchor_for(float x);
    static Vec2 place(Vec2 size, Vec2 at, Vec2 viewport);
    // Sizes c to the larger of its minimum and current size and puts it at (x, y) of the viewport by
    // the rule above; a label also aligns its text to the anchor.
    static void place(Control& c, float x, float y, Vec2 viewport);

    void process(double dt) override;

private:
    void show_note(const std::string& text, const Color& color, double seconds);
    void place_note();

    Drone* _drone = nullptr;            // not owned
    const RaceRecord* _race = nullptr;  // not owned; the root's record wins when there is a root
    std::string _map_name;
    int _map_id = -1;
    Control* _root = nullptr;      // child: covers the screen
    Label* _note_label = nullptr;  // under _root
    std::string _note;
    Color _note_color = NOTE_COLOR;
    double _note_left = 0.0;
};

}  // namespace kestro
