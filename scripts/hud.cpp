/*
 * Builds the flight display once and refreshes it each frame from the bound drone, the race record
 * and the settings. A reload caches the layout, colour and scale, at construction and again on a
 * settings change, and the frame code works from those copies. process() does nothing until bind()
 * has supplied a drone and shown the layer. It writes the item texts before placing the items,
 * because a label's size feeds into its position, and it handles the centre message and the note
 * last. The static helpers for placing, arrows and the horizon keep no state, so they also work
 * without a flight.
 */
#include "scripts/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/scene_tree.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/markup_label.h"
#include "engine/ui/ui_manager.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/race.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"
#include "scripts/video_fx.h"

namespace kestro {

// The row index is also the index into _items. The ids serve as keys of "osd.items" and are
// compared literally further down ("thr", "horizon", "motors" and the _set_text() calls), so a
// renamed id has to change there too. The letters decide the preset: "mrcf" shows in all four,
// while "cf" leaves an item out of "min" and "race".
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

// The first row doubles as the fallback of color_named() and the initial text colour, so its
// position matters.
const HUD::NamedColor HUD::COLORS[3] = {
    {"white", {1.0f, 1.0f, 1.0f}},
    {"mint", {0.62f, 1.0f, 0.82f}},
    {"amber", {1.0f, 0.82f, 0.4f}},
};

// The motors row is a markup label, which _reload() sizes from MARKUP_PX, so an entry for it here
// would not change the display.
const HUD::BasePx HUD::BASE_PX[5] = {{"cross", 18}, {"wind", 12}, {"max", 11}, {"race", 14}, {"link", 13}};

namespace {

// Compass bearing of a horizontal direction, clockwise from world -z.
double bearing(const DVec3& v) {
    // World -z gives 0, +x gives a quarter turn and +z a half turn. The height component plays no
    // part.
    return std::atan2(v.x, -v.z);
}

std::string lap_time(double t) {
    // Zero or less stands for no time yet. The width of five counts the point, so 9.5 becomes
    // "09.50"; longer times stay in seconds, 75.3 becoming "75.30".
    return t > 0.0 ? UIKit::format("%05.2f", t) : "--:--";
}

// On for the first `shown` seconds of each period: with 1.0 and 0.7, a blink time of 2.8 leaves
// 0.8 and gives off.
bool blink_on(double blink, double period, double shown) {
    return std::fmod(blink, period) < shown;
}

struct ModeName {
    const char* mode;
    const char* short_name;
};
const ModeName MODE_NAMES[] = {{"acro", "АКРО"}, {"angle", "АНГЛ"}, {"horizon", "ГОРИЗ"}};

const char* mode_short(const std::string& mode) {
    for (const ModeName& m : MODE_NAMES)
        if (mode == m.mode) return m.short_name;
    // An unknown mode reads as the first row.
    return MODE_NAMES[0].short_name;
}

constexpr double HOT_C = 100.0;
// Above this the readout appears even if no motor counts as bad; HOT_C is where a motor turns bad
// by heat alone.
constexpr double WARM_C = 85.0;
constexpr double BENT = 0.35;

// One motor's mark in the readout: the colour goes into a markup tag, and a single bad motor is
// enough to bring the readout up.
struct MotorLook {
    const char* code;
    const char* symbol;
    bool bad;
};

// The first rule that applies; the first three count as bad.
MotorLook motor_look(double health, double temp_c, double prop) {
    // A dead motor outranks heat, and heat outranks a bent prop: health 0 at 120 degrees gives the
    // cross, not the orange dot.
    if (health <= 0.0) return {"#f44", "✕", true};
    if (temp_c > HOT_C) return {"#f93", "●", true};
    if (prop >= BENT) return {"#fd4", "●", true};
    // A light bend such as 0.2 tints the mark but does not call up the readout by itself.
    if (prop > 0.0 || temp_c > WARM_C) return {"#cf6", "●", false};
    return {"#5f5", "●", false};
}

// Hands the same label back so that it can wrap the call that adds it. Ignoring the mouse keeps
// texts from catching clicks meant for what lies beneath.
Label* shadowed(Label* l) {
    l->set_mouse_filter(MouseFilter::Ignore);
    l->add_color_override("font_shadow_color", HUD::SHADOW_COLOR);
    l->add_constant_override("shadow_offset_x", HUD::SHADOW_PX);
    l->add_constant_override("shadow_offset_y", HUD::SHADOW_PX);
    return l;
}

char preset_letter(const std::string& preset) {
    for (const HUD::Preset& p : HUD::PRESETS)
        if (preset == p.id) return p.letter;
    return HUD::DEFAULT_LETTER;
}

// The settings file is hand-editable: a field of the wrong type keeps the stock value.
void apply_override(const Json& o, HUD::LayoutEntry& e) {
    // An override that is not an object, such as a bare number, leaves the whole entry at its
    // preset values.
    if (!o.is_object()) return;
    if (auto it = o.find("on"); it != o.end() && it->is_boolean()) e.on = it->get<bool>();
    // x and y are judged separately, so a bad y does not discard a good x. The finiteness test
    // keeps NaN and infinity out of the placement arithmetic.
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
        // The preset decides first and an override may reverse it: under "race" the wind row is
        // off, yet {"on": true} shows it at its default place.
        LayoutEntry e{std::string(row.letters).find(flag) != std::string::npos, row.x, row.y};
        if (items.is_object())
            if (auto it = items.find(row.id); it != items.end()) apply_override(*it, e);
        // Each row gets an entry, overridden or not; _place_items() looks entries up with at() and
        // depends on this.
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
    // A stored 2.0 becomes 1.6 and a stored 0 becomes 0.7, so the sizes multiplied by it cannot
    // vanish or turn negative.
    return std::clamp(Settings::read<float>("osd.scale"), SCALE_MIN, SCALE_MAX);
}

// Starts hidden and waits for bind(). The items must exist before _reload() runs, since that call
// writes to the throttle track and its fill without a null test.
HUD::HUD() : UILayer(LAYER, "HUD") {
    set_process(true);
    set_visible(false);
    _root = UIKit::overlay_root(this, "OSD");
    _build_items();
    _centre_label = shadowed(_root->add(std::make_unique<Label>("", "Centre")));
    // The wide minimum keeps the label's box steady while messages of different length centre
    // themselves inside it.
    _centre_label->set_custom_minimum_size({NOTE_MIN_WIDTH, 0.0f});
    _centre_label->set_horizontal_alignment(HAlign::Center);
    // The centre and note sizes are set once here and are not touched by _reload(), so "osd.scale"
    // does not affect them.
    _centre_label->add_font_size_override("font_size", UIKit::fs(CENTRE_PX));
    _centre_label->add_color_override("font_color", CENTRE_COLOR);
    _centre_label->hide();
    _note_label = shadowed(_root->add(std::make_unique<Label>("", "Note")));
    _note_label->set_custom_minimum_size({NOTE_MIN_WIDTH, 0.0f});
    _note_label->set_horizontal_alignment(HAlign::Center);
    _note_label->add_font_size_override("font_size", UIKit::fs(NOTE_PX));
    _reload();
    if (Settings* st = Settings::instance()) st->changed.connect(this, [this] { _reload(); });
}

void HUD::_build_items() {
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const std::string id = ITEMS[i].id;
        Control* c = nullptr;
        // The fill is a child of the track, so placing the track moves both.
        if (id == "thr") {
            auto* track = _root->add(std::make_unique<ColorRect>(Color(0.0f, 0.0f, 0.0f, 0.5f), "thr"));
            _thr_fill = track->add(std::make_unique<ColorRect>(Color(1.0f, 0.7f, 0.1f), "Fill"));
            _thr_fill->set_mouse_filter(MouseFilter::Ignore);
            c = track;
        } else if (id == "horizon") {
            c = _root->add(std::make_unique<Control>(id));
            // Drawing happens later than the update, so the callback reads the attitude that
            // _update_flight() left in _horizon.
            c->on_draw = [this](Control&, Canvas& canvas) { _draw_horizon(canvas); };
        } else if (id == "motors") {
            auto* l = shadowed(_root->add(std::make_unique<MarkupLabel>("", id)));
            l->set_custom_minimum_size({MOTORS_MIN_WIDTH, 0.0f});
            c = l;
        } else {
            c = shadowed(_root->add(std::make_unique<Label>("", id)));
        }
        c->set_mouse_filter(MouseFilter::Ignore);
        // Visibility is decided per frame in _place_items(); until the first update nothing shows.
        c->hide();
        _items[i] = c;
    }
}

void HUD::_reload() {
    _layout = layout();
    _color = osd_color();
    _scale = osd_scale();
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const std::string id = ITEMS[i].id;
        // The cast passes over the throttle track and the horizon, which carry no text and scale
        // in their own way.
        if (auto* l = dynamic_cast<Label*>(_items[i])) {
            const int base = dynamic_cast<MarkupLabel*>(l) ? MARKUP_PX : base_px(id);
            // Rounded after scaling and before the toolkit's font scale: the cross at 1.6 gives 18
            // * 1.6 = 28.8, so 29.
            l->add_font_size_override("font_size", UIKit::fs(static_cast<int>(std::lround(base * _scale))));
            l->add_color_override("font_color", _color);
        }
    }
    Control* track = element("thr");
    // Both sizes are needed: place() takes the larger of minimum and current size, so after a
    // lower scale the old size would otherwise stay.
    track->set_custom_minimum_size(THR_TRACK * _scale);
    track->set_size(THR_TRACK * _scale);
    _thr_fill->set_position(THR_FILL_AT * _scale);
    // The fill keeps its width for now; the next _update_flight() works it out from the throttle
    // and the new scale.
    _thr_fill->set_size({_thr_fill->size().x, THR_FILL_H * _scale});
}

// The drone is borrowed, so unbind() or another bind() has to come before a frame could reach a
// freed one. The race record serves only when no Main is found, and a negative map id means that
// no stored record is looked up.
void HUD::bind(Drone* drone, const std::string& map_name, const RaceRecord* race, int map_id) {
    _drone = drone;
    _map_name = map_name;
    _race = race;
    _map_id = map_id;
    _max_speed = 0.0;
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

// There is one line and no queue: a note or alert replaces whatever shows and starts its own full
// time. Empty text with zero seconds is the cleared state.
void HUD::show_note(const std::string& text, const Color& color, double seconds) {
    _note = text;
    _note_color = color;
    _note_left = seconds;
    _note_label->set_text(text);
    _note_label->add_color_override("font_color", color);
}

int HUD::_index(const std::string& id) const {
    for (int i = 0; i < ITEM_COUNT; ++i)
        if (id == ITEMS[i].id) return i;
    // element() turns this into a null pointer, so its callers can ask about unknown ids.
    return -1;
}

Control* HUD::element(const std::string& id) const {
    const int i = _index(id);
    return i < 0 ? nullptr : _items[i];
}

const Label* HUD::item_label(const std::string& id) const {
    return dynamic_cast<const Label*>(element(id));
}

bool HUD::item_shown(const std::string& id) const {
    const Control* c = element(id);
    return c && c->is_visible();
}

// Null outside a tree or without a Main node. The updates that take the result each have a
// fallback for that.
Main* HUD::_main() const {
    return tree() ? dynamic_cast<Main*>(tree()->root()->find_child("Main", false)) : nullptr;
}

void HUD::_set_text(const std::string& id, const std::string& text) {
    _set_text(id, text, _color);
}

void HUD::_set_text(const std::string& id, const std::string& text, const Color& color) {
    // The cast is unchecked: the id must belong to a text item, never to "thr", "horizon" or an
    // unknown name.
    auto* l = static_cast<Label*>(element(id));
    l->set_text(text);
    l->add_color_override("font_color", color);
}

float HUD::anchor_for(float x) {
    // The default columns show the three cases: 0.0125 anchors at the start, 0.5 at the centre and
    // 0.88 at the end.
    return x < 0.34f ? 0.0f : (x > 0.66f ? 1.0f : 0.5f);
}

Vec2 HUD::place(Vec2 size, Vec2 at, Vec2 viewport) {
    const float a = anchor_for(at.x);
    // A 100 by 20 label at (0.88, 0.91) on 1280 by 720 ends at 1126.4, so it starts at 1026, with
    // its top at 645.
    return {std::round(at.x * viewport.x - size.x * a), std::round(at.y * viewport.y - size.y * 0.5f)};
}

void HUD::place(Control& c, float x, float y, Vec2 viewport) {
    // Boxes grow but do not shrink here. A shorter text therefore sits in a wider box, and the
    // alignment set below keeps it at its anchor.
    const Vec2 size = glm::max(c.combined_minimum_size(), c.size());
    c.set_size(size);
    c.set_position(place(size, {x, y}, viewport));
    if (auto* l = dynamic_cast<Label*>(&c)) {
        const float a = anchor_for(x);
        l->set_horizontal_alignment(a == 0.0f ? HAlign::Left : (a == 1.0f ? HAlign::Right : HAlign::Center));
    }
}

const char* HUD::arrow(double angle) {
    static const char* const ARROWS[8] = {"↑", "↗", "→", "↘", "↓", "↙", "←", "↖"};
    // Counts 45 degree steps. The remainder keeps its sign in C++, hence the correction on return:
    // minus a quarter turn gives -2, then 6, the left arrow. Differences of two bearings may
    // exceed a half turn and still wrap correctly.
    const long step = std::lround(angle / PI * 4.0) % 8;
    return ARROWS[step < 0 ? step + 8 : step];
}

std::string HUD::wind_text(const DVec3& wind) {
    const double speed = glm::length(wind);
    // The speed is the length of the whole vector while the arrow uses x and z: (3, 0, -3) reads
    // "↗ 4.2".
    return speed > WIND_MIN_MPS ? UIKit::format("ВЕТЕР %s %.1f м/с", arrow(bearing(wind)), speed) : "";
}

void HUD::process(double dt) {
    if (!is_visible() || !_drone) return;
    _blink += dt;
    // On expiry show_note() sets the time to zero, so the line is cleared once and not again on
    // later frames.
    if (_note_left > 0.0) {
        _note_left -= dt;
        if (_note_left <= 0.0) show_note("", NOTE_COLOR, 0.0);
    }
    const Main* main = _main();
    _update_flight(main);
    _update_battery();
    _update_link(main);
    _update_home(main);
    const bool motors = _update_motors();
    _update_race(main);
    const UIManager* ui = UIManager::of(this);
    // Without a UI manager the reference size stands in for the screen.
    const Vec2 screen = ui ? ui->ui_size() : Vec2(UIManager::REF_WIDTH, UIManager::REF_HEIGHT);
    // Comes after the texts, because place() reads the labels' minimum sizes, and after
    // _update_motors(), whose answer decides whether that row shows.
    _place_items(screen, motors);
    _update_centre();
    place(*_centre_label, CENTRE_AT.x, CENTRE_AT.y, screen);
    place(*_note_label, NOTE_AT.x, NOTE_AT.y, screen);
}

void HUD::_update_flight(const Main* /*main*/) {
    const Drone& d = *_drone;
    _set_text("mode", UIKit::format("%s  |  %s", mode_short(d.mode()), _map_name.c_str()));
    _set_text("arm", d.armed ? "АРМ" : "ДИЗАРМ", d.armed ? GOOD : Color(1.0f, 0.5f, 0.3f));
    _set_text("wind", wind_text(d.wind_vec()));
    // Whole seconds, with minutes that do not roll over into hours: 84.9 reads "01:24" and an hour
    // reads "60:00".
    const long secs = static_cast<long>(std::max(0.0, d.flight_time));
    _set_text("time", UIKit::format("%02ld:%02ld", secs / 60, secs % 60));
    // Metres per second to km/h, over all three axes, so a vertical dive counts as speed. The
    // maximum is kept up even while its item is hidden.
    const double speed = glm::length(d.vel()) * 3.6;
    _max_speed = std::max(_max_speed, speed);
    _set_text("speed", UIKit::format("%.0f км/ч", speed));
    _set_text("max", UIKit::format("МАКС %.0f", _max_speed));
    const DVec3 p = d.pos();
    // The height is taken above the ground or the water level, whichever is higher; without a
    // ground function the ground is 0.
    const double ground = d.ground_func ? d.ground_func(p.x, p.z) : 0.0;
    _set_text("alt", UIKit::format("%.0f м", p.y - std::max(ground, d.phys._water_level(p.x, p.z))));
    _set_text("cross", "+");
    const float thr = static_cast<float>(d.throttle_val());
    // Half throttle at scale 1 fills 108 of the 216 pixels; from 0.9 up the bar turns red.
    _thr_fill->set_size({THR_FILL_W * thr * _scale, THR_FILL_H * _scale});
    static_cast<ColorRect*>(_thr_fill)->set_color(thr < 0.9f ? Color(1.0f, 0.7f, 0.1f)
                                                             : Color(1.0f, 0.35f, 0.2f));
    const QuadPhysics::DQuat q = d.rot_q();
    // The body axes in world space give the attitude: the height of the nose gives the pitch, the
    // heights of the right and up axes give the roll. The clamp keeps a rounding excess past 1
    // from making asin() return NaN.
    const DVec3 forward = q * DVec3(0, 0, -1), right = q * DVec3(1, 0, 0), up = q * DVec3(0, 1, 0);
    _horizon = {static_cast<float>(std::asin(std::clamp(forward.y, -1.0, 1.0))),
                static_cast<float>(std::atan2(right.y, up.y))};
}

void HUD::_update_battery() {
    // Blank texts rather than hidden items: visibility belongs to the layout alone.
    if (!Settings::read<bool>("ui.battery")) {
        _set_text("volt", "");
        _set_text("mah", "");
        return;
    }
    const Drone& d = *_drone;
    // At least one cell is assumed, which rules out a division by zero. 15.8 V on four cells is
    // 3.95 each and green, 14.0 V is 3.5 and yellow, and exactly 3.45 already counts as poor.
    const double per_cell = d.voltage() / std::max(Settings::read<double>("battery.cells"), 1.0);
    const Color c = per_cell > 3.7 ? GOOD : (per_cell > 3.45 ? FAIR : POOR);
    _set_text("volt", UIKit::format("%.1f В", d.voltage()), c);
    _set_text("mah", UIKit::format("%d мАч · %.0f А", static_cast<int>(d.mah_used()), d.current_a()));
}

void HUD::_update_link(const Main* main) {
    // Without Main or its video effect the link counts as perfect: LQ 100 and -42. A quality of
    // 0.5 gives LQ 50, -71 and the yellow colour.
    const double q = main && main->video_fx ? main->video_fx->quality : 1.0;
    const long lq = std::lround(q * 100.0);
    const long rssi = static_cast<long>(-42.0 - (1.0 - q) * 58.0);
    const Color c = q > 0.6 ? _color : (q > 0.3 ? FAIR : POOR);
    _set_text("link", UIKit::format("LQ %ld  ·  %ld дБм", lq, rssi), c);
}

void HUD::_update_home(const Main* main) {
    const Drone& d = *_drone;
    const DVec3 pos = d.pos();
    // Without Main the drone's own position is home, so the distance is zero. Height is dropped
    // below, so hovering far above the spawn still counts as being home.
    const DVec3 home = main ? DVec3(main->map_meta.spawn) : pos;
    DVec3 to = home - pos;
    to.y = 0.0;
    const double dist = glm::length(to);
    if (dist <= HOME_NEAR_M) {
        _set_text("home", "⌂ ДОМА");
        return;
    }
    // Relative to the heading: straight ahead points up.
    const DVec3 forward = d.rot_q() * DVec3(0, 0, -1);
    // With home towards +x and the nose along -z the difference is a quarter turn and the arrow
    // points right.
    _set_text("home", UIKit::format("⌂ %s %.0f м", arrow(bearing(to) - bearing(forward)), dist));
}

bool HUD::_update_motors() {
    const QuadPhysics& ph = _drone->phys;
    bool bad = false;
    double hottest = ph.motor_temp[0];
    std::string entries;
    for (int i = 0; i < 4; ++i) {
        hottest = std::max(hottest, ph.motor_temp[i]);
        const MotorLook look = motor_look(ph.motor_health[i], ph.motor_temp[i], ph.prop_damage[i]);
        bad = bad || look.bad;
        entries += UIKit::format("%s[color=%s]%s%d[/color]", i ? "  " : "", look.code, look.symbol, i + 1);
    }
    // A camera knocked off its tilt also brings the readout up, even when all four motors look
    // fine. Returning early leaves the old markup in place, which does no harm because the row is
    // then hidden.
    const bool wanted = bad || hottest > WARM_C || std::abs(ph.cam_tilt_off) > 0.01;
    if (!wanted) return false;
    std::string text = "ВИНТЫ  " + entries;
    if (hottest > WARM_C) text += UIKit::format("   [color=#f93]%d°C[/color]", static_cast<int>(hottest));
    auto* l = static_cast<MarkupLabel*>(element("motors"));
    // The comparison avoids setting the same markup again on each frame.
    if (l->markup() != text) l->set_markup(text);
    l->add_color_override("font_color", _color);
    return true;
}

void HUD::_update_race(const Main* main) {
    const RaceRecord* r = main ? &main->race() : _race;
    if (!r || !r->active) {
        _set_text("race", "");
        return;
    }
    const std::string play_mode = main ? main->play_mode : PlayModes::RACE;
    // Records are kept per play mode and map; without a map the 0 shows as "--:--".
    const double record = _map_id >= 0 ? Settings::read<double>(Race::record_key(play_mode, _map_id)) : 0.0;
    _set_text("race", UIKit::format("КРУГ %d  |  ВРЕМЯ %05.2f  |  КРУГ %05.2f  |  ЛУЧШИЙ %s  |  РЕКОРД %s",
                                    r->lap + 1, r->cur, r->last, lap_time(r->best).c_str(),
                                    lap_time(record).c_str()));
}

// One message at a time, in order of urgency: crash, disarmed, vortex ring, battery, props. The
// crash text stays lit while the others blink, faster for the more pressing ones. An armed drone
// with nothing wrong leaves the text empty.
void HUD::_update_centre() {
    const Drone& d = *_drone;
    const std::string source = Settings::read<std::string>("control.source");
    const bool joy = source == "joy";
    std::string text;
    bool on = false;
    if (d.is_crashed()) {
        text = std::string(d.in_water() ? "ДРОН УТОНУЛ!" : "КРАХ!") + "\n[R] — перезапуск";
        on = true;
    } else if (!d.armed) {
        const Controls* controls = Controls::instance();
        // Tested before the throttle, since a silent transmitter calls for the keyboard hint
        // first.
        if (joy && controls && controls->joy_silent) {
            text =
                "ПУЛЬТ НЕ ДАЁТ СИГНАЛ: включи передатчик (тренерский режим)\n"
                "пока управление с клавиатуры — ПРОБЕЛ арм, W газ";
        } else if (d.sticks.throttle >= Drone::ARM_THROTTLE_MAX) {
            text = UIKit::format("ОПУСТИ ГАЗ В НОЛЬ (сейчас %ld%%) — иначе арм запрещён",
                                 std::lround(d.sticks.throttle * 100.0));
            if (joy) text += "\nгаз внизу, а цифра не 0? — перекалибруй пульт";
        } else {
            text = joy ? "АРМ — тумблер на пульте (или ПРОБЕЛ)"
                       : (source == "touch" ? "Газ вниз и кнопка АРМ" : "ПРОБЕЛ — АРМ");
        }
        on = blink_on(_blink, 1.0, 0.7);
    } else if (d.vrs() > 0.5) {
        text = "!! ВИХРЕВОЕ КОЛЬЦО — ГАЗ И ВПЕРЁД !!";
        on = blink_on(_blink, 0.4, 0.28);
    } else if (Settings::read<bool>("ui.battery") && d.low_battery()) {
        text = "!! НИЗКИЙ ЗАРЯД !!";
        on = blink_on(_blink, 0.6, 0.4);
    } else if (d.prop_damage() > 0.35) {
        text = "ПРОПЫ ПОГНУТЫ — [R] новые";
        on = blink_on(_blink, 1.2, 0.5);
    }
    _centre_label->set_text(text);
    // The text is set during the dark phase of a blink too; only the visibility changes.
    _centre_label->set_visible(on && !text.empty());
}

void HUD::_place_items(Vec2 screen, bool motors_wanted) {
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const std::string_view id = ITEMS[i].id;
        const LayoutEntry& e = _layout.at(ITEMS[i].id);
        const bool shown = e.on && (id != "motors" || motors_wanted);
        Control* c = _items[i];
        c->set_visible(shown);
        if (!shown) continue;
        if (id == "horizon") {
            // The figure is drawn around the control's origin, so that point goes straight to the
            // screen position with no anchoring by size.
            c->set_position({e.x * screen.x, e.y * screen.y});
        } else {
            place(*c, e.x, e.y, screen);
        }
    }
}

void HUD::_draw_horizon(Canvas& canvas) const {
    draw_horizon(canvas, {0.0f, 0.0f}, _horizon.x, _horizon.y, _scale, _color);
}

void HUD::draw_horizon(Canvas& canvas, Vec2 origin, float pitch, float roll, float scale,
                       const Color& color) {
    const float s = scale;
    // The unit vector along the tilted line; the line's ends and its gap are measured along it.
    // Level flight with a pitch of 0.1 at scale 1 moves the centre 30 pixels down, as a raised
    // nose should.
    const Vec2 d(std::cos(roll), std::sin(roll));
    // (0, pitch) turned by the roll
    const Vec2 c = origin + Vec2(-pitch * 300.0f * s * d.y, pitch * 300.0f * s * d.x);
    const Color line(color.r, color.g, color.b, 0.85f);
    // Two pieces leave the middle open. Lengths follow the scale, the stroke width does not.
    canvas.draw_line(c - d * 130.0f * s, c - d * 26.0f * s, line, 2.0f);
    canvas.draw_line(c + d * 26.0f * s, c + d * 130.0f * s, line, 2.0f);
    const float m = 14.0f * s;
    const Color mark(1.0f, 0.75f, 0.2f);
    // Drawn from the origin and without the roll, so the aircraft mark stays put while the horizon
    // moves behind it.
    canvas.draw_line(origin + Vec2(-2.2f * m, 0.0f), origin + Vec2(-m, 0.0f), mark, 2.0f);
    canvas.draw_line(origin + Vec2(m, 0.0f), origin + Vec2(2.2f * m, 0.0f), mark, 2.0f);
}

}  // namespace kestro
