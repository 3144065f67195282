#include "scripts/hud.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_manager.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

const HUD::Item HUD::ITEMS[ITEM_COUNT] = {
    {"cross", "Прицел", 0.5f, 0.5f, "mrcf", "+"},
    {"mode", "Режим и карта", 0.0125f, 0.03f, "cf", "АКРО  |  НАБЕРЕЖНАЯ"},
    {"arm", "АРМ / ДИЗАРМ", 0.0125f, 0.065f, "rcf", "АРМ"},
    {"wind", "Ветер", 0.0125f, 0.1f, "cf", "ВЕТЕР ↗ 3.2 м/с"},
    {"race", "Гонка: круг и время", 0.5f, 0.03f, "mrcf",
     "КРУГ 2  |  ВРЕМЯ 18.42  |  КРУГ 31.07  |  ЛУЧШИЙ 30.88  |  РЕКОРД 29.95"},
    {"time", "Таймер полёта", 0.89f, 0.03f, "mrcf", "01:24"},
    {"link", "Связь (LQ / RSSI)", 0.89f, 0.065f, "rcf", "LQ 98  ·  -58 дБм"},
    {"home", "Стрелка домой", 0.5f, 0.115f, "f", "⌂ ↖ 124 м"},
    {"horizon", "Авиагоризонт", 0.5f, 0.5f, "f", ""},
    {"motors", "Винты (при поломке)", 0.0125f, 0.865f, "rcf", "ВИНТЫ  ●1  ●2  ●3  ●4"},
    {"volt", "Напряжение", 0.0125f, 0.91f, "mrcf", "15.8 В"},
    {"mah", "мАч и ток", 0.0125f, 0.945f, "cf", "412 мАч · 38 А"},
    {"max", "Макс. скорость", 0.88f, 0.875f, "cf", "МАКС 128"},
    {"speed", "Скорость", 0.88f, 0.91f, "rcf", "96 км/ч"},
    {"alt", "Высота", 0.88f, 0.945f, "cf", "12 м"},
    {"thr", "Полоса газа", 0.5f, 0.955f, "rcf", ""},
};

const HUD::Preset HUD::PRESETS[4] = {{"min", 'm'}, {"race", 'r'}, {"classic", 'c'}, {"full", 'f'}};

const HUD::NamedColor HUD::COLORS[3] = {
    {"white", {1.0f, 1.0f, 1.0f}},
    {"mint", {0.62f, 1.0f, 0.82f}},
    {"amber", {1.0f, 0.82f, 0.4f}},
};

const HUD::BasePx HUD::BASE_PX[5] = {{"cross", 18}, {"wind", 12}, {"max", 11}, {"race", 14}, {"link", 13}};

namespace {

char preset_letter(const std::string& preset) {
    for (const HUD::Preset& p : HUD::PRESETS)
        if (preset == p.id) return p.letter;
    return HUD::DEFAULT_LETTER;
}

// The settings file is hand-editable: a field of the wrong type keeps the stock value.
void apply_override(const Json& o, HUD::LayoutEntry& e) {
    if (!o.is_object()) return;
    if (auto it = o.find("on"); it != o.end() && it->is_boolean()) e.on = it->get<bool>();
    for (auto [key, field] : {std::pair{"x", &e.x}, std::pair{"y", &e.y}}) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_number()) continue;
        const double v = it->get<double>();
        if (std::isfinite(v)) *field = static_cast<float>(v);
    }
}

}  // namespace

HUD::Layout HUD::layout() {
    const char flag = preset_letter(Settings::read<std::string>("osd.preset"));
    const Json items = Settings::read<Json>("osd.items");
    Layout out;
    for (const Item& row : ITEMS) {
        LayoutEntry e{std::string(row.letters).find(flag) != std::string::npos, row.x, row.y};
        if (items.is_object())
            if (auto it = items.find(row.id); it != items.end()) apply_override(*it, e);
        out[row.id] = e;
    }
    return out;
}

int HUD::base_px(const std::string& id) {
    for (const BasePx& b : BASE_PX)
        if (id == b.id) return b.px;
    return DEFAULT_PX;
}

Color HUD::color_named(const std::string& name) {
    for (const NamedColor& c : COLORS)
        if (name == c.id) return c.color;
    return COLORS[0].color;
}

Color HUD::osd_color() {
    return color_named(Settings::read<std::string>("osd.color"));
}

float HUD::osd_scale() {
    return std::clamp(Settings::read<float>("osd.scale"), SCALE_MIN, SCALE_MAX);
}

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
    place(*_note_label, NOTE_AT.x, NOTE_AT.y, screen);
}

float HUD::anchor_for(float x) {
    return x < 0.34f ? 0.0f : (x > 0.66f ? 1.0f : 0.5f);
}

Vec2 HUD::place(Vec2 size, Vec2 at, Vec2 viewport) {
    const float a = anchor_for(at.x);
    return {std::round(at.x * viewport.x - size.x * a), std::round(at.y * viewport.y - size.y * 0.5f)};
}

void HUD::place(Control& c, float x, float y, Vec2 viewport) {
    const Vec2 size = glm::max(c.combined_minimum_size(), c.size());
    c.set_size(size);
    c.set_position(place(size, {x, y}, viewport));
    if (auto* l = dynamic_cast<Label*>(&c)) {
        const float a = anchor_for(x);
        l->set_horizontal_alignment(a == 0.0f ? HAlign::Left : (a == 1.0f ? HAlign::Right : HAlign::Center));
    }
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
