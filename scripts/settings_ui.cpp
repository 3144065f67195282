/*
 * Builds the settings screen from constant tables: each tab is a list of rows, and a row names its
 * widget kind, its settings key and what follows a change. _rebuild throws the old widgets away
 * and walks the tables, and _build_row turns a row into a widget that reads its value through
 * Settings::read and writes it back with setv. The screen keeps no copy of the settings, so
 * whatever alters several values at once (a preset, a reset, the builder, the OSD editor) ends in
 * another _rebuild. The callbacks hold references into the tables, which therefore must live as
 * long as the program. Rows are built only while a Settings instance exists, since the callbacks
 * use it without a check.
 */
#include "scripts/settings_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "scripts/builder_ui.h"
#include "scripts/controls.h"
#include "scripts/ghost_lap.h"
#include "scripts/maps/maps.h"
#include "scripts/osd_editor.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

// Picks the case in _build_row. That switch has no default branch, so a kind added here without a
// case there builds no widget.
enum class Kind {
    Slider,
    WholeSlider,  // stores an integer
    Check,
    Options,
    Text,
    Hint,
    Sep,
    Button,
    Primary,
    JoyName,
    RatesReadout,
    DronePresets,
};
// Which stick source shows a row; Other is any source but touch and joy.
enum class Only { Any, Touch, Joy, Other };
// What follows a change or a press. Rebuild and OsdPreset are handled in _on_option, Calib,
// Builder and OsdEditor in _on_press; a value given to the other sort of row has no effect.
enum class Then { Nothing, Rebuild, OsdPreset, Calib, Builder, OsdEditor };

using Choice = SettingsUI::Choice;
using Choices = SettingsUI::Choices;

// In these lists the first string is the id written to the settings, the second the text on
// screen. Texts can change freely, but after an id is renamed the old stored one no longer matches
// and stored_index shows the default instead. source_now compares with "touch" and "joy"
// literally.
constexpr Choice SOURCES[] = {
    {"keyboard", "Клавиатура (Mode 2)"}, {"joy", "Радиопульт (USB)"}, {"touch", "Сенсор (экран телефона)"}};
constexpr Choice FLIGHT_MODES[] = {
    {"acro", "АКРО (полный контроль)"}, {"angle", "АНГЛ (стабилизация)"}, {"horizon", "ГОРИЗОНТ (микс)"}};
constexpr Choice VIEWS[] = {{"fpv", "FPV (из очков)"}, {"chase", "От третьего лица"}};
constexpr Choice VIDEO_MODES[] = {
    {"clean", "Чистое"}, {"analog", "Аналог (помехи, «снег»)"}, {"digital", "Цифра (как DJI)"}};
constexpr Choice OSD_SETS[] = {
    {"min", "Минимум"}, {"race", "Гонка"}, {"classic", "Классика"}, {"full", "Полный"}};

}  // namespace

// One line of a tab. The helpers below fill it by position, so a field inserted before fmt shifts
// their values. Slider, WholeSlider, Check and Options rows need a key, which _build_row uses
// without a null test; the other kinds leave it null.
struct SettingsUI::Row {
    Kind kind;
    const char* caption = "";
    const char* key = nullptr;
    double min = 0.0, max = 0.0, step = 0.0;
    const char* fmt = nullptr;
    Choices choices{};
    // Hint, JoyName and RatesReadout rows are drawn with it too, at the default of 11.
    int size = 11;  // of a text row
    Only only = Only::Any;
    Then then = Then::Nothing;
};

namespace {

using Row = SettingsUI::Row;

constexpr Row slider(const char* caption, const char* key, double min, double max, double step,
                     const char* fmt) {
    return {Kind::Slider, caption, key, min, max, step, fmt};
}
// The step is fixed at 1.0, and the kind makes write_number store an integer instead of a real
// number.
constexpr Row whole_slider(const char* caption, const char* key, double min, double max, const char* fmt) {
    return {Kind::WholeSlider, caption, key, min, max, 1.0, fmt};
}
constexpr Row check(const char* caption, const char* key) {
    return {Kind::Check, caption, key};
}
constexpr Row options(const char* caption, const char* key, Choices choices, Then then = Then::Nothing) {
    Row r{Kind::Options, caption, key};
    r.choices = choices;
    r.then = then;
    return r;
}
constexpr Row text(const char* caption, int size) {
    Row r{Kind::Text, caption};
    r.size = size;
    return r;
}
constexpr Row hint(const char* caption) {
    return {Kind::Hint, caption};
}
constexpr Row sep() {
    return {Kind::Sep};
}
// kind is Button or Primary; the two differ in look alone, as both lead to _on_press.
constexpr Row button(Kind kind, const char* caption, Then then) {
    Row r{kind, caption};
    r.then = then;
    return r;
}
// For kinds whose content is worked out in _build_row while the screen is built. JoyName and
// RatesReadout ignore the caption.
constexpr Row special(Kind kind, const char* caption = "") {
    return {kind, caption};
}
// Takes the row by value and returns the marked copy, so it can wrap any of the helpers above.
constexpr Row only(Only source, Row r) {
    r.only = source;
    return r;
}

// The source row rebuilds the screen because it decides which of the others are shown. Four rows
// are common to all sources; the keyboard adds one (5 in total), touch three (7) and the joystick
// ten (14).
const Row CONTROL_ROWS[] = {
    options("Источник управления", "control.source", SOURCES, Then::Rebuild),
    only(Only::Touch, text("Левый палец: газ (вверх/вниз) и рыскание. Правый: тангаж и крен.\n"
                           "Стик появляется там, где коснёшься. Кнопки вверху справа: АРМ, R, CAM, пауза.",
                           11)),
    only(Only::Touch, slider("Размер стиков", "control.touch_size", 0.6, 1.6, 0.05, "%.2f")),
    only(Only::Touch, check("Газ сам возвращается в ноль (как пружина)", "control.touch_thr_spring")),
    only(Only::Joy, special(Kind::JoyName)),
    only(Only::Joy, button(Kind::Button, "КАЛИБРОВКА ПУЛЬТА…", Then::Calib)),
    only(Only::Joy, slider("Мёртвая зона стиков", "control.deadband", 0.0, 0.2, 0.01, "%.2f")),
    only(Only::Joy, whole_slider("Кнопка/тумблер АРМ (№)", "control.arm_button", 0, 19, "%.0f")),
    only(Only::Joy, sep()),
    only(Only::Joy, text("Инверсия каналов (если стик работает наоборот):", 11)),
    only(Only::Joy, check("Инвертировать: Крен", "control.invert.roll")),
    only(Only::Joy, check("Инвертировать: Тангаж", "control.invert.pitch")),
    only(Only::Joy, check("Инвертировать: Рыскание", "control.invert.yaw")),
    only(Only::Joy, check("Инвертировать: Газ", "control.invert.throttle")),
    only(Only::Other, text("W/S — газ, стрелки — крен/тангаж, A/D — рыскание,\n"
                           "ПРОБЕЛ — арм, R — перезапуск, ESC — пауза.",
                           11)),
    sep(),
    check("Авто-АРМ при старте заезда", "control.auto_arm"),
    check("Авто-перезапуск после краха (3 с)", "control.auto_restart"),
};

// The "rates." prefix of the keys is what makes a slider refresh the readout in the last row.
// Super Rate stops at 0.9, which keeps the divisor in max_rate at 0.1 or more. Expo takes no part
// in that figure, so moving it leaves the readout as it was.
const Row RATES_ROWS[] = {
    text("Кривые в стиле Betaflight «Actual»: чувствительность у центра\n"
         "и максимальная скорость вращения (град/с).",
         10),
    slider("RC Rate (крен/тангаж)", "rates.rc", 0.2, 2.5, 0.01, "%.2f"),
    slider("Super Rate (крен/тангаж)", "rates.super", 0.0, 0.9, 0.01, "%.2f"),
    slider("Экспо (крен/тангаж)", "rates.expo", 0.0, 0.85, 0.01, "%.2f"),
    sep(),
    slider("RC Rate (рыскание)", "rates.rc_yaw", 0.2, 2.5, 0.01, "%.2f"),
    slider("Super Rate (рыскание)", "rates.super_yaw", 0.0, 0.9, 0.01, "%.2f"),
    slider("Экспо (рыскание)", "rates.expo_yaw", 0.0, 0.85, 0.01, "%.2f"),
    sep(),
    special(Kind::RatesReadout),
};

// Mass, thrust and drag hold what the stock presets and the builder store: builds go down to a
// thrust-to-weight of 1.3, are weighed to the gram, and the drags lie between 0.025 and 0.08.
const Row DRONE_ROWS[] = {
    special(Kind::DronePresets, "Пресет дрона"),
    button(Kind::Primary, "СБОРЩИК ДРОНА…", Then::Builder),
    sep(),
    slider("Масса, кг", "drone.mass", 0.02, 3.0, 0.001, "%.3f кг"),
    slider("Тяговооружённость", "drone.twr", 1.3, 16.0, 0.01, "%.2f : 1"),
    slider("Сопротивление воздуха", "drone.drag", 0.01, 0.1, 0.001, "%.3f"),
    slider("Отклик стиков (меньше = резче)", "drone.response", 0.02, 0.2, 0.005, "%.3f с"),
    sep(),
    slider("Газ: середина", "drone.throttle_mid", 0.3, 0.7, 0.01, "%.2f"),
    slider("Газ: экспо", "drone.throttle_expo", 0.0, 0.8, 0.01, "%.2f"),
    sep(),
    slider("Ветер, м/с", "drone.wind", 0.0, 12.0, 0.5, "%.1f м/с"),
    check("Порывы ветра", "drone.gusts"),
    sep(),
    check("Полная физика (пропвош, вихревое кольцо, инерция моторов)", "drone.realism"),
    sep(),
    options("Режим полёта", "drone.mode", FLIGHT_MODES),
    slider("Сила стабилизации", "drone.level_strength", 1.0, 12.0, 0.1, "%.1f"),
    slider("Макс. угол в АНГЛ, °", "drone.max_angle", 20, 80, 1, "%.0f°"),
    sep(),
    check("Ограничитель углов (дрон НЕ крутит сальто)", "drone.tilt_limit"),
    slider("Макс. наклон (ограничитель), °", "drone.tilt_limit_deg", 30, 85, 1, "%.0f°"),
};

// The degree and millisecond sliders move in whole steps, yet they are plain sliders and go to
// write_number as real numbers. A setting that must be stored as an integer needs whole_slider.
const Row CAMERA_ROWS[] = {
    slider("Наклон FPV-камеры, °", "camera.angle", 0, 60, 1, "%.0f°"),
    slider("Поле зрения (FOV), °", "camera.fov", 60, 130, 1, "%.0f°"),
    options("Вид", "camera.view", VIEWS),
    check("Тряска камеры (пропвош)", "camera.shake"),
    sep(),
    options("Видео в очках", "video.mode", VIDEO_MODES),
    check("Сигнал слабеет вдали и за препятствиями", "video.breakup"),
    slider("Задержка видео, мс", "video.latency_ms", 0, 150, 5, "%.0f мс"),
};

// Choosing an item set also empties "osd.items", the layout made by hand; scale and colour leave
// it alone.
const Row OSD_ROWS[] = {
    options("Набор элементов", "osd.preset", OSD_SETS, Then::OsdPreset),
    slider("Размер OSD", "osd.scale", 0.7, 1.6, 0.05, "%.2f"),
    options("Цвет", "osd.color", SettingsUI::OSD_COLORS),
    button(Kind::Primary, "РАССТАВИТЬ ЭЛЕМЕНТЫ…", Then::OsdEditor),
    hint("Как в Betaflight: включай нужные элементы и перетаскивай их мышью. "
         "Выбор набора сбрасывает ручную расстановку."),
};

// The group in a key need not follow the tab: the "ui." switches sit here beside the "battery."
// values. The cell count is a whole_slider and is stored as an integer, the capacity as a real
// number in steps of 50.
const Row BATTERY_ROWS[] = {
    check("Показывать индикатор заряда (OSD)", "ui.battery"),
    check("Линия к следующему кольцу (гонка)", "ui.gate_line"),
    check("Призрак лучшего круга (гонка)", "ui.ghost"),
    check("Демо-пролёт трассы перед гонкой", "ui.race_demo"),
    check("Реалистичный разряд (просадка напряжения)", "battery.realistic"),
    slider("Ёмкость, мАч", "battery.capacity", 300, 3000, 50, "%.0f"),
    whole_slider("Банок LiPo (S)", "battery.cells", 1, 6, "%.0fS"),
};

const Row GRAPHICS_ROWS[] = {
    check("Тени", "graphics.shadows"),
    check("Контактные тени (SSAO)", "graphics.ssao"),
    check("Свечение (солнце, ворота)", "graphics.glow"),
    slider("Дальность видимости, м", "graphics.fog", 150, 1000, 10, "%.0f м"),
    slider("Плотность объектов на картах", "graphics.density", 0.3, 1.5, 0.05, "x%.2f"),
    check("Вертикальная синхронизация", "graphics.vsync"),
    text("Тени/дальность/эффекты применяются при новом вылете.", 10),
};

const Row SOUND_ROWS[] = {
    slider("Громкость моторов", "audio.motor_vol", 0, 1, 0.05, "%.2f"),
    check("Пищалка (арм/дизарм, ворота)", "audio.beeps"),
};

// rows only views one of the arrays above and owns nothing, so those arrays need static storage.
struct Tab {
    const char* caption;
    std::span<const Row> rows;
};

// Tabs appear in this order, and the first one is selected after every _rebuild.
const Tab TABS[] = {
    {"Управление", CONTROL_ROWS}, {"Рейты", RATES_ROWS}, {"Дрон", DRONE_ROWS},
    {"Камера", CAMERA_ROWS},      {"OSD", OSD_ROWS},     {"Батарея", BATTERY_ROWS},
    {"Графика", GRAPHICS_ROWS},   {"Звук", SOUND_ROWS},
};

constexpr const char* NO_JOY = "не найден — откалибруй или переподключи";
constexpr const char* RATES_FMT = "Макс. скорость: крен/тангаж %.0f°/с, рыскание %.0f°/с";
// Stands in the preset list next to the stock ids and is passed to preset_title and apply_preset
// just like them.
constexpr const char* BUILD_ID = "build";

// Needs a living Settings instance. _rebuild returns before building any row when there is none,
// so the row callbacks can rely on it.
Settings& store() {
    return *Settings::instance();
}

// Never gives Any, which is a mark for rows only. Any stored id but "touch" and "joy" counts as
// Other, "keyboard" included.
Only source_now() {
    const std::string src = Settings::read<std::string>("control.source");
    return src == "touch" ? Only::Touch : src == "joy" ? Only::Joy : Only::Other;
}

// The entry of the stored id, else the entry of the key's default.
int stored_index(const std::string& key, const std::vector<std::string>& ids) {
    // Two candidates are tried in order, and the first found in the list wins. If drone.preset
    // holds "build" but no build is listed, the entry of the default preset is selected.
    const Json fallback = Settings::default_of(key);
    for (const std::string& want :
         {Settings::read<std::string>(key), fallback.is_string() ? fallback.get<std::string>() : ""}) {
        auto it = std::find(ids.begin(), ids.end(), want);
        if (it != ids.end()) return int(it - ids.begin());
    }
    // Neither id is in the list: the first entry is shown. An empty list gives 0 as well, so a
    // caller must not index with the result unchecked.
    return 0;
}

// The preset ids of the list: the stock ones, then the build when one that flies is stored.
std::vector<std::string> preset_ids() {
    std::vector<std::string> ids;
    for (const Settings::Preset& p : Settings::PRESETS) ids.push_back(p.id);
    const Json build = store().getv("builder.preset");
    // A build without "phys" is left out. When present it comes last, so with N stock presets its
    // index is N and the stock indices stay the same.
    if (build.is_object() && build.contains("phys")) ids.push_back(BUILD_ID);
    return ids;
}

// Each call goes through setv, so it saves the whole file and emits changed. As an example,
// 0.30000000000000004 from a slider is stored as 0.3, and a whole value of 3.9999 as 4 rather than
// being cut to 3.
void write_number(const std::string& key, double v, bool whole) {
    // Six decimals keep the file free of binary noise and hold every step of every slider.
    store().setv(key, whole ? Json(static_cast<int>(std::lround(v))) : Json(std::round(v * 1e6) / 1e6));
}

}  // namespace

// Starts hidden and without widgets; open() fills and shows it. Input processing is switched on
// here so that input() can catch Back for the reset question.
SettingsUI::SettingsUI() : Control("SettingsUI") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_theme(UIKit::theme());
    set_process_input(true);
    hide();
}

void SettingsUI::enter_tree() {
    _build_frame();
}

// Builds the fixed part, backdrop and centred panel, once. Both enter_tree and _rebuild call it,
// so it does not matter which comes first. _content is taken from the panel before the panel's
// root is moved into this node, and later rebuilds replace only what lies inside _content.
void SettingsUI::_build_frame() {
    if (_built) return;
    _built = true;
    auto* backdrop = add(std::make_unique<ColorRect>(BACKDROP, "Backdrop"));
    backdrop->set_anchors_preset(LayoutPreset::FullRect);
    UIKit::CenterPanel centre = UIKit::center_panel(PANEL_WIDTH);
    _content = UIKit::vbox(centre.panel, 10);
    add(std::move(centre.center_root));
}

// Rebuilding before showing brings in values changed elsewhere since the last visit, as the rows
// read the store only when they are built.
void SettingsUI::open() {
    _rebuild();
    show();
}

void SettingsUI::open_builder() {
    auto* builder = add(std::make_unique<BuilderUI>());
    // The builder may have stored a new build or changed drone values, so the preset list and the
    // sliders are read afresh when it closes.
    builder->closed.connect(this, [this] { _rebuild(); });
}

void SettingsUI::open_osd_editor() {
    auto* editor = add(std::make_unique<OsdEditor>());
    editor->closed.connect(this, [this] { _rebuild(); });
}

// Top rotation speed in degrees per second at full stick. With rc 1.0 and super_rate 0.7 it is 200
// / 0.3, about 667. Above 2.0 the rc grows steeply: 2.5 becomes 2.5 + 14.54 * 0.5 = 9.77, or 1954
// with super_rate 0. The lower clamp keeps the divisor from reaching zero or turning negative when
// super_rate is 1 or more.
double SettingsUI::max_rate(double rc, double super_rate) {
    if (rc > 2.0) rc += 14.54 * (rc - 2.0);
    return 200.0 * rc / std::clamp(1.0 - super_rate, 0.01, 1.0);
}

// Index of the entry to show as selected, found by stored_index with its fallback to the default.
int SettingsUI::stored_choice(const std::string& key, Choices choices) {
    std::vector<std::string> ids;
    for (const Choice& c : choices) ids.push_back(c.id);
    return stored_index(key, ids);
}

// Goes through every map index and erases both of its ghosts, for instance "map_3" and "track_3".
// The ids are positions in Maps::list().
void SettingsUI::erase_best_lap_ghosts() {
    for (int id = 0; id < static_cast<int>(Maps::list().size()); ++id)
        for (const char* course : {"map_", "track_"})
            GhostLap::erase(std::string(course) + std::to_string(id));
}

// Discards all widgets in the panel and builds them again from the tables and the store. It also
// runs from callbacks of the widgets being discarded, such as the source list or the preset list,
// which is why they go through queue_free instead of being destroyed on the spot.
void SettingsUI::_rebuild() {
    _build_frame();
    _close_reset_question();
    // The pointers are gathered first so that the child list is not walked while nodes are being
    // released from it.
    std::vector<Node*> old;
    for (const auto& child : _content->children()) old.push_back(child.get());
    for (Node* n : old) n->queue_free();
    // The label belonged to the old rows. Without this, _refresh_rates could write to a freed
    // label when the new rows are not built.
    _rates_readout = nullptr;
    if (!Settings::instance()) return;

    UIKit::title(_content, "НАСТРОЙКИ", 24);
    _tabs = _content->add(std::make_unique<TabContainer>());
    const Only source = source_now();
    for (const Tab& tab : TABS) {
        auto* page = _tabs->add(std::make_unique<ScrollContainer>(tab.caption));
        page->set_custom_minimum_size({0.0f, PAGE_HEIGHT});
        auto* rows = UIKit::vbox(page, 10);
        rows->set_size_flags_horizontal(SIZE_EXPAND_FILL);
        // The loop must take rows by reference: _build_row hands the address of the row to
        // callbacks that outlive this loop, and a local copy would leave them dangling.
        for (const Row& row : tab.rows)
            if (row.only == Only::Any || row.only == source) _build_row(row, rows);
    }
    _tabs->set_current_tab(0);
    UIKit::sep(_content);
    _build_bottom_row();
}

void SettingsUI::_build_row(const Row& row, Control* box) {
    Settings& s = store();
    switch (row.kind) {
        case Kind::Slider:
        case Kind::WholeSlider:
            // Both slider kinds read a double, since the widget works in doubles; they differ only
            // in how write_number stores the result. The read already replaces an unusable stored
            // value with the default.
            UIKit::slider_row(box, row.caption, row.min, row.max, row.step, Settings::read<double>(row.key),
                              row.fmt, [this, &row](double v) {
                                  write_number(row.key, v, row.kind == Kind::WholeSlider);
                                  if (std::string_view(row.key).starts_with("rates.")) _refresh_rates();
                              });
            break;
        case Kind::Check:
            UIKit::check_row(box, row.caption, Settings::read<bool>(row.key),
                             [&row](bool on) { store().setv(row.key, on); });
            break;
        case Kind::Options: {
            std::vector<std::string> texts;
            for (const Choice& c : row.choices) texts.push_back(c.text);
            // The widget reports an index, which is turned back into an id through the same
            // choices, so texts and choices must keep the same order.
            UIKit::option_row(box, row.caption, texts, stored_choice(row.key, row.choices),
                              [this, &row](int i) { _on_option(row, row.choices[size_t(i)].id); });
            break;
        }
        case Kind::DronePresets: {
            const std::vector<std::string> ids = preset_ids();
            std::vector<std::string> titles;
            for (const std::string& id : ids) titles.push_back(s.preset_title(id));
            // ids is local, so the callback keeps its own copy. That also ties the index to the
            // list as it was shown, even if a build is stored in the meantime.
            UIKit::option_row(box, row.caption, titles, stored_index("drone.preset", ids),
                              [this, ids](int i) {
                                  store().apply_preset(ids[size_t(i)]);
                                  // The preset can change values that the sliders and checks
                                  // already show, so they are all built again.
                                  _rebuild();
                              });
            break;
        }
        case Kind::Text:
            UIKit::label(box, row.caption, row.size);
            break;
        case Kind::Hint:
            UIKit::label(box, row.caption, row.size)->add_color_override("font_color", UIKit::C_MUTED);
            break;
        case Kind::Sep:
            UIKit::sep(box);
            break;
        case Kind::Button:
            UIKit::btn(box, row.caption, [this, &row] { _on_press(row); });
            break;
        case Kind::Primary:
            UIKit::btn_primary(box, row.caption, [this, &row] { _on_press(row); });
            break;
        case Kind::JoyName: {
            // The name is looked up only while building; a device plugged in later shows up after
            // the next rebuild. No Controls instance and an empty name both give the "not found"
            // text.
            const std::string name = Controls::instance() ? Controls::instance()->joy_name() : "";
            UIKit::label(box, "Пульт: " + (name.empty() ? std::string(NO_JOY) : name), row.size);
            break;
        }
        case Kind::RatesReadout:
            // The pointer has to be set before _refresh_rates, which does nothing while it is
            // null. The label starts empty and gets its text there.
            _rates_readout = UIKit::label(box, "", row.size);
            _refresh_rates();
            break;
    }
}

void SettingsUI::_build_bottom_row() {
    auto* bottom = _content->add(std::make_unique<BoxContainer>(false));
    bottom->set_separation(14);
    UIKit::btn(bottom, "СБРОСИТЬ ВСЁ", [this] { _ask_reset(); });
    // An empty control that takes the spare width and pushes the two buttons apart.
    bottom->add(std::make_unique<Control>("Space"))->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::btn(bottom, "НАЗАД", [this] {
        // Hidden before the signal goes out, so listeners to closed find the screen already gone.
        hide();
        closed.emit();
    });
}

void SettingsUI::_on_option(const Row& row, const std::string& id) {
    // A new item set drops the layout placed by hand first, so the set shows as it is.
    if (row.then == Then::OsdPreset) store().setv("osd.items", Json::object());
    // The value is stored before the rebuild, because source_now reads the new source from the
    // store to choose the rows.
    store().setv(row.key, id);
    if (row.then == Then::Rebuild) _rebuild();
}

// Calibration is only announced through a signal and left to whoever listens; the builder and the
// OSD editor are opened here as children of this screen.
void SettingsUI::_on_press(const Row& row) {
    switch (row.then) {
        case Then::Calib:
            open_calib.emit();
            break;
        case Then::Builder:
            open_builder();
            break;
        case Then::OsdEditor:
            open_osd_editor();
            break;
        default:
            break;
    }
}

void SettingsUI::_refresh_rates() {
    // Null until the readout row is built, and after a rebuild that stopped early.
    if (!_rates_readout) return;
    using S = Settings;
    // Cyrillic letters take two bytes each in UTF-8. At the slider limits a rate has five digits
    // (rc 2.5 with super 0.9 gives 19540), and the text then takes about 90 bytes. snprintf would
    // cut a longer one.
    char buf[128];
    std::snprintf(buf, sizeof buf, RATES_FMT,
                  max_rate(S::read<double>("rates.rc"), S::read<double>("rates.super")),
                  max_rate(S::read<double>("rates.rc_yaw"), S::read<double>("rates.super_yaw")));
    _rates_readout->set_text(buf);
}

// ---- "СБРОСИТЬ ВСЁ" --------------------------------------------------------------------------------------

void SettingsUI::_ask_reset() {
    // One question at a time: a second request while it is open is ignored.
    if (_reset_question) return;
    auto question = std::make_unique<ColorRect>(Color(0.0f, 0.0f, 0.0f, 0.6f), "ResetQuestion");
    question->set_anchors_preset(LayoutPreset::FullRect);
    UIKit::CenterPanel centre = UIKit::center_panel(600.0f);
    auto* column = UIKit::vbox(centre.panel, 14);
    UIKit::title(column, "Сбросить всё?", 22);
    UIKit::label(column,
                 "Все настройки вернутся к исходным. Удалятся рекорды и призраки лучших кругов, "
                 "калибровка пульта, сохранённые сборки и расстановка OSD.",
                 12);
    auto* buttons = column->add(std::make_unique<BoxContainer>(false));
    buttons->set_separation(14);
    // Does not close the question itself; the _rebuild at the end of _reset_all does.
    Button* yes = UIKit::btn(buttons, "СБРОСИТЬ", [this] { _reset_all(); });
    yes->add_color_override("font_color", UIKit::C_WARN);
    yes->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::btn(buttons, "ОТМЕНА", [this] {
        _close_reset_question();
    })->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    question->add(std::move(centre.center_root));
    // The parent takes ownership, and the raw pointer kept here doubles as the flag that the
    // question is open.
    _reset_question = add(std::move(question));
}

// May be called with no question open. The pointer is cleared at once, without waiting for the
// queued release, so input() stops catching Back and _ask_reset can open a new question.
void SettingsUI::_close_reset_question() {
    if (_reset_question) _reset_question->queue_free();
    _reset_question = nullptr;
}

void SettingsUI::_reset_all() {
    store().reset();
    // A ghost left behind would fly a lap that is no longer the record.
    erase_best_lap_ghosts();
    // Comes last so that the rows show the restored defaults; it also closes the question.
    _rebuild();
}

// Returns true only when it has closed the question. In other cases the result is false, including
// Back with no question open, so this method does not itself leave the settings screen.
bool SettingsUI::input(const InputEvent& ev) {
    // Back leaves the question before it leaves the screen.
    if (!_reset_question || !is_visible_in_tree()) return false;
    if (ev.kind != InputEvent::Kind::Back && !ev.is_key_press(Key::Escape)) return false;
    _close_reset_question();
    return true;
}

}  // namespace kestro
