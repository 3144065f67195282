/*
 * Turns the selected input source into one set of stick values. get_sticks() reads the source from
 * the settings and takes the joystick, the touch values or the keyboard, which also stands in for
 * a joystick that is absent or silent. Joystick channels go from binding lookup through
 * raw_channel() and _inverted() to clamping and deadband. The settings are read anew on each call,
 * while the keyboard positions, the silence timer and the previous arm button state carry over
 * between calls.
 */
#include "scripts/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "scripts/settings.h"

namespace kestro {

namespace {

Controls* g_instance = nullptr;

// Ties a channel's name in the settings to its member in Sticks, so one loop can serve all the
// channels.
struct Channel {
    const char* name;
    double Sticks::*field;
};
const Channel CHANNELS[] = {
    {"roll", &Sticks::roll},
    {"pitch", &Sticks::pitch},
    {"yaw", &Sticks::yaw},
    {"throttle", &Sticks::throttle},
};

// Keyboard stick targets: the key that pushes the stick positive, the one that pushes it negative.
struct KeyAxis {
    double Sticks::*field;
    Key positive;
    Key negative;
};
const KeyAxis KEY_AXES[] = {
    {&Sticks::roll, Key::Right, Key::Left},
    {&Sticks::pitch, Key::Up, Key::Down},
    {&Sticks::yaw, Key::D, Key::A},
};

// Throttle rates are in full travels per second: holding W goes from zero to full in about 0.77 s,
// S empties it in 0.33 s, and with neither key it sinks in about 0.56 s.
constexpr double KB_THROTTLE_UP = 1.3;
constexpr double KB_THROTTLE_DOWN = 3.0;
constexpr double KB_THROTTLE_SINK = 1.8;
constexpr double KB_SMOOTH_TAU = 0.07;
constexpr double SILENT_EPS = 0.0001;

std::string source() {
    return Settings::read<std::string>("control.source");
}

// A number from a hand-edited record: anything else or a non-finite value gives the fallback.
double number_in(const Json& record, const char* key, double fallback) {
    if (!record.is_object()) return fallback;
    auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : fallback;
}

Json binding(const std::string& name) {
    const Json channels = Settings::read<Json>("control.channels");
    if (!channels.is_object()) return nullptr;
    auto it = channels.find(name);
    return it != channels.end() && it->is_object() ? *it : Json(nullptr);
}

// The presence of a center tells a calibrated binding from one that relies on a stored rest
// position and a scale.
bool is_calibrated(const Json& b) {
    return b.contains("center");
}

int axis_of(const Json& b) {
    return static_cast<int>(std::lround(number_in(b, "axis", 0.0)));
}

// A binding made on another transmitter can name an axis this device lacks: it counts as no binding.
Json binding_on(int id, const std::string& name) {
    Json b = binding(name);
    return !b.is_null() && Input::joy_has_axis(id, axis_of(b)) ? b : Json(nullptr);
}

}  // namespace

Controls::Controls() : Node("Controls") {
    g_instance = this;
}

Controls::~Controls() {
    if (g_instance == this) g_instance = nullptr;
}

Controls* Controls::instance() {
    return g_instance;
}

// The rest of the travel is stretched so that output starts from zero at the edge and still
// reaches 1: with a band of 0.1, an input of 0.55 gives 0.5.
double Controls::deadband(double v, double db) {
    if (std::abs(v) <= db) return 0.0;
    return (v - db * (v > 0.0 ? 1.0 : -1.0)) / (1.0 - db);
}

bool Controls::joy_ok() const {
    const int id = Settings::read<int>("control.joy_id");
    return id >= 0 && Input::is_joy_connected(id);
}

std::string Controls::joy_name() const {
    return joy_ok() ? Input::joy_name(Settings::read<int>("control.joy_id")) : "";
}

double Controls::raw_channel(int id, const std::string& name) const {
    const Json b = binding_on(id, name);
    if (b.is_null()) return 0.0;
    const int axis = axis_of(b);
    const double raw = Input::joy_axis(id, axis);
    if (is_calibrated(b)) {
        const double center = number_in(b, "center", 0.0);
        // The floor keeps a zero or tiny stored half from blowing up the division.
        const double half = std::max(number_in(b, "half", 0.4), 0.05);
        const double v = (raw - center) / half * number_in(b, "sign", 1.0);
        // Not clamped here: with center 0.1 and half 0.4, a reading of 0.3 gives 0.5, or 0.75 for
        // throttle.
        return name == "throttle" ? v * 0.5 + 0.5 : v;
    }
    const double rest = number_in(Settings::read<Json>("control.base"), std::to_string(axis).c_str(), 0.0);
    return (raw - rest) * number_in(b, "scale", 1.0) * number_in(b, "sign", 1.0);
}

double Controls::_inverted(const std::string& name, double v) const {
    if (!Settings::read<bool>("control.invert." + name)) return v;
    // A calibrated throttle was mapped onto 0..1 around half travel; negating its centred value is 1 - v.
    if (name == "throttle" && is_calibrated(binding(name))) return 1.0 - v;
    return -v;
}

Sticks Controls::_joy_sticks(int id) const {
    const double db = Settings::read<double>("control.deadband");
    Sticks out;
    for (const Channel& ch : CHANNELS) {
        // An unbound channel must keep its default. raw_channel() would give 0 for it, which
        // inversion of a calibrated throttle would turn into 1.0, full throttle.
        if (binding_on(id, ch.name).is_null()) continue;
        const double v = _inverted(ch.name, raw_channel(id, ch.name));
        const bool throttle = ch.field == &Sticks::throttle;
        out.*ch.field = throttle ? std::clamp(v, 0.0, 1.0) : deadband(std::clamp(v, -1.0, 1.0), db);
    }
    return out;
}

// Only bound axes count, and with none bound the timer stays at zero. One axis off zero ends the
// silence at once.
void Controls::_check_silence(int id, double dt) {
    bool any_bound = false;
    bool silent = true;
    for (const Channel& ch : CHANNELS) {
        const Json b = binding_on(id, ch.name);
        if (b.is_null()) continue;
        any_bound = true;
        if (std::abs(Input::joy_axis(id, axis_of(b))) > SILENT_EPS) silent = false;
    }
    _silent_t = any_bound && silent ? _silent_t + dt : 0.0;
    joy_silent = _silent_t > SILENT_S;
}

Sticks Controls::_keyboard_sticks(double dt) {
    if (Input::is_key_pressed(Key::W))
        kb_throttle = std::min(1.0, kb_throttle + KB_THROTTLE_UP * dt);
    else if (Input::is_key_pressed(Key::S))
        kb_throttle = std::max(0.0, kb_throttle - KB_THROTTLE_DOWN * dt);
    else
        kb_throttle = std::max(0.0, kb_throttle - KB_THROTTLE_SINK * dt);

    // The exponential makes the smoothing independent of frame length: after 0.07 s about 63% of
    // the way to the target is covered, however many frames that took.
    const double k = 1.0 - std::exp(-dt / KB_SMOOTH_TAU);
    for (const KeyAxis& a : KEY_AXES) {
        const double target =
            (Input::is_key_pressed(a.positive) ? 1.0 : 0.0) - (Input::is_key_pressed(a.negative) ? 1.0 : 0.0);
        kb_smooth.*a.field += (target - kb_smooth.*a.field) * k;
    }
    Sticks out = kb_smooth;
    // The smoothed set has no throttle key of its own, so the ramped value is put in last.
    out.throttle = kb_throttle;
    return out;
}

Sticks Controls::get_sticks(double dt) {
    const std::string src = source();
    if (src == "joy" && joy_ok()) {
        const int id = Settings::read<int>("control.joy_id");
        // Must run before joy_silent is read, and keeps polling during keyboard fallback, so the
        // joystick takes over again as soon as it moves.
        _check_silence(id, dt);
        return joy_silent ? _keyboard_sticks(dt) : _joy_sticks(id);
    }
    if (src == "touch") return touch;
    return _keyboard_sticks(dt);
}

bool Controls::arm_button_edge() {
    if (touch_arm) {
        // A touch press is used up by the first call that sees it.
        touch_arm = false;
        return true;
    }
    const bool pressed = source() == "joy" && joy_ok() &&
                         Input::is_joy_button_pressed(Settings::read<int>("control.joy_id"),
                                                      Settings::read<int>("control.arm_button"));
    // True only on the call where the button goes down, so a held button arms once and a second
    // call in the same frame gets false.
    const bool edge = pressed && !_prev_arm_btn;
    _prev_arm_btn = pressed;
    return edge;
}

}  // namespace kestro
