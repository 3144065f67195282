/*
 * Checks the settings store against a real file in a temporary user folder: defaults, dotted
 * paths, migration of older files, broken files, typed reads and drone presets. The store loads
 * its file when constructed, so the folder, and any file a test plants in it, must be in place
 * before the Settings object. Some tests write to s.data directly, which skips the saving and
 * notifying that setv does, to put values in front of the readers. Others compare the tree in
 * memory with the file on disk. Version 7 is the current format throughout.
 */
#include "scripts/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "engine/core/log.h"
#include "engine/io/files.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// Every case gets its own empty user folder.
struct UserDir {
    // The process id keeps test programs running side by side apart, and the counter does so for
    // cases within one process. The variable must be set before reload, which makes Paths take up
    // the new folder.
    UserDir() {
        dir = fs::temp_directory_path() /
              ("kestro_settings_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir);
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        Paths::reload();
    }
    // A Settings declared after the UserDir in a test is destroyed before it, so the folder
    // outlives the store.
    ~UserDir() {
        fs::remove_all(dir);
        unsetenv("KESTRO_USER_DIR");
        Paths::reload();
    }
    std::string file() const { return (dir / Settings::SAVE_PATH).string(); }
    // ASSERT_TRUE returns from this helper alone, which is why it must return void. After a failed
    // write the calling test is marked as failed but runs on.
    void write_file(const std::string& text) const { ASSERT_TRUE(Files::write_atomic(file(), text)); }
    void write_json(const Json& j) const { write_file(j.dump(2)); }
    // A file that is missing or cannot be read gives a null value, so a comparison with the
    // expected tree fails instead of throwing.
    Json on_disk() const { return JsonIO::read_file(file()).value_or(Json()); }

    fs::path dir;
    static inline int counter = 0;
};

}  // namespace

TEST(Settings, FreshStartHoldsDefaultsAndWritesNothing) {
    UserDir u;
    {
        Settings s;
        EXPECT_EQ(Settings::instance(), &s);
        EXPECT_EQ(s.name(), "Settings");
        EXPECT_EQ(s.data["_version"], 7);
        // DEFAULTS holds no version key; the store adds it to its own tree. It is taken out of a
        // copy here so that the rest can be compared as a whole.
        Json without_version = s.data;
        without_version.erase("_version");
        EXPECT_EQ(without_version, Settings::DEFAULTS);
        EXPECT_EQ(Settings::DEFAULTS.size(), 13u);
        EXPECT_FALSE(Files::exists(u.file())) << "nothing is written before the first save";
    }
    // The destructor clears the global pointer, so code that asks for the store later gets null
    // and not a dangling address.
    EXPECT_EQ(Settings::instance(), nullptr);
}

// The fallback comes back when a step is absent or sits below a value that is not an object. A
// path may also stop at a group, as "drone" does, and then yields the whole object. Rows with a
// null fallback show that the value came from the tree.
TEST(Settings, GetvWalksDottedPaths) {
    UserDir u;
    Settings s;
    struct Case {
        const char* key;
        Json fallback;
        Json expected;
    } cases[] = {
        {"drone.mass", nullptr, 0.72},
        {"drone.mass.x", 5, 5},  // a step below a number
        {"nogroup.key", "fb", "fb"},
        {"records.map_3", 0.0, 0.0},
        {"control.invert.roll", nullptr, false},
        {"builder.name", nullptr, "Моя сборка"},
        {"drone", nullptr, Settings::DEFAULTS["drone"]},
    };
    for (const Case& c : cases) EXPECT_EQ(s.getv(c.key, c.fallback), c.expected) << c.key;
}

TEST(Settings, SetvCreatesStepsSavesEveryCallAndNotifies) {
    UserDir u;
    Settings s;
    int notes = 0;
    s.changed.connect([&] {
        ++notes;
        EXPECT_EQ(u.on_disk(), s.data) << "the file is written before listeners run";
    });
    s.setv("a.b.c", 1);
    EXPECT_TRUE(s.data["a"].is_object());
    EXPECT_EQ(s.getv("a.b.c"), 1);
    // drone.mass held a number until now. A step through it replaces the number with an object, so
    // the old value is lost and {"x": 1} takes its place.
    s.setv("drone.mass.x", 1);
    EXPECT_EQ(s.getv("drone.mass"), (Json{{"x", 1}}));
    s.setv("drone.mass.x", 1);  // unchanged value: still saved and notified
    EXPECT_EQ(notes, 3);
    EXPECT_EQ(u.on_disk()["_version"], 7);
}

// The first store's file is loaded twice more. records.map_7 is the telling value: the last
// migration step drops it, so its survival shows that no step ran on a version 7 file.
TEST(Settings, RoundTripKeepsValuesAndUnknownKeys) {
    UserDir u;
    Json saved;
    {
        Settings s;
        s.setv("drone.mode", "horizon");
        s.setv("rates.expo", 0.45);
        s.setv("records.map_2", 41.237);
        s.setv("records.map_7", 50.0);
        s.setv("online.nick", "Пилот");
        s.setv("ui.track", "custom");
        s.setv("control.channels.roll", Json{{"axis", 0}, {"inv", false}});
        saved = s.data;
    }
    Settings again;
    EXPECT_EQ(again.data, saved);
    Settings third;  // a version-7 file is never migrated, however often it loads
    EXPECT_EQ(third.data, saved);
}

// Defaults are merged key by key, not group by group: the file's drone group has just a mass,
// which stays 0.5, while twr is filled in with 5.0. A group found in the file, like extra, is
// kept.
TEST(Settings, MissingKeysOfAnOlderFileComeFromDefaults) {
    UserDir u;
    u.write_json({{"_version", 7}, {"drone", {{"mass", 0.5}}}, {"extra", {{"k", 1}}}});
    Settings s;
    EXPECT_EQ(s.getv("drone.twr"), 5.0);
    EXPECT_EQ(s.getv("drone.mass"), 0.5);
    EXPECT_EQ(s.getv("extra.k"), 1);
    EXPECT_EQ(s.getv("control.invert.yaw"), false);
}

// One old file loaded as each older version: which keys every chain of steps rewrites.
TEST(Settings, MigratesFromEveryOlderVersion) {
    UserDir u;
    // 9.9 differs from every migrated value below, so a field that still reads 9.9 was left alone
    // by the steps that ran.
    const Json base = {{"drone",
                        {{"preset", "racer5"},
                         {"mass", 9.9},
                         {"drag", 9.9},
                         {"drag2", 9.9},
                         {"response", 9.9},
                         {"throttle_mid", 0.5},
                         {"tilt_limit", true},
                         {"level_strength", 1.0},
                         {"realism", false}}},
                       {"battery", {{"cells", 2}}},
                       {"records", {{"map_7", 30.0}, {"map_2", 40.0}}},
                       {"online", {{"nick", "x"}}}};
    // Read a column downwards: where it turns back to the file's value, the step that rewrites it
    // no longer runs. Drag is 0.025 up to version 4 and 9.9 from 5 on, so the step leaving version
    // 4 rewrites it. In the same way version 1 resets throttle_mid and tilt_limit, 3 the mass,
    // response, level_strength and cells, 5 drag2, and 6 drops map_7. A file with no version is
    // treated like version 1, and 5.0 counts as 5.
    struct Case {
        Json version;  // null: the file has no version at all
        double mass, drag, drag2, response, throttle_mid, level_strength;
        int cells;
        bool tilt_limit, map_7_kept;
    } cases[] = {
        {nullptr, 0.58, 0.025, 0.01, 0.045, 0.3, 5.0, 6, false, false},
        {1, 0.58, 0.025, 0.01, 0.045, 0.3, 5.0, 6, false, false},
        {2, 0.58, 0.025, 0.01, 0.045, 0.5, 5.0, 6, true, false},
        {3, 0.58, 0.025, 0.01, 0.045, 0.5, 5.0, 6, true, false},
        {4, 9.9, 0.025, 0.01, 9.9, 0.5, 1.0, 2, true, false},
        {5.0, 9.9, 9.9, 0.01, 9.9, 0.5, 1.0, 2, true, false},
        {6, 9.9, 9.9, 9.9, 9.9, 0.5, 1.0, 2, true, false},
        {7, 9.9, 9.9, 9.9, 9.9, 0.5, 1.0, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + c.version.dump());
        Json file_json = base;
        if (!c.version.is_null()) file_json["_version"] = c.version;
        u.write_json(file_json);
        // Kept as raw text because the check for a current file is that its bytes stay the same,
        // not just its parsed values.
        std::string before = Files::read_text(u.file()).value();
        Settings s;
        EXPECT_DOUBLE_EQ(s.getv("drone.mass").get<double>(), c.mass);
        EXPECT_DOUBLE_EQ(s.getv("drone.drag").get<double>(), c.drag);
        EXPECT_DOUBLE_EQ(s.getv("drone.drag2").get<double>(), c.drag2);
        EXPECT_DOUBLE_EQ(s.getv("drone.response").get<double>(), c.response);
        EXPECT_DOUBLE_EQ(s.getv("drone.throttle_mid").get<double>(), c.throttle_mid);
        EXPECT_DOUBLE_EQ(s.getv("drone.level_strength").get<double>(), c.level_strength);
        EXPECT_EQ(s.get_int("battery.cells"), c.cells);
        EXPECT_EQ(s.getv("drone.tilt_limit"), c.tilt_limit);
        EXPECT_EQ(s.getv("records").contains("map_7"), c.map_7_kept);
        // The step that drops map_7 must leave the other records and the nickname alone, whatever
        // version the file started from.
        EXPECT_EQ(s.getv("records.map_2"), 40.0);
        EXPECT_EQ(s.getv("online.nick"), "x");
        if (c.map_7_kept) {
            EXPECT_EQ(Files::read_text(u.file()).value(), before) << "a current file is not rewritten";
        } else {
            EXPECT_EQ(u.on_disk(), s.data) << "a migrated tree is saved at once";
            EXPECT_EQ(u.on_disk()["_version"], 7);
        }
    }
}

// The record's changed numbers differ from the stock ones, so each result shows its source. Mass,
// twr and response come from the record. Drag ends at 0.03 and drag2 at 0.013, which are neither
// the record's 0.5 and 0.4 nor racer5's 0.025 and 0.01, but the values that an unknown preset id
// gives.
TEST(Settings, Version3BuildTakesTheBuilderRecordButStockDrag) {
    UserDir u;
    Json record = Settings::stock_preset("racer5");
    record["title"] = "Моя";
    record["mass"] = 1.23;
    record["twr"] = 8.5;
    record["response"] = 0.07;
    record["drag"] = 0.5;
    record["drag2"] = 0.4;
    u.write_json({{"_version", 3}, {"drone", {{"preset", "build"}}}, {"builder", {{"preset", record}}}});
    Settings s;
    EXPECT_EQ(s.getv("drone.mass"), 1.23);
    EXPECT_EQ(s.getv("drone.twr"), 8.5);
    EXPECT_EQ(s.getv("drone.response"), 0.07);
    EXPECT_EQ(s.getv("drone.drag"), 0.03);
    EXPECT_EQ(s.getv("drone.drag2"), 0.013);
}

TEST(Settings, CorruptFileIsKeptAsideAndDefaultsStand) {
    UserDir u;
    // Some of these are valid JSON, like the array and the number, but the top level must be an
    // object, so they count as broken too.
    const char* bad[] = {"{\"drone\": {\"mass\": 1", "[1, 2]", "42", "", "\xff\xfe garbage"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        u.write_file(bad[i]);
        Settings s;
        EXPECT_EQ(s.getv("drone.mass"), 0.72);
        // The broken file is moved away, and no new one appears until the first save.
        EXPECT_FALSE(Files::exists(u.file()));
        // Earlier copies stay in the folder between passes, so the names run .bad, .bad1, .bad2
        // and so on up to .bad4.
        std::string kept = u.file() + (i == 0 ? ".bad" : ".bad" + std::to_string(i));
        EXPECT_EQ(Files::read_text(kept).value_or("<none>"), bad[i]) << "every broken file is kept";
        s.setv("drone.mode", "angle");
        EXPECT_EQ(u.on_disk()["drone"]["mode"], "angle");
        fs::remove(u.file());
    }
}

TEST(Settings, HostileFilesAreKeptAsideNeverOverwritingAKeptCopy) {
    UserDir u;
    // Brackets 160000 levels deep can exhaust the stack of a parser that recurses once per level,
    // so loading has to stop before that.
    std::string nested(160000, '[');
    nested += std::string(160000, ']');
    // Well-formed JSON, but the padding alone fills the size limit and the 11 bytes around it go
    // over.
    std::string huge = "{\"pad\": \"" + std::string(JsonIO::MAX_FILE_BYTES, 'x') + "\"}";
    // Kept copies .bad and .bad1 to .bad99 are all taken: the next one goes to .bad100.
    Files::write_atomic(u.file() + ".bad", std::string("old"));
    for (int n = 1; n <= 99; ++n) Files::write_atomic(u.file() + ".bad" + std::to_string(n), std::string("old"));
    const std::string* cases[] = {&nested, &huge};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        u.write_file(*cases[i]);
        std::string log;
        Log::set_capture(&log);
        Settings s;
        // The log holds a pointer to a string local to this pass, so the capture must end before
        // that string goes away.
        Log::set_capture(nullptr);
        EXPECT_EQ(s.getv("drone.mass"), 0.72);
        // The first pass takes .bad100 and the second .bad101.
        std::string kept = u.file() + ".bad" + std::to_string(100 + i);
        EXPECT_EQ(Files::read_bytes(kept).value_or(Bytes()).size(), cases[i]->size());
        EXPECT_NE(log.find(kept), std::string::npos) << log;
    }
    EXPECT_EQ(Files::read_text(u.file() + ".bad99").value_or(""), "old");
}

// Numbers below 7 migrate even when negative or fractional, while 1e300 counts as not older and
// keeps its map_7. Both huge values lie outside the range of int, where a plain C++ conversion is
// undefined, so the range has to be checked before converting.
TEST(Settings, VersionFieldsOutOfRangeMigrateFromTheStart) {
    UserDir u;
    for (double v : {-1e300, -1.0, 0.5, 1e300}) {
        SCOPED_TRACE(v);
        u.write_json({{"_version", v}, {"records", {{"map_7", 5.0}}}});
        Settings s;
        bool older = v < 7;
        EXPECT_EQ(s.getv("records.map_7", nullptr).is_null(), older) << "the last step runs for older files";
        if (older) {
            EXPECT_EQ(s.data["_version"], 7);
        }
    }
}

// Removal needs both a matching name and enough age: old_tmp has both, young_tmp has the name but
// was just written, and notes.tmp is old but has a different name. Writing sets the time to now,
// so the two files are aged after they are written.
TEST(Settings, StaleTemporaryFilesOfADeadCopyAreRemovedAtStart) {
    UserDir u;
    std::string old_tmp = u.file() + ".123.0.abc.kestro-tmp";
    std::string young_tmp = u.file() + ".124.0.abc.kestro-tmp";
    std::string other = (u.dir / "notes.tmp").string();
    for (const std::string* f : {&old_tmp, &young_tmp, &other}) Files::write_atomic(*f, std::string("x"));
    fs::last_write_time(old_tmp, fs::file_time_type::clock::now() - std::chrono::minutes(11));
    fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::minutes(11));
    Settings s;
    EXPECT_FALSE(Files::exists(old_tmp));
    EXPECT_TRUE(Files::exists(young_tmp)) << "another running copy may be writing it";
    EXPECT_TRUE(Files::exists(other)) << "not one of ours";
}

// One bad group does not cost the others: drone and records go back to their defaults, while the
// valid rates.rc of 1.4 stays.
TEST(Settings, GroupThatIsNotADictionaryTakesItsDefaults) {
    UserDir u;
    u.write_json({{"_version", 7}, {"drone", 5}, {"records", "x"}, {"rates", {{"rc", 1.4}}}});
    Settings s;
    EXPECT_EQ(s.getv("drone"), Settings::DEFAULTS["drone"]);
    EXPECT_TRUE(s.getv("records").is_object());
    EXPECT_EQ(s.getv("rates.rc"), 1.4);
}

// An unusable number is replaced by the key's default, not clamped to the nearest limit: -2 cells
// reads as 4, and map 99 as 0. Whole-number keys also accept a float such as 3.0.
TEST(Settings, TypedReadersFallBackOnUnusableValues) {
    UserDir u;
    Settings s;
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* key;
        Json stored;
        double expected;
    } numbers[] = {
        {"battery.cells", 0, 4},       {"battery.cells", 3.0, 3}, {"battery.cells", -2, 4},
        {"drone.mass", "heavy", 0.72}, {"drone.mass", NaN, 0.72}, {"drone.mass", -1.0, 0.72},
        {"drone.mass", 1.1, 1.1},      {"rates.super", 1.0, 0.7}, {"drone.twr", Json::object(), 5.0},
        {"ui.last_map", 2.0, 2},       {"ui.last_map", 99, 0},    {"drone.response", 0.0, 0.055},
    };
    for (const Case& c : numbers) {
        // The cases write into the same store, so the groups they touch are put back first;
        // otherwise one case's bad value would still be there in the next.
        s.data["drone"] = Settings::DEFAULTS["drone"];
        s.data["battery"] = Settings::DEFAULTS["battery"];
        s.data["rates"] = Settings::DEFAULTS["rates"];
        s.data["ui"] = Settings::DEFAULTS["ui"];
        std::string key = c.key;
        size_t dot = key.find('.');
        // Splits at the first dot, "drone.mass" into "drone" and "mass", and writes past setv.
        // This also lets NaN, which JSON text cannot hold, reach the reader.
        s.data[key.substr(0, dot)][key.substr(dot + 1)] = c.stored;
        EXPECT_DOUBLE_EQ(s.get_number(c.key), c.expected) << c.key << " = " << c.stored.dump();
    }
    s.data["battery"]["cells"] = 3.6;
    EXPECT_EQ(s.get_int("battery.cells"), 4) << "whole numbers round";
    // records.map_4 has no default of its own, so the caller's fallback stands until a number is
    // stored.
    EXPECT_EQ(s.get_number("records.map_4", 0.0), 0.0);
    s.data["records"]["map_4"] = 33.5;
    EXPECT_EQ(s.get_number("records.map_4", 0.0), 33.5);
    // A value of the wrong type is not converted: the text "yes" and the number 3 both give way to
    // the defaults, true and "acro".
    s.data["drone"]["realism"] = "yes";
    EXPECT_TRUE(s.get_bool("drone.realism"));
    s.data["drone"]["mode"] = 3;
    EXPECT_EQ(s.get_string("drone.mode"), "acro");
    EXPECT_EQ(s.get_string("ui.track", "std"), "std");
}

TEST(Settings, ReadTakesTheDefaultsWhenNoStoreExistsOrTheValueIsUnusable) {
    // The first half is about reading with no store, so a store left over from elsewhere would
    // make its results meaningless; ASSERT stops the test in that case.
    ASSERT_EQ(Settings::instance(), nullptr);
    EXPECT_DOUBLE_EQ(Settings::read<double>("drone.mass"), 0.72);
    EXPECT_EQ(Settings::read<int>("battery.cells"), 4);
    EXPECT_TRUE(Settings::read<bool>("control.auto_arm"));
    EXPECT_EQ(Settings::read<std::string>("camera.view"), "fpv");
    EXPECT_EQ(Settings::read<Json>("control.channels"), Json::object());
    EXPECT_EQ(Settings::read<double>("records.map_2"), 0.0) << "keys without a default read as nothing";
    EXPECT_EQ(Settings::read<std::string>("ui.track"), "");

    UserDir u;
    Settings s;
    s.data["drone"]["mass"] = "heavy";
    s.data["battery"]["cells"] = 99;
    // A stored 0 is a number, not a boolean, so it does not read as false: the default, true, is
    // returned.
    s.data["control"]["auto_arm"] = 0;
    s.data["records"]["map_2"] = 41.5;
    s.data["ui"]["track"] = "custom";
    s.data["control"]["channels"] = {{"roll", {{"axis", 0}}}};
    EXPECT_DOUBLE_EQ(Settings::read<double>("drone.mass"), 0.72);
    EXPECT_EQ(Settings::read<int>("battery.cells"), 4) << "out of range";
    EXPECT_TRUE(Settings::read<bool>("control.auto_arm"));
    EXPECT_DOUBLE_EQ(Settings::read<double>("records.map_2"), 41.5);
    EXPECT_EQ(Settings::read<std::string>("ui.track"), "custom");
    EXPECT_EQ(Settings::read<Json>("control.channels")["roll"]["axis"], 0);
}

// An unknown id, and "build" without a builder record, both give the same fallback preset. With a
// record, "build" takes the record's values: mass 1.5 and 5 cells as changed above, and the rest,
// such as twr 3.4, from the cinelifter it was copied from.
TEST(Settings, ApplyPresetWritesItsValuesOnceAndKeepsTheRest) {
    UserDir u;
    Json builder = Settings::stock_preset("cinelifter");
    builder["title"] = "Сборка";
    builder["mass"] = 1.5;
    builder["cells"] = 5;
    struct Case {
        const char* id;
        Json builder_preset;
        double mass, twr, drag, drag2, response, capacity;
        int cells;
        double cam_angle, fov;
    } cases[] = {
        {"racer5", Json::object(), 0.58, 7.0, 0.025, 0.01, 0.045, 1100.0, 6, 35.0, 95.0},
        {"tinywhoop", Json::object(), 0.026, 2.6, 0.08, 0.05, 0.11, 300.0, 1, 15.0, 80.0},
        {"nonexistent", Json::object(), 0.72, 5.0, 0.03, 0.013, 0.055, 1300.0, 4, 30.0, 90.0},
        {"build", Json::object(), 0.72, 5.0, 0.03, 0.013, 0.055, 1300.0, 4, 30.0, 90.0},
        {"build", builder, 1.5, 3.4, 0.045, 0.022, 0.09, 3000.0, 5, 20.0, 85.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each store loads what the previous case saved. A preset that failed to write one of its
        // keys would therefore show the last preset's number.
        Settings s;
        s.data["builder"]["preset"] = c.builder_preset;
        s.data["drone"]["mode"] = "angle";
        s.data["rates"]["rc"] = 1.3;
        int notes = 0;
        s.changed.connect([&] { ++notes; });
        s.apply_preset(c.id);
        // Many keys change, but listeners hear of it once.
        EXPECT_EQ(notes, 1);
        // The id is stored as asked for, even when it is unknown and the numbers come from the
        // fallback preset.
        EXPECT_EQ(s.getv("drone.preset"), c.id);
        EXPECT_DOUBLE_EQ(s.get_number("drone.mass"), c.mass);
        EXPECT_DOUBLE_EQ(s.get_number("drone.twr"), c.twr);
        EXPECT_DOUBLE_EQ(s.get_number("drone.drag"), c.drag);
        EXPECT_DOUBLE_EQ(s.get_number("drone.drag2"), c.drag2);
        EXPECT_DOUBLE_EQ(s.get_number("drone.response"), c.response);
        EXPECT_DOUBLE_EQ(s.get_number("battery.capacity"), c.capacity);
        EXPECT_EQ(s.get_int("battery.cells"), c.cells);
        EXPECT_DOUBLE_EQ(s.get_number("camera.angle"), c.cam_angle);
        EXPECT_DOUBLE_EQ(s.get_number("camera.fov"), c.fov);
        EXPECT_EQ(s.getv("drone.mode"), "angle");
        EXPECT_EQ(s.getv("rates.rc"), 1.3);
        EXPECT_EQ(u.on_disk(), s.data);
    }
}

TEST(Settings, PresetLookupsResolveBuildAndUnknownIds) {
    UserDir u;
    Settings s;
    // The order of the list is fixed here as well as its contents, so inserting or moving a preset
    // fails this test.
    const char* order[] = {"tinywhoop", "freestyle5", "racer5", "cinelifter"};
    ASSERT_EQ(Settings::PRESETS.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(Settings::PRESETS[i].id, order[i]);
    EXPECT_EQ(s.preset_title("racer5"), "Гоночный 5\"");
    EXPECT_EQ(s.preset_title("build"), "5\" фристайл");
    s.data["builder"]["preset"] = {{"title", "без phys"}};
    EXPECT_EQ(s.preset_title("build"), "5\" фристайл") << "a builder record needs phys";
    s.data["builder"]["preset"] = {{"title", "Моя"}, {"phys", {{"arm_r", 0.2}}}, {"scale", 1.4}};
    EXPECT_EQ(s.preset_title("build"), "Моя");
    EXPECT_EQ(s.preset_param("build", "scale"), 1.4);
    EXPECT_EQ(s.preset_param("build", "motor_pitch"), 1.0);
    // An unknown id resolves to the fallback preset, which answers with 1.0, so the caller's 3.0
    // is not used. The last check shows when a caller's fallback does apply: a known preset that
    // lacks the key.
    EXPECT_EQ(s.preset_param("unknown", "scale", 3.0), 1.0);
    EXPECT_EQ(s.preset_get("tinywhoop", "phys")["prop_pitch"], 0.045);
    EXPECT_FALSE(s.preset_get("racer5", "phys").contains("prop_pitch"));
    EXPECT_EQ(s.preset_get("racer5", "none", 7), 7);
}

// reset must put the version into the tree it saves. Without it the next load would take the file
// for an old one and run every step, and the last step would drop the map_7 record of 12.0 that is
// checked at the end.
TEST(Settings, ResetGivesACurrentTreeThatIsNotMigratedAgain) {
    UserDir u;
    {
        Settings s;
        s.setv("drone.mass", 3.0);
        int notes = 0;
        s.changed.connect([&] { ++notes; });
        s.reset();
        EXPECT_EQ(notes, 1);
        EXPECT_EQ(s.getv("drone.mass"), 0.72);
        EXPECT_EQ(u.on_disk()["_version"], 7);
        s.data["records"]["map_7"] = 12.0;
        // Needed because writing to s.data directly does not save.
        s.save();
    }
    Settings again;
    EXPECT_EQ(again.getv("records.map_7"), 12.0);
}

// A save goes to a temporary file that is then renamed over the real one. Stopping before the
// rename leaves the old file whole, so the disk keeps 1.0 while the running store holds 2.0.
TEST(Settings, FailedSaveKeepsTheOldFileAndTheNewValueForTheRun) {
    UserDir u;
    Settings s;
    s.setv("drone.mass", 1.0);
    Files::fail_writes_before_rename(true);
    s.setv("drone.mass", 2.0);
    // The switch is static and outlives this test, so it must be turned off again or later saves
    // in the same process would fail too.
    Files::fail_writes_before_rename(false);
    EXPECT_EQ(s.getv("drone.mass"), 2.0);
    EXPECT_EQ(u.on_disk()["drone"]["mass"], 1.0);
}
