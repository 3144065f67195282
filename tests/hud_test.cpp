#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/io/paths.h"
#include "engine/ui/label.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/race.h"
#include "scripts/settings.h"

using namespace kestro;

namespace {

// A settings store in an empty user folder of its own.
struct SettingsInTempDir {
    std::filesystem::path dir;
    std::unique_ptr<Settings> settings;
    SettingsInTempDir() {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("kestro_hud_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        Paths::reload();
        settings = std::make_unique<Settings>();
    }
    ~SettingsInTempDir() {
        settings.reset();
        std::filesystem::remove_all(dir);
        unsetenv("KESTRO_USER_DIR");
        Paths::reload();
    }
};

std::string shown_ids(const HUD::Layout& layout) {
    std::string out;
    for (const HUD::Item& row : HUD::ITEMS)
        if (layout.at(row.id).on) out += std::string(out.empty() ? "" : " ") + row.id;
    return out;
}

}  // namespace

TEST(HUD, LayoutShowsThePresetsItems) {
    SettingsInTempDir s;
    const std::string classic = "cross mode arm wind race time link motors volt mah max speed alt thr";
    EXPECT_EQ(shown_ids(HUD::layout()), classic) << "a fresh settings file";
    struct Case {
        const char* preset;
        const char* shown;
    };
    const Case cases[] = {
        {"min", "cross race time volt"},
        {"race", "cross arm race time link motors volt speed thr"},
        {"classic", classic.c_str()},
        {"full", "cross mode arm wind race time link home horizon motors volt mah max speed alt thr"},
        {"pro", classic.c_str()},
    };
    for (const Case& c : cases) {
        s.settings->setv("osd.preset", c.preset);
        EXPECT_EQ(shown_ids(HUD::layout()), c.shown) << c.preset;
    }
    const HUD::Layout l = HUD::layout();
    for (const HUD::Item& row : HUD::ITEMS) {
        EXPECT_FLOAT_EQ(l.at(row.id).x, row.x) << row.id;
        EXPECT_FLOAT_EQ(l.at(row.id).y, row.y) << row.id;
    }
}

TEST(HUD, LayoutOverridesTakeOnlyFieldsOfTheRightType) {
    SettingsInTempDir s;
    const double inf = std::numeric_limits<double>::infinity();
    s.settings->data["osd"]["items"] = Json{
        {"cross", {{"on", false}}},                               // hidden under every preset
        {"mode", {{"x", 0.3}}},                                   // moved, keeps the preset's visibility
        {"arm", {{"on", "yes"}, {"x", "left"}, {"y", nullptr}}},  // every field mistyped
        {"wind", {{"x", inf}, {"y", 0.2}}},                       // a non-finite x is skipped
        {"race", 5},                                              // not an object
        {"home", {{"on", true}, {"y", 0.5}}},
    };
    for (const char* preset : {"min", "classic", "full"}) {
        s.settings->data["osd"]["preset"] = preset;
        HUD::Layout l;
        ASSERT_NO_THROW(l = HUD::layout());
        EXPECT_FALSE(l.at("cross").on) << preset;
        EXPECT_TRUE(l.at("home").on) << preset;
        EXPECT_FLOAT_EQ(l.at("home").y, 0.5f);
    }
    const HUD::Layout l = HUD::layout();  // "full"
    EXPECT_FLOAT_EQ(l.at("mode").x, 0.3f);
    EXPECT_FLOAT_EQ(l.at("mode").y, 0.03f);
    EXPECT_TRUE(l.at("arm").on);
    EXPECT_FLOAT_EQ(l.at("arm").x, 0.0125f);
    EXPECT_FLOAT_EQ(l.at("arm").y, 0.065f);
    EXPECT_FLOAT_EQ(l.at("wind").x, 0.0125f);
    EXPECT_FLOAT_EQ(l.at("wind").y, 0.2f);
    EXPECT_TRUE(l.at("race").on);
    EXPECT_FLOAT_EQ(l.at("race").x, 0.5f);

    // An "osd.items" that is not an object is ignored.
    s.settings->data["osd"]["items"] = Json::object();
    const std::string stock = shown_ids(HUD::layout());
    for (const Json& bad : {Json::array({1, 2}), Json("cross"), Json(3.0)}) {
        s.settings->data["osd"]["items"] = bad;
        EXPECT_EQ(shown_ids(HUD::layout()), stock) << bad.dump();
    }
}

TEST(HUD, ColourAndScaleFallBackToTheirStockValues) {
    SettingsInTempDir s;
    struct Case {
        Json color;
        Json scale;
        Color want_color;
        float want_scale;
    };
    const Case cases[] = {
        {"mint", 1.0, HUD::COLORS[1].color, 1.0f},
        {"amber", 0.5, HUD::COLORS[2].color, 0.7f},
        {"red", 2.0, HUD::COLORS[0].color, 1.6f},
        {5, "big", HUD::COLORS[0].color, 1.0f},
    };
    for (const Case& c : cases) {
        s.settings->data["osd"]["color"] = c.color;
        s.settings->data["osd"]["scale"] = c.scale;
        EXPECT_EQ(HUD::osd_color(), c.want_color) << c.color.dump();
        EXPECT_FLOAT_EQ(HUD::osd_scale(), c.want_scale) << c.scale.dump();
    }
    EXPECT_EQ(HUD::base_px("cross"), 18);
    EXPECT_EQ(HUD::base_px("max"), 11);
    EXPECT_EQ(HUD::base_px("alt"), 13);
}

TEST(HUD, NotesAndAlertsRunOutAndBindClearsThem) {
    HUD hud;
    Drone drone;
    RaceRecord race;
    EXPECT_FALSE(hud.visible());
    hud.bind(&drone, "АНГАР", &race, 0);
    EXPECT_TRUE(hud.visible());

    struct Case {
        bool alert;
        const char* text;
        const char* shown;
        Color color;
        double seconds;
    };
    const Case cases[] = {
        {false, "Скриншот: /tmp/a.png", "Скриншот: /tmp/a.png", HUD::NOTE_COLOR, 2.5},
        {true, "МОТОР 2 ОТКАЗАЛ", "⚠ МОТОР 2 ОТКАЗАЛ", HUD::ALERT_COLOR, 3.0},
    };
    for (const Case& c : cases) {
        c.alert ? hud.alert(c.text) : hud.note(c.text);
        EXPECT_EQ(hud.note_text(), c.shown);
        EXPECT_EQ(hud.note_color(), c.color);
        EXPECT_EQ(hud.note_label()->text(), c.shown);
        hud.process(c.seconds - 0.1);
        EXPECT_EQ(hud.note_text(), c.shown) << "still shown just before its time";
        hud.process(0.2);
        EXPECT_EQ(hud.note_text(), "") << c.text;
        EXPECT_EQ(hud.note_label()->text(), "");
    }

    // A new note replaces the one shown and restarts the timer with its own length.
    hud.alert("A");
    hud.process(2.0);
    hud.note("B");
    hud.process(2.4);
    EXPECT_EQ(hud.note_text(), "B");

    // A note still shown when the flight ended is gone at the next bind.
    hud.unbind();
    EXPECT_FALSE(hud.visible());
    hud.process(10.0);
    EXPECT_EQ(hud.note_text(), "B") << "an unbound display does not update";
    hud.bind(&drone, "ЛЕС", &race, 1);
    EXPECT_EQ(hud.note_text(), "");
    EXPECT_EQ(hud.map_name(), "ЛЕС");
    EXPECT_EQ(hud.map_id(), 1);
}

TEST(HUD, PlaceAnchorsByTheHorizontalFraction) {
    struct Case {
        float x;
        float left;  // expected left edge for a 100 x 20 control on 1000 x 500
    };
    const Case cases[] = {{0.33f, 330.0f}, {0.34f, 290.0f}, {0.5f, 450.0f}, {0.66f, 610.0f}, {0.67f, 570.0f}};
    for (const Case& c : cases) {
        const Vec2 p = HUD::place({100, 20}, {c.x, 0.66f}, {1000, 500});
        EXPECT_FLOAT_EQ(p.x, c.left) << c.x;
        EXPECT_FLOAT_EQ(p.y, 320.0f);
    }
}

TEST(HUD, PlacedControlsFollowTheWindowSize) {
    struct Case {
        float x, y;
        Vec2 viewport;
        Vec2 pos;  // of a 100 x 20 label
        HAlign align;
    };
    const Case cases[] = {
        {0.0125f, 0.03f, {1280, 720}, {16, 12}, HAlign::Left},
        {0.0125f, 0.03f, {1920, 1080}, {24, 22}, HAlign::Left},
        {0.5f, 0.955f, {1280, 720}, {590, 678}, HAlign::Center},
        {0.5f, 0.955f, {1920, 1080}, {910, 1021}, HAlign::Center},
        {0.89f, 0.065f, {1280, 720}, {1039, 37}, HAlign::Right},
        {0.89f, 0.065f, {1920, 1080}, {1609, 60}, HAlign::Right},
    };
    for (const Case& c : cases) {
        Label l("");
        l.set_custom_minimum_size({100, 20});
        HUD::place(l, c.x, c.y, c.viewport);
        EXPECT_EQ(l.size(), Vec2(100, 20));
        EXPECT_EQ(l.position(), c.pos) << c.x << " " << c.viewport.x;
        EXPECT_EQ(l.horizontal_alignment(), c.align);
    }
}

TEST(HUD, NoteLineIsCentredUnderTheMiddle) {
    HUD hud;
    Drone drone;
    RaceRecord race;
    hud.bind(&drone, "АНГАР", &race, 0);
    hud.note("★ НОВЫЙ РЕКОРД КАРТЫ: 29.95 ★");
    hud.process(0.016);
    const Label* l = hud.note_label();
    EXPECT_GE(l->size().x, HUD::NOTE_MIN_WIDTH);
    EXPECT_NEAR(l->position().x + l->size().x * 0.5f, 640.0f, 0.5f);
    EXPECT_NEAR(l->position().y + l->size().y * 0.5f, 720.0f * 0.66f, 0.5f);
    EXPECT_EQ(l->horizontal_alignment(), HAlign::Center);
}
