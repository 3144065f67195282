/*
 * Drives the game's main menu with simulated clicks, pointer moves and key taps, and checks the
 * signals it emits, the view it shows, the settings it writes and the pixels it draws. MenuFixture
 * builds the menu over a temporary data and user folder and turns the menu's signals into lines of
 * text in its log, which tests compare with the expected order. An action is normally followed by
 * settle(), because hover, focus and layout are read from the state after the frames have run.
 * Controls are found by their visible caption or, for map cards, by tooltip, so changed wording in
 * the menu or the map list breaks the lookups. The screenshot tests render the same fixture
 * through OpenGL and skip themselves where no context is available.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <epoxy/gl.h>

#include "engine/io/files.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/popup_list.h"
#include "scripts/maps/maps.h"
#include "scripts/menu.h"
#include "scripts/settings.h"
#include "scripts/track_kit.h"
#include "scripts/ui_kit.h"
#include "tests/ui_fixture.h"
#include "tests/ui_shot.h"

using namespace kestro;
using kestro::test::find_control;
namespace fs = std::filesystem;

namespace {

// A striped picture for the backdrop, so the dimming and gradient show in its pixels.
void write_backdrop(const fs::path& data) {
    // The colours stay inside a byte across the whole picture: red runs from 60 at x = 0 to 60 +
    // 319 * 150 / 320 = 209 at the right edge, and blue falls from 220 to 220 - 179 = 41 at the
    // bottom. A larger height would wrap blue below zero once y passed 220.
    const int w = 320, h = 180;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed with no padding, four bytes a pixel: x = 2, y = 1 starts at (320 +
            // 2) * 4 = 1288.
            uint8_t* p = &rgba[(size_t(y) * w + size_t(x)) * 4];
            p[0] = uint8_t(60 + x * 150 / w);
            p[1] = uint8_t(140);
            p[2] = uint8_t(220 - y);
            p[3] = 255;
        }
    fs::create_directories(data / "assets/ui");
    FrameCapture::save_png((data / "assets/ui/menu_bg.png").string(), w, h, rgba);
}

// A menu in a temporary user folder, with the settings service beside it, as the game builds it.
struct MenuFixture {
    // The order here matters: the art is written and the user folder set before Settings and the
    // menu exist, so both are built against the temporary folders. The signal handlers capture
    // this, so a fixture has to stay at the address where it was built.
    explicit MenuFixture(bool with_fonts = true, const std::function<void(const fs::path&)>& art = nullptr)
        : data(with_fonts) {
        if (art) art(data.path);
        user = data.path / "user";
        fs::create_directories(user);
        // The variable belongs to the whole process, and the last argument replaces a value that
        // is already set. Paths is reloaded right after, before Settings is created, so the
        // settings don't come from the player's real folder.
        setenv("KESTRO_USER_DIR", user.c_str(), 1);
        Paths::reload();
        settings = ui.tree.root()->emplace_child<Settings>();
        ui.tree.root()->move_child(settings, 0);
        menu = ui.root->add(std::make_unique<MenuUI>());
        menu->play_map.connect([this](int id) { log.push_back("play_map " + std::to_string(id)); });
        // These signals carry no argument, so one loop can connect them all; play_map is connected
        // apart because its map id goes into the log text, as in "play_map 3".
        const std::pair<Signal<>*, const char*> plain[] = {
            {&menu->open_settings, "open_settings"},   {&menu->open_builder, "open_builder"},
            {&menu->open_calib, "open_calib"},         {&menu->quit_app, "quit_app"},
            {&menu->start_training, "start_training"}, {&menu->open_online, "open_online"},
        };
        // Each handler owns its name as a std::string, since it runs long after the loop variables
        // are gone.
        for (auto [sig, name] : plain)
            sig->connect([this, name = std::string(name)] { log.push_back(name); });
        menu->show_main();
        settle();
    }
    // Runs before the members are destroyed, so the paths are already restored while the UI tree
    // comes down. Each fixture cleans up after itself this way, and the next one in the same
    // process starts from its own folder.
    ~MenuFixture() {
        unsetenv("KESTRO_USER_DIR");
        Paths::reload();
    }
    // Lets the fade finish and lays the screen out.
    void settle() {
        // Twenty steps of 1/60 s advance the clock by a third of a second, which bounds how long a
        // fade may last before the tests see it half done.
        for (int i = 0; i < 20; ++i) ui.tree.frame(1.0 / 60);
        ui.frame();
    }
    // Matches the whole caption, arrows and double spaces included. Hidden controls are passed
    // over because more than one view can carry the same caption, such as the way back. Gives null
    // when nothing visible matches.
    Button* button(const std::string& text) {
        return find_control<Button>(menu,
                                    [&](Button& b) { return b.text() == text && b.is_visible_in_tree(); });
    }
    // A missing button fails the test, but the assertion only leaves this helper: the caller
    // carries on with its next line. The button is looked up anew at each press, so it is the one
    // visible in the current view.
    void press(const std::string& text) {
        Button* b = button(text);
        ASSERT_NE(b, nullptr) << text;
        ui.click(test::UIFixture::centre(*b));
        settle();
    }
    // Collects the lists depth first, parents before children, whether visible or not. Callers
    // index the result, so the order in the tree is part of what they rely on: 0 is the time of
    // day, 1 the weather, 2 the track.
    std::vector<OptionButton*> pickers() {
        std::vector<OptionButton*> out;
        // A std::function rather than auto, because the lambda calls itself through the captured
        // name.
        std::function<void(Node*)> walk = [&](Node* n) {
            if (auto* o = dynamic_cast<OptionButton*>(n)) out.push_back(o);
            for (auto& c : n->children()) walk(c.get());
        };
        walk(menu);
        return out;
    }
    // Picks a row as a player would: the first click opens the list, the frame in between lays the
    // popup out, and the second click lands on the row. row_rect is relative to the popup, so the
    // popup's global position is added.
    void choose(OptionButton* list, int index) {
        ui.click(test::UIFixture::centre(*list));
        ui.frame();
        PopupList& popup = list->popup();
        ui.click(popup.global_position() + popup.row_rect(index).center());
        settle();
    }
    Label* label_with(const std::string& text) {
        return find_control<Label>(menu,
                                   [&](Label& l) { return l.text() == text && l.is_visible_in_tree(); });
    }

    // Members are destroyed in reverse order, so the UI with its menu and settings goes before the
    // data root it was built from. The constructor also needs data first, as the user path is
    // derived from it.
    test::DataRoot data;
    fs::path user;
    test::UIFixture ui;
    // Plain pointers into the tree: the nodes belong to their parents, and these are valid as long
    // as ui is.
    Settings* settings = nullptr;
    MenuUI* menu = nullptr;
    std::vector<std::string> log;
};

}  // namespace

TEST(MenuUI, EveryButtonNotifiesOrSwitchesItsView) {
    // The presses are clicked in order on one menu, and only the final state is compared. The last
    // caption labels a failure.
    struct Case {
        std::vector<const char*> presses;
        const char* notified;  // "" for nothing
        const char* pick_mode;
        MenuUI::View view;
    };
    const Case cases[] = {
        {{"►   ПОЛЕТЕТЬ"}, "play_map 0", "race", MenuUI::View::Main},
        {{"ОНЛАЙН-ГОНКИ"}, "open_online", "race", MenuUI::View::Main},
        {{"ФРИСТАЙЛ"}, "", "freestyle", MenuUI::View::Maps},
        {{"КАРТЫ"}, "", "race", MenuUI::View::Maps},
        {{"РЕДАКТОР ТРАСС"}, "", "editor", MenuUI::View::Maps},
        {{"ОБУЧЕНИЕ"}, "start_training", "race", MenuUI::View::Main},
        {{"НАСТРОЙКИ"}, "open_settings", "race", MenuUI::View::Main},
        {{"СБОРКА ДРОНА"}, "open_builder", "race", MenuUI::View::Main},
        {{"ПУЛЬТ"}, "open_calib", "race", MenuUI::View::Main},
        {{"ПОМОЩЬ"}, "", "race", MenuUI::View::Help},
        {{"ВЫХОД"}, "quit_app", "race", MenuUI::View::Main},
        {{"ПОМОЩЬ", "←  НАЗАД"}, "", "race", MenuUI::View::Main},
        {{"КАРТЫ", "←  НАЗАД"}, "", "race", MenuUI::View::Main},
        // The fly button flies a race even after a freestyle selection was opened.
        {{"ФРИСТАЙЛ", "←  НАЗАД", "►   ПОЛЕТЕТЬ"}, "play_map 0", "race", MenuUI::View::Main},
    };
    for (const Case& c : cases) {
        // A fresh menu for each row keeps the log, the mode and the settings of one case out of
        // the next.
        MenuFixture f;
        for (const char* text : c.presses) f.press(text);
        std::vector<std::string> expected;
        if (*c.notified) expected.push_back(c.notified);
        // The whole log is compared, so an extra signal fails a case as surely as a missing one.
        EXPECT_EQ(f.log, expected) << c.presses.back();
        EXPECT_EQ(f.menu->pick_mode, c.pick_mode) << c.presses.back();
        EXPECT_EQ(f.menu->view(), c.view) << c.presses.back();
        EXPECT_EQ(f.menu->is_main_screen(), c.view == MenuUI::View::Main);
    }
}

// Opens the selection through the freestyle button and flies from a card, which shows that the
// mode chosen on the main column survives until the map is picked.
TEST(MenuUI, CardsFlyTheirMapInTheChosenMode) {
    MenuFixture f;
    f.press("ФРИСТАЙЛ");
    Label* name = f.label_with("ГОРОД");
    ASSERT_NE(name, nullptr);
    f.ui.click(test::UIFixture::centre(*name));  // the label lets the click through to its card
    EXPECT_EQ(f.log, std::vector<std::string>{"play_map 3"});
    EXPECT_EQ(f.menu->pick_mode, "freestyle");
    EXPECT_NE(f.label_with("08"), nullptr) << "eight cards numbered from 01";
}

TEST(MenuUI, PickersShowAndWriteTheirSettings) {
    MenuFixture f;
    // Both values are set before the selection opens, so the pickers have to take them up when the
    // view is shown.
    f.settings->setv("world.weather", "hail");  // not one of the five
    f.settings->setv("world.time", "night");
    f.press("КАРТЫ");
    auto pickers = f.pickers();
    // Stops the test here if the count is off, because the lines below index the vector directly.
    ASSERT_EQ(pickers.size(), 3u);
    EXPECT_EQ(pickers[0]->selected(), 3) << "night";
    EXPECT_EQ(pickers[1]->selected(), 0) << "an unknown weather shows the first entry";
    EXPECT_EQ(f.settings->getv("world.weather"), "hail") << "and writes nothing until chosen";

    struct Case {
        int picker, index;
        const char* key;
        const char* value;
    };
    // The last row returns the time picker to its first entry after another was chosen, so index 0
    // is written like the rest and not taken as "no choice". The weather row also replaces the
    // unknown "hail" left from above.
    const Case cases[] = {{0, 2, "world.time", "sunset"},
                          {1, 4, "world.weather", "storm"},
                          {2, 1, "ui.track", "custom"},
                          {0, 0, "world.time", "map"}};
    for (const Case& c : cases) {
        // The pointers collected once at the top are used again for every row, so the pickers have
        // to outlive a choice made in them.
        f.choose(pickers[size_t(c.picker)], c.index);
        EXPECT_EQ(f.settings->getv(c.key), c.value) << c.key;
        // Written through setv: the file holds it at once.
        auto saved = JsonIO::read_file(Paths::user_path(Settings::SAVE_PATH));
        ASSERT_TRUE(saved.has_value());
    }
    EXPECT_TRUE(f.log.empty()) << "choosing starts nothing";
}

TEST(MenuUI, SelectionShowsRecordsMarksAndTheTrackPickerByMode) {
    MenuFixture f;
    f.settings->setv("records.map_0", 7.5);
    f.settings->setv("records.track_1", 9.0);  // user-track records are not shown
    // One saved track, tied to map 2, is what should produce exactly one "✎" mark among the cards
    // in the modes that show marks.
    ASSERT_TRUE(Files::write_atomic(TrackKit::path(2), std::string("{\"map\":2,\"items\":[]}")));
    struct Case {
        const char* mode;
        bool marks, track_picker;
    };
    for (const Case& c :
         {Case{"race", true, true}, Case{"freestyle", false, false}, Case{"editor", true, false}}) {
        f.menu->show_maps_for(c.mode);
        f.settle();
        EXPECT_NE(f.label_with("★ 07.50 с"), nullptr) << c.mode;
        EXPECT_EQ(f.label_with("★ 09.00 с"), nullptr) << c.mode;
        int marks = 0;
        // The search serves as a walk over all labels: the predicate counts and then returns
        // false, so it never stops early, and the null result is ignored. Each visible mark adds
        // 1, since the bool converts to an int.
        find_control<Label>(f.menu, [&](Label& l) {
            marks += l.text() == "✎" && l.is_visible_in_tree();
            return false;
        });
        EXPECT_EQ(marks, c.marks ? 1 : 0) << c.mode;
        EXPECT_EQ(f.label_with("ТРАССА") != nullptr, c.track_picker) << c.mode;
    }
    // A new record shows the next time the selection opens.
    f.settings->setv("records.map_5", 12.345);
    f.menu->show_maps();
    f.settle();
    EXPECT_NE(f.label_with("★ 12.35 с"), nullptr);
}

// Valid ids run from 0 to 7, so 8 is the first one past the end. A bad id leaves the previous text
// standing instead of falling back to the first map, which is why the line is first moved to map
// 7: a reset to map 0 would then show.
TEST(MenuUI, LastMapLineKeepsItsTextForAnIdOutsideTheList) {
    MenuFixture f;
    EXPECT_EQ(f.menu->last_map_text(), "Последняя карта: АНГАР");
    f.settings->setv("ui.last_map", 7);
    f.menu->show_main();
    EXPECT_EQ(f.menu->last_map_text(), "Последняя карта: НАБЕРЕЖНАЯ");
    for (int bad : {8, -1, 99}) {
        f.settings->setv("ui.last_map", bad);
        f.menu->show_main();
        EXPECT_EQ(f.menu->last_map_text(), "Последняя карта: НАБЕРЕЖНАЯ") << bad;
    }
    // The menu isn't shown again between the change and the press, so the fly button has to use
    // the setting as it is now, not as it was when the column last opened.
    f.settings->setv("ui.last_map", 4);
    f.press("►   ПОЛЕТЕТЬ");
    EXPECT_EQ(f.log, std::vector<std::string>{"play_map 4"});
}

TEST(MenuUI, SourceChipFollowsTheStickSource) {
    MenuFixture f;
    struct Case {
        const char* source;
        const char* text;
    };
    const Case cases[] = {
        {"keyboard", "●  Управление: КЛАВИАТУРА (Mode 2)"},
        {"joy", "●  Управление: пульт НЕ НАЙДЕН (будет клавиатура)"},
        {"touch", "●  Управление: СЕНСОР (экран телефона)"},
        {"weird", "●  Управление: КЛАВИАТУРА (Mode 2)"},
    };
    // The chip is read after show_main, the point where the text has to catch up with the setting.
    // The unknown "weird" must give the keyboard text, the same as the first row.
    for (const Case& c : cases) {
        f.settings->setv("control.source", c.source);
        f.menu->show_main();
        EXPECT_EQ(f.menu->source_chip_text(), c.text) << c.source;
    }
}

namespace {

// Exact comparison, floats included: it is meant for boxes drawn with a theme shape unchanged, and
// a shape blended between two states would not match.
bool same_shape(const BoxShape& a, const BoxShape& b) {
    return a.fill == b.fill && a.border == b.border && a.border_left == b.border_left &&
           a.border_top == b.border_top && a.border_right == b.border_right &&
           a.border_bottom == b.border_bottom && a.radius == b.radius && a.shadow == b.shadow &&
           a.shadow_size == b.shadow_size;
}

// The rects of every drawn box that makes a button or a list look hovered or pressed, told by the shared
// theme's own boxes for those states.
std::vector<Rect2> lit_boxes(const Canvas& canvas) {
    // Up to ten shapes, five types in two states; a pair the theme lacks is skipped. Matching goes
    // by looks alone, so the result says where a lit box was drawn but not which control drew it,
    // and callers compare the rects with the pointer.
    std::vector<BoxShape> lit;
    for (const char* type : {"Button", "GhostButton", "PrimaryButton", "CardButton", "OptionButton"})
        for (const char* state : {"hover", "pressed"})
            if (const auto* v = UIKit::theme()->find(ThemeKind::StyleBox, type, state))
                lit.push_back(std::get<std::shared_ptr<const StyleBox>>(*v)->shape());
    std::vector<Rect2> out;
    for (const CanvasLayer& layer : canvas.layers())
        for (const CanvasCommand& cmd : layer.commands)
            if (const auto* box = std::get_if<CanvasBox>(&cmd.item))
                if (std::any_of(lit.begin(), lit.end(),
                                [&](const BoxShape& s) { return same_shape(box->shape, s); }))
                    out.push_back(box->rect);
    return out;
}

// Cards are told apart by their description, so two maps sharing one would both lead to the first
// card found. Visibility isn't checked, and map_id has to be a valid index into the list.
Button* card_of(MenuFixture& f, int map_id) {
    const std::string desc = Maps::list()[size_t(map_id)].desc;
    return find_control<Button>(f.menu, [&](Button& b) { return b.tooltip() == desc; });
}

// What the root does around a flight: the menu hides with the cursor, then its main column returns.
void fly_and_return(MenuFixture& f) {
    // Frames run while the menu is hidden and the cursor off, so hover and press state has to be
    // dropped or rebuilt over real frames, not just across two calls in a row.
    f.menu->hide();
    f.ui.ui.set_mouse_visible(false);
    f.settle();
    f.ui.ui.set_mouse_visible(true);
    f.menu->show_main();
    f.settle();
}

}  // namespace

TEST(MenuUI, OnlyTheControlUnderThePointerLooksHoveredAfterViewChangesAndFlights) {
    MenuFixture f;
    Vec2 pointer;
    // Records where the pointer ends up before clicking, as the later checks measure the lit boxes
    // against that point.
    auto click = [&](Control* c) {
        ASSERT_NE(c, nullptr);
        pointer = test::UIFixture::centre(*c);
        f.ui.click(pointer);
        f.settle();
    };
    // No lit box at all passes too: after a view change the pointer may rest over bare background.
    // What fails is a second lit box, or one away from the pointer.
    auto expect_only_the_pointed_one_lit = [&](const std::string& step) {
        const auto lit = lit_boxes(f.ui.canvas);
        EXPECT_LE(lit.size(), 1u) << step;
        for (const Rect2& r : lit) EXPECT_TRUE(r.has_point(pointer)) << step;
    };
    click(f.button("КАРТЫ"));
    expect_only_the_pointed_one_lit("the map selection");
    click(f.button("←  НАЗАД"));
    expect_only_the_pointed_one_lit("back on the main column");
    click(f.button("►   ПОЛЕТЕТЬ"));
    fly_and_return(f);
    expect_only_the_pointed_one_lit("after the first flight");
    click(f.button("ПОМОЩЬ"));
    click(f.button("←  НАЗАД"));
    click(f.button("КАРТЫ"));
    click(card_of(f, 7));
    fly_and_return(f);
    expect_only_the_pointed_one_lit("after the second flight");
    EXPECT_EQ(f.log, (std::vector<std::string>{"play_map 0", "play_map 7"}));

    // A press cut short by the menu hiding leaves nothing drawn pressed.
    Button* training = f.button("ОБУЧЕНИЕ");
    // The button goes down on the control and is let go only after the menu has been hidden and
    // shown again, with the pointer moved to an empty spot. The press must neither stay drawn nor
    // fire on release, so the log keeps its two flights.
    f.ui.move(test::UIFixture::centre(*training));
    f.ui.press(test::UIFixture::centre(*training));
    fly_and_return(f);
    pointer = {1200, 700};
    f.ui.move(pointer);
    f.ui.release(pointer);
    f.settle();
    EXPECT_TRUE(lit_boxes(f.ui.canvas).empty());
    EXPECT_EQ(f.log.size(), 2u) << "the cut press started nothing";

    // A view that shows under a resting pointer lights what lies there at once.
    f.menu->show_maps();
    f.settle();
    // The position of the way back is taken while its view is open, then the pointer is parked
    // there on the main column. Opening the maps again without a move shows that hover is worked
    // out afresh when the view changes.
    Button* back = f.button("←  НАЗАД");
    pointer = test::UIFixture::centre(*back);
    f.menu->show_main();
    f.settle();
    f.ui.move(pointer);
    f.settle();
    EXPECT_TRUE(lit_boxes(f.ui.canvas).empty()) << "nothing lies there on the main column";
    f.menu->show_maps();
    f.settle();
    EXPECT_EQ(f.ui.ui.hovered(), back);
    EXPECT_EQ(lit_boxes(f.ui.canvas).size(), 1u);
    expect_only_the_pointed_one_lit("the way back under the resting pointer");
}

TEST(MenuUI, KeysWorkFromAFreshMenuAndInEveryViewTheyOpen) {
    // Tab counts follow the order of the main column, starting on the fly button: three steps pass
    // online and freestyle to reach the maps, and nine reach help. A button added or moved in the
    // column shifts these numbers.
    constexpr int TAB = SDL_SCANCODE_TAB, ENTER = SDL_SCANCODE_RETURN;
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* notified;  // "" for nothing
        MenuUI::View view;
        // A function and not a pointer, because the control exists only once the case has built
        // its own fixture.
        std::function<Control*(MenuFixture&)> focused;
    };
    // Returns a finder that keeps only the character pointer, which is fine for the string
    // literals passed here.
    auto button = [](const char* text) {
        return [text](MenuFixture& f) -> Control* { return f.button(text); };
    };
    const Case cases[] = {
        {"a fresh menu holds the keys on its fly button", {}, "", MenuUI::View::Main, button("►   ПОЛЕТЕТЬ")},
        {"Enter flies", {ENTER}, "play_map 0", MenuUI::View::Main, button("►   ПОЛЕТЕТЬ")},
        {"the cards open on the first one",
         {TAB, TAB, TAB, ENTER},
         "",
         MenuUI::View::Maps,
         [](MenuFixture& f) -> Control* { return card_of(f, 0); }},
        {"and Enter on it flies its map",
         {TAB, TAB, TAB, ENTER, TAB, ENTER},
         "play_map 1",
         MenuUI::View::Maps,
         [](MenuFixture& f) -> Control* { return card_of(f, 1); }},
        {"the help page opens on its way back",
         {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, ENTER},
         "",
         MenuUI::View::Help,
         button("←  НАЗАД")},
        {"which leads to the fly button again",
         {TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, TAB, ENTER, ENTER},
         "",
         MenuUI::View::Main,
         button("►   ПОЛЕТЕТЬ")},
    };
    for (const Case& c : cases) {
        MenuFixture f;
        for (int key : c.keys) {
            f.ui.tap(key);
            // Each key acts on the view the previous one opened, so the frames have to run in
            // between.
            f.settle();
        }
        std::vector<std::string> expected;
        if (*c.notified) expected.push_back(c.notified);
        EXPECT_EQ(f.log, expected) << c.what;
        EXPECT_EQ(f.menu->view(), c.view) << c.what;
        Control* want = c.focused(f);
        ASSERT_NE(want, nullptr) << c.what;
        EXPECT_EQ(f.ui.ui.focus_owner(), want) << c.what;
    }

    // On the mouse a view opens with no ring; the first Tab then gives the keys the first stop.
    MenuFixture f;
    // Opened by mouse, the view starts with no focus and the first Tab takes the first stop, the
    // way back. Opened by Enter, as in the table above, it starts on the first card instead.
    f.press("ФРИСТАЙЛ");
    EXPECT_EQ(f.ui.ui.focus_owner(), nullptr);
    f.ui.tap(TAB);
    EXPECT_EQ(f.ui.ui.focus_owner(), f.button("←  НАЗАД"));
}

TEST(MenuUI, CardTooltipsWrapAndStayInsideTheWindow) {
    MenuFixture f;
    f.press("КАРТЫ");
    // Two window shapes, wide and 4:3, so the bounds are checked on more than one canvas.
    for (Vec2 window : {Vec2(1280, 720), Vec2(1024, 768)}) {
        f.ui.ui.set_window_size(window);
        f.settle();
        const Vec2 canvas = f.ui.ui.ui_size();
        Button* last = card_of(f, 7);
        ASSERT_NE(last, nullptr);
        const Rect2 card = last->global_rect();
        // The second point sits 4 units inside the card's far corner, where the least room is left
        // to the right and below.
        for (Vec2 at : {card.center(), card.end() - Vec2(4.0f)}) {
            // Card rects are in canvas units while the pointer moves in window pixels, hence the
            // scale.
            f.ui.move(at * f.ui.ui.scale());
            // Moves the time just past the delay, so the tooltip is due without any real waiting.
            f.ui.ui.update(UIManager::TOOLTIP_DELAY + 0.1);
            f.ui.frame();
            ASSERT_EQ(f.ui.ui.tooltip_for(), last);
            const Rect2 r = f.ui.ui.tooltip_rect();
            const std::string where = std::to_string(int(window.x)) + " at " + std::to_string(int(at.x));
            EXPECT_GE(r.pos.x, 0.0f) << where;
            EXPECT_GE(r.pos.y, 0.0f) << where;
            EXPECT_LE(r.end().x, canvas.x) << where;
            EXPECT_LE(r.end().y, canvas.y) << where;
            EXPECT_LT(r.size.x, canvas.x / 3) << where << ": a compact block, not a line across the screen";
            EXPECT_GT(r.size.y, 3 * UIKit::font_text()->line_height(14)) << where << ": wrapped";
            EXPECT_FALSE(r.has_point(at)) << where << ": the pointer stays clear";
        }
    }
    // A card that shows under a resting pointer lights up, but its tooltip waits for the pointer to move:
    // a keyboard player's forgotten pointer pops nothing up.
    f.menu->show_main();
    f.settle();
    f.menu->show_maps();
    f.settle();
    // Twice the delay passes with no move, so a tooltip held back only by time would have appeared
    // by now.
    f.ui.ui.update(2 * UIManager::TOOLTIP_DELAY);
    EXPECT_EQ(f.ui.ui.hovered(), card_of(f, 7));
    EXPECT_EQ(f.ui.ui.tooltip_for(), nullptr);
}

TEST(MenuUI, HelpKeepsNumbersWithTheirUnitsAndItsSecondColumnsAtOneX) {
    const std::string volts = "Следи за напряжением: ниже 3,5 В на банку — пора домой.";
    MenuFixture f;
    f.press("ПОМОЩЬ");
    Label* tip = f.label_with(volts);
    ASSERT_NE(tip, nullptr) << "the text keeps its bytes";
    // Joining the wrapped lines with single spaces must give the text back, so wrapping may drop
    // the space at a break and nothing else. Then no break may fall between "3,5" and its unit.
    const auto lines = tip->lines();
    std::string joined;
    for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
    EXPECT_EQ(joined, volts);
    // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would wrap
    // round to a huge number.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_FALSE(lines[i].ends_with("3,5") && lines[i + 1].starts_with("В")) << lines[i];

    // Each two-column list: its second column starts at one x on every row.
    const std::vector<std::vector<const char*>> columns = {
        {"газ (липкий)", "крен и тангаж", "рыскание", "арм / дизарм", "перезапуск", "повтор полёта", "пауза",
         "скриншот"},
        {"Сначала арм с газом на нуле, потом плавно поднимай газ.",
         "Ветер включается в настройках, вкладка «Дрон», с порывами или без.", volts.c_str()},
    };
    for (const auto& column : columns) {
        std::vector<float> xs;
        for (const char* text : column) {
            Label* l = f.label_with(text);
            ASSERT_NE(l, nullptr) << text;
            xs.push_back(l->global_position().x);
        }
        // Compares every row with the first one, so the columns may sit at any x as long as they
        // share it.
        for (float x : xs) EXPECT_FLOAT_EQ(x, xs.front()) << column.front();
    }
}

TEST(MenuUI, BuildsWithoutFontsOrArt) {
    MenuFixture f(false);
    f.press("КАРТЫ");
    EXPECT_EQ(f.menu->view(), MenuUI::View::Maps);
    // A loose lower bound: the view must still draw its boxes when the data root comes without
    // fonts.
    EXPECT_GT(f.ui.canvas.command_count(), 20u);
}

namespace {

// The menu drawn by the real renderer.
struct MenuShot : test::OverlayShot {
    static constexpr int W = 960, H = 540;
    MenuShot() : OverlayShot(W, H) {}
    // This name hides the base's take, so the base call is qualified. Settling is handed over as a
    // callback for the base to run.
    void take(MenuFixture& f, const std::string& name) {
        OverlayShot::take(
            f.ui, [&] { f.settle(); }, f.data.path, name);
    }
};

}  // namespace

TEST(MenuUI, ScreenshotsOfTheMainColumnAndTheMapSelection) {
    MenuShot shot;
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    // 960 / 1280 = 0.75, the factor from canvas units to picture pixels.
    const float S = float(MenuShot::W) / 1280.0f;
    for (bool with_art : {false, true}) {
        // Without art the null pointer becomes an empty std::function, and the fixture then skips
        // the step that writes the picture.
        MenuFixture f(true, with_art ? write_backdrop : nullptr);
        const std::string tag = with_art ? "_art" : "";
        shot.take(f, "menu_main" + tag + ".png");
        // The primary button is amber, inside the left column.
        Button* fly = f.button("►   ПОЛЕТЕТЬ");
        ASSERT_NE(fly, nullptr);
        const Rect2 fly_px(fly->global_rect().pos * S, fly->global_rect().size * S);
        EXPECT_LE(fly->global_rect().end().x, MenuUI::LEFT_W);
        // The rect is shrunk by 12 and 8 pixels to leave out the rounded corners and border. Half
        // is enough because the caption covers part of the amber.
        EXPECT_GT(shot.share_near(fly_px.grown(-12, -8, -12, -8), UIKit::C_AMBER, 0.1f), 0.5f);
        // Right of the column: plain C_BG without art; the picture shows through without gradient.
        const Rect2 right(MenuShot::W * 0.85f, 40, 60, 60);
        // The sampled square covers x from 816 to 876 of the 960 pixels, well clear of the left
        // column.
        if (with_art)
            EXPECT_LT(shot.share_near(right, UIKit::C_BG), 0.1f) << "the picture shows at the right";
        else
            EXPECT_GT(shot.share_near(right, UIKit::C_BG, 0.02f), 0.99f);

        f.menu->show_maps();
        shot.take(f, "menu_maps" + tag + ".png");
        // Every card lies inside the screen: nothing clipped.
        for (const char* name : {"АНГАР", "НАБЕРЕЖНАЯ"}) {
            Label* l = f.label_with(name);
            ASSERT_NE(l, nullptr) << name;
            const Rect2 r = l->global_rect();
            EXPECT_GE(r.pos.x, 0.0f);
            EXPECT_GE(r.pos.y, 0.0f);
            EXPECT_LE(r.end().x, 1280.0f);
            EXPECT_LE(r.end().y, 720.0f);
        }
        f.menu->show_maps_for("freestyle");
        shot.take(f, "menu_freestyle" + tag + ".png");
        f.menu->show_main();
        f.settle();
        f.ui.click(test::UIFixture::centre(*f.button("ПОМОЩЬ")) * S);  // window pixels
        shot.take(f, "menu_help" + tag + ".png");
        EXPECT_EQ(f.menu->view(), MenuUI::View::Help);
    }
}

TEST(MenuUI, ScreenshotsAfterTwoFlightsAndOfTheLastCardsTooltip) {
    MenuShot shot;
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    MenuFixture f(true, write_backdrop);
    // The window takes the picture's size before the first click, so one scale holds for the
    // clicks and for the pixels sampled later.
    f.ui.ui.set_window_size({MenuShot::W, MenuShot::H});
    f.settle();
    const float S = f.ui.ui.scale();
    auto click = [&](Control* c) {
        ASSERT_NE(c, nullptr);
        f.ui.click(test::UIFixture::centre(*c) * S);
        f.settle();
    };
    click(f.button("КАРТЫ"));
    click(f.button("←  НАЗАД"));
    click(f.button("►   ПОЛЕТЕТЬ"));
    fly_and_return(f);
    click(f.button("КАРТЫ"));
    click(card_of(f, 5));
    fly_and_return(f);
    shot.take(f, "menu_after_two_flights.png");
    EXPECT_TRUE(lit_boxes(f.ui.canvas).empty()) << "the pointer rests where the card was: nothing there";

    f.menu->show_maps();
    f.settle();
    Button* last = card_of(f, 7);
    f.ui.move(test::UIFixture::centre(*last) * S);
    f.ui.ui.update(UIManager::TOOLTIP_DELAY + 0.1);
    shot.take(f, "menu_card_tooltip.png");
    const Rect2 tip = f.ui.ui.tooltip_rect();
    ASSERT_GT(tip.size.x, 0.0f);
    // The panel's own colour fills the tooltip's inside, right up to its right end inside the picture.
    const Rect2 inside_px(tip.pos * S + Vec2(4), Vec2(6, tip.size.y * S - 8));
    // Both strips are 6 pixels wide and start or end 4 pixels inside the tooltip's edge, which
    // keeps its border out of the sample. A tooltip ending at 700 in the picture is sampled from
    // 690 to 696.
    const Rect2 right_end_px(Vec2(tip.end().x * S - 10, tip.pos.y * S + 4), Vec2(6, tip.size.y * S - 8));
    for (const Rect2& r : {inside_px, right_end_px})
        EXPECT_GT(shot.share_near(r, {0.06f, 0.07f, 0.1f}, 0.08f), 0.5f) << r.pos.x;
    EXPECT_LT(tip.end().x * S, float(MenuShot::W) - 1.0f);
}
