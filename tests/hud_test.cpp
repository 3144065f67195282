/*
 * Checks the flight display's texts, colours, sizes and positions as settings, drone state and
 * time change. The plain tests call HUD's static layout functions, some on a temporary settings
 * store, or drive a lone HUD by hand through bind and process. The HUDTest cases start a real
 * hangar flight, write values into the drone, the settings or Main, and call process before
 * reading the labels, because that is when the display takes new state over. User and data folders
 * are chosen through environment variables, which must be set and reloaded before Settings is
 * created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/ui/label.h"
#include "engine/ui/markup_label.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/race.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"
#include "scripts/video_fx.h"

using namespace kestro;

namespace {

// A settings store in an empty user folder of its own.
struct SettingsInTempDir {
    std::filesystem::path dir;
    std::unique_ptr<Settings> settings;
    SettingsInTempDir() {
        // The counter gives each store in one process its own folder, and the process id keeps
        // parallel test runs apart.
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              ("kestro_hud_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        // The order matters: the variable first, then the reload, and only then the store, so that
        // it sees the new folder.
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        Paths::reload();
        settings = std::make_unique<Settings>();
    }
    ~SettingsInTempDir() {
        // The store is destroyed while its folder and the variable still exist. The last reload
        // then drops the removed folder for the tests that follow.
        settings.reset();
        std::filesystem::remove_all(dir);
        unsetenv("KESTRO_USER_DIR");
        Paths::reload();
    }
};

// Lists the visible items in the order of HUD::ITEMS, separated by spaces, so one string
// comparison covers the whole set.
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
    // "pro" stands for a name that is no preset: it shows the classic set, as does a fresh
    // settings file.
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
    // The store still holds "pro" here, and with no overrides each item sits at the position its
    // table row gives.
    for (const HUD::Item& row : HUD::ITEMS) {
        EXPECT_FLOAT_EQ(l.at(row.id).x, row.x) << row.id;
        EXPECT_FLOAT_EQ(l.at(row.id).y, row.y) << row.id;
    }
}

TEST(HUD, LayoutOverridesTakeOnlyFieldsOfTheRightType) {
    SettingsInTempDir s;
    const double inf = std::numeric_limits<double>::infinity();
    // Written into the data directly rather than through setv, to put mistyped and non-finite
    // values in front of layout().
    s.settings->data["osd"]["items"] = Json{
        {"cross", {{"on", false}}},                               // hidden under every preset
        {"mode", {{"x", 0.3}}},                                   // moved, keeps the preset's visibility
        {"arm", {{"on", "yes"}, {"x", "left"}, {"y", nullptr}}},  // every field mistyped
        {"wind", {{"x", inf}, {"y", 0.2}}},                       // a non-finite x is skipped
        {"race", 5},                                              // not an object
        {"home", {{"on", true}, {"y", 0.5}}},
    };
    // "cross" is on in all three presets and "home" is off in the first two, so the override is
    // seen to work in both directions.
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
    // "full" shows "arm" and "race" by itself, so the mistyped entries leave both visible at their
    // table positions.
    EXPECT_TRUE(l.at("arm").on);
    EXPECT_FLOAT_EQ(l.at("arm").x, 0.0125f);
    EXPECT_FLOAT_EQ(l.at("arm").y, 0.065f);
    EXPECT_FLOAT_EQ(l.at("wind").x, 0.0125f);
    EXPECT_FLOAT_EQ(l.at("wind").y, 0.2f);
    EXPECT_TRUE(l.at("race").on);
    EXPECT_FLOAT_EQ(l.at("race").x, 0.5f);

    // An "osd.items" that is not an object is ignored.
    s.settings->data["osd"]["items"] = Json::object();
    // An empty object overrides nothing, so this is the plain "full" set that the bad values below
    // must also give.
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
    // An unknown name and a non-string both give the first colour. The scale is held between 0.7
    // and 1.6, so 0.5 and 2.0 land on the ends, while a text falls back to 1.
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
    // Font sizes before the scale is applied; "cross" is the largest of the three.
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
    // An alert differs from a note in three ways: a warning sign put before the text, its own
    // colour and 3 s instead of 2.5 s.
    const Case cases[] = {
        {false, "Скриншот: /tmp/a.png", "Скриншот: /tmp/a.png", HUD::NOTE_COLOR, 2.5},
        {true, "МОТОР 2 ОТКАЗАЛ", "⚠ МОТОР 2 ОТКАЗАЛ", HUD::ALERT_COLOR, 3.0},
    };
    for (const Case& c : cases) {
        c.alert ? hud.alert(c.text) : hud.note(c.text);
        EXPECT_EQ(hud.note_text(), c.shown);
        EXPECT_EQ(hud.note_color(), c.color);
        EXPECT_EQ(hud.note_label()->text(), c.shown);
        // Stops 0.1 s short of the limit; the next 0.2 s pass it by 0.1 s.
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
    // Ten seconds are far more than the 0.1 s the note has left, so its survival shows that the
    // timer stands still while unbound.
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
    // x is the left edge up to about a third of the width, the centre in the middle part and the
    // right edge beyond about two thirds: 0.33 gives 330, 0.34 gives 340 - 50 = 290, 0.66 gives
    // 660 - 50 = 610 and 0.67 gives 670 - 100 = 570. Vertically the control is centred: 330 - 10 =
    // 320.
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
    // Positions are rounded to whole pixels. For the first row y is 0.03 * 720 - 10 = 11.6, so 12;
    // at 1080 it is 22.4, so 22. The text alignment follows the same thirds as the anchor.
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
        // A fixed minimum size with an empty text keeps the expected positions independent of the
        // font.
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
    // The display has no tree here and lays out for 1280 x 720, so the middle is 640. Half a pixel
    // of tolerance covers rounding the corner to whole pixels.
    EXPECT_NEAR(l->position().x + l->size().x * 0.5f, 640.0f, 0.5f);
    EXPECT_NEAR(l->position().y + l->size().y * 0.5f, 720.0f * 0.66f, 0.5f);
    EXPECT_EQ(l->horizontal_alignment(), HAlign::Center);
}

namespace {

// The whole top level (services, then Main) in empty folders, and a hangar flight whose drone holds
// still: the display reads what each case writes into the drone.
struct HUDTest : ::testing::Test {
    std::filesystem::path dir;
    SceneTree tree;
    // Plain pointers into the tree, which owns the nodes; they are set in SetUp and valid as long
    // as the tree lives.
    Settings* settings = nullptr;
    Main* main = nullptr;
    HUD* hud = nullptr;
    Drone* drone = nullptr;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("kestro_hud_flight_" + std::to_string(::getpid()));
        // The name carries only the process id, so the tests of one run share it and each must
        // start by clearing what is left there.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "assets");
        setenv("KESTRO_USER_DIR", (dir / "user").c_str(), 1);
        setenv("KESTRO_DATA", dir.c_str(), 1);
        Paths::reload();
        settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        main->start_flight(0, false);  // no race demo: it hides the display
        // Read only after start_flight, so that they point at the objects of this flight.
        hud = main->hud;
        drone = main->drone;
        // With the physics step off, the simulation does not overwrite the values a case writes
        // before the display reads them.
        drone->set_physics_process(false);
        drone->external_sticks = true;
        // Armed, because a disarmed drone puts an arming hint into the centre message.
        drone->armed = true;
    }
    void TearDown() override {
        unsetenv("KESTRO_DATA");
        std::filesystem::remove_all(dir);
    }
    std::string text(const char* id) const { return hud->item_label(id)->text(); }
    Color color(const char* id) const { return hud->item_label(id)->theme_color("font_color"); }
};

}  // namespace

TEST_F(HUDTest, RaceLineShowsTheRecordOfThePlayModesKey) {
    EXPECT_EQ(text("race"), "") << "the hangar's own course is a free flight until a race is set";
    // One gate is enough for a course; the restart makes the race take it over, and the line
    // appears with the next update.
    main->map_meta.gates = {{{0, 2, -20}, {0, 0, -1}, 3.0f}};
    main->restart();
    hud->process(0.016);
    EXPECT_EQ(text("race"), "КРУГ 1  |  ВРЕМЯ 00.00  |  КРУГ 00.00  |  ЛУЧШИЙ --:--  |  РЕКОРД --:--");
    // Two records for map 0 under different keys: play mode "race" reads map_0 and "custom" reads
    // track_0.
    settings->setv("records.map_0", 31.5);
    settings->setv("records.track_0", 29.95);
    struct Case {
        const char* play_mode;
        const char* record;
    };
    for (const Case& c : {Case{"race", "31.50"}, Case{"custom", "29.95"}}) {
        main->play_mode = c.play_mode;
        hud->process(0.016);
        // The record is the last field, so everything from its heading to the end of the line is
        // compared.
        EXPECT_EQ(text("race").substr(text("race").rfind("РЕКОРД ")), std::string("РЕКОРД ") + c.record)
            << c.play_mode;
    }
}

TEST_F(HUDTest, BatteryColoursFollowTheVoltagePerCell) {
    settings->setv("battery.cells", 4);
    struct Case {
        double volts;
        Color color;
    };
    // Divided by 4 cells, 14.84 V is 3.71 and good, 14.8 V is 3.70 and already fair, 13.84 V is
    // 3.46 and still fair, and 13.8 V is 3.45 and poor. Each limit belongs to the worse colour.
    const Case cases[] = {
        {16.8, HUD::GOOD}, {14.84, HUD::GOOD}, {14.8, HUD::FAIR}, {13.84, HUD::FAIR}, {13.8, HUD::POOR}};
    for (const Case& c : cases) {
        drone->phys.voltage = c.volts;
        drone->phys.mah_used = 412.7;
        drone->phys.current_a = 38.4;
        hud->process(0.016);
        EXPECT_EQ(color("volt"), c.color) << c.volts;
        EXPECT_EQ(text("mah"), "412 мАч · 38 А");
    }
    EXPECT_EQ(text("volt"), "13.8 В");

    drone->phys.low_battery = true;
    hud->process(0.1);
    EXPECT_EQ(hud->centre_label()->text(), "!! НИЗКИЙ ЗАРЯД !!");
    // Turning the battery display off empties both items and also hides the warning, although
    // low_battery is still set.
    settings->setv("ui.battery", false);
    hud->process(0.016);
    EXPECT_EQ(text("volt"), "");
    EXPECT_EQ(text("mah"), "");
    EXPECT_FALSE(hud->centre_label()->is_visible());
}

TEST_F(HUDTest, CentreMessageTakesTheFirstWarningThatApplies) {
    struct Case {
        const char* what;
        std::function<void(Drone&)> set;
        const char* text;
    };
    // Several cases set two causes to fix their rank: drowning wins over the crash, and the vortex
    // ring over the low battery. The limits are tested from both sides: a throttle of 0.08 already
    // blocks arming and 0.079 does not, while a ring value of exactly 0.5 stays silent.
    const Case cases[] = {
        {"crash", [](Drone& d) { d.set_crashed(true); }, "КРАХ!\n[R] — перезапуск"},
        {"drowned", [](Drone& d) { d.set_crashed(true), d.phys.in_water = true, d.armed = false; },
         "ДРОН УТОНУЛ!\n[R] — перезапуск"},
        {"throttle up", [](Drone& d) { d.armed = false, d.sticks.throttle = 0.08; },
         "ОПУСТИ ГАЗ В НОЛЬ (сейчас 8%) — иначе арм запрещён"},
        {"throttle down", [](Drone& d) { d.armed = false, d.sticks.throttle = 0.079; }, "ПРОБЕЛ — АРМ"},
        {"ring", [](Drone& d) { d.phys.vrs = 0.51, d.phys.low_battery = true; },
         "!! ВИХРЕВОЕ КОЛЬЦО — ГАЗ И ВПЕРЁД !!"},
        {"ring threshold", [](Drone& d) { d.phys.vrs = 0.5; }, ""},
        {"props",
         [](Drone& d) {
             // The worst propeller is 0.2 in this case and in the next; only the total differs,
             // 0.36 against 0.35, and just the larger one warns.
             d.phys.prop_damage = {0.2, 0.0, 0.16, 0.0};
         },
         "ПРОПЫ ПОГНУТЫ — [R] новые"},
        {"props threshold",
         [](Drone& d) {
             d.phys.prop_damage = {0.2, 0.0, 0.15, 0.0};
         },
         ""},
    };
    for (const Case& c : cases) {
        // Clears what the previous case set. Arming and zero throttle follow, so that only the
        // case's own change can raise a message.
        drone->reset();
        drone->armed = true;
        drone->sticks.throttle = 0.0;
        c.set(*drone);
        hud->process(0.01);
        EXPECT_EQ(hud->centre_label()->text(), c.text) << c.what;
    }
    // A disarmed drone's hint blinks: shown 0.7 s of every second.
    drone->reset();
    // The points are 0.3, 0.8 and 1.1 s, the last being 0.1 s into the next second. The eight
    // updates of 0.01 s above may shift them by 0.08 s at most, which leaves each on the same side
    // of the limits.
    for (const auto& [step, shown] : {std::pair{0.3, true}, std::pair{0.5, false}, std::pair{0.3, true}}) {
        hud->process(step);
        EXPECT_EQ(hud->centre_label()->is_visible(), shown) << step;
    }
}

TEST_F(HUDTest, MotorsShowOnlyWhileSomethingIsWrong) {
    hud->process(0.016);
    EXPECT_FALSE(hud->item_shown("motors"));
    // Indices start at 0 and the display counts from 1, so motor_health[1] appears as the
    // crossed-out 2 and motor_temp[2] colours the 3.
    drone->phys.motor_health[1] = 0.0;
    drone->phys.motor_temp[2] = 101.4;
    drone->phys.prop_damage = {0.35, 0.0, 0.0, 0.1};
    hud->process(0.016);
    ASSERT_TRUE(hud->item_shown("motors"));
    const auto* motors = dynamic_cast<const MarkupLabel*>(hud->element("motors"));
    EXPECT_EQ(motors->markup(),
              "ВИНТЫ  [color=#fd4]●1[/color]  [color=#f44]✕2[/color]  [color=#f93]●3[/color]  "
              "[color=#cf6]●4[/color]   [color=#f93]101°C[/color]");
    drone->reset();
    // A shifted camera alone brings the row up, with all four motors in the normal colour and no
    // temperature.
    drone->phys.cam_tilt_off = 0.02;
    hud->process(0.016);
    EXPECT_TRUE(hud->item_shown("motors")) << "a knocked camera";
    EXPECT_EQ(motors->markup(),
              "ВИНТЫ  [color=#5f5]●1[/color]  [color=#5f5]●2[/color]  "
              "[color=#5f5]●3[/color]  [color=#5f5]●4[/color]");
}

TEST_F(HUDTest, LinkAndHomeReadTheRoot) {
    struct Case {
        float q;
        const char* text;
        Color color;
    };
    // The levels fit a line from -100 at quality 0 to -42 at 1, cut toward zero: 0.25 gives -100 +
    // 14.5 = -85.5, shown as -85.
    const Case cases[] = {
        {1.0f, "LQ 100  ·  -42 дБм", HUD::COLORS[0].color},
        {0.61f, "LQ 61  ·  -64 дБм", HUD::COLORS[0].color},
        {0.5f, "LQ 50  ·  -71 дБм", HUD::FAIR},
        {0.25f, "LQ 25  ·  -85 дБм", HUD::POOR},
        {0.0f, "LQ 0  ·  -100 дБм", HUD::POOR},
    };
    for (const Case& c : cases) {
        main->video_fx->quality = c.q;
        hud->process(0.016);
        EXPECT_EQ(text("link"), c.text) << c.q;
        EXPECT_EQ(color("link"), c.color) << c.q;
    }

    const Vec3 home = main->map_meta.spawn;
    drone->set_rot_q(QuadPhysics::DQuat(1, 0, 0, 0));  // nose toward -z
    struct Place {
        Vec3 offset;
        const char* text;
    };
    // The offset is from home to the drone, so the arrow points the opposite way: 10 m to the
    // right gives a left arrow. Only horizontal distance counts, so 2.9 m aside and 5 m up is
    // still home; (-30, -30) gives 42.4 m, shown as 42.
    const Place places[] = {{{2.9f, 5.0f, 0.0f}, "⌂ ДОМА"},
                            {{10, 0, 0}, "⌂ ← 10 м"},
                            {{0, 0, 20}, "⌂ ↑ 20 м"},
                            {{-30, 0, -30}, "⌂ ↘ 42 м"}};
    for (const Place& p : places) {
        drone->set_pos(DVec3(home + p.offset));
        hud->process(0.016);
        EXPECT_EQ(text("home"), p.text);
    }
}

TEST(HUD, WindArrowPointsWhereTheAirGoes) {
    struct Case {
        DVec3 wind;
        const char* text;
    };
    // +x points right and +z points down, so (1, 0, -1) goes up and right at 1.4 m/s. The last
    // wind, about 0.04 m/s, is too weak to be shown.
    const Case cases[] = {
        {{3.2, 0, 0}, "ВЕТЕР → 3.2 м/с"}, {{-3.2, 0, 0}, "ВЕТЕР ← 3.2 м/с"}, {{0, 0, 2}, "ВЕТЕР ↓ 2.0 м/с"},
        {{0, 0, -2}, "ВЕТЕР ↑ 2.0 м/с"},  {{1, 0, -1}, "ВЕТЕР ↗ 1.4 м/с"},   {{0.03, 0, 0.03}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HUD::wind_text(c.wind), c.text);
}

TEST_F(HUDTest, LayoutFollowsEverySettingsChange) {
    hud->process(0.016);
    EXPECT_TRUE(hud->item_shown("mode"));
    EXPECT_FALSE(hud->item_shown("home"));
    settings->setv("osd.preset", "full");
    settings->setv("osd.items", Json{{"cross", {{"on", false}}}});
    // Beyond the upper end, so the sizes below use 1.6; "red" likewise falls back to the first
    // colour.
    settings->setv("osd.scale", 2.0);
    settings->setv("osd.color", "red");
    hud->process(0.016);
    EXPECT_TRUE(hud->item_shown("home"));
    EXPECT_FALSE(hud->item_shown("cross"));
    EXPECT_EQ(hud->item_label("alt")->theme_font_size(), UIKit::fs(21)) << "13 x 1.6";
    // The hidden item is restyled too, so it has the right size if it is switched on later. 28.8
    // rounds to 29.
    EXPECT_EQ(hud->item_label("cross")->theme_font_size(), UIKit::fs(29)) << "18 x 1.6";
    EXPECT_EQ(color("alt"), HUD::COLORS[0].color);
    EXPECT_EQ(hud->element("thr")->size(), HUD::THR_TRACK * 1.6f);
    drone->phys.throttle_val = 0.5;
    hud->process(0.016);
    // Half throttle fills half of the 216 px track: 216 * 0.5 * 1.6 = 172.8.
    EXPECT_FLOAT_EQ(hud->throttle_fill()->size().x, 216.0f * 0.5f * 1.6f);
}

TEST_F(HUDTest, HorizonFollowsPitchAndRoll) {
    // The horizon is not in the classic set, so the preset has to show it first.
    settings->setv("osd.preset", "full");
    struct Case {
        glm::dvec3 axis;
        double angle;
        Vec2 pitch_roll;  // a nose-up pitch moves the line down; a right roll tips its right end up
    };
    // The axes are unit vectors, as angleAxis needs. Angles come back in radians with their sign:
    // a positive turn about x is nose up, a negative one about z is a roll to the right.
    const Case cases[] = {
        {{1, 0, 0}, 0.2, {0.2f, 0.0f}},
        {{0, 0, 1}, -0.3, {0.0f, -0.3f}},
        {{0, 1, 0}, 1.0, {0.0f, 0.0f}},  // heading alone moves nothing
    };
    for (const Case& c : cases) {
        drone->set_rot_q(glm::angleAxis(c.angle, c.axis));
        hud->process(0.016);
        EXPECT_NEAR(hud->horizon_attitude().x, c.pitch_roll.x, 1e-5);
        EXPECT_NEAR(hud->horizon_attitude().y, c.pitch_roll.y, 1e-5);
    }
    const Control* h = hud->element("horizon");
    EXPECT_TRUE(h->is_visible());
    EXPECT_EQ(h->position(), Vec2(640.0f, 360.0f)) << "its origin exactly at the item's point";
}
