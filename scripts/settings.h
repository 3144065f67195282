#pragma once

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/io/json_io.h"

namespace kestro {

// The one configuration store of the game: the settings tree, its file, the stock drone presets.
// Created before everything else; reachable through instance() while it lives.
class Settings : public Node {
public:
    static constexpr int SETTINGS_VERSION = 7;
    static constexpr const char* SAVE_PATH = "fpv_settings.json";

    struct Preset {
        std::string id;
        Json record;
    };
    // 13 groups of defaults; a fresh tree is a copy of it plus "_version".
    static const Json DEFAULTS;
    // Stock presets in the order every list shows them.
    static const std::vector<Preset> PRESETS;

    Settings();
    ~Settings() override;
    static Settings* instance();

    // Dotted paths, group first: "drone.mass", "control.invert.roll", "records.map_3".
    Json getv(const std::string& key, const Json& fallback = nullptr) const;
    // Creates missing steps, saves the whole file, then emits changed.
    void setv(const std::string& key, const Json& value);

    // The one way the game reads a setting: the stored value when a reader can use it (type, finite,
    // range), else the key's default from DEFAULTS, and false, 0 or "" for keys without one
    // ("records.map_3", "ui.track"). Before the store exists every key reads as its default.
    // T is bool, int, float, double, std::string or Json (the stored value of any type).
    template <class T>
    static T read(const std::string& key);

    // The key's entry in DEFAULTS, or null for a key without one.
    static Json default_of(const std::string& key);

    // The same readers on this store; keys without a default give the fallback.
    double get_number(const std::string& key, double fallback = 0.0) const;
    int get_int(const std::string& key, int fallback = 0) const;
    bool get_bool(const std::string& key, bool fallback = false) const;
    std::string get_string(const std::string& key, const std::string& fallback = "") const;

    void apply_preset(const std::string& preset_id);
    std::string preset_title(const std::string& preset_id) const;
    double preset_param(const std::string& preset_id, const std::string& key, double fallback = 1.0) const;
    Json preset_get(const std::string& preset_id, const std::string& key,
                    const Json& fallback = nullptr) const;
    // The stock record of an id, or "freestyle5" when no stock preset has that id.
    static const Json& stock_preset(const std::string& preset_id);

    void reset();
    // Writes the file atomically; no notification.
    void save();
    void load_settings();

    Signal<> changed;
    Json data;

private:
    static Json fresh_tree();
    static void deep_merge(Json& dst, const Json& src);
    const Json& _pdict(const std::string& preset_id) const;
    void _keep_corrupt_file_aside(const std::string& path);
    void _repair_groups();
    void _migrate();
    void _apply_phone_start(bool first_run);
    void _copy_from_preset(const Json& preset, const std::vector<std::pair<const char*, const char*>>& keys);
};

template <>
bool Settings::read<bool>(const std::string& key);
template <>
int Settings::read<int>(const std::string& key);
template <>
float Settings::read<float>(const std::string& key);
template <>
double Settings::read<double>(const std::string& key);
template <>
std::string Settings::read<std::string>(const std::string& key);
template <>
Json Settings::read<Json>(const std::string& key);

}  // namespace kestro
