/*
 * Keeps the player's settings as one JSON tree addressed by dotted paths such as "drone.mass".
 * Construction starts from the defaults, merges the saved file over them, repairs broken groups
 * and migrates older versions before others read the tree. Typed getters check what is stored and
 * fall back to the default, so bad values may sit in the tree without reaching a caller. Changes
 * go through a path writer, then a save of the whole tree, then the changed signal. Presets are
 * separate records whose fields are copied into the tree when one is applied.
 */
#include "scripts/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/os/os.h"
#include "scripts/stock_presets.h"

namespace kestro {

namespace {

// Set by the constructor; the static readers use it and fall back to the defaults while it is
// null.
Settings* g_instance = nullptr;

Json preset_record(const StockPreset& r) {
    Json phys = {{"arm_r", r.arm_r},           {"prop_r", r.prop_r},
                 {"motor_tau", r.motor_tau},   {"kq", r.kq},
                 {"rpm_max", r.rpm_max},       {"rot_damp", r.rot_damp},
                 {"rot_damp2", r.rot_damp2},   {"pid_p", r.pid_p},
                 {"pid_p_yaw", r.pid_p_yaw},   {"pid_i", r.pid_i},
                 {"pid_i_yaw", r.pid_i_yaw},   {"pid_d", r.pid_d},
                 {"pid_d_yaw", r.pid_d_yaw},   {"pid_ff", r.pid_ff},
                 {"pid_ff_yaw", r.pid_ff_yaw}, {"i_limit", r.i_limit},
                 {"kd_level", r.kd_level},     {"angle_rate", r.angle_rate}};
    // Left out when not positive, so that a reader can tell from the missing key that the preset
    // does not set it.
    if (r.prop_pitch > 0.0) phys["prop_pitch"] = r.prop_pitch;
    return {{"title", r.title},
            {"mass", r.mass},
            {"twr", r.twr},
            {"drag", r.drag},
            {"drag2", r.drag2},
            {"response", r.response},
            {"capacity", r.capacity},
            {"cells", r.cells},
            {"scale", r.scale},
            {"cam_angle", r.cam_angle},
            {"fov", r.fov},
            {"motor_pitch", r.motor_pitch},
            {"phys", phys}};
}

std::vector<Settings::Preset> build_presets() {
    std::vector<Settings::Preset> out;
    for (const StockPreset& row : STOCK_PRESETS) out.push_back({row.id, preset_record(row)});
    return out;
}

// What a number reader can use; anything outside falls back to the default.
struct NumberRange {
    const char* key;
    // Both bounds are allowed values.
    double lo, hi;
};

// A key missing from this table is checked only for being a finite number. A default should lie
// inside its own range, since it is what a rejected value falls back to.
const NumberRange NUMBER_RANGES[] = {
    {"control.touch_size", 0.2, 5.0},
    {"control.joy_id", -1.0, 64.0},
    {"control.deadband", 0.0, 0.9},
    {"control.arm_button", 0.0, 63.0},
    {"rates.rc", 0.0, 5.0},
    {"rates.super", 0.0, 0.99},
    {"rates.expo", 0.0, 1.0},
    {"rates.rc_yaw", 0.0, 5.0},
    {"rates.super_yaw", 0.0, 0.99},
    {"rates.expo_yaw", 0.0, 1.0},
    {"drone.mass", 0.001, 100.0},
    {"drone.twr", 0.1, 50.0},
    {"drone.drag", 0.0, 10.0},
    {"drone.drag2", 0.0, 10.0},
    {"drone.response", 0.001, 2.0},
    {"drone.throttle_mid", 0.01, 0.99},
    {"drone.throttle_expo", 0.0, 1.0},
    {"drone.level_strength", 0.0, 100.0},
    {"drone.max_angle", 1.0, 90.0},
    {"drone.tilt_limit_deg", 1.0, 180.0},
    {"drone.wind", 0.0, 100.0},
    {"camera.angle", -90.0, 90.0},
    {"camera.fov", 20.0, 170.0},
    {"osd.scale", 0.1, 10.0},
    {"video.latency_ms", 0.0, 5000.0},
    {"battery.capacity", 1.0, 1.0e6},
    {"battery.cells", 1.0, 16.0},
    {"graphics.fog", 1.0, 1.0e6},
    {"graphics.density", 0.0, 10.0},
    {"audio.motor_vol", 0.0, 1.0},
    {"ui.last_map", 0.0, 7.0},
};

const NumberRange* range_of(const std::string& key) {
    for (const NumberRange& r : NUMBER_RANGES)
        if (key == r.key) return &r;
    return nullptr;
}

// Gives "drone" and "mass" for "drone.mass". The result has at least one step, even for an empty
// path, so put_path can take the last one.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        // Without a further dot the count is huge, and substr cuts it to the rest of the string.
        out.push_back(path.substr(start, dot - start));
        if (dot == std::string::npos) return out;
        start = dot + 1;
    }
}

// Returns a pointer into the tree, or null when a step is missing or leads through something that
// is not an object. The pointer must not be kept across changes to the tree.
const Json* walk(const Json& tree, const std::string& path) {
    const Json* node = &tree;
    for (const std::string& step : split_path(path)) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(step);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

// Creates the groups on the way that are missing. A plain value standing where a group is needed
// is replaced by an empty object and lost.
void put_path(Json& tree, const std::string& path, const Json& value) {
    std::vector<std::string> steps = split_path(path);
    Json* node = &tree;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        Json& next = (*node)[steps[i]];
        if (!next.is_object()) next = Json::object();
        node = &next;
    }
    (*node)[steps.back()] = value;
}

using KeyMap = std::vector<std::pair<const char*, const char*>>;  // preset field -> settings key

// Each migration map names the fields that one version step takes again from the preset; the
// player's own values for those keys are overwritten.
const KeyMap MIGRATE_V2 = {
    {"mass", "drone.mass"}, {"twr", "drone.twr"}, {"drag", "drone.drag"}, {"drag2", "drone.drag2"}};
const KeyMap MIGRATE_V4 = {{"mass", "drone.mass"},         {"twr", "drone.twr"},
                           {"drag", "drone.drag"},         {"drag2", "drone.drag2"},
                           {"response", "drone.response"}, {"capacity", "battery.capacity"},
                           {"cells", "battery.cells"}};
const KeyMap MIGRATE_V5 = {{"drag", "drone.drag"}, {"drag2", "drone.drag2"}};
const KeyMap MIGRATE_V6 = {{"drag2", "drone.drag2"}};
const KeyMap APPLY_PRESET_KEYS = {
    {"mass", "drone.mass"},     {"twr", "drone.twr"},           {"drag", "drone.drag"},
    {"drag2", "drone.drag2"},   {"response", "drone.response"}, {"capacity", "battery.capacity"},
    {"cells", "battery.cells"}, {"cam_angle", "camera.angle"},  {"fov", "camera.fov"}};

}  // namespace

// Built during static initialisation, so static objects in other source files must not depend on
// it. A top-level group added here is also covered by _repair_groups, which walks this tree.
const Json Settings::DEFAULTS = {
    {"control",
     {{"source", "keyboard"},
      {"touch_size", 1.0},
      {"touch_thr_spring", false},
      {"joy_id", -1},
      {"joy_name", ""},
      {"deadband", 0.05},
      {"arm_button", 0},
      {"base", Json::object()},
      {"channels", Json::object()},
      {"invert", {{"roll", false}, {"pitch", false}, {"yaw", false}, {"throttle", false}}},
      {"auto_arm", true},
      {"auto_restart", true}}},
    {"rates",
     {{"rc", 1.0}, {"super", 0.7}, {"expo", 0.3}, {"rc_yaw", 1.0}, {"super_yaw", 0.65}, {"expo_yaw", 0.3}}},
    {"drone",
     {{"preset", STOCK_DEFAULT.id},
      {"mass", STOCK_DEFAULT.mass},
      {"twr", STOCK_DEFAULT.twr},
      {"drag", STOCK_DEFAULT.drag},
      {"drag2", STOCK_DEFAULT.drag2},
      {"response", STOCK_DEFAULT.response},
      {"throttle_mid", 0.3},
      {"throttle_expo", 0.25},
      {"mode", "acro"},
      {"level_strength", 5.0},
      {"max_angle", 55.0},
      {"tilt_limit", false},
      {"tilt_limit_deg", 60.0},
      {"wind", 0.0},
      {"gusts", true},
      {"realism", true}}},
    {"camera",
     {{"angle", STOCK_DEFAULT.cam_angle}, {"fov", STOCK_DEFAULT.fov}, {"view", "fpv"}, {"shake", true}}},
    {"osd", {{"preset", "classic"}, {"items", Json::object()}, {"scale", 1.0}, {"color", "white"}}},
    {"video", {{"mode", "analog"}, {"breakup", true}, {"latency_ms", 0.0}}},
    {"battery", {{"realistic", true}, {"capacity", STOCK_DEFAULT.capacity}, {"cells", STOCK_DEFAULT.cells}}},
    {"graphics",
     {{"shadows", true},
      {"fog", 600.0},
      {"density", 1.0},
      {"vsync", true},
      {"ssao", true},
      {"glow", true},
      {"gi", true},
      {"ssil", true},
      {"ssr", true},
      {"taa", false}}},
    {"world", {{"time", "map"}, {"weather", "clear"}}},
    {"records", Json::object()},
    {"audio", {{"motor_vol", 0.7}, {"beeps", true}}},
    {"ui", {{"last_map", 0}, {"battery", true}, {"gate_line", true}, {"race_demo", true}, {"ghost", true}}},
    {"builder",
     {{"parts", Json::object()},
      {"name", "Моя сборка"},
      {"saved", Json::object()},
      {"preset", Json::object()}}},
};

const std::vector<Settings::Preset> Settings::PRESETS = build_presets();

Settings::Settings() : Node("Settings"), data(fresh_tree()) {
    g_instance = this;
    // Has to be asked before loading: a broken file is moved aside there, and a returning player
    // would then look like a new one.
    bool first_run = !Files::exists(Paths::user_path(SAVE_PATH));
    load_settings();
    if (OS::is_phone()) _apply_phone_start(first_run);
}

Settings::~Settings() {
    // Another instance may have taken the pointer since, and that one must stay registered.
    if (g_instance == this) g_instance = nullptr;
}

Settings* Settings::instance() {
    return g_instance;
}

// Returns a copy of the raw value without type or range checks; the fallback is the caller's, not
// the shipped default.
Json Settings::getv(const std::string& key, const Json& fallback) const {
    const Json* value = walk(data, key);
    return value ? *value : fallback;
}

// The value is not checked here, as the typed getters do that on reading. Each call writes the
// whole file, so code that changes several keys uses put_path and saves once. The signal comes
// last, when listeners can already read the new value.
void Settings::setv(const std::string& key, const Json& value) {
    put_path(data, key, value);
    save();
    changed.emit();
}

// An unknown key gives a null value, which the callers' type tests then reject.
Json Settings::default_of(const std::string& key) {
    const Json* value = walk(DEFAULTS, key);
    return value ? *value : Json();
}

template <>
double Settings::read<double>(const std::string& key) {
    // These static readers also work before a Settings exists or after it is gone, and then answer
    // from the defaults.
    if (const Settings* s = instance()) return s->get_number(key);
    const Json def = default_of(key);
    return def.is_number() ? def.get<double>() : 0.0;
}

template <>
float Settings::read<float>(const std::string& key) {
    return static_cast<float>(read<double>(key));
}

template <>
int Settings::read<int>(const std::string& key) {
    if (const Settings* s = instance()) return s->get_int(key);
    // Reached only without an instance, so the value rounded here is the default.
    return static_cast<int>(std::lround(read<double>(key)));
}

template <>
bool Settings::read<bool>(const std::string& key) {
    if (const Settings* s = instance()) return s->get_bool(key);
    const Json def = default_of(key);
    return def.is_boolean() && def.get<bool>();
}

template <>
std::string Settings::read<std::string>(const std::string& key) {
    if (const Settings* s = instance()) return s->get_string(key);
    const Json def = default_of(key);
    return def.is_string() ? def.get<std::string>() : std::string();
}

template <>
Json Settings::read<Json>(const std::string& key) {
    const Settings* s = instance();
    return s ? s->getv(key, default_of(key)) : default_of(key);
}

double Settings::get_number(const std::string& key, double fallback) const {
    Json def = default_of(key);
    // The shipped default wins over the caller's fallback, which counts only for keys without a
    // numeric default.
    double fallback_value = def.is_number() ? def.get<double>() : fallback;
    const Json* stored = walk(data, key);
    if (!stored || !stored->is_number()) return fallback_value;
    double v = stored->get<double>();
    // Must come before the range test: both comparisons are false for NaN, so it would pass as in
    // range.
    if (!std::isfinite(v)) return fallback_value;
    // A value out of range is replaced, not clamped: a stored "rates.super" of 1.5 reads as the
    // default 0.7, not as 0.99.
    if (const NumberRange* r = range_of(key); r && (v < r->lo || v > r->hi)) return fallback_value;
    return v;
}

int Settings::get_int(const std::string& key, int fallback) const {
    double v = get_number(key, fallback);
    constexpr double LIMIT = std::numeric_limits<int>::max();
    // Rejects numbers too large for an int before the conversion, for keys without a narrower
    // range. Others are rounded, so 2.6 reads as 3.
    if (std::abs(v) >= LIMIT) return fallback;
    return static_cast<int>(std::lround(v));
}

bool Settings::get_bool(const std::string& key, bool fallback) const {
    const Json* stored = walk(data, key);
    // Only a real JSON boolean counts: a stored 1 or "true" gives the default.
    if (stored && stored->is_boolean()) return stored->get<bool>();
    Json def = default_of(key);
    return def.is_boolean() ? def.get<bool>() : fallback;
}

std::string Settings::get_string(const std::string& key, const std::string& fallback) const {
    const Json* stored = walk(data, key);
    if (stored && stored->is_string()) return stored->get<std::string>();
    Json def = default_of(key);
    return def.is_string() ? def.get<std::string>() : fallback;
}

// An unknown id gets the record of STOCK_DEFAULT, which must therefore be in the table. The
// reference points into the static PRESETS and stays valid.
const Json& Settings::stock_preset(const std::string& preset_id) {
    const Json* freestyle = nullptr;
    for (const Preset& p : PRESETS) {
        if (p.id == preset_id) return p.record;
        if (p.id == STOCK_DEFAULT.id) freestyle = &p.record;
    }
    return *freestyle;
}

// The player's own build counts only when its record has a "phys" part; the empty default record
// does not and goes on to stock_preset. For a build the reference points into data, so it must not
// be used after data is replaced.
const Json& Settings::_pdict(const std::string& preset_id) const {
    if (preset_id == "build") {
        const Json* record = walk(data, "builder.preset");
        if (record && record->is_object() && record->contains("phys")) return *record;
    }
    return stock_preset(preset_id);
}

// The preset may itself lie inside data, under "builder.preset", so the target keys must stay
// outside that branch. Fields the preset lacks leave the current setting alone.
void Settings::_copy_from_preset(const Json& preset, const KeyMap& keys) {
    for (const auto& [field, key] : keys) {
        auto it = preset.find(field);
        if (it != preset.end()) put_path(data, key, *it);
    }
}

// Writes the id and up to nine values directly, so the file is saved once and listeners are told
// once.
void Settings::apply_preset(const std::string& preset_id) {
    put_path(data, "drone.preset", preset_id);
    _copy_from_preset(_pdict(preset_id), APPLY_PRESET_KEYS);
    save();
    changed.emit();
}

std::string Settings::preset_title(const std::string& preset_id) const {
    const Json& preset = _pdict(preset_id);
    auto it = preset.find("title");
    return it != preset.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Looks only at the top level of the record and accepts only numbers; the nested physics values
// are reached by asking preset_get for "phys".
double Settings::preset_param(const std::string& preset_id, const std::string& key, double fallback) const {
    const Json& preset = _pdict(preset_id);
    auto it = preset.find(key);
    return it != preset.end() && it->is_number() ? it->get<double>() : fallback;
}

Json Settings::preset_get(const std::string& preset_id, const std::string& key, const Json& fallback) const {
    const Json& preset = _pdict(preset_id);
    auto it = preset.find(key);
    return it != preset.end() ? *it : fallback;
}

Json Settings::fresh_tree() {
    Json tree = DEFAULTS;
    // The version is not part of DEFAULTS; it is stamped here so that a new tree is not taken for
    // an old one and migrated.
    tree["_version"] = SETTINGS_VERSION;
    return tree;
}

// Replaces everything, including the records and the saved builds.
void Settings::reset() {
    data = fresh_tree();
    save();
    changed.emit();
}

void Settings::save() {
    // The player is not told; the writer has logged the full path and the reason.
    JsonIO::write_file(Paths::user_path(SAVE_PATH), data, 2);
}

// Values from src win. Two objects are merged key by key and anything else, arrays included, is
// replaced whole: {mass: 0.6, wind: 0} merged with {wind: 3} gives {mass: 0.6, wind: 3}. Keys only
// in dst survive, which is how a setting missing from an older file gets its default.
void Settings::deep_merge(Json& dst, const Json& src) {
    for (auto it = src.begin(); it != src.end(); ++it) {
        auto found = dst.find(it.key());
        if (found != dst.end() && found->is_object() && it->is_object())
            deep_merge(*found, *it);
        else
            dst[it.key()] = *it;
    }
}

void Settings::_keep_corrupt_file_aside(const std::string& path) {
    // Never overwrite an earlier kept copy: the first free name wins, however many there are.
    std::string target = path + ".bad";
    for (uint64_t n = 1; Files::exists(target); ++n) target = path + ".bad" + std::to_string(n);
    // The broken file has to leave this path because the next save writes there. If the rename
    // fails, the defaults are used all the same and only the message differs.
    if (Files::rename(path, target))
        Log::warn("Настройки повреждены: файл сохранён как " + target + ", загружены значения по умолчанию");
    else
        Log::warn("Настройки повреждены, загружены значения по умолчанию");
}

void Settings::_repair_groups() {
    // A hand-edited group that is not a dictionary would hide every key of it: take the defaults back.
    for (auto it = DEFAULTS.begin(); it != DEFAULTS.end(); ++it)
        if (!data[it.key()].is_object()) data[it.key()] = *it;
}

void Settings::load_settings() {
    Files::remove_stale_temps(Paths::user_dir());
    std::string path = Paths::user_path(SAVE_PATH);
    // Without a file the fresh defaults stay as they are, and nothing is written yet.
    if (!Files::exists(path)) return;
    // Too large or too deeply nested counts as broken, like text that does not parse.
    std::optional<Json> parsed = JsonIO::read_file(path);
    if (!parsed || !parsed->is_object()) {
        _keep_corrupt_file_aside(path);
        return;
    }
    // Relies on data still holding the fresh defaults from the constructor.
    deep_merge(data, *parsed);
    // Without this line the current version stamped on the fresh tree would survive the merge, and
    // an old file would skip its migration.
    if (!parsed->contains("_version")) data["_version"] = 1;  // files from before versioning
    // Runs before the migration, which erases from "records" and needs that to be an object.
    _repair_groups();
    _migrate();
}

void Settings::_migrate() {
    const Json& stored = data["_version"];
    // A version that is not a number counts as 1, so the whole migration runs.
    int v = 1;
    if (stored.is_number()) {
        // Clamped before the conversion: a hand-edited -1e300 or NaN must not reach an int cast.
        double real = stored.get<double>();
        v = std::isfinite(real) ? static_cast<int>(std::floor(std::clamp(real, 1.0, double(SETTINGS_VERSION))))
                                : 1;
    }
    // A version above the current one was clamped down to it, so a newer file also stops here and
    // keeps its number.
    if (v >= SETTINGS_VERSION) return;
    std::string preset_id = get_string("drone.preset");
    // The steps run in rising order and fall through: a version 3 file takes the steps below 4, 5,
    // 6 and 7. A later step may overwrite what an earlier one wrote, so their order must stay.
    if (v < 2) {
        _copy_from_preset(stock_preset(preset_id), MIGRATE_V2);
        for (const char* key : {"drone.throttle_mid", "drone.throttle_expo", "drone.tilt_limit"})
            put_path(data, key, default_of(key));
    }
    if (v < 4) {
        _copy_from_preset(_pdict(preset_id), MIGRATE_V4);
        for (const char* key : {"drone.level_strength", "drone.realism"})
            put_path(data, key, default_of(key));
    }
    if (v < 5) _copy_from_preset(stock_preset(preset_id), MIGRATE_V5);
    if (v < 6) _copy_from_preset(stock_preset(preset_id), MIGRATE_V6);
    if (v < 7) data["records"].erase("map_7");
    // Written after all the steps, together with their results, so that the next start does not
    // repeat them over the player's later changes.
    data["_version"] = SETTINGS_VERSION;
    save();
}

void Settings::_apply_phone_start(bool first_run) {
    // Checked at each start on a phone; a source other than the keyboard is kept.
    if (get_string("control.source") == "keyboard") put_path(data, "control.source", "touch");
    // The lighter graphics are set only on the first run, so what the player changes later is not
    // overwritten at the next start.
    if (first_run) {
        put_path(data, "graphics.density", 0.6);
        for (const char* key : {"graphics.ssao", "graphics.ssil", "graphics.ssr", "graphics.gi"})
            put_path(data, key, false);
        put_path(data, "graphics.fog", 450.0);
    }
    save();
}

}  // namespace kestro
