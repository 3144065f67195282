/*
 * Drives the settings screen as a player would and compares the widgets' state, the text they show
 * and the values that land in the settings store. A fixture builds and opens the screen over a
 * store that a test may fill beforehand, and its helpers find widgets by their visible Russian
 * captions, so a caption changed in the screen must be changed here too. User actions are
 * simulated by emitting widget signals and then calling settle(), and some of them make the screen
 * rebuild its tabs. Widgets should therefore be looked up again after such an action instead of
 * being kept in a pointer. The last test renders the tabs and samples pixels, and is skipped
 * without a GL context.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <functional>

#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "scripts/osd_editor.h"
#include "scripts/settings.h"
#include "scripts/settings_ui.h"
#include "scripts/ui_kit.h"
#include "tests/screen_fixture.h"
#include "tests/ui_shot.h"

using namespace kestro;
using kestro::test::find_control;
namespace fs = std::filesystem;

namespace {

// Collects the controls of type T in the subtree under `n`, `n` itself included, parents before
// their children. The walk is a std::function because a plain lambda has no name by which to call
// itself. The raw pointers are owned by the tree, so they are valid only as long as their nodes.
template <class T>
std::vector<T*> all_controls(Node* n) {
    std::vector<T*> out;
    std::function<void(Node*)> walk = [&](Node* at) {
        if (auto* c = dynamic_cast<T*>(at)) out.push_back(c);
        for (auto& child : at->children()) walk(child.get());
    };
    walk(n);
    return out;
}

// The settings screen as the game builds it, opened.
struct SettingsFixture : test::ScreenFixture {
    // The base constructor receives `stored` and completes before the signals are connected here,
    // so values it puts in the store do not count in `changes`. Connecting before open() matters
    // too: whatever opening writes or emits is recorded, and the test that opening stores nothing
    // relies on that.
    explicit SettingsFixture(const std::function<void(Settings&)>& stored = nullptr) : ScreenFixture(stored) {
        screen = ui.root->add(std::make_unique<SettingsUI>());
        screen->closed.connect([this] { log.push_back("closed"); });
        screen->open_calib.connect([this] { log.push_back("open_calib"); });
        settings->changed.connect([this] { ++changes; });
        screen->open();
        settle();
    }
    // Takes the pages to be the tab container's direct children, in tab order.
    Control* page(int tab) { return dynamic_cast<Control*>(screen->tabs()->child(size_t(tab))); }
    // The row whose caption label reads `caption`, on any tab.
    Control* row(const std::string& caption) {
        // The match is on the whole caption. A row is simply the control that holds the caption
        // label, so a row's widget and read-out must live under that same parent for the helpers
        // below to reach them.
        Label* l = find_control<Label>(screen, [&](Label& x) { return x.text() == caption; });
        return l ? l->parent_control() : nullptr;
    }
    template <class T>
    T* in_row(const std::string& caption) {
        Control* r = row(caption);
        // Accepts the first T inside the row, so a row with two widgets of one type would give the
        // one the search meets first. A missing row gives null.
        return r ? find_control<T>(r, [](T&) { return true; }) : nullptr;
    }
    // The value read-out of a slider row: its last label.
    Label* readout(const std::string& caption) {
        Control* r = row(caption);
        // Depends on the order of the row's children: if something other than a label comes last,
        // the cast gives null.
        return r ? dynamic_cast<Label*>(r->child(r->child_count() - 1)) : nullptr;
    }
    CheckBox* check(const std::string& caption) {
        // A check box carries its caption as its own text, so it is searched for directly and not
        // through a row's label.
        return find_control<CheckBox>(screen, [&](CheckBox& c) { return c.text() == caption; });
    }
    Button* button(const std::string& text) {
        return find_control<Button>(screen, [&](Button& b) {
            // A check box would also match as a Button, hence the cast that leaves it out. The
            // full text must match, so "СБРОСИТЬ" does not find "СБРОСИТЬ ВСЁ", and a button in a
            // hidden part of the tree does not count.
            return b.text() == text && b.is_visible_in_tree() && !dynamic_cast<CheckBox*>(&b);
        });
    }
    void press(const std::string& text) {
        Button* b = button(text);
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement. The same goes for choose().
        ASSERT_NE(b, nullptr) << text;
        b->pressed.emit();
        settle();
    }
    void choose(const std::string& caption, int index) {
        OptionButton* o = in_row<OptionButton>(caption);
        ASSERT_NE(o, nullptr) << caption;
        // Sends the signal a pick by the player would send. The index is not checked against the
        // list here, so the caller must pass an existing entry.
        o->item_selected.emit(index);
        settle();
    }
    bool has_text(const std::string& text) {
        return find_control<Label>(screen, [&](Label& l) { return l.text() == text; }) != nullptr;
    }

    SettingsUI* screen = nullptr;
    std::vector<std::string> log;
    int changes = 0;
};

// Decides how a row is found, read and changed. Slider and Whole are both an HSlider, but differ
// in the number type the store must hold afterwards: real for the first, integer for the second.
enum class W { Slider, Whole, Check, Options };

// One settings row, its stored value and the value expected after the change. `min`, `max` and
// `step` matter only to the two slider kinds, and `shown` is not read for a check box. `written`
// follows from the kind: the slider's `max`, the opposite of a stored bool, or the id behind the
// last list entry.
struct RowCase {
    int tab;
    const char* caption;
    const char* key;
    W widget;
    double min, max, step;
    Json stored;        // put in the store before the screen opens
    const char* shown;  // slider read-out, or the selected entry's text
    Json written;       // after the user moves the slider to its end, toggles, or picks the last entry
};

// Every row of every tab; the stick source "joy" shows the transmitter rows.
const RowCase ROW_CASES[] = {
    {0, "Мёртвая зона стиков", "control.deadband", W::Slider, 0.0, 0.2, 0.01, 0.05, "0.05", 0.2},
    {0, "Кнопка/тумблер АРМ (№)", "control.arm_button", W::Whole, 0, 19, 1, 3, "3", 19},
    {0, "Инвертировать: Крен", "control.invert.roll", W::Check, 0, 0, 0, false, "", true},
    {0, "Инвертировать: Тангаж", "control.invert.pitch", W::Check, 0, 0, 0, false, "", true},
    {0, "Инвертировать: Рыскание", "control.invert.yaw", W::Check, 0, 0, 0, false, "", true},
    {0, "Инвертировать: Газ", "control.invert.throttle", W::Check, 0, 0, 0, true, "", false},
    {0, "Авто-АРМ при старте заезда", "control.auto_arm", W::Check, 0, 0, 0, true, "", false},
    {0, "Авто-перезапуск после краха (3 с)", "control.auto_restart", W::Check, 0, 0, 0, true, "", false},
    {1, "RC Rate (крен/тангаж)", "rates.rc", W::Slider, 0.2, 2.5, 0.01, 1.0, "1.00", 2.5},
    {1, "Super Rate (крен/тангаж)", "rates.super", W::Slider, 0.0, 0.9, 0.01, 0.7, "0.70", 0.9},
    {1, "Экспо (крен/тангаж)", "rates.expo", W::Slider, 0.0, 0.85, 0.01, 0.3, "0.30", 0.85},
    {1, "RC Rate (рыскание)", "rates.rc_yaw", W::Slider, 0.2, 2.5, 0.01, 1.0, "1.00", 2.5},
    {1, "Super Rate (рыскание)", "rates.super_yaw", W::Slider, 0.0, 0.9, 0.01, 0.65, "0.65", 0.9},
    {1, "Экспо (рыскание)", "rates.expo_yaw", W::Slider, 0.0, 0.85, 0.01, 0.3, "0.30", 0.85},
    {2, "Масса, кг", "drone.mass", W::Slider, 0.02, 3.0, 0.001, 0.026, "0.026 кг", 3.0},
    {2, "Тяговооружённость", "drone.twr", W::Slider, 1.3, 16.0, 0.01, 1.3, "1.30 : 1", 16.0},
    {2, "Сопротивление воздуха", "drone.drag", W::Slider, 0.01, 0.1, 0.001, 0.025, "0.025", 0.1},
    {2, "Отклик стиков (меньше = резче)", "drone.response", W::Slider, 0.02, 0.2, 0.005, 0.11, "0.110 с",
     0.2},
    {2, "Газ: середина", "drone.throttle_mid", W::Slider, 0.3, 0.7, 0.01, 0.3, "0.30", 0.7},
    {2, "Газ: экспо", "drone.throttle_expo", W::Slider, 0.0, 0.8, 0.01, 0.25, "0.25", 0.8},
    {2, "Ветер, м/с", "drone.wind", W::Slider, 0.0, 12.0, 0.5, 3.5, "3.5 м/с", 12.0},
    {2, "Порывы ветра", "drone.gusts", W::Check, 0, 0, 0, true, "", false},
    {2, "Полная физика (пропвош, вихревое кольцо, инерция моторов)", "drone.realism", W::Check, 0, 0, 0, true,
     "", false},
    {2, "Режим полёта", "drone.mode", W::Options, 0, 0, 0, "angle", "АНГЛ (стабилизация)", "horizon"},
    {2, "Сила стабилизации", "drone.level_strength", W::Slider, 1.0, 12.0, 0.1, 5.0, "5.0", 12.0},
    {2, "Макс. угол в АНГЛ, °", "drone.max_angle", W::Slider, 20, 80, 1, 55.0, "55°", 80.0},
    {2, "Ограничитель углов (дрон НЕ крутит сальто)", "drone.tilt_limit", W::Check, 0, 0, 0, false, "", true},
    {2, "Макс. наклон (ограничитель), °", "drone.tilt_limit_deg", W::Slider, 30, 85, 1, 60.0, "60°", 85.0},
    {3, "Наклон FPV-камеры, °", "camera.angle", W::Slider, 0, 60, 1, 30.0, "30°", 60.0},
    {3, "Поле зрения (FOV), °", "camera.fov", W::Slider, 60, 130, 1, 90.0, "90°", 130.0},
    {3, "Вид", "camera.view", W::Options, 0, 0, 0, "chase", "От третьего лица", "chase"},
    {3, "Тряска камеры (пропвош)", "camera.shake", W::Check, 0, 0, 0, true, "", false},
    {3, "Видео в очках", "video.mode", W::Options, 0, 0, 0, "clean", "Чистое", "digital"},
    {3, "Сигнал слабеет вдали и за препятствиями", "video.breakup", W::Check, 0, 0, 0, true, "", false},
    {3, "Задержка видео, мс", "video.latency_ms", W::Slider, 0, 150, 5, 40.0, "40 мс", 150.0},
    {4, "Набор элементов", "osd.preset", W::Options, 0, 0, 0, "race", "Гонка", "full"},
    {4, "Размер OSD", "osd.scale", W::Slider, 0.7, 1.6, 0.05, 1.25, "1.25", 1.6},
    {4, "Цвет", "osd.color", W::Options, 0, 0, 0, "mint", "Мятный", "amber"},
    {5, "Показывать индикатор заряда (OSD)", "ui.battery", W::Check, 0, 0, 0, true, "", false},
    {5, "Линия к следующему кольцу (гонка)", "ui.gate_line", W::Check, 0, 0, 0, true, "", false},
    {5, "Призрак лучшего круга (гонка)", "ui.ghost", W::Check, 0, 0, 0, true, "", false},
    {5, "Демо-пролёт трассы перед гонкой", "ui.race_demo", W::Check, 0, 0, 0, true, "", false},
    {5, "Реалистичный разряд (просадка напряжения)", "battery.realistic", W::Check, 0, 0, 0, true, "", false},
    {5, "Ёмкость, мАч", "battery.capacity", W::Slider, 300, 3000, 50, 1300.0, "1300", 3000.0},
    {5, "Банок LiPo (S)", "battery.cells", W::Whole, 1, 6, 1, 4, "4S", 6},
    {6, "Тени", "graphics.shadows", W::Check, 0, 0, 0, true, "", false},
    {6, "Контактные тени (SSAO)", "graphics.ssao", W::Check, 0, 0, 0, true, "", false},
    {6, "Свечение (солнце, ворота)", "graphics.glow", W::Check, 0, 0, 0, false, "", true},
    {6, "Дальность видимости, м", "graphics.fog", W::Slider, 150, 1000, 10, 600.0, "600 м", 1000.0},
    {6, "Плотность объектов на картах", "graphics.density", W::Slider, 0.3, 1.5, 0.05, 0.6, "x0.60", 1.5},
    {6, "Вертикальная синхронизация", "graphics.vsync", W::Check, 0, 0, 0, true, "", false},
    {7, "Громкость моторов", "audio.motor_vol", W::Slider, 0, 1, 0.05, 0.7, "0.70", 1.0},
    {7, "Пищалка (арм/дизарм, ворота)", "audio.beeps", W::Check, 0, 0, 0, true, "", false},
    // Last: a new source rebuilds the screen without the transmitter rows.
    {0, "Источник управления", "control.source", W::Options, 0, 0, 0, "joy", "Радиопульт (USB)", "touch"},
};

// Climbs from the control through its parents. A control counts as being on itself, and a null `c`
// gives false.
bool on_page(Control* page, Control* c) {
    for (Node* n = c; n; n = n->parent())
        if (n == page) return true;
    return false;
}

}  // namespace

TEST(SettingsUI, EveryRowShowsAndWritesItsKey) {
    // All the rows' values are stored at once, before the screen opens, so one screen serves the
    // whole table and each row is read before its own change is made.
    SettingsFixture f([](Settings& s) {
        for (const RowCase& c : ROW_CASES) s.setv(c.key, c.stored);
    });
    const char* const tabs[] = {"Управление", "Рейты", "Дрон", "Камера", "OSD", "Батарея", "Графика", "Звук"};
    // An ASSERT, because the loop after it dereferences page(i) for all eight indices.
    ASSERT_EQ(f.screen->tabs()->tab_count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.page(i)->name(), tabs[i]);
    for (const RowCase& c : ROW_CASES) {
        SCOPED_TRACE(c.key);
        Control* target = nullptr;
        // The change is prepared here but run only after the page check. Picking a stick source
        // rebuilds the screen, after which `target` might no longer point at a living widget.
        std::function<void()> user_change;
        switch (c.widget) {
            case W::Slider:
            case W::Whole: {
                HSlider* s = f.in_row<HSlider>(c.caption);
                ASSERT_NE(s, nullptr);
                target = s;
                EXPECT_DOUBLE_EQ(s->min_value(), c.min);
                EXPECT_DOUBLE_EQ(s->max_value(), c.max);
                EXPECT_DOUBLE_EQ(s->step(), c.step);
                // get<double>() also converts the integers stored for the Whole rows, so 3 is
                // compared as 3.0.
                EXPECT_NEAR(s->value(), c.stored.get<double>(), 1e-9) << "the knob sits at the stored value";
                EXPECT_EQ(f.readout(c.caption)->text(), c.shown);
                // Emits the signal with the end value instead of moving the knob, so what is
                // tested is the screen's handler for that row. For "drone.twr" it receives 16.0
                // and the store must then hold 16.0.
                user_change = [s, &c] { s->value_changed.emit(c.max); };
                break;
            }
            case W::Check: {
                CheckBox* b = f.check(c.caption);
                ASSERT_NE(b, nullptr);
                target = b;
                EXPECT_EQ(b->checked(), c.stored.get<bool>());
                // The handler is given the new state as its argument; the box's own checked() is
                // not changed by this line.
                user_change = [b] { b->toggled.emit(!b->checked()); };
                break;
            }
            case W::Options: {
                OptionButton* o = f.in_row<OptionButton>(c.caption);
                ASSERT_NE(o, nullptr);
                target = o;
                EXPECT_EQ(o->item_text(o->selected()), c.shown);
                // The entry's index is sent, while the store must receive its id: the last entry
                // of "Режим полёта" is written as "horizon".
                user_change = [o] { o->item_selected.emit(o->item_count() - 1); };
                break;
            }
        }
        EXPECT_TRUE(on_page(f.page(c.tab), target)) << "on tab " << tabs[c.tab];
        user_change();
        const Json now = f.settings->getv(c.key);
        // JSON numbers compare by value, so 19 and 19.0 are equal here. The two type checks that
        // follow are needed to notice a whole-number setting stored as a real, or the reverse.
        EXPECT_EQ(now, c.written);
        if (c.widget == W::Whole) EXPECT_TRUE(now.is_number_integer()) << "stored as a whole number";
        if (c.widget == W::Slider) EXPECT_TRUE(now.is_number_float()) << "stored as a real";
    }
    // The file holds what the rows wrote.
    const std::optional<Json> file =
        JsonIO::parse(*Files::read_text((f.user / Settings::SAVE_PATH).string()));
    ASSERT_TRUE(file);
    // A dotted key is a path through nested objects, so "drone.twr" is found under "drone", then
    // "twr". Both figures differ from the ones stored at the start (1.3 and false), which shows
    // that the file was written after the rows changed.
    EXPECT_EQ((*file)["drone"]["twr"], Json(16.0));
    EXPECT_EQ((*file)["graphics"]["glow"], Json(true));
}

TEST(SettingsUI, OpeningStoresNothingAndShowsEveryStoredFigure) {
    // Values a build stores: off the slider's step, below the old ranges, three decimals.
    SettingsFixture f([](Settings& s) {
        s.setv("drone.mass", 0.0381);
        s.setv("drone.twr", 1.3);
        s.setv("drone.drag", 0.025);
        s.setv("osd.scale", 1.23);
    });
    EXPECT_EQ(f.changes, 0) << "opening writes nothing";
    EXPECT_EQ(f.readout("Масса, кг")->text(), "0.038 кг");
    EXPECT_EQ(f.readout("Тяговооружённость")->text(), "1.30 : 1");
    EXPECT_EQ(f.readout("Сопротивление воздуха")->text(), "0.025");
    EXPECT_EQ(f.readout("Размер OSD")->text(), "1.23");
    // The read-out rounds 0.0381 to three decimals, but the store must keep all four. Likewise
    // 1.23 lies between the slider's steps 1.20 and 1.25 and must not be snapped to either.
    // Writing the slider's value back while the rows are built would break both.
    EXPECT_DOUBLE_EQ(f.settings->getv("drone.mass").get<double>(), 0.0381);
    EXPECT_DOUBLE_EQ(f.settings->getv("osd.scale").get<double>(), 1.23);
    // A second open and a tab switch write nothing either.
    f.screen->tabs()->set_current_tab(2);
    // Tab 2 was selected just before, so finding tab 0 current afterwards shows that open() built
    // the tabs anew.
    f.screen->open();
    f.settle();
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.screen->tabs()->current_tab(), 0) << "every rebuild starts on the first tab";
}

TEST(SettingsUI, TheStickSourceDecidesTheControlRows) {
    SettingsFixture f;
    // Looks on the first page only, among labels and buttons, since the expected texts are a mix
    // of row captions, hints and button texts. Check box captions are also covered by f.check()
    // where this is called.
    auto shown = [&](const std::string& text) {
        Label* l = find_control<Label>(f.page(0), [&](Label& x) { return x.text() == text; });
        Button* b = find_control<Button>(f.page(0), [&](Button& x) { return x.text() == text; });
        return l != nullptr || b != nullptr;
    };
    const std::string keys_text =
        "W/S — газ, стрелки — крен/тангаж, A/D — рыскание,\nПРОБЕЛ — арм, R — перезапуск, ESC — пауза.";
    // `entry` is the index in the source list: 0 is the keyboard, 1 the transmitter, 2 the touch
    // screen. `absent` names rows that belong to the other sources, so rows left over from the
    // previous source are noticed.
    struct Case {
        int entry;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {1,
         {"Пульт: не найден — откалибруй или переподключи", "КАЛИБРОВКА ПУЛЬТА…", "Мёртвая зона стиков",
          "Кнопка/тумблер АРМ (№)", "Инвертировать: Крен", "Инвертировать: Газ"},
         {keys_text, "Размер стиков"}},
        {2,
         {"Размер стиков", "Газ сам возвращается в ноль (как пружина)"},
         {keys_text, "КАЛИБРОВКА ПУЛЬТА…", "Мёртвая зона стиков"}},
        {0,
         {keys_text, "Авто-АРМ при старте заезда", "Авто-перезапуск после краха (3 с)"},
         {"КАЛИБРОВКА ПУЛЬТА…", "Размер стиков", "Инвертировать: Крен"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Leaves the first tab on purpose, so that being back on tab 0 after the choice proves a
        // rebuild.
        f.screen->tabs()->set_current_tab(3);
        f.choose("Источник управления", c.entry);
        EXPECT_EQ(f.screen->tabs()->current_tab(), 0);
        for (const std::string& t : c.present) EXPECT_TRUE(shown(t) || f.check(t)) << t;
        for (const std::string& t : c.absent) EXPECT_FALSE(shown(t) || f.check(t)) << t;
    }
    // The calibration entry only notifies: the root opens the wizard.
    f.choose("Источник управления", 1);
    f.press("КАЛИБРОВКА ПУЛЬТА…");
    // The log is compared as a whole, so a "closed" sent along with "open_calib" would fail too.
    EXPECT_EQ(f.log, std::vector<std::string>{"open_calib"});
    EXPECT_TRUE(f.screen->is_visible());
}

TEST(SettingsUI, DronePresetsComeFromTheList) {
    SettingsFixture f;
    // Searches again at each call because choosing a preset and reopening both rebuild the rows.
    auto list = [&] { return f.in_row<OptionButton>("Пресет дрона"); };
    ASSERT_EQ(list()->item_count(), 4) << "no build stored";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list()->item_text(i), f.settings->preset_title(Settings::PRESETS[i].id));
    EXPECT_EQ(list()->item_text(list()->selected()), "5\" фристайл");

    f.screen->tabs()->set_current_tab(2);
    // One choice must reach several tabs: the mass, thrust and response rows on the drone tab, and
    // the cell count on the battery tab. Tab 2 was selected first so that the jump to tab 0 can be
    // seen.
    f.choose("Пресет дрона", 2);  // "racer5"
    EXPECT_EQ(f.settings->getv("drone.preset"), "racer5");
    EXPECT_EQ(f.screen->tabs()->current_tab(), 0);
    EXPECT_EQ(list()->item_text(list()->selected()), "Гоночный 5\"");
    EXPECT_EQ(f.readout("Масса, кг")->text(), "0.580 кг");
    EXPECT_EQ(f.readout("Тяговооружённость")->text(), "7.00 : 1");
    EXPECT_EQ(f.readout("Сопротивление воздуха")->text(), "0.025");
    EXPECT_EQ(f.readout("Отклик стиков (меньше = резче)")->text(), "0.045 с");
    EXPECT_EQ(f.readout("Банок LiPo (S)")->text(), "6S");

    // A stored build that flies is the fifth entry, selected while it is the preset.
    Json build = Settings::stock_preset("tinywhoop");
    build["title"] = "Моя сборка";
    build["mass"] = 0.0381;
    // Goes straight into the data tree and not through setv(). The fifth entry appears once the
    // screen is opened again, since the list is filled when the rows are built.
    f.settings->data["builder"]["preset"] = build;
    f.settings->apply_preset("build");
    f.screen->open();
    f.settle();
    ASSERT_EQ(list()->item_count(), 5);
    EXPECT_EQ(list()->item_text(4), "Моя сборка");
    EXPECT_EQ(list()->selected(), 4);
    EXPECT_EQ(f.readout("Масса, кг")->text(), "0.038 кг");
}

TEST(SettingsUI, AnUnknownIdShowsTheEntryTheGameUses) {
    struct Case {
        const char* key;
        Json stored;
        const char* list;
        const char* shown;
    };
    // The fallback is not always the first entry: an unknown item set shows "Классика", which is
    // entry 2 of its list. The numeric 3 for the flight mode covers a value of the wrong type as
    // well as an unknown id.
    const Case cases[] = {
        {"drone.preset", "pro7", "Пресет дрона", "5\" фристайл"},
        {"drone.preset", "build", "Пресет дрона", "5\" фристайл"},  // no build record that flies
        {"osd.preset", "pro", "Набор элементов", "Классика"},
        {"osd.color", "red", "Цвет", "Белый"},
        {"camera.view", "orbit", "Вид", "FPV (из очков)"},
        {"drone.mode", 3, "Режим полёта", "АКРО (полный контроль)"},
        {"control.source", "gamepad", "Источник управления", "Клавиатура (Mode 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new store and screen for each case, so one bad value cannot influence the next.
        SettingsFixture f([&](Settings& s) { s.setv(c.key, c.stored); });
        OptionButton* o = f.in_row<OptionButton>(c.list);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->item_text(o->selected()), c.shown);
        EXPECT_EQ(f.settings->getv(c.key), c.stored) << "nothing is written until the player chooses";
    }
}

TEST(SettingsUI, AnItemSetDropsTheLayoutPlacedByHand) {
    SettingsFixture f([](Settings& s) { s.setv("osd.items", {{"cross", {{"on", false}, {"x", 0.2}}}}); });
    // One snapshot per change notification, holding the item layout and the item set as they stand
    // at that moment. This makes the order of the two writes visible, which the final state alone
    // would not show.
    std::vector<Json> seen;
    f.settings->changed.connect([&] {
        seen.push_back({f.settings->getv("osd.items"), f.settings->getv("osd.preset")});
    });
    f.choose("Набор элементов", 3);
    // Two writes, two notifications. At the first the layout is already empty while the set is
    // still "classic"; at the second the set is "full". A listener thus never meets the new set
    // together with the old hand-made layout.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], Json({Json::object(), "classic"})) << "the layout goes first";
    EXPECT_EQ(seen[1], Json({Json::object(), "full"}));
}

TEST(SettingsUI, RatesReadout) {
    struct Case {
        double rc, super_rate, deg;
    };
    // The figures fit 200 × rc / (1 − super): 200 / 0.3 = 666.67 and 200 / 0.35 = 571.43. Above an
    // rc of 2 the rate climbs faster, so 2.1 gives 710.8 and not 420. A super rate of 1.0 would
    // divide by zero; the expected 20000 equals 200 / 0.01, a finite limit.
    const Case cases[] = {{1.0, 0.7, 666.67}, {1.0, 0.65, 571.43}, {2.0, 0.0, 400.0},
                          {2.1, 0.0, 710.8},  {1.0, 1.0, 20000.0}, {0.2, 0.0, 40.0}};
    for (const Case& c : cases) EXPECT_NEAR(SettingsUI::max_rate(c.rc, c.super_rate), c.deg, 0.01) << c.rc;

    SettingsFixture f;
    // This label is kept across the slider changes below: moving a rate slider must update its
    // text in place, within the signal itself, as there is no settle() in between.
    Label* readout = f.screen->rates_readout();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->text(), "Макс. скорость: крен/тангаж 667°/с, рыскание 571°/с");
    f.in_row<HSlider>("Super Rate (крен/тангаж)")->value_changed.emit(0.0);
    // With super rate now 0 and rc 2.1 the roll and pitch figure is 710.8, shown as 711. Yaw keeps
    // its own pair of values and must stay at 571.
    f.in_row<HSlider>("RC Rate (крен/тангаж)")->value_changed.emit(2.1);
    EXPECT_EQ(readout->text(), "Макс. скорость: крен/тангаж 711°/с, рыскание 571°/с");
    f.in_row<HSlider>("Super Rate (рыскание)")->value_changed.emit(0.0);
    EXPECT_EQ(readout->text(), "Макс. скорость: крен/тангаж 711°/с, рыскание 200°/с");
    f.in_row<HSlider>("Экспо (рыскание)")->value_changed.emit(0.8);
    EXPECT_EQ(readout->text(), "Макс. скорость: крен/тангаж 711°/с, рыскание 200°/с")
        << "expo does not count";
}

TEST(SettingsUI, ResetAsksFirstThenErasesRecordsAndTheirGhosts) {
    // Puts something in each part that a reset must clear: records, stick calibration, a saved
    // build, a hand-placed OSD layout and an ordinary setting.
    SettingsFixture f([](Settings& s) {
        s.setv("records.map_0", 31.5);
        s.setv("records.track_3", 40.0);
        s.setv("control.channels", {{"roll", {{"axis", 0}}}});
        s.setv("builder.saved", {{"Моя", Json::object()}});
        s.setv("osd.items", {{"cross", {{"on", false}}}});
        s.setv("drone.mass", 1.5);
    });
    const fs::path ghosts = f.user / "ghosts";
    fs::create_directories(ghosts);
    // map_7 has a ghost but no record in the store, so the reset has to go through the folder and
    // not just the list of records. notes.txt checks that files which are no ghosts are spared.
    for (const char* name : {"map_0.bin", "track_3.bin", "map_7.bin", "notes.txt"})
        Files::write_atomic((ghosts / name).string(), std::string("x"));
    const Json before = f.settings->data;

    // "СБРОСИТЬ ВСЁ" only asks; cancel and back both leave everything as it was.
    for (const char* leave : {"ОТМЕНА", "Esc", "back"}) {
        SCOPED_TRACE(leave);
        f.press("СБРОСИТЬ ВСЁ");
        ASSERT_NE(f.screen->reset_question(), nullptr);
        EXPECT_EQ(f.settings->data, before);
        if (std::string(leave) == "ОТМЕНА") {
            f.press("ОТМЕНА");
        } else {
            InputEvent ev;
            // The event's kind is what separates the two cases; the scancode is filled in for
            // both. push_input() must report the event as taken, and the question must take it
            // before the screen does, or the whole screen would close.
            ev.kind = std::string(leave) == "Esc" ? InputEvent::Kind::Key : InputEvent::Kind::Back;
            ev.scancode = SDL_SCANCODE_ESCAPE;
            ev.pressed = true;
            EXPECT_TRUE(f.ui.tree.push_input(ev));
            f.settle();
        }
        EXPECT_EQ(f.screen->reset_question(), nullptr);
        EXPECT_TRUE(f.screen->is_visible()) << "the screen stays";
        EXPECT_EQ(f.settings->data, before);
        EXPECT_TRUE(fs::exists(ghosts / "map_0.bin"));
    }

    f.screen->tabs()->set_current_tab(5);
    f.press("СБРОСИТЬ ВСЁ");
    // The longer "СБРОСИТЬ ВСЁ" asked the question; this shorter text is the button that confirms
    // it.
    f.press("СБРОСИТЬ");
    EXPECT_EQ(f.screen->reset_question(), nullptr);
    // The store must equal the defaults plus the version number as a whole, so any leftover key
    // fails the comparison.
    Json fresh = Settings::DEFAULTS;
    fresh["_version"] = Settings::SETTINGS_VERSION;
    EXPECT_EQ(f.settings->data, fresh) << "records, calibration, builds and the OSD layout are gone";
    for (const char* name : {"map_0.bin", "track_3.bin", "map_7.bin"})
        EXPECT_FALSE(fs::exists(ghosts / name)) << name << ": a ghost goes with its record";
    EXPECT_TRUE(fs::exists(ghosts / "notes.txt")) << "nothing else in the folder";
    EXPECT_EQ(f.screen->tabs()->current_tab(), 0);
    EXPECT_EQ(f.readout("Масса, кг")->text(), "0.720 кг") << "the rebuilt screen shows the defaults";
}

TEST(SettingsUI, TheOsdEditorOpensOverTheTabsAndItsDoneRebuildsThem) {
    SettingsFixture f;
    f.screen->tabs()->set_current_tab(4);
    f.press("РАССТАВИТЬ ЭЛЕМЕНТЫ…");
    OsdEditor* editor = find_control<OsdEditor>(f.screen, [](OsdEditor&) { return true; });
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), f.screen);
    // Later children are drawn over earlier ones, so the editor has to be the last child.
    EXPECT_EQ(f.screen->child(f.screen->child_count() - 1), editor) << "over the tabs";
    Button* full = find_control<Button>(editor, [](Button& b) { return b.text() == "ПОЛНЫЙ"; });
    full->pressed.emit();
    // The editor's "ПОЛНЫЙ" was pressed, yet the row beneath still shows entry 2. Rebuilding the
    // tabs at this point is put off until the editor closes.
    EXPECT_EQ(f.in_row<OptionButton>("Набор элементов")->item_text(2), "Классика");
    EXPECT_EQ(f.in_row<OptionButton>("Набор элементов")->selected(), 2)
        << "rows stay until the editor is done";
    // Hidden with the screen (back), and there again, unchanged, when the screen opens next.
    f.screen->hide();
    // open() normally rebuilds the screen. With the editor still up it must keep the very same
    // object, which is why the pointers are compared and not just the presence of an editor.
    f.screen->open();
    EXPECT_EQ(find_control<OsdEditor>(f.screen, [](OsdEditor&) { return true; }), editor);
    find_control<Button>(editor, [](Button& b) { return b.text() == "ГОТОВО"; })->pressed.emit();
    f.settle();
    EXPECT_EQ(find_control<OsdEditor>(f.screen, [](OsdEditor&) { return true; }), nullptr);
    // The set chosen in the editor, entry 3, now appears because closing it rebuilt the rows. That
    // also brings the screen from tab 4 to tab 0.
    EXPECT_EQ(f.in_row<OptionButton>("Набор элементов")->selected(), 3);
    EXPECT_EQ(f.screen->tabs()->current_tab(), 0);
}

TEST(SettingsUI, BackHidesTheScreenBeforeItNotifies) {
    SettingsFixture f;
    bool hidden_when_notified = false;
    // Visibility is sampled inside the signal, because after press() returns the order of hiding
    // and notifying can no longer be told.
    f.screen->closed.connect([&] { hidden_when_notified = !f.screen->is_visible(); });
    f.press("НАЗАД");
    EXPECT_TRUE(hidden_when_notified);
    EXPECT_EQ(f.log, std::vector<std::string>{"closed"});
}

namespace {

struct SettingsShot : test::OverlayShot {
    // Inside this struct W is the picture's width and hides the enum of the same name.
    static constexpr int W = 1280, H = 720;
    SettingsShot() : OverlayShot(W, H) {}
    void take(SettingsFixture& f, const std::string& name) {
        OverlayShot::take(
            f.ui, [&] { f.settle(); }, f.data.path, name);
    }
};

}  // namespace

TEST(SettingsUI, ScreenshotsOfEveryTab) {
    SettingsShot shot;
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    // The transmitter is chosen as the source so that its rows are on the first tab's picture and
    // take part in the width check.
    SettingsFixture f([](Settings& s) { s.setv("control.source", "joy"); });
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        // File names count from 1, so tab 0 goes to "settings_tab1.png".
        f.screen->tabs()->set_current_tab(tab);
        shot.take(f, "settings_tab" + std::to_string(tab + 1) + ".png");
        // The backdrop: nearly opaque 0.04, 0.05, 0.08 over the black frame.
        const Vec3 corner = shot.at(8, 8);
        // Blending over black leaves colour × opacity: 0.04 × 0.97 = 0.0388 for red and 0.08 ×
        // 0.97 = 0.0776 for blue.
        EXPECT_NEAR(corner.x, 0.04f * 0.97f, 0.01f);
        EXPECT_NEAR(corner.z, 0.08f * 0.97f, 0.01f);
        // Every row of the page lies inside the screen, right edge included.
        for (Control* c : all_controls<Control>(f.page(tab))) {
            // Hidden controls are left out, as their rectangles say nothing about what is on the
            // picture.
            if (!c->is_visible_in_tree()) continue;
            EXPECT_LE(c->global_rect().end().x, float(SettingsShot::W)) << c->name();
        }
        // The panel fits the screen's height.
        EXPECT_LE(f.screen->tabs()->global_rect().end().y + 80.0f, float(SettingsShot::H));
    }
    f.press("СБРОСИТЬ ВСЁ");
    shot.take(f, "settings_reset_question.png");
}
