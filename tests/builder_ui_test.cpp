/*
 * Drives the drone builder screen through its own controls and checks what it shows, what reaches
 * the settings tree and what reaches the settings file. Those are separate stages: a picker edit
 * lands in the tree at once, while the file is written by saving a build, flying it, deleting one,
 * or an explicit save of the store. BuilderFixture joins a settings store to an open builder and
 * counts change notifications and closings, so a test can tell a silent edit from an announced
 * one. Most tests pick by visible title, emit a button's signal, then compare figures, stored keys
 * or file contents; the last samples rendered pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/tab_container.h"
#include "scripts/builder_ui.h"
#include "scripts/drone_builder.h"
#include "scripts/settings.h"
#include "scripts/settings_ui.h"
#include "scripts/ui_kit.h"
#include "tests/screen_fixture.h"
#include "tests/ui_shot.h"

using namespace kestro;
using kestro::test::find_control;
namespace fs = std::filesystem;

namespace {

// The builder as the settings screen opens it, over a settings store given its stored values.
struct BuilderFixture : test::ScreenFixture {
    // The counter is connected before open(), so anything the screen announced while being built
    // would be counted. Values from the stored callback go in earlier, through ScreenFixture, and
    // therefore do not show up in changes.
    explicit BuilderFixture(const std::function<void(Settings&)>& stored = nullptr) : ScreenFixture(stored) {
        settings->changed.connect([this] { ++changes; });
        open();
    }
    // May be called again once a screen has closed: builder then points at the new one, while
    // closed and changes keep adding up over the whole test. The screen can be inspected as soon
    // as this returns, because settle() has already run.
    void open() {
        builder = ui.root->add(std::make_unique<BuilderUI>());
        builder->closed.connect([this] {
            ++closed;
            showing = false;
        });
        showing = true;
        settle();
    }
    // The settings file as a new run would load it: the store is made anew from the file.
    void restart() {
        // A screen that closed itself must not be freed a second time, which is why showing guards
        // this. The queued frees are carried out before the new store is made, so the old and the
        // new store are never in the tree together.
        if (showing) builder->queue_free();
        settings->queue_free();
        settle();
        settings = ui.tree.root()->emplace_child<Settings>();
        // Puts the new store ahead of its siblings under the root. The changed signal is not
        // reconnected to it, so changes no longer counts anything after a restart.
        ui.tree.root()->move_child(settings, 0);
        open();
    }
    // Matches the whole label, symbols and double spaces included. A label that changes on screen
    // makes this find nothing, and the callers use the result without a null check.
    Button* button(const std::string& text) {
        return find_control<Button>(builder, [&](Button& b) { return b.text() == text; });
    }
    OptionButton* picker(BuilderUI::Picker p) { return builder->picker(p); }
    std::string shown(BuilderUI::Picker p) {
        OptionButton* o = picker(p);
        return o->item_text(o->selected());
    }
    // Picks by visible title instead of index, since the entries of the part lists depend on the
    // frame. With equal titles the first one would win, and a title that is absent fails the test
    // without stopping it.
    void choose(BuilderUI::Picker p, std::string title) {
        OptionButton* o = picker(p);
        for (int i = 0; i < o->item_count(); ++i)
            if (o->item_text(i) == title) {
                o->select(i);
                // select() is followed by the signal so that the screen's handler runs as it would
                // for a user's pick; the dependent lists, figures and stored parts are then up to
                // date after settle().
                o->item_selected.emit(i);
                settle();
                return;
            }
        ADD_FAILURE() << "no entry " << title;
    }
    std::string value(int row) { return builder->figure_value(row)->text(); }
    Color value_colour(int row) { return builder->figure_value(row)->theme_color("font_color"); }
    // Returns the raw entries of the list, so an empty store gives one element, the placeholder
    // text, and not an empty vector.
    std::vector<std::string> saved_entries() {
        std::vector<std::string> out;
        for (int i = 0; i < builder->saved_picker()->item_count(); ++i)
            out.push_back(builder->saved_picker()->item_text(i));
        return out;
    }
    void type_name(const std::string& name) { builder->name_field()->set_text(name); }
    // Reads the disk anew on each call. A file that cannot be read gives a null Json, so a lookup
    // in it compares unequal to the expected text and the test fails at that comparison.
    Json file() { return JsonIO::read_file((user / Settings::SAVE_PATH).string()).value_or(Json()); }

    BuilderUI* builder = nullptr;
    int changes = 0;
    int closed = 0;
    // True from open() until the closed signal arrives; restart() depends on it to know whether
    // builder still has to be freed.
    bool showing = false;
};

// Alpha is left out of the comparison, and the tolerance absorbs float rounding in the theme
// colours.
bool same_colour(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f;
}

// Makes a parts record under the same keys the store uses. The camera tilt is left out, so the
// screen has to supply it.
Json build(const char* frame, const char* motor, const char* prop, const char* battery, bool gopro) {
    return {{"frame", frame}, {"motor", motor}, {"prop", prop}, {"battery", battery}, {"gopro", gopro}};
}

}  // namespace

TEST(BuilderUI, FirstOpeningShowsTheDefaultBuild) {
    BuilderFixture f;
    EXPECT_EQ(f.shown(BuilderUI::FRAME), "Фристайл 5″");
    EXPECT_EQ(f.shown(BuilderUI::MOTOR), "2207 · 2450KV (4S)");
    EXPECT_EQ(f.shown(BuilderUI::PROP), "5×4.3×3");
    EXPECT_EQ(f.shown(BuilderUI::BATTERY), "4S 1300 мАч");
    EXPECT_EQ(f.picker(BuilderUI::FRAME)->item_count(), 5);
    EXPECT_EQ(f.picker(BuilderUI::PROP)->item_count(), 6);
    EXPECT_TRUE(f.builder->camera_box()->checked());
    EXPECT_FALSE(f.builder->camera_box()->disabled());
    auto* tilt = find_control<HSlider>(f.builder);
    ASSERT_NE(tilt, nullptr);
    EXPECT_DOUBLE_EQ(tilt->value(), 30.0);
    EXPECT_DOUBLE_EQ(tilt->max_value(), 55.0);
    // Listed in the order of the figure rows. The loop runs to FIGURE_COUNT, so a new row needs an
    // entry here, or the array is read past its end. Row 2 is the thrust ratio whose colour is
    // checked below, and row 3 is the motor speed.
    const char* figures[] = {"709 г", "1.52 кг", "8.5 : 1", "29700 об/мин", "≈ 7.8 мин", "≈ 151 км/ч"};
    for (int i = 0; i < BuilderUI::FIGURE_COUNT; ++i) EXPECT_EQ(f.value(i), figures[i]) << i;
    EXPECT_TRUE(same_colour(f.value_colour(2), UIKit::C_OK));
    EXPECT_FALSE(f.builder->warning_line()->is_visible());
    EXPECT_EQ(f.builder->name_field()->text(), "Моя сборка");
    EXPECT_EQ(f.saved_entries(), std::vector<std::string>{"сохранённых сборок нет"});
    EXPECT_TRUE(f.builder->saved_picker()->disabled());
    // Not flying the build yet: only the formula note.
    EXPECT_EQ(f.builder->info_line()->text().rfind("Числа — настоящие формулы", 0), 0u);
    EXPECT_EQ(f.changes, 0) << "opening writes nothing through the store";
}

// A frame change has to replace the parts that no longer fit. The camera box is disabled but keeps
// its tick, so the choice is still there when a larger frame comes back. The shortened lists show
// that the pickers offer fitting parts, not the whole catalogue.
TEST(BuilderUI, TinyWhoopSwitchesThePickersAndDropsTheCamera) {
    BuilderFixture f;
    f.choose(BuilderUI::FRAME, "Тинивуп 65 мм");
    EXPECT_EQ(f.shown(BuilderUI::MOTOR), "0802 · 19000KV");
    EXPECT_EQ(f.shown(BuilderUI::PROP), "31 мм, 4 лопасти");
    EXPECT_EQ(f.shown(BuilderUI::BATTERY), "1S 300 мАч");
    EXPECT_EQ(f.picker(BuilderUI::MOTOR)->item_count(), 1);
    EXPECT_EQ(f.picker(BuilderUI::PROP)->item_count(), 1);
    EXPECT_EQ(f.picker(BuilderUI::BATTERY)->item_count(), 2);
    EXPECT_TRUE(f.builder->camera_box()->disabled());
    EXPECT_TRUE(f.builder->camera_box()->checked()) << "still showing its state";
    EXPECT_EQ(f.value(0), "38 г");
    EXPECT_EQ(f.value(2), "2.0 : 1");
    EXPECT_TRUE(same_colour(f.value_colour(2), UIKit::C_WARN));
    EXPECT_TRUE(f.builder->warning_line()->is_visible());
    EXPECT_EQ(f.builder->warning_line()->text(), "Вялый: для фристайла мало тяги.");
    // The edit is in the tree at once, not in the file.
    EXPECT_EQ(f.settings->getv("builder.parts.frame"), "whoop65");
    EXPECT_EQ(f.settings->getv("builder.parts.motor"), "0802");
    // Edits change the tree without a notification, so listeners of the store hear nothing while
    // the user is still trying parts out.
    EXPECT_EQ(f.changes, 0);

    // Back to a five-inch frame: the parts become that frame's first fits, the camera counts again.
    f.choose(BuilderUI::FRAME, "Гоночная 5″ (лёгкая)");
    EXPECT_EQ(f.shown(BuilderUI::MOTOR), "2207 · 2450KV (4S)");
    EXPECT_EQ(f.shown(BuilderUI::PROP), "3×4.5×3");
    EXPECT_EQ(f.shown(BuilderUI::BATTERY), "4S 650 мАч");
    EXPECT_FALSE(f.builder->camera_box()->disabled());
}

// The colour must come from the unrounded ratio. 3.96 and 4.005 are both printed as "4.0 : 1", yet
// the first stays in the warning colour and the second is green; comparing the printed or rounded
// value would paint both alike.
TEST(BuilderUI, RatioTurnsGreenAtFourNotAtWhatRoundsToIt) {
    struct Case {
        Json parts;
        const char* text;
        Color colour;
    };
    const Case cases[] = {
        {build("cine3", "1404", "3045", "4s850", true), "4.0 : 1", UIKit::C_WARN},     // 3.96
        {build("lr7", "2806", "5040", "6s1300", false), "4.0 : 1", UIKit::C_OK},       // 4.005
        {build("cine3", "1404", "3045", "4s650", true), "4.3 : 1", UIKit::C_OK},       // 4.26
        {build("free5", "2207_6s", "3045", "4s1300", true), "0.7 : 1", UIKit::C_WARN}  // too heavy
    };
    for (const Case& c : cases) {
        BuilderFixture f([&](Settings& s) { s.data["builder"]["parts"] = c.parts; });
        EXPECT_EQ(f.value(2), c.text) << c.parts.dump();
        EXPECT_TRUE(same_colour(f.value_colour(2), c.colour)) << c.parts.dump();
    }
    // Uses the third record again, the lighter battery on the same small frame. Its speed row has
    // to carry the note about the power limit after the number, so the whole string is compared.
    BuilderFixture limited([&](Settings& s) { s.data["builder"]["parts"] = cases[2].parts; });
    EXPECT_EQ(limited.value(3), "38400 об/мин  (упор в мощность)");
}

TEST(BuilderUI, SavesReplacesLoadsAndDeletesBuilds) {
    BuilderFixture f;
    // Typed names stop at 24 letters, Cyrillic ones too.
    f.ui.click(test::UIFixture::centre(*f.builder->name_field()));
    f.ui.type("Ъ");
    EXPECT_EQ(f.builder->name_field()->text(), "Моя сборкаЪ");
    // The field already holds 11 letters, so of the 25 typed here only 13 fit. The limit counts
    // letters and not bytes: each of these takes two bytes in UTF-8, and a byte limit would cut
    // the name far earlier.
    f.ui.type("абвгдеёжзийклмнопрстуфхцч");
    EXPECT_EQ(f.builder->name_field()->buffer().length(), 24u);
    f.type_name("   ");
    f.button("СОХРАНИТЬ")->pressed.emit();
    EXPECT_EQ(f.changes, 0) << "an empty name saves nothing";
    EXPECT_TRUE(f.builder->saved_picker()->disabled());

    f.choose(BuilderUI::BATTERY, "4S 650 мАч");
    // The name is trimmed before it becomes a key, which is why the file is later searched for it
    // without spaces. A name of spaces alone, as above, trims down to nothing and is refused.
    f.type_name("  Лёгкая  ");
    f.button("СОХРАНИТЬ")->pressed.emit();
    f.choose(BuilderUI::FRAME, "Дальнолёт 7″");
    f.type_name("Дальняя");
    f.button("СОХРАНИТЬ")->pressed.emit();
    // The order is by name and not by time of saving: the build saved second comes first. The
    // selection has to follow the saved build to its place, here index 0, and not point at the end
    // of the list.
    EXPECT_EQ(f.saved_entries(), (std::vector<std::string>{"Дальняя", "Лёгкая"}));
    EXPECT_EQ(f.builder->saved_picker()->selected(), 0) << "the build just saved";
    EXPECT_FALSE(f.builder->saved_picker()->disabled());
    EXPECT_EQ(f.file()["builder"]["name"], "Дальняя");
    EXPECT_EQ(f.file()["builder"]["saved"]["Лёгкая"]["battery"], "4s650");

    // The same name again replaces that build.
    f.choose(BuilderUI::BATTERY, "6S 3000 мАч Li-Ion");
    // The name field still holds the name of the last save, so this press goes to the same key and
    // the count stays at two.
    f.button("СОХРАНИТЬ")->pressed.emit();
    EXPECT_EQ(f.saved_entries().size(), 2u);
    EXPECT_EQ(f.settings->getv("builder.saved.Дальняя.battery"), "6s3000");

    // Loading shows the build and its name without making it the stored name.
    f.builder->saved_picker()->select(1);
    // Loading takes the entry selected in the list; selecting alone changes no part. The loaded
    // parts become the current ones in the tree, while builder.name keeps the last saved name, so
    // the name field and the stored name differ from here on.
    f.button("ЗАГРУЗИТЬ")->pressed.emit();
    f.settle();
    EXPECT_EQ(f.shown(BuilderUI::FRAME), "Фристайл 5″");
    EXPECT_EQ(f.shown(BuilderUI::BATTERY), "4S 650 мАч");
    EXPECT_EQ(f.builder->name_field()->text(), "Лёгкая");
    EXPECT_EQ(f.builder->saved_picker()->selected(), 1);
    EXPECT_EQ(f.settings->getv("builder.name"), "Дальняя");
    EXPECT_EQ(f.settings->getv("builder.parts.battery"), "4s650");

    // Deletes the selected entry, index 1. The second press works without a new selection because
    // the list moves to an entry that remains. After that only the placeholder is left, and it
    // must not be taken for a build.
    f.button("✕")->pressed.emit();
    EXPECT_EQ(f.saved_entries(), std::vector<std::string>{"Дальняя"});
    f.button("✕")->pressed.emit();
    EXPECT_EQ(f.saved_entries(), std::vector<std::string>{"сохранённых сборок нет"});
    EXPECT_TRUE(f.builder->saved_picker()->disabled());
    EXPECT_TRUE(f.file()["builder"]["saved"].empty());
    // Nothing left to load or delete.
    const int before = f.changes;
    f.button("ЗАГРУЗИТЬ")->pressed.emit();
    f.button("✕")->pressed.emit();
    EXPECT_EQ(f.changes, before);
    // The last loaded build stays on screen: deleting its saved entry does not touch the current
    // parts.
    EXPECT_EQ(f.shown(BuilderUI::FRAME), "Фристайл 5″");
}

// Flying does several things in one press: it stores the parts and name, writes a preset made from
// them, selects that preset and closes. A blank name falls back to the default one here, whereas
// saving a build refuses it.
TEST(BuilderUI, FlyingStoresTheBuildAndSelectsIt) {
    BuilderFixture f;
    f.choose(BuilderUI::FRAME, "Тинивуп 65 мм");
    f.type_name("  ");
    f.button("►  ЛЕТАТЬ НА ЭТОЙ СБОРКЕ")->pressed.emit();
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.builder->parent(), nullptr) << "the screen takes itself out";
    // Listeners of the store should react once to a complete drone, so the steps before the preset
    // is applied have to stay silent.
    EXPECT_EQ(f.changes, 1) << "one notification, from apply_preset";
    const Json saved = f.file();
    EXPECT_EQ(saved["drone"]["preset"], "build");
    EXPECT_EQ(saved["builder"]["name"], "Моя сборка");
    EXPECT_EQ(saved["builder"]["parts"]["frame"], "whoop65");
    EXPECT_EQ(saved["builder"]["preset"]["title"], "Сборка: Моя сборка");
    EXPECT_EQ(f.settings->preset_title("build"), "Сборка: Моя сборка");
    // For these same parts the panel shows a ratio of 2.0 : 1, so the stored twr is a different
    // number and neither can stand in for the other. Mass is stored in kilograms: the 38 g on
    // screen becomes 0.038.
    EXPECT_DOUBLE_EQ(Settings::read<double>("drone.twr"), 2.6);
    EXPECT_DOUBLE_EQ(Settings::read<double>("drone.mass"), 0.038);
    EXPECT_EQ(Settings::read<int>("battery.cells"), 1);
    f.settle();

    // Opening again tells which build is being flown.
    f.open();
    EXPECT_EQ(f.builder->info_line()->text().rfind("Сейчас ты летаешь на сборке «Моя сборка». Числа", 0), 0u);
}

TEST(BuilderUI, LeavingWithoutFlyingKeepsTheEditsButNotTheDrone) {
    BuilderFixture f;
    f.choose(BuilderUI::FRAME, "Синевуп 3″ (защита)");
    // Only the signal is emitted; the box itself is not changed. The unticked box after reopening
    // therefore comes from the stored value and not from leftover control state.
    f.builder->camera_box()->toggled.emit(false);
    f.button("←  НАЗАД")->pressed.emit();
    EXPECT_EQ(f.closed, 1);
    f.settle();
    EXPECT_EQ(f.changes, 0);
    // The edited parts live beside the flown drone in the tree. Until the fly button is pressed,
    // the preset and mass in use stay those of the drone chosen before.
    EXPECT_EQ(Settings::read<std::string>("drone.preset"), "freestyle5");
    EXPECT_DOUBLE_EQ(Settings::read<double>("drone.mass"), 0.72);
    EXPECT_FALSE(fs::exists(f.user / Settings::SAVE_PATH)) << "no save of its own";

    f.open();
    EXPECT_EQ(f.shown(BuilderUI::FRAME), "Синевуп 3″ (защита)");
    EXPECT_FALSE(f.builder->camera_box()->checked());
    // The store's next save carries the edit to the file.
    f.settings->save();
    EXPECT_EQ(f.file()["builder"]["parts"]["frame"], "cine3");
}

TEST(BuilderUI, StoredBuildsSurviveARestartAndBrokenEntries) {
    BuilderFixture f;
    f.choose(BuilderUI::PROP, "5×4×2 (экономные)");
    f.type_name("Эконом");
    f.button("СОХРАНИТЬ")->pressed.emit();
    // Flying closes the screen, so restart() has only the store to free. Both the saved list and
    // the flown preset must then come back from the file alone.
    f.button("►  ЛЕТАТЬ НА ЭТОЙ СБОРКЕ")->pressed.emit();
    f.settle();
    f.restart();
    EXPECT_EQ(f.saved_entries(), std::vector<std::string>{"Эконом"});
    EXPECT_EQ(f.shown(BuilderUI::PROP), "5×4×2 (экономные)");
    EXPECT_EQ(f.builder->name_field()->text(), "Эконом");
    EXPECT_EQ(Settings::read<std::string>("drone.preset"), "build");
    EXPECT_EQ(f.settings->preset_title("build"), "Сборка: Эконом");

    // A hand-edited file: entries of the wrong kind are passed over, the good ones stay.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Json builder;
        std::vector<std::string> saved;
        const char* frame;
        bool gopro;
        double tilt;
    };
    // Each field is judged by itself. In the second case the frame is kept, while a number for
    // gopro and a text for the tilt fall back to true and 30; a saved entry with nothing but a
    // frame still counts as a build. In the third, gopro keeps its false although the tilt beside
    // it is replaced.
    const Case cases[] = {
        {"parts and saved not records",
         {{"parts", "free5"}, {"saved", Json::array({1})}},
         {"сохранённых сборок нет"},
         "Фристайл 5″",
         true,
         30.0},
        {"one saved entry broken",
         {{"parts", {{"frame", "lr7"}, {"gopro", 1}, {"cam_angle", "steep"}}},
          {"saved", {{"a", 5}, {"b", {{"frame", "cine3"}}}, {"c", "x"}}}},
         {"b"},
         "Дальнолёт 7″",
         true,
         30.0},
        {"a tilt that is not finite",
         {{"parts", {{"gopro", false}, {"cam_angle", nan}}}},
         {"сохранённых сборок нет"},
         "Фристайл 5″",
         false,
         30.0},
    };
    for (const Case& c : cases) {
        BuilderFixture broken([&](Settings& s) { s.data["builder"] = c.builder; });
        EXPECT_EQ(broken.saved_entries(), c.saved) << c.what;
        EXPECT_EQ(broken.shown(BuilderUI::FRAME), c.frame) << c.what;
        EXPECT_EQ(broken.builder->camera_box()->checked(), c.gopro) << c.what;
        EXPECT_DOUBLE_EQ(find_control<HSlider>(broken.builder)->value(), c.tilt) << c.what;
        // Loading and flying are pressed as well, because a bad value could pass the display and
        // still reach the drone. With the placeholder selected the load does nothing; in the
        // second case it loads the entry that has only a frame.
        broken.builder->saved_picker()->select(0);
        broken.button("ЗАГРУЗИТЬ")->pressed.emit();
        broken.button("►  ЛЕТАТЬ НА ЭТОЙ СБОРКЕ")->pressed.emit();
        const Json preset = broken.settings->getv("builder.preset");
        EXPECT_TRUE(std::isfinite(preset["cam_angle"].get<double>())) << c.what;
        EXPECT_TRUE(std::isfinite(Settings::read<double>("camera.angle"))) << c.what;
        broken.settle();
    }
    // A saved entry of the wrong kind is kept in the file while the others change.
    BuilderFixture keeps([&](Settings& s) { s.data["builder"]["saved"] = {{"a", 5}}; });
    keeps.type_name("Новая");
    keeps.button("СОХРАНИТЬ")->pressed.emit();
    EXPECT_EQ(keeps.file()["builder"]["saved"]["a"], 5);
    // The entry that is not a record is hidden from the list but must survive the rewrite of the
    // file, so saving may not rebuild the section from the visible entries.
    EXPECT_EQ(keeps.saved_entries(), std::vector<std::string>{"Новая"});
}

// Titles differ in length from frame to frame, and a panel sized by its current text would jump
// with each pick. The frames and the parts each one offers are walked through and compared with
// the width at opening.
TEST(BuilderUI, PartsPanelKeepsItsWidthWhateverTheFrame) {
    BuilderFixture f;
    auto* panel = find_control<Control>(f.builder, [](Control& c) { return c.name() == "Parts"; });
    ASSERT_NE(panel, nullptr);
    const float width = panel->size().x;
    EXPECT_GE(width, 470.0f);
    for (const DroneBuilder::Frame& frame : DroneBuilder::FRAMES) {
        f.choose(BuilderUI::FRAME, frame.title);
        for (int p = BuilderUI::MOTOR; p < BuilderUI::PICKER_COUNT; ++p)
            for (int i = 0; i < f.picker(BuilderUI::Picker(p))->item_count(); ++i) {
                // The text is read from the live list, since each frame choice refills it; the
                // item count is asked again on every pass for the same reason.
                f.choose(BuilderUI::Picker(p), f.picker(BuilderUI::Picker(p))->item_text(i));
                EXPECT_FLOAT_EQ(panel->size().x, width) << frame.id << " " << p << " " << i;
            }
    }
    // Nor when a short name takes the place of the empty list's entry.
    f.type_name("Я");
    f.button("СОХРАНИТЬ")->pressed.emit();
    f.settle();
    EXPECT_FLOAT_EQ(panel->size().x, width);
}

// Between the first two calls capacity times cells grows 60-fold, from 300 to 18000, but the
// length only 5.6-fold, from 22.5 to 126 at this arm. The middle battery gives the plain 0.9 of
// the arm.
TEST(BuilderUI, BatteryDrawingKeepsItsLimits) {
    const float arm = 100.0f;
    EXPECT_FLOAT_EQ(BuilderUI::battery_length(300, 1, arm), 0.25f * 0.9f * arm);
    EXPECT_FLOAT_EQ(BuilderUI::battery_length(3000, 6, arm), 1.4f * 0.9f * arm);
    EXPECT_FLOAT_EQ(BuilderUI::battery_length(1300, 4, arm), 1.0f * 0.9f * arm);
}

TEST(BuilderUI, SettingsScreenHostsItAndRebuildsWhenItCloses) {
    test::ScreenFixture f;
    auto* screen = f.ui.root->add(std::make_unique<SettingsUI>());
    screen->open();
    f.settle();
    screen->open_builder();
    f.settle();
    auto* builder = find_control<BuilderUI>(screen);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(screen->child(screen->child_count() - 1), builder) << "over the tabs";
    EXPECT_TRUE(builder->global_rect().size == Vec2(1280.0f, 720.0f));
    // Clicks on it never reach the tabs below.
    f.ui.click({297.0f, 116.0f});
    f.ui.click({364.0f, 116.0f});
    f.ui.click({572.0f, 116.0f});  // between the two panels: the backdrop alone
    f.settle();
    EXPECT_EQ(screen->tabs()->current_tab(), 0);
    // Moves off the first tab on purpose: finding tab 0 after the builder closes then shows that
    // the screen was rebuilt, and not merely left as it was.
    screen->tabs()->set_current_tab(2);
    find_control<Button>(builder, [](Button& b) {
        return b.text() == "►  ЛЕТАТЬ НА ЭТОЙ СБОРКЕ";
    })->pressed.emit();
    f.settle();
    EXPECT_EQ(find_control<BuilderUI>(screen), nullptr);
    EXPECT_EQ(screen->tabs()->current_tab(), 0) << "rebuilt";
    // The rebuilt preset list offers the build and selects it.
    auto* preset = find_control<OptionButton>(screen, [](OptionButton& o) {
        // The count is tested first, so entry 4 is asked for only in a list that has it; shorter
        // lists on the screen are passed over.
        return o.item_count() == 5 && o.item_text(4) == "Сборка: Моя сборка";
    });
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->selected(), 4);
}

// The sample points are computed from the same geometry as the drawing, so a change to the
// scheme's scale or layout has to be repeated here. Without a GL context the test is skipped, not
// failed.
TEST(BuilderUI, Screenshots) {
    test::OverlayShot shot(1280, 720);
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    struct Case {
        const char* file;
        Json parts;
        bool camera, ducts;
    };
    const Case cases[] = {{"builder_default.png", Json::object(), true, false},
                          {"builder_whoop.png", {{"frame", "whoop65"}}, false, true}};
    for (const Case& c : cases) {
        BuilderFixture f([&](Settings& s) { s.data["builder"]["parts"] = c.parts; });
        shot.take(
            f.ui, [&] { f.settle(); }, f.data.path, c.file);
        const Rect2 r = f.builder->scheme()->global_rect();
        const Vec2 centre = r.center();
        // The backdrop outside the panels, the battery at the centre.
        EXPECT_NEAR(shot.at(4, 700).x, 0.03f, 0.02f) << c.file;
        const Vec3 battery = shot.at(int(centre.x), int(centre.y));
        EXPECT_GT(battery.z, 0.6f) << c.file;
        EXPECT_LT(battery.x, 0.45f) << c.file;
        // The camera: a near-white block just above the battery (beside the forward mark), only when fitted.
        const double arm_px = DroneBuilder::frame(c.parts.value("frame", "free5")).arm * (r.size.y / 2.0) /
                              (0.16 + 0.0889 + 0.01);
        const DroneBuilder::Battery& b =
            DroneBuilder::battery(DroneBuilder::fix(c.parts)["battery"].get<std::string>());
        const float len = BuilderUI::battery_length(b.mah, b.cells, float(arm_px));
        const Vec3 cam = shot.at(int(centre.x + arm_px * 0.1), int(centre.y - len / 2.0f - arm_px * 0.19));
        // Compares two truths, so the test fails both when a fitted camera is missing and when one
        // is drawn on a frame that has none. The ring check below works the same way.
        EXPECT_EQ(cam.x > 0.8f && cam.z > 0.8f, c.camera) << c.file;
        // The duct ring just outside the propeller disc, on the front-right motor (screen angle 315°).
        const double prop_px = DroneBuilder::prop(DroneBuilder::fix(c.parts)["prop"].get<std::string>()).d *
                               0.0254 / 2.0 * (r.size.y / 2.0) / (0.16 + 0.0889 + 0.01);
        // Screen y grows downwards, so the negative y is what puts this motor at the front; 0.7071
        // is the cosine of 45°.
        const Vec2 motor = centre + Vec2(0.7071f, -0.7071f) * float(arm_px);
        const Vec3 ring = shot.at(int(motor.x + prop_px + 3.0), int(motor.y));
        EXPECT_EQ(ring.x > 0.45f && ring.z > 0.5f, c.ducts) << c.file;
    }
}
