/*
 * Walks the user through eight numbered steps that turn raw joystick readings into a per-channel
 * binding of axis, center, half travel and sign. go_next() and go_back() move between steps, and
 * _enter() resets what belongs to one step and swaps the visible widgets and texts. process()
 * polls the chosen device every frame and feeds the watcher for the current step. Captured
 * channels gather in _channels, with their axes in _taken so that no later capture picks them
 * again. Settings are written only by _save(), so cancelling leaves the stored binding as it was.
 */
#include "scripts/calib_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/input/input.h"
#include "engine/ui/color_rect.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

// Indexed by step minus STEP_FIRST_CHANNEL, so the order here is the order of steps 3 to 6. The
// keys become the names under which the bindings are stored. Each text ends by asking for a held
// end position, because _capture() reads the sign from where the stick is at that moment.
const CalibUI::ChannelStep CalibUI::CHANNEL_STEPS[4] = {
    {"roll", "КРЕН", "Двигай стик КРЕНА только ВЛЕВО-ВПРАВО, затем удерживай ВПРАВО и жми «ДАЛЕЕ»."},
    {"pitch", "ТАНГАЖ",
     "Двигай стик ТАНГАЖА только ВПЕРЁД-НАЗАД, затем удерживай ВПЕРЁД (от себя) и жми «ДАЛЕЕ»."},
    {"yaw", "РЫСКАНИЕ", "Двигай стик РЫСКАНИЯ только ВЛЕВО-ВПРАВО, затем удерживай ВПРАВО и жми «ДАЛЕЕ»."},
    {"throttle", "ГАЗ", "Двигай стик ГАЗА только ВВЕРХ-ВНИЗ, затем удерживай ПОЛНЫЙ ГАЗ и жми «ДАЛЕЕ»."},
};

// The position in this array is also the index into _axis_lists and _check_values, so the three
// must keep the same order.
const char* const CalibUI::CHECK_ORDER[4] = {"throttle", "yaw", "pitch", "roll"};

namespace {

struct ChannelName {
    const char* key;
    const char* name;
};
const ChannelName CH_NAMES[] = {
    {"roll", "Крен"}, {"pitch", "Тангаж"}, {"yaw", "Рыскание"}, {"throttle", "Газ"}};

// The steps of their own; the channel steps take their words from CHANNEL_STEPS.
struct StepText {
    const char* heading;
    const char* what;
    const char* hint;
};
// The device and axes headings carry their step number as text and take only the total as an
// argument; the arm heading takes both the step and the total. _enter() must pass arguments to
// match.
const StepText DEVICE_TEXT = {"ШАГ 1/%d — ВЫБОР УСТРОЙСТВА",
                              "Подключи пульт (через USB-донгл в тренерский порт) и выбери его.",
                              "Если список пуст — Windows не видит пульт: проверь Win+R → joy.cpl"};
const StepText AXES_TEXT = {"ШАГ 2/%d — ПРОВЕРКА ОСЕЙ",
                            "По очереди подвигай все стики — смотри, какие оси шевелятся.",
                            "Одна ось на канал — это норма. Дубли не страшны: мастер их обойдёт."};
const StepText ARM_TEXT = {"ШАГ %d/%d — КНОПКА АРМИРОВАНИЯ",
                           "Нажми на пульте кнопку/тумблер АРМ. Жми «ДАЛЕЕ».", "Пока ничего не нажато."};
const StepText CHECK_TEXT = {"ПРОВЕРКА",
                             "Двигай стики — полоски должны реагировать правильно. Если канал сел не на ту "
                             "ось — выбери ось вручную в списке.",
                             "Всё ок? Жми «СОХРАНИТЬ»."};
constexpr const char* CHANNEL_HINT = "Двигай стик…";

constexpr const char* NO_DEVICE_ENTRY = "— пульты не найдены (проверь joy.cpl) —";
constexpr const char* NOT_CHOSEN = "!! Пульт не выбран. Подключи и нажми «ОБНОВИТЬ».";
constexpr const char* UNPLUGGED = "!! Пульт отключён. Подключи его и нажми «ОБНОВИТЬ».";
constexpr const char* SILENT =
    "!! Пульт молчит: все оси стоят ровно в центре. Включи передатчик, проверь кабель в тренерском "
    "разъёме и переподключи донгл. Проверка без игры: Win+R → joy.cpl → Свойства.";
constexpr const char* NO_MOVEMENT =
    "!! Не вижу движения стика. Подвигай его сильнее (только в одной плоскости!) и жми «ДАЛЕЕ».";
constexpr const char* NO_AXIS = "—";

constexpr float PANEL_WIDTH = 760.0f;
constexpr float BAR_HEIGHT = 14.0f;
constexpr Color TRACK{0.11f, 0.12f, 0.16f};

// A dark track with a fill whose width the getter gives for the track's width.
Control* bar(Control* parent, const Color& fill, std::function<float(float)> fill_width) {
    auto* b = parent->add(std::make_unique<Control>("Bar"));
    b->set_custom_minimum_size({0.0f, BAR_HEIGHT});
    b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    b->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    b->set_mouse_filter(MouseFilter::Ignore);
    // Both values are captured by copy because the callback runs at draw time, long after this
    // function has returned. The width getter is asked again on each draw, so the bar follows live
    // values without being told of changes.
    b->on_draw = [fill, fill_width](Control& c, Canvas& canvas) {
        const Vec2 s = c.size();
        canvas.draw_rect({{0.0f, 0.0f}, s}, TRACK);
        const float w = fill_width(s.x);
        // The getters subtract two pixels for the border, so an empty bar yields a negative width
        // and must be skipped.
        if (w > 0.0f) canvas.draw_rect({{1.0f, 1.0f}, {w, s.y - 2.0f}}, fill);
    };
    return b;
}

BoxContainer* hbox(Control* parent, int spacing) {
    auto* row = parent->add(std::make_unique<BoxContainer>(false));
    row->set_separation(spacing);
    return row;
}

// The axis list's entry index of an axis id, and back: "ось 0" to "ось 9", then "—".
int axis_entry(int axis) {
    // Anything outside the axis range, such as -1 for an unbound channel, selects the dash entry
    // that follows the last axis.
    return axis >= 0 && axis < CalibUI::AXES ? axis : CalibUI::AXES;
}
int entry_axis(int entry) {
    return entry >= 0 && entry < CalibUI::AXES ? entry : -1;
}

}  // namespace

std::string CalibUI::channel_name(const std::string& key) {
    for (const ChannelName& c : CH_NAMES)
        if (key == c.key) return c.name;
    // An unknown key is returned unchanged, so a message still has something to show.
    return key;
}

// A fresh range starts with lo far above hi, so the first sample sets both ends: the range then
// counts as seen but has a span of zero.
void CalibUI::Range::see(float v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

// The widgets are built once and stay hidden until open(). Processing is switched on from the
// start, which is why process() and input() test visibility themselves.
CalibUI::CalibUI() : Control("CalibUI") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_theme(UIKit::theme());
    set_process_mode(ProcessMode::Always);
    set_process(true);
    set_process_input(true);
    _build();
    hide();
}

void CalibUI::_build() {
    auto* backdrop = add(std::make_unique<ColorRect>(BACKDROP, "Backdrop"));
    backdrop->set_anchors_preset(LayoutPreset::FullRect);
    UIKit::CenterPanel centre = UIKit::center_panel(PANEL_WIDTH);
    BoxContainer* column = UIKit::vbox(centre.panel, 8);
    UIKit::title(column, "КАЛИБРОВКА ПУЛЬТА", 24);
    _instruction = UIKit::label(column, "", 12);
    _hint = UIKit::label(column, "", 10);
    _hint->add_color_override("font_color", HINT_COLOR);

    _device_row = hbox(column, 10);
    _device_list = _device_row->add(std::make_unique<OptionButton>());
    _device_list->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    _device_list->set_custom_minimum_size({0.0f, 40.0f});
    UIKit::btn(_device_row, "ОБНОВИТЬ", [this] { refill_devices(); });

    _axes_box = UIKit::vbox(column, 3);
    for (int a = 0; a < AXES; ++a) {
        BoxContainer* row = hbox(_axes_box, 10);
        UIKit::label(row, UIKit::format("Ось %d", a), 10)->set_custom_minimum_size({70.0f, 0.0f});
        bar(row, AXIS_FILL, [this, a](float w) {
            // Maps a reading of -1..1 to a share of the track: 0.5 gives 0.75 of the width, less
            // two pixels for the border.
            return w * std::clamp((_axis_values[size_t(a)] + 1.0f) * 0.5f, 0.0f, 1.0f) - 2.0f;
        });
    }

    _check_box = UIKit::vbox(column, 6);
    for (size_t i = 0; i < 4; ++i) {
        const std::string key = CHECK_ORDER[i];
        BoxContainer* row = hbox(_check_box, 10);
        Label* name = UIKit::label(row, channel_name(key), 12);
        name->set_custom_minimum_size({110.0f, 0.0f});
        name->set_size_flags_vertical(SIZE_SHRINK_CENTER);
        auto* list = row->add(std::make_unique<OptionButton>());
        for (int a = 0; a < AXES; ++a) list->add_item(UIKit::format("ось %d", a));
        list->add_item(NO_AXIS);
        list->set_custom_minimum_size({120.0f, 36.0f});
        // Only the user's choice of entry is turned back into an axis id here; the dash entry
        // becomes -1, which _bind_manual() takes as a request to unbind.
        list->item_selected.connect(list, [this, key](int entry) { _bind_manual(key, entry_axis(entry)); });
        _axis_lists[i] = list;
        const bool throttle = key == "throttle";
        bar(row, CHECK_FILL, [this, i, throttle](float w) {
            const float v = static_cast<float>(_check_values[i]);
            // Throttle is already 0..1, while the other channels are shifted from -1..1, so a
            // centred stick fills half the track. The upper limit keeps a full bar inside the
            // border.
            return std::min(w * (throttle ? v : 0.5f * v + 0.5f), w - 2.0f);
        });
    }

    _warning = UIKit::label(column, "", 11);
    _warning->add_color_override("font_color", WARN_COLOR);
    UIKit::sep(column);
    BoxContainer* buttons = hbox(column, 12);
    UIKit::btn(buttons, "◀ НАЗАД", [this] { go_back(); })->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    _next = UIKit::btn_primary(buttons, "ДАЛЕЕ ▶", [this] { go_next(); });
    _next->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::btn_ghost(buttons, "ОТМЕНА", [this] { cancel(); })->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    add(std::move(centre.center_root));
}

// Everything gathered by an earlier run is dropped, but the device id comes from the settings. It
// must be read before refill_devices(), which uses it to preselect that device in the list.
void CalibUI::open() {
    _device = Settings::read<int>("control.joy_id");
    _taken.clear();
    _channels = Json::object();
    _arm_button = -1;
    _check = Ranges{};
    _check_values = {};
    for (OptionButton* list : _axis_lists) list->select(axis_entry(-1));
    refill_devices();
    _enter(STEP_DEVICE);
    show();
}

const std::string& CalibUI::instruction() const {
    return _instruction->text();
}
const std::string& CalibUI::hint() const {
    return _hint->text();
}
const std::string& CalibUI::warning() const {
    return _warning->text();
}

OptionButton* CalibUI::axis_list(const std::string& channel) const {
    for (size_t i = 0; i < 4; ++i)
        if (channel == CHECK_ORDER[i]) return _axis_lists[i];
    return nullptr;
}

double CalibUI::check_value(const std::string& channel) const {
    for (size_t i = 0; i < 4; ++i)
        if (channel == CHECK_ORDER[i]) return _check_values[i];
    return 0.0;
}

// Keeps _device_ids parallel to the list entries, so a selected index can be turned into a device
// id. The current _device stays selected if it is still connected, otherwise the first entry is.
// _device itself changes only in go_next().
void CalibUI::refill_devices() {
    _device_list->clear_items();
    _device_ids.clear();
    for (int id : Input::connected_joypads()) {
        _device_list->add_item(UIKit::format("#%d  %s", id, Input::joy_name(id).c_str()));
        _device_ids.push_back(id);
    }
    if (_device_ids.empty()) {
        _device_list->add_item(NO_DEVICE_ENTRY);
        // The placeholder entry gets an id of its own to keep the two lists the same length;
        // go_next() sees -1 and refuses to go on.
        _device_ids.push_back(-1);
    }
    const auto it = std::find(_device_ids.begin(), _device_ids.end(), _device);
    _device_list->select(it == _device_ids.end() ? 0 : int(it - _device_ids.begin()));
}

void CalibUI::_set_instruction(const std::string& text) {
    _instruction->set_text(text);
}

void CalibUI::_set_hint(const std::string& text) {
    _hint->set_text(text);
}

const char* CalibUI::_entry_hint() const {
    switch (_step) {
        case STEP_DEVICE:
            return DEVICE_TEXT.hint;
        case STEP_AXES:
            return AXES_TEXT.hint;
        case STEP_ARM:
            return ARM_TEXT.hint;
        case STEP_CHECK:
            return CHECK_TEXT.hint;
        default:
            return CHANNEL_HINT;
    }
}

// Every step change passes through here. The ranges are cleared so that movement made on one step
// can't count as travel on the next, while _channels, _taken and _check survive because later
// steps build on them.
void CalibUI::_enter(int step) {
    _step = step;
    _ranges = Ranges{};
    _feedback.clear();
    _silent_t = 0.0;
    _alarm = false;
    _device_row->set_visible(step == STEP_DEVICE);
    // The raw axis bars stay up from step 1 to the last channel step, the same steps on which
    // process() calls _watch_axes().
    _axes_box->set_visible(step < STEP_ARM);
    _check_box->set_visible(step == STEP_CHECK);
    _warning->set_text("");
    _next->set_text(step == STEP_CHECK ? "СОХРАНИТЬ" : "ДАЛЕЕ ▶");
    switch (step) {
        case STEP_DEVICE:
            _set_instruction(UIKit::format(DEVICE_TEXT.heading, STEPS) + "\n" + DEVICE_TEXT.what);
            break;
        case STEP_AXES:
            _set_instruction(UIKit::format(AXES_TEXT.heading, STEPS) + "\n" + AXES_TEXT.what);
            break;
        case STEP_ARM:
            _set_instruction(UIKit::format(ARM_TEXT.heading, step, STEPS) + "\n" + ARM_TEXT.what);
            break;
        case STEP_CHECK:
            _set_instruction(std::string(CHECK_TEXT.heading) + "\n" + CHECK_TEXT.what);
            _fill_axis_lists();
            break;
        default:
            _set_instruction(UIKit::format("ШАГ %d/%d — %s", step, STEPS, _channel_of(step).title) + "\n" +
                             _channel_of(step).hint);
            break;
    }
    _set_hint(_entry_hint());
}

void CalibUI::_fill_axis_lists() {
    for (size_t i = 0; i < 4; ++i) {
        const auto it = _channels.find(CHECK_ORDER[i]);
        // A channel without a binding shows the dash entry.
        _axis_lists[i]->select(axis_entry(it == _channels.end() ? -1 : (*it)["axis"].get<int>()));
    }
}

void CalibUI::go_next() {
    // Step 1 is exempt because the device is only being chosen there, and the previous one may
    // well be unplugged.
    if (_step > STEP_DEVICE && _device_absent()) {
        // A device pulled out mid-way would be stored with nothing behind it.
        _alarm_hint(UNPLUGGED);
        return;
    }
    switch (_step) {
        case STEP_DEVICE: {
            const int sel = _device_list->selected();
            _device = sel >= 0 && sel < int(_device_ids.size()) ? _device_ids[size_t(sel)] : -1;
            if (_device < 0) {
                _set_hint(NOT_CHOSEN);
                return;
            }
            break;
        }
        case STEP_CHECK:
            _save();
            // _save() closes the wizard, so control must not reach the _enter() below, which would
            // ask for a step past the last.
            return;
        default:
            // A failed capture has already put its refusal in the hint, and staying on the step
            // keeps the ranges, so further movement adds to what was seen.
            if (_is_channel_step(_step) && !_capture()) return;
            break;
    }
    _enter(_step + 1);
}

void CalibUI::go_back() {
    if (_step == STEP_DEVICE) return;
    // Going back lands on a channel step whose channel must be captured again.
    if (_step > STEP_FIRST_CHANNEL && _step <= STEP_ARM) {
        const std::string key = _channel_of(_step - 1).key;
        const auto it = _channels.find(key);
        if (it != _channels.end()) {
            _taken.erase((*it)["axis"].get<int>());
            _channels.erase(it);
        }
    }
    _enter(_step - 1);
}

void CalibUI::cancel() {
    _close();
}

void CalibUI::_close() {
    hide();
    closed.emit();
}

// No device chosen (-1) doesn't count as absent; callers that care test for it themselves.
bool CalibUI::_device_absent() const {
    return _device >= 0 && !Input::is_joy_connected(_device);
}

bool CalibUI::input(const InputEvent& ev) {
    // The list is visible only on step 1, and refilling it later would serve nothing, as the
    // device is fixed by then.
    if (ev.kind == InputEvent::Kind::JoyDevice && is_visible() && _step == STEP_DEVICE) refill_devices();
    return false;
}

// The order of the tests matters: a missing device is handled before its axes are read, and
// silence before the watchers can replace the alarm text with their own hints.
void CalibUI::process(double dt) {
    if (!is_visible() || _device < 0) return;
    if (_device_absent()) {
        // On step 1 the list tells what is plugged in; later the chosen device must come back.
        if (_step > STEP_DEVICE) _alarm_hint(UNPLUGGED);
        return;
    }
    if (_step < STEP_ARM && _silent(dt)) {
        _alarm_hint(SILENT);
        return;
    }
    if (_alarm) {
        _alarm = false;
        // Forgetting the last feedback lets _watch_axes() show it again even if the text has not
        // changed since the alarm.
        _feedback.clear();
        _set_hint(_entry_hint());
    }
    if (_step < STEP_ARM) {
        _watch_axes();
    } else if (_step == STEP_ARM) {
        _watch_buttons();
    } else {
        _watch_check();
    }
}

void CalibUI::_alarm_hint(const char* text) {
    _set_hint(text);
    _alarm = true;
}

// A single axis off zero by more than SILENCE_EPS resets the timer. With frames of 0.016 s the
// 63rd quiet frame in a row brings the sum to 1.008 s and raises the alarm.
bool CalibUI::_silent(double dt) {
    bool quiet = true;
    for (int a = 0; a < AXES; ++a)
        if (std::abs(Input::joy_axis(_device, a)) > SILENCE_EPS) quiet = false;
    _silent_t = quiet ? _silent_t + dt : 0.0;
    return _silent_t > SILENCE_S;
}

void CalibUI::_watch_axes() {
    for (int a = 0; a < AXES; ++a) _axis_values[size_t(a)] = Input::joy_axis(_device, a);
    // The device and axes steps need only the bar values; travel is recorded while a channel is
    // being captured.
    if (!_is_channel_step(_step)) return;
    for (int a = 0; a < AXES; ++a) _ranges[size_t(a)].see(_axis_values[size_t(a)]);
    const int best = _best_free_axis();
    if (best < 0) return;
    // A refusal stays up until the stick moves further.
    const std::string feedback =
        UIKit::format("Отклик: ось %d (размах %.2f). Удерживай крайнее положение и жми «ДАЛЕЕ».", best,
                      _ranges[size_t(best)].span());
    // The comparison is with the last feedback and not with the visible hint. A refusal from
    // _capture() leaves _feedback alone, so it stays on screen until the axis or the rounded
    // travel changes.
    if (feedback == _feedback) return;
    _feedback = feedback;
    _set_hint(feedback);
}

int CalibUI::_best_free_axis() const {
    int best = -1;
    float best_span = 0.0f;
    for (int a = 0; a < AXES; ++a) {
        const float span = _ranges[size_t(a)].span();
        // The strict comparison leaves out axes that never moved and gives a tie to the lower
        // number. With spans 0.1, 0.8 and 0.8 axis 1 wins, or axis 2 if axis 1 is taken.
        if (_taken.count(a) || span <= best_span) continue;
        best = a;
        best_span = span;
    }
    return best;
}

// Turns the travel seen on this step into a binding. An axis that went from -0.4 to 0.4 gets
// center 0 and half 0.4, and if it is now held at -0.38 the sign is -1, so the asked direction
// reads positive.
bool CalibUI::_capture() {
    const int axis = _best_free_axis();
    // One side of the choice is a temporary, so r refers to a copy whose life is extended to the
    // end of the function, not to the element of _ranges.
    const Range& r = axis >= 0 ? _ranges[size_t(axis)] : Range{};
    if (axis < 0 || r.span() < MIN_CAPTURE_RANGE) {
        _set_hint(NO_MOVEMENT);
        return false;
    }
    const float center = r.middle();
    const float half = std::max(r.span() * 0.5f, MIN_HALF);
    const float now = Input::joy_axis(_device, axis);
    // The sign turns negative only if the stick is clearly below the center: with half 0.4 it must
    // be more than 0.12 away. A stick let go near the middle gives 1.
    const int sign = std::abs(now - center) > SIGN_SHARE * half && now < center ? -1 : 1;
    _channels[_channel_of(_step).key] = {{"axis", axis}, {"center", center}, {"half", half}, {"sign", sign}};
    _taken.insert(axis);
    return true;
}

// The lowest pressed button wins. With nothing pressed the last one found is kept, so the pilot
// may release it before going on.
void CalibUI::_watch_buttons() {
    for (int b = 0; b < BUTTONS; ++b) {
        if (!Input::is_joy_button_pressed(_device, b)) continue;
        _arm_button = b;
        _set_hint(UIKit::format("Нажата кнопка №%d — будет использована для АРМ.", b));
        return;
    }
}

void CalibUI::_watch_check() {
    // These ranges run on for as long as the check step is watched, and _bind_manual() uses them
    // to fit an axis chosen by hand.
    for (int a = 0; a < AXES; ++a) _check[size_t(a)].see(Input::joy_axis(_device, a));
    std::string conflict;
    // Holds for each axis the channel that claimed it first, so a second claim can name both.
    std::array<const char*, AXES> met{};
    for (size_t i = 0; i < 4; ++i) {
        const char* key = CHECK_ORDER[i];
        const bool throttle = std::string(key) == "throttle";
        const auto it = _channels.find(key);
        double v = 0.0;
        if (it != _channels.end()) {
            const Json& b = *it;
            const int axis = b["axis"].get<int>();
            const double raw = Input::joy_axis(_device, axis);
            const double half = std::max(b["half"].get<double>(), double(MIN_HALF));
            const double centred = (raw - b["center"].get<double>()) / half * b["sign"].get<double>();
            // With center 0, half 0.4 and sign 1, a reading of 0.2 gives 0.5 on a centred channel
            // and 0.75 on throttle.
            v = throttle ? std::clamp(0.5 * centred + 0.5, 0.0, 1.0) : std::clamp(centred, -1.0, 1.0);
            if (met[size_t(axis)])
                conflict = UIKit::format("!! КОНФЛИКТ: ось %d назначена дважды (%s и %s)", axis,
                                         channel_name(met[size_t(axis)]).c_str(), channel_name(key).c_str());
            met[size_t(axis)] = key;
        }
        _check_values[i] = v;
    }
    // Set on every frame, so an empty text clears the warning as soon as the clash has been
    // resolved.
    _warning->set_text(conflict);
}

void CalibUI::_bind_manual(const std::string& channel, int axis) {
    const auto it = _channels.find(channel);
    if (axis < 0) {
        if (it != _channels.end()) _channels.erase(it);
        return;
    }
    // The direction found for the channel is carried over to the new axis; a channel with no
    // binding starts at 1.
    const int sign = it != _channels.end() ? (*it)["sign"].get<int>() : 1;
    float center = 0.0f, half = MANUAL_HALF;
    const Range& r = _check[size_t(axis)];
    // An axis seen from -0.5 to 0.7 gets center 0.1 and half 0.6. One that has hardly moved takes
    // its present position as the center with the default half travel, and one not yet sampled
    // keeps center 0.
    if (r.seen()) {
        if (r.span() > MANUAL_MIN_RANGE) {
            center = r.middle();
            half = std::max(r.span() * 0.5f, MIN_HALF);
        } else {
            center = Input::joy_axis(_device, axis);
        }
    }
    _channels[channel] = {{"axis", axis}, {"center", center}, {"half", half}, {"sign", sign}};
}

void CalibUI::_save() {
    if (Settings* s = Settings::instance()) {
        Json& control = s->data["control"];
        // A hand-edited or missing section may not be an object, and the keyed writes below need
        // one.
        if (!control.is_object()) control = Json::object();
        control["source"] = "joy";
        control["joy_id"] = _device;
        control["joy_name"] = Input::joy_name(_device);
        control["channels"] = _channels;
        // With no button detected _arm_button is still -1, and button 0 is stored.
        control["arm_button"] = std::max(_arm_button, 0);
        s->save();
        // Listeners are told after the record is complete and save() has been called.
        s->changed.emit();
    }
    _close();
}

}  // namespace kestro
