#pragma once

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
