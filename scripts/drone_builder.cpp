/*
 * Turns a choice of frame, motor, propeller, battery and camera into flight figures and a drone
 * preset. fix() first makes the choice complete and compatible; compute() derives mass, thrust,
 * speed and hover time from the fixed parts, and to_preset() lays those figures over a stock
 * preset. The part tables are constant and their order matters, because the first fitting row
 * replaces a part that does not fit.
 */
#include "scripts/drone_builder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "scripts/settings.h"

namespace kestro {

namespace {

constexpr double INCH = 0.0254;
// Larger than any capacity in the table, so a frame with this limit is bounded only by its cell
// count.
constexpr double ANY_MAH = 1e9;
constexpr const char* WHOOP = "whoop65";
constexpr const char* PICKED[] = {"motor", "prop", "battery"};

const char* const WARN_HEAVY = "Слишком тяжёлый — не взлетит толком. Легче батарею или мощнее моторы.";
const char* const WARN_SLUGGISH = "Вялый: для фристайла мало тяги.";
const char* const WARN_OVERLOADED = "Моторы перегружены этими пропами — упираются в мощность и греются.";

template <class Part, size_t N>
const Part& find_part(const Part (&table)[N], const std::string& id, size_t fallback = 0) {
    for (const Part& p : table)
        if (id == p.id) return p;
    // An unknown id is no error but yields the fallback row. The reference points into a static
    // table and stays valid.
    return table[fallback];
}

bool motor_fits(const DroneBuilder::Motor& m, const DroneBuilder::Frame& f) {
    // A motor fitting one frame has null in the second slot, which must be skipped before a string
    // is made from it.
    for (const char* id : m.fits)
        if (id && std::string(id) == f.id) return true;
    return false;
}
bool prop_fits(const DroneBuilder::Prop& p, const DroneBuilder::Frame& f) {
    // Too small is refused as well as too large: a 5.1 inch limit accepts 2.805 to 5.11, so 3 inch
    // propellers fit there too.
    return p.d <= f.max_prop + 0.01 && p.d >= 0.55 * f.max_prop;
}
bool battery_fits(const DroneBuilder::Battery& b, const DroneBuilder::Frame& f) {
    return b.cells >= f.cells_min && b.cells <= f.cells_max && b.mah <= f.mah_max;
}

template <class Part, size_t N, class Rule>
Json fitting_ids(const Part (&table)[N], const DroneBuilder::Frame& f, Rule fits) {
    Json ids = Json::array();
    // The ids keep the table's order. Each frame needs at least one fitting row in each table,
    // since fix() takes the front without testing for an empty list.
    for (const Part& p : table)
        if (fits(p, f)) ids.push_back(p.id);
    return ids;
}

std::string id_of(const Json& parts, const char* key) {
    auto it = parts.find(key);
    return it != parts.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double round_to(double v, double unit) {
    return std::round(v / unit) * unit;
}

// The propeller's speed limits and thrust at full throttle.
struct Spin {
    double n_kv, n_pw, n, thrust;  // revolutions per second, newtons
};
Spin full_throttle(const DroneBuilder::Motor& m, const DroneBuilder::Prop& p, double volts) {
    const double d = p.d * INCH;
    const double r = p.p / p.d;
    // Each blade beyond two adds 15 percent to both coefficients: three blades give 1.15, five
    // give 1.45.
    const double k = 1.0 + 0.15 * (p.b - 2);
    const double ct = (0.105 + 0.07 * r) * k;
    const double cp = (0.035 + 0.075 * r) * k;
    Spin s{};
    // One limit is the voltage, with 82 percent of the no-load speed: 2450 KV at 14.8 V gives
    // about 496 turns per second. The other is motor power, which grows with the cube of speed,
    // hence the cube root. The lower one sets the thrust, which is for a single motor.
    s.n_kv = m.kv * volts * 0.82 / 60.0;
    s.n_pw = std::cbrt(m.pmax / (cp * DroneBuilder::RHO * std::pow(d, 5)));
    s.n = std::min(s.n_kv, s.n_pw);
    s.thrust = ct * DroneBuilder::RHO * s.n * s.n * std::pow(d, 4);
    return s;
}

double battery_mass(const DroneBuilder::Battery& b) {
    // In kilograms: 1300 mAh with 4 cells gives 0.1924 + 0.008, about 0.2.
    return b.mah * b.cells * 0.000037 + 0.008 * b.cells / 4.0;
}

double hover_minutes(double mass, double prop_d, const DroneBuilder::Battery& b, double volts) {
    const double t = mass * DroneBuilder::G / 4.0;
    const double area = std::numbers::pi * prop_d * prop_d / 4.0;
    // Ideal hover power from momentum theory for four propellers, divided by an efficiency of
    // 0.45, plus a constant 2 W.
    const double power = 4.0 * std::pow(t, 1.5) / std::sqrt(2.0 * DroneBuilder::RHO * area) / 0.45 + 2.0;
    const double current = power / volts;
    // Only 80 percent of the charge is counted: 1300 mAh at 10 A lasts 6.24 minutes. The current
    // floor keeps the division finite.
    return (b.mah / 1000.0) * 0.8 / std::max(current, 0.1) * 60.0;
}

const char* warning(double twr, const Spin& s) {
    // Only the first matching warning is given, so thrust problems hide an overload. The 0.9
    // leaves slack: a power limit at 95 percent of the voltage limit sets power_limited but gives
    // no warning.
    if (twr < DroneBuilder::MIN_OK_TWR) return WARN_HEAVY;
    if (twr < 3.0) return WARN_SLUGGISH;
    if (s.n_pw < 0.9 * s.n_kv) return WARN_OVERLOADED;
    return "";
}

// The frame's reference build: the default parts where they fit, the camera on the two big frames.
Json reference_parts(const DroneBuilder::Frame& f) {
    const std::string id = f.id;
    return {{"frame", id}, {"gopro", id == "free5" || id == "lr7"}};
}

}  // namespace

// clang-format off
const DroneBuilder::Frame DroneBuilder::FRAMES[5] = {
    // id, title, mass, arm, max_prop, drag, drag2, scale, base, elec, kq, fov, twr_ref, cells, mah_max
    {"whoop65", "Тинивуп 65 мм", 0.006, 0.0325, 1.25, 0.08, 0.05, 0.35, "tinywhoop", 0.006, 0.0065, 80.0, 2.6,
     1, 1, ANY_MAH},
    {"cine3", "Синевуп 3″ (защита)", 0.075, 0.068, 3.0, 0.06, 0.032, 0.62, "tinywhoop", 0.05, 0.009, 90.0, 3.6,
     4, 4, 850.0},
    {"free5", "Фристайл 5″", 0.13, 0.11, 5.1, 0.03, 0.013, 1.0, "freestyle5", 0.11, 0.011, 90.0, 5.0,
     4, 99, 1600.0},
    {"race5", "Гоночная 5″ (лёгкая)", 0.085, 0.105, 5.1, 0.025, 0.01, 0.95, "racer5", 0.085, 0.01, 95.0, 7.0,
     4, 99, 1600.0},
    {"lr7", "Дальнолёт 7″", 0.17, 0.16, 7.0, 0.035, 0.015, 1.4, "cinelifter", 0.13, 0.013, 90.0, 3.6,
     6, 6, ANY_MAH},
};

const DroneBuilder::Motor DroneBuilder::MOTORS[7] = {
    {"0802", "0802 · 19000KV", 0.003, 19000, 18, {"whoop65", nullptr}},
    {"1404", "1404 · 4600KV", 0.009, 4600, 140, {"cine3", nullptr}},
    {"1504", "1504 · 3900KV", 0.011, 3900, 190, {"cine3", nullptr}},
    {"2207_4s", "2207 · 2450KV (4S)", 0.033, 2450, 900, {"free5", "race5"}},
    {"2207_6s", "2207 · 1750KV (6S)", 0.033, 1750, 1000, {"free5", "race5"}},
    {"2306", "2306 · 2650KV (4S)", 0.029, 2650, 800, {"free5", "race5"}},
    {"2806", "2806.5 · 1300KV (6S)", 0.05, 1300, 1100, {"lr7", nullptr}},
};

const DroneBuilder::Prop DroneBuilder::PROPS[8] = {
    {"31mm", "31 мм, 4 лопасти", 1.22, 0.6, 4, 0.001},
    {"3045", "3×4.5×3", 3.0, 4.5, 3, 0.006},
    {"3016", "3×1.6×5 (тихие)", 3.0, 1.6, 5, 0.007},
    {"5043", "5×4.3×3", 5.0, 4.3, 3, 0.017},
    {"5130", "5.1×3×3 (мягкие)", 5.1, 3.0, 3, 0.017},
    {"5151", "5.1×5.1×3 (скорость)", 5.1, 5.1, 3, 0.018},
    {"5040", "5×4×2 (экономные)", 5.0, 4.0, 2, 0.012},
    {"7035", "7×3.5×3", 7.0, 3.5, 3, 0.03},
};

const DroneBuilder::Battery DroneBuilder::BATTERIES[9] = {
    {"1s300", "1S 300 мАч", 1, 300},   {"1s450", "1S 450 мАч", 1, 450},   {"4s650", "4S 650 мАч", 4, 650},
    {"4s850", "4S 850 мАч", 4, 850},   {"4s1300", "4S 1300 мАч", 4, 1300}, {"4s1550", "4S 1550 мАч", 4, 1550},
    {"6s1100", "6S 1100 мАч", 6, 1100}, {"6s1300", "6S 1300 мАч", 6, 1300},
    {"6s3000", "6S 3000 мАч Li-Ion", 6, 3000},
};
// clang-format on

const Json DroneBuilder::DEFAULT = {{"frame", "free5"},    {"motor", "2207_4s"}, {"prop", "5043"},
                                    {"battery", "4s1300"}, {"gopro", true},      {"cam_angle", 30.0}};

const DroneBuilder::Frame& DroneBuilder::frame(const std::string& id) {
    // Row 2 is free5, the same frame as in DEFAULT; reordering FRAMES means changing this index.
    return find_part(FRAMES, id, 2);
}
const DroneBuilder::Motor& DroneBuilder::motor(const std::string& id) {
    return find_part(MOTORS, id);
}
const DroneBuilder::Prop& DroneBuilder::prop(const std::string& id) {
    return find_part(PROPS, id);
}
const DroneBuilder::Battery& DroneBuilder::battery(const std::string& id) {
    return find_part(BATTERIES, id);
}

Json DroneBuilder::fits(const std::string& frame_id) {
    const Frame& f = frame(frame_id);
    return {{"motor", fitting_ids(MOTORS, f, motor_fits)},
            {"prop", fitting_ids(PROPS, f, prop_fits)},
            {"battery", fitting_ids(BATTERIES, f, battery_fits)}};
}

Json DroneBuilder::fix(const Json& parts) {
    Json fixed = DEFAULT;
    if (parts.is_object())
        for (auto it = parts.begin(); it != parts.end(); ++it) fixed[it.key()] = it.value();
    // The frame is settled first because the fit of the other parts depends on it. Given only
    // whoop65, the default motor, propeller and battery all fail and become 0802, 31mm and 1s300.
    const std::string frame_id = frame(id_of(fixed, "frame")).id;
    fixed["frame"] = frame_id;
    const Json fitting = fits(frame_id);
    for (const char* key : PICKED) {
        const Json& ids = fitting[key];
        const std::string id = id_of(fixed, key);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) fixed[key] = ids.front();
    }
    // Stored builds are hand-editable: a value of the wrong kind never reaches the figures or the drone.
    if (!fixed["gopro"].is_boolean()) fixed["gopro"] = DEFAULT["gopro"];
    const Json& angle = fixed["cam_angle"];
    if (!angle.is_number() || !std::isfinite(angle.get<double>())) fixed["cam_angle"] = DEFAULT["cam_angle"];
    return fixed;
}

bool DroneBuilder::camera_fitted(const Json& fixed_parts) {
    // Expects parts that went through fix(), since value() throws on a gopro entry that is not a
    // boolean. On the whoop the flag stays stored but adds neither mass nor drag.
    return fixed_parts.value("gopro", false) && id_of(fixed_parts, "frame") != WHOOP;
}

Json DroneBuilder::compute(const Json& parts) {
    const Json fixed = fix(parts);
    const Frame& f = frame(id_of(fixed, "frame"));
    const Motor& m = motor(id_of(fixed, "motor"));
    const Prop& p = prop(id_of(fixed, "prop"));
    const Battery& b = battery(id_of(fixed, "battery"));

    const double camera = camera_fitted(fixed) ? GOPRO_MASS : 0.0;
    // The motor mass is per piece, while the propeller mass is added once and so stands for the
    // whole set.
    const double mass = f.mass + 4.0 * m.mass + p.mass + f.elec + battery_mass(b) + camera;
    const double volts = b.cells * 3.7;
    const Spin s = full_throttle(m, p, volts);
    const double twr = 4.0 * s.thrust / (mass * G);
    // Top speed is the lower of two limits: 78 percent of the propeller's pitch speed, and 90
    // percent of the speed at which drag equals full thrust.
    double v = p.p * INCH * s.n * 0.78;
    v = std::min(v, 0.9 * std::sqrt(4.0 * s.thrust / std::max(f.drag2 * mass, 0.0001)));

    // thrust_kg is for one motor, whereas twr uses all four.
    return {{"parts", fixed},
            {"mass", mass},
            {"thrust_kg", s.thrust / G},
            {"twr", twr},
            {"rpm", s.n * 60.0},
            {"hover_min", hover_minutes(mass, p.d * INCH, b, volts)},
            {"vmax_kmh", v * 3.6},
            {"volts", volts},
            {"ok", twr >= MIN_OK_TWR},
            {"warn", warning(twr, s)},
            {"power_limited", s.n_pw < s.n_kv}};
}

Json DroneBuilder::to_preset(const Json& parts, const std::string& name) {
    const Json figures = compute(parts);
    const Json& fixed = figures["parts"];
    const Frame& f = frame(id_of(fixed, "frame"));
    const Motor& m = motor(id_of(fixed, "motor"));
    const Prop& p = prop(id_of(fixed, "prop"));
    const Battery& b = battery(id_of(fixed, "battery"));
    const Json& base = Settings::stock_preset(f.base);
    const double twr = figures["twr"].get<double>();
    const double rpm = figures["rpm"].get<double>();
    // Scales the computed ratio so that the frame's reference build lands on twr_ref. If that
    // build computes to 8 and twr_ref is 5, the factor is 0.625, and a build computing to 10 gets
    // 6.25.
    const double calibration = f.twr_ref / compute(reference_parts(f))["twr"].get<double>();
    const double tau = Settings::stock_preset("freestyle5")["phys"]["motor_tau"].get<double>();

    // Starting from a copy keeps the stock values that the parts do not determine; only the
    // entries below are replaced.
    Json phys = base["phys"];
    phys["arm_r"] = f.arm;
    phys["prop_r"] = p.d * INCH / 2.0;
    phys["prop_pitch"] = p.p * INCH;
    phys["kq"] = f.kq;
    phys["rpm_max"] = rpm;
    // A 5 inch, three-blade propeller on a 900 W motor keeps the stock lag. Seven inches on 1100 W
    // gives 1.96 * 0.951, about 1.86 times as much, before the clamp.
    phys["motor_tau"] =
        std::clamp(tau * std::pow(p.d / 5.0, 2) * (1.0 + 0.08 * (p.b - 3)) * std::pow(900.0 / m.pmax, 0.25),
                   0.005, 0.05);
    const bool camera = camera_fitted(fixed);
    // The calibrated ratio goes only into the preset; the ok and warn figures of compute() rest on
    // the uncalibrated one.
    return {{"title", "Сборка: " + name},
            {"mass", round_to(figures["mass"].get<double>(), 0.001)},
            {"twr", round_to(std::clamp(twr * calibration, 1.3, 16.0), 0.01)},
            {"drag", f.drag},
            {"drag2", camera ? f.drag2 * GOPRO_DRAG : f.drag2},
            {"response", base["response"]},
            {"capacity", b.mah},
            {"cells", b.cells},
            {"scale", f.scale},
            {"cam_angle", fixed["cam_angle"]},
            {"fov", f.fov},
            {"motor_pitch", std::clamp(rpm / 26000.0, 0.55, 1.6)},
            {"phys", phys}};
}

}  // namespace kestro
