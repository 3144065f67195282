#include "scripts/hud.h"

#include <cmath>

#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_manager.h"
#include "scripts/ui_kit.h"

namespace kestro {

HUD::HUD() : UILayer(LAYER, "HUD") {
    set_process(true);
    set_visible(false);
    _root = emplace_child<Control>("OSD");
    _root->set_anchors_preset(LayoutPreset::FullRect);
    _root->set_mouse_filter(MouseFilter::Ignore);
    _root->set_theme(UIKit::theme());
    _note_label = _root->add(std::make_unique<Label>("", "Note"));
    _note_label->set_custom_minimum_size({NOTE_MIN_WIDTH, 0.0f});
    _note_label->set_horizontal_alignment(HAlign::Center);
    _note_label->set_mouse_filter(MouseFilter::Ignore);
    _note_label->add_font_size_override("font_size", UIKit::fs(NOTE_PX));
    // The same dark drop shadow as the display's items, so the line reads over a bright sky.
    _note_label->add_color_override("font_shadow_color", SHADOW_COLOR);
    _note_label->add_constant_override("shadow_offset_x", SHADOW_PX);
    _note_label->add_constant_override("shadow_offset_y", SHADOW_PX);
}

void HUD::bind(Drone* drone, const std::string& map_name, const RaceRecord* race, int map_id) {
    _drone = drone;
    _map_name = map_name;
    _race = race;
    _map_id = map_id;
    show_note("", NOTE_COLOR, 0.0);
    set_visible(true);
}

void HUD::unbind() {
    _drone = nullptr;
    set_visible(false);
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
    _note_label->set_text(text);
    _note_label->add_color_override("font_color", color);
}

void HUD::place_note() {
    const UIManager* ui = UIManager::of(this);
    const Vec2 screen = ui ? ui->ui_size() : Vec2(UIManager::REF_WIDTH, UIManager::REF_HEIGHT);
    const Vec2 size = glm::max(_note_label->combined_minimum_size(), _note_label->size());
    _note_label->set_size(size);
    _note_label->set_position(place(size, NOTE_AT, screen));
}

float HUD::anchor_for(float x) {
    return x < 0.34f ? 0.0f : (x > 0.66f ? 1.0f : 0.5f);
}

Vec2 HUD::place(Vec2 size, Vec2 at, Vec2 viewport) {
    const float a = anchor_for(at.x);
    return {std::round(at.x * viewport.x - size.x * a), std::round(at.y * viewport.y - size.y * 0.5f)};
}

void HUD::process(double dt) {
    if (!is_visible() || !_drone) return;
    if (_note_left > 0.0) {
        _note_left -= dt;
        if (_note_left <= 0.0) show_note("", NOTE_COLOR, 0.0);
    }
    place_note();
}

}  // namespace kestro
