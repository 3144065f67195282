#include "scripts/hud.h"

#include <cmath>

namespace kestro {

HUD::HUD() : Node("HUD") {
    set_process(true);
}

void HUD::bind(Drone* drone, const std::string& map_name, const RaceRecord* race, int map_id) {
    _drone = drone;
    _map_name = map_name;
    _race = race;
    _map_id = map_id;
    _max_speed = 0.0;
    _note.clear();
    _note_left = 0.0;
    _visible = true;
}

void HUD::unbind() {
    _drone = nullptr;
    _visible = false;
}

void HUD::note(const std::string& text) {
    show_note(text, NOTE_COLOR, NOTE_SEC);
}

void HUD::alert(const std::string& text) {
    show_note("⚠ " + text, ALERT_COLOR, ALERT_SEC);
}

void HUD::show_note(const std::string& text, const Color& color, double seconds) {
    _note = text;
    _note_color = color;
    _note_left = seconds;
}

float HUD::anchor_for(float x) {
    return x < 0.34f ? 0.0f : (x > 0.66f ? 1.0f : 0.5f);
}

Vec2 HUD::place(Vec2 size, Vec2 at, Vec2 viewport) {
    const float a = anchor_for(at.x);
    return {std::round(at.x * viewport.x - size.x * a), std::round(at.y * viewport.y - size.y * 0.5f)};
}

void HUD::process(double dt) {
    if (!_visible || !_drone) return;
    _blink += dt;
    if (_note_left > 0.0) {
        _note_left -= dt;
        if (_note_left <= 0.0) {
            _note_left = 0.0;
            _note.clear();
        }
    }
}

}  // namespace kestro
