/*
 * Builds the drone assembly screen and keeps it in step with one JSON record of chosen parts,
 * _parts. Edits from the pickers, the camera box and the tilt slider change that record and then
 * call _changed(), which repairs it, refills the pickers, stores it and shows the new figures.
 * Saved builds are records of the same shape kept by name under builder.saved. Flying turns the
 * record into a preset, applies it and closes the screen, while the top view reads the record
 * afresh whenever it is drawn.
 */
#include "scripts/builder_ui.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/font.h"
#include "engine/ui/box_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "scripts/drone_builder.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

// Indexed by Picker, in step with PICKER_CAPTIONS below. The same keys name the fields of _parts
// and, from the motor on, the lists that DroneBuilder::fits() returns.
constexpr const char* PICKER_KEYS[] = {"frame", "motor", "prop", "battery"};
constexpr const char* PICKER_CAPTIONS[] = {"Рама", "Моторы", "Пропеллеры", "Батарея"};
// In the order of the texts array in _show_figures(): row i here captions value i there.
constexpr const char* FIGURE_CAPTIONS[] = {"Полная масса",      "Тяга одного мотора",
                                           "Тяговооружённость", "Обороты на полном газу",
                                           "Время в висении",   "Предел скорости"};
constexpr const char* INFO_TEXT =
    "Числа — настоящие формулы винта и батареи. Агрессивность в полёте сопоставлена со штатными "
    "пресетами: эталонная 5″ сборка летает как «5″ фристайл».";
constexpr float CAPTION_WIDTH = 150.0f;
constexpr double CAM_ANGLE_MAX = 55.0;

// The top view: every build at one scale, the longest arm and the largest propeller filling half the
// height.
constexpr double SCHEME_REACH = 0.16 + 0.0889 + 0.01;  // metres
constexpr Color ARM_COLOR{0.55f, 0.58f, 0.66f};
constexpr Color DUCT_COLOR{0.7f, 0.75f, 0.85f, 0.8f};
constexpr Color MOTOR_COLOR{0.85f, 0.87f, 0.92f};
constexpr Color BATTERY_COLOR{0.25f, 0.55f, 0.95f, 0.85f};
constexpr Color CAMERA_COLOR{0.9f, 0.9f, 0.95f, 0.9f};
constexpr Color FRONT_COLOR{0.45f, 1.0f, 0.7f};
constexpr int RIM_SEGMENTS = 40;
// Frame ids that get an extra ring around each propeller in the top view.
constexpr const char* DUCTED[] = {"whoop65", "cine3"};

// Dereferences the instance unchecked, so the settings must exist before this screen uses them.
Settings& store() {
    return *Settings::instance();
}

Color with_alpha(Color c, float a) {
    c.a = a;
    return c;
}

// Strips blanks at both ends and keeps those inside, so "  my quad " becomes "my quad". Text of
// blanks alone gives an empty string, which the callers treat as no name.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A stored record, or an empty one when the file holds something else there.
Json stored_object(const std::string& key) {
    Json v = Settings::read<Json>(key);
    return v.is_object() ? v : Json::object();
}

// Into the tree without saving or notifying: the file gets it with the store's next save.
void put_builder(const char* key, const Json& value) {
    Json& group = store().data["builder"];
    // A missing group or a value of another type is replaced by an empty object, so that the key
    // can be set.
    if (!group.is_object()) group = Json::object();
    group[key] = value;
}

std::string printed(const char* fmt, double v) {
    return UIKit::format_value(fmt, v);
}

// Ids come from the catalogue's own lists, so each names a part.
std::string part_title(BuilderUI::Picker p, const std::string& id) {
    switch (p) {
        case BuilderUI::FRAME:
            return DroneBuilder::frame(id).title;
        case BuilderUI::MOTOR:
            return DroneBuilder::motor(id).title;
        case BuilderUI::PROP:
            return DroneBuilder::prop(id).title;
        default:
            return DroneBuilder::battery(id).title;
    }
}

BoxContainer* hbox(Control* parent, int spacing) {
    auto* row = parent->add(std::make_unique<BoxContainer>(false));
    row->set_separation(spacing);
    return row;
}

// An empty control that takes up the free width of a row and so pushes what follows to the far
// end.
Control* spacer(Control* parent) {
    Control* c = parent->add(std::make_unique<Control>("Space"));
    c->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    c->set_mouse_filter(MouseFilter::Ignore);
    return c;
}

void draw_ring(Canvas& canvas, Vec2 c, float r, const Color& color, float width) {
    canvas.draw_arc(c, r, 0.0f, 2.0f * std::numbers::pi_v<float>, RIM_SEGMENTS, color, width);
}

}  // namespace

BuilderUI::BuilderUI() : Control("BuilderUI") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_theme(UIKit::theme());
}

void BuilderUI::enter_tree() {
    // The screen is built on the first entry only; entering the tree again keeps the widgets and
    // the edits.
    if (_built) return;
    _built = true;
    // Must come before _build(): the camera box and the tilt slider take their first values from
    // _parts. The repair also fills in for a record that is missing or is no object, which arrives
    // here as an empty one.
    _parts = DroneBuilder::fix(stored_object("builder.parts"));
    _build();
    _fill_saved();
    // Runs last because it writes to the pickers, the camera box and the labels, which have to
    // exist by then.
    _changed();
}

// Length follows capacity times cell count, held between 0.25 and 1.4, then scaled by 0.9 of the
// arm. A 1300 mAh pack of 4 cells gives 5200 / 5200 = 1, so 0.9 of the arm; with 6 cells 1.5 is
// cut to 1.4, so 1.26 of the arm.
float BuilderUI::battery_length(double mah, int cells, float arm_px) {
    return float(std::clamp(mah * cells / 5200.0, 0.25, 1.4)) * arm_px * 0.9f;
}

// ---- layout ----

void BuilderUI::_build() {
    // Opaque and over the whole window: it takes every click meant for the screen below.
    add(std::make_unique<ColorRect>(UIKit::C_BG, "Backdrop"))->set_anchors_preset(LayoutPreset::FullRect);
    auto* page = add(std::make_unique<BoxContainer>(true, "Page"));
    page->set_anchors_preset(LayoutPreset::FullRect);
    page->set_offsets(24.0f, 16.0f, -24.0f, -16.0f);
    page->set_separation(12);
    // The page covers the backdrop, so it lets the mouse through; clicks in its gaps then end at
    // the backdrop.
    page->set_mouse_filter(MouseFilter::Ignore);
    _build_head(page);
    auto* columns = hbox(page, 16);
    columns->set_size_flags_vertical(SIZE_EXPAND_FILL);
    columns->set_mouse_filter(MouseFilter::Ignore);

    auto* left = columns->add(std::make_unique<PanelContainer>("Parts"));
    left->set_theme_type_variation("GlassPanel");
    left->set_custom_minimum_size({LEFT_WIDTH, 0.0f});
    auto* left_box = UIKit::vbox(left, 8);
    _build_parts(left_box);
    _build_names(left_box);

    auto* right = columns->add(std::make_unique<PanelContainer>("Figures"));
    right->set_theme_type_variation("GlassPanel");
    right->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    _build_figures(UIKit::vbox(right, 6));
}

void BuilderUI::_build_head(Control* parent) {
    auto* head = hbox(parent, 14);
    UIKit::text_px(head, "Сборка дрона", 30, UIKit::C_AMBER_HI, "title");
    UIKit::chip(head, "ПРОТОТИП", "AmberChip", 12, UIKit::C_AMBER_HI)
        ->parent_control()
        ->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    spacer(head);
    UIKit::btn(head, "←  НАЗАД", [this] { _leave(); });
}

void BuilderUI::_build_parts(Control* parent) {
    for (int i = 0; i < PICKER_COUNT; ++i) {
        const auto p = Picker(i);
        // The rows start without items; _refill_pickers() supplies them once the whole screen
        // stands.
        _pickers[size_t(i)] =
            UIKit::option_row(parent, PICKER_CAPTIONS[i], {}, 0, [this, p](int index) { _choose(p, index); });
        UIKit::set_caption_width(_pickers[size_t(i)], CAPTION_WIDTH);
    }
    _camera = UIKit::check_row(parent, "Экшн-камера сверху (GoPro, +120 г)", _parts["gopro"].get<bool>(),
                               [this](bool on) {
                                   // Only the record changes here; _changed() then carries the
                                   // edit to the store and the figures.
                                   _parts["gopro"] = on;
                                   _changed();
                               });
    // On the whoop the box keeps its tick but reads as out of use.
    _camera->add_color_override("font_disabled_color", UIKit::C_MUTED);
    HSlider* tilt = UIKit::slider_row(parent, "Наклон FPV-камеры", 0.0, CAM_ANGLE_MAX, 1.0,
                                      _parts["cam_angle"].get<double>(), "%.0f°", [this](double v) {
                                          _parts["cam_angle"] = v;
                                          _changed();
                                      });
    UIKit::set_caption_width(tilt, CAPTION_WIDTH);
}

void BuilderUI::_build_names(Control* parent) {
    UIKit::sep(parent);
    auto* name_row = hbox(parent, 10);
    UIKit::caps(name_row, "ИМЯ")->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    _name = name_row->add(std::make_unique<LineEdit>("Name"));
    _name->set_max_length(NAME_LENGTH);
    // Typing changes nothing in the store: the name is written by saving a build or by flying it.
    _name->set_text(Settings::read<std::string>("builder.name"));
    _name->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::btn(name_row, "СОХРАНИТЬ", [this] { _save_build(); });

    auto* saved_row = hbox(parent, 10);
    _saved = saved_row->add(std::make_unique<OptionButton>("Saved"));
    _saved->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    _saved->set_custom_minimum_size({0.0f, 40.0f});
    _saved->set_cursor_shape(CursorShape::PointingHand);
    UIKit::btn(saved_row, "ЗАГРУЗИТЬ", [this] { _load_build(); });
    UIKit::btn(saved_row, "✕", [this] { _delete_build(); });
}

void BuilderUI::_build_figures(Control* parent) {
    _scheme = parent->add(std::make_unique<Control>("Scheme"));
    _scheme->set_custom_minimum_size({0.0f, SCHEME_HEIGHT});
    _scheme->set_mouse_filter(MouseFilter::Ignore);
    // The drawing hangs on a child control, so the layout gives it its place and _draw_scheme()
    // reads its size back. The callback holds this, and the child belongs to this screen.
    _scheme->on_draw = [this](Control&, Canvas& canvas) { _draw_scheme(canvas); };
    for (int i = 0; i < FIGURE_COUNT; ++i) {
        auto* row = hbox(parent, 10);
        UIKit::text_px(row, FIGURE_CAPTIONS[i], 15, UIKit::C_MUTED)
            ->set_size_flags_horizontal(SIZE_EXPAND_FILL);
        // Empty until _show_figures() fills it at the end of enter_tree().
        _values[size_t(i)] = UIKit::text_px(row, "", 17, Color(1.0f, 1.0f, 1.0f), "bold");
    }
    _warn = UIKit::text_px(parent, "", 14, UIKit::C_WARN, "bold");
    _warn->set_autowrap(true);
    UIKit::btn_primary(parent, "►  ЛЕТАТЬ НА ЭТОЙ СБОРКЕ", [this] { _fly(); });
    _info = UIKit::text_px(parent, "", 13, UIKit::C_MUTED);
    _info->set_autowrap(true);
}

// ---- edits ----

void BuilderUI::_choose(Picker p, int index) {
    // The ids last offered, in the order of the picker's items, so the picked index leads straight
    // to the id. An index outside the list changes nothing.
    const std::vector<std::string>& ids = _offered[size_t(p)];
    if (index < 0 || size_t(index) >= ids.size()) return;
    _parts[PICKER_KEYS[p]] = ids[size_t(index)];
    _changed();
}

void BuilderUI::_changed() {
    // First of all, since a new frame can leave a motor, propeller or battery that does not go
    // with it. The steps below read the repaired record, and so do the lists of fitting parts.
    _parts = DroneBuilder::fix(_parts);
    _refill_pickers();
    // The repair or a loaded build may have changed the flag without a click on the box.
    _camera->set_checked(_parts["gopro"].get<bool>());
    _camera->set_disabled(_parts["frame"] == "whoop65");
    put_builder("parts", _parts);
    _show_figures(DroneBuilder::compute(_parts));
    _show_info();
}

void BuilderUI::_refill_pickers() {
    const Json fitting = DroneBuilder::fits(_parts["frame"].get<std::string>());
    _offered[FRAME].clear();
    for (const DroneBuilder::Frame& f : DroneBuilder::FRAMES) _offered[FRAME].push_back(f.id);
    // Starts at the motor because frames are always offered in full, while the other three lists
    // depend on the chosen frame.
    for (int i = MOTOR; i < PICKER_COUNT; ++i)
        _offered[size_t(i)] = fitting[PICKER_KEYS[i]].get<std::vector<std::string>>();
    for (int i = 0; i < PICKER_COUNT; ++i) {
        OptionButton* o = _pickers[size_t(i)];
        const std::vector<std::string>& ids = _offered[size_t(i)];
        o->clear_items();
        for (const std::string& id : ids) o->add_item(part_title(Picker(i), id));
        const auto at = std::find(ids.begin(), ids.end(), _parts[PICKER_KEYS[i]].get<std::string>());
        // An id absent from its list shows the first item; the record itself is not changed here.
        o->select(at == ids.end() ? 0 : int(at - ids.begin()));
    }
}

void BuilderUI::_show_figures(const Json& figures) {
    const double twr = figures["twr"].get<double>();
    // Rounded to the nearest hundred: 23456 becomes 234.56, then 235, then 23500.
    const double rpm = std::round(figures["rpm"].get<double>() / 100.0) * 100.0;
    // Mass comes in kilograms and is shown in whole grams, so 0.652 reads as 652. The speed is cut
    // and not rounded: 143.9 reads as 143.
    const std::string texts[FIGURE_COUNT] = {
        std::to_string(std::lround(figures["mass"].get<double>() * 1000.0)) + " г",
        printed("%.2f кг", figures["thrust_kg"].get<double>()),
        printed("%.1f : 1", twr),
        std::to_string(std::lround(rpm)) + " об/мин" +
            (figures["power_limited"].get<bool>() ? "  (упор в мощность)" : ""),
        printed("≈ %.1f мин", figures["hover_min"].get<double>()),
        "≈ " + std::to_string(static_cast<long>(figures["vmax_kmh"].get<double>())) + " км/ч",
    };
    for (int i = 0; i < FIGURE_COUNT; ++i) _values[size_t(i)]->set_text(texts[i]);
    // Row 2 is the thrust-to-weight ratio. It changes colour exactly at OK_TWR, which still counts
    // as good.
    _values[2]->add_color_override("font_color", twr >= OK_TWR ? UIKit::C_OK : UIKit::C_WARN);
    const std::string warn = figures["warn"].get<std::string>();
    _warn->set_text(warn);
    _warn->set_visible(!warn.empty());
}

void BuilderUI::_show_info() {
    std::string text;
    // The extra sentence appears only while the active preset is the built drone. It quotes the
    // stored name, not what is being typed in the name field.
    if (Settings::read<std::string>("drone.preset") == "build")
        text = "Сейчас ты летаешь на сборке «" + Settings::read<std::string>("builder.name") + "». ";
    _info->set_text(text + INFO_TEXT);
}

// ---- saved builds ----

std::vector<std::string> BuilderUI::_saved_names() const {
    std::vector<std::string> names;
    const Json saved = stored_object("builder.saved");
    // Entries that are not objects are passed over, so they are neither listed nor loaded.
    for (auto it = saved.begin(); it != saved.end(); ++it)
        if (it.value().is_object()) names.push_back(it.key());
    return names;
}

void BuilderUI::_fill_saved() {
    const std::vector<std::string> names = _saved_names();
    _saved->clear_items();
    for (const std::string& n : names) _saved->add_item(n);
    // A placeholder, so the picker is not blank. It stands for no build, which is why loading and
    // deleting check for an empty name list before they use the index.
    if (names.empty()) _saved->add_item(NO_SAVED);
    // The build just saved (or loaded) stays the one picked.
    const auto at = std::find(names.begin(), names.end(), _typed_name());
    _saved->select(at == names.end() ? 0 : int(at - names.begin()));
    _saved->set_disabled(names.empty());
}

std::string BuilderUI::_typed_name() const {
    return trimmed(_name->text());
}

void BuilderUI::_save_build() {
    const std::string name = _typed_name();
    // A blank name saves nothing and leaves the screen as it was.
    if (name.empty()) return;
    Json saved = stored_object("builder.saved");
    // A build already saved under this name is overwritten.
    saved[name] = _parts;
    store().setv("builder.saved", saved);
    store().setv("builder.name", name);
    // Reads the name field, which still holds the saved name, so the new entry becomes the
    // selected one.
    _fill_saved();
}

void BuilderUI::_load_build() {
    const std::vector<std::string> names = _saved_names();
    if (names.empty() || _saved->selected() < 0) return;
    const std::string& name = names[size_t(_saved->selected())];
    // Repaired before use, because a stored build may name parts that no longer go together.
    _parts = DroneBuilder::fix(stored_object("builder.saved")[name]);
    _name->set_text(name);
    _changed();
}

void BuilderUI::_delete_build() {
    const std::vector<std::string> names = _saved_names();
    if (names.empty() || _saved->selected() < 0) return;
    Json saved = stored_object("builder.saved");
    // Only the saved copy goes; the parts on the screen and the typed name stay. After the refill
    // the picker falls back to its first item unless the typed name is still in the list.
    saved.erase(names[size_t(_saved->selected())]);
    store().setv("builder.saved", saved);
    _fill_saved();
}

// ---- leaving ----

void BuilderUI::_fly() {
    std::string name = _typed_name();
    if (name.empty()) name = DEFAULT_NAME;
    // Name, parts and preset are all in the settings tree before apply_preset() is called with the
    // name of that preset. The name is written even when it is the default, so the info line can
    // quote it later.
    put_builder("name", name);
    put_builder("parts", _parts);
    put_builder("preset", DroneBuilder::to_preset(_parts, name));
    store().apply_preset("build");
    _leave();
}

void BuilderUI::_leave() {
    // Listeners hear of the closing before the screen is queued for removal. It is queued and not
    // deleted here because this runs inside the press handler of one of its own buttons.
    closed.emit();
    queue_free();
}

// ---- top view ----

void BuilderUI::_draw_scheme(Canvas& canvas) const {
    const Vec2 size = _scheme->size();
    const Vec2 c = size * 0.5f;
    // Pixels per metre, from the height alone: a view 200 high gives 100 / 0.2589, about 386.
    const float k = float((size.y / 2.0f) / SCHEME_REACH);
    const std::string frame_id = _parts["frame"].get<std::string>();
    const DroneBuilder::Frame& f = DroneBuilder::frame(frame_id);
    const DroneBuilder::Prop& p = DroneBuilder::prop(_parts["prop"].get<std::string>());
    const DroneBuilder::Battery& b = DroneBuilder::battery(_parts["battery"].get<std::string>());
    const float arm = float(f.arm) * k;
    // The diameter is in inches, hence 0.0254: a 5 inch propeller has a radius of 0.0635 m, about
    // 24.5 pixels at that scale.
    const float r = float(p.d * 0.0254 / 2.0) * k;
    const bool ducted = std::find(std::begin(DUCTED), std::end(DUCTED), frame_id) != std::end(DUCTED);

    for (const float deg : {45.0f, 135.0f, 225.0f, 315.0f}) {
        const float a = glm::radians(deg);
        const Vec2 motor = c + Vec2(std::cos(a), std::sin(a)) * arm;
        // The lower bounds of 3 pixels here and on the motor dot keep small frames readable, at
        // the cost of true scale.
        canvas.draw_line(c, motor, ARM_COLOR, std::max(arm * 0.12f, 3.0f));
        canvas.draw_circle(motor, r, with_alpha(UIKit::C_AMBER_HI, 0.12f));
        draw_ring(canvas, motor, r, with_alpha(UIKit::C_AMBER_HI, 0.7f), 1.5f);
        if (ducted) draw_ring(canvas, motor, r + 3.0f, DUCT_COLOR, 2.5f);
        canvas.draw_circle(motor, std::max(r * 0.16f, 3.0f), MOTOR_COLOR);
    }
    // Uses the arm in pixels, so the battery grows and shrinks with the frame drawn around it.
    const float len = battery_length(b.mah, b.cells, arm);
    const float width = arm * 0.56f;
    canvas.draw_rect(Rect2(c.x - width / 2.0f, c.y - len / 2.0f, width, len), BATTERY_COLOR);
    // The box sits ahead of the battery with a gap of 0.06 of the arm: it starts 0.32 before the
    // battery's front edge and is 0.26 deep.
    if (DroneBuilder::camera_fitted(_parts))
        canvas.draw_rect(Rect2(c.x - arm * 0.2f, c.y - len / 2.0f - arm * 0.32f, arm * 0.4f, arm * 0.26f),
                         CAMERA_COLOR);
    // Marks the front, which is up on the screen since y grows downwards. Drawn after the battery
    // and camera so that it stays visible over both.
    canvas.draw_line(c + Vec2(0.0f, -arm * 0.2f), c + Vec2(0.0f, -arm * 0.75f), FRONT_COLOR, 2.0f);
    const UIKit::FontRef font = UIKit::font_bold();
    // Falls back to the default font, and with neither the caption is left out.
    const std::shared_ptr<Font> face = font ? font : Font::default_font();
    if (face)
        canvas.draw_text(*face, UIKit::fs(12), {8.0f, 18.0f}, "вид сверху · в масштабе", UIKit::C_MUTED);
}

}  // namespace kestro
