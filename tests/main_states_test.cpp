/*
 * Drives the game's top level through injected input, emitted signals and direct calls, then
 * checks which screen, state and side effects result. The Game fixture builds a scene tree with
 * Settings and Main over a temporary folder, and the tests act on the tree and read the outcome
 * back from Main and its child screens. Most navigation tests are tables: a row lists acts, a
 * fresh Game replays them in order, and the expectations are compared once at the end.
 * Process-wide state such as the environment, the clock, the log capture and the arguments
 * outlives a Game, so whatever changes it has to put it back or set it anew.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/os/args.h"
#include "engine/ui/button.h"
#include "engine/ui/option_button.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/calib_ui.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/maps/maps.h"
#include "scripts/menu.h"
#include "scripts/pause_menu.h"
#include "scripts/screenshot.h"
#include "scripts/settings.h"
#include "scripts/settings_ui.h"
#include "scripts/touch_ui.h"
#include "scripts/video_fx.h"
#include "scripts/world_fx.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// The game's top level as the app builds it, in a temporary user folder.
struct Game {
    // The folder name carries the process id, so test processes running side by side do not share
    // files. Within one process the path is the same for each Game, so two of them must not be
    // alive at once: the second would wipe the first one's folder.
    Game() : dir(fs::temp_directory_path() / ("kestro_main_" + std::to_string(::getpid()))), ui(&tree) {
        // Clears what an earlier run with the same process id may have left behind, so that a test
        // starts with no saved files.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::create_directories(dir / "data" / "assets");
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        setenv("KESTRO_DATA", (dir / "data").c_str(), 1);
        // Has to come after both setenv calls and before the nodes are created, so that Settings
        // and Main come up with the temporary folders in place.
        Paths::reload();
        // Settings goes into the tree ahead of Main, so it is already there while Main is being
        // built.
        settings = tree.root()->emplace_child<Settings>();
        main = tree.root()->emplace_child<Main>();
    }
    ~Game() {
        // The Screenshots test freezes the clock. Dropping the fake time here covers a test that
        // ends early on a failed ASSERT as well. This body runs before the members are destroyed,
        // so the tree still exists while the folder is removed.
        Clock::set_fake_msec(std::nullopt);
        fs::remove_all(dir);
    }
    // Sends the press alone, with no release after it. A modifier sent this way therefore stays
    // held until the test pushes a release of its own.
    void key(int scancode, bool echo = false) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.pressed = true;
        ev.echo = echo;
        ev.scancode = scancode;
        tree.push_input(ev);
    }
    void phone_back() {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Back;
        tree.push_input(ev);
    }
    // A left click in the middle of a laid-out control.
    void click_on(const Control& c) {
        // The rectangle is only meaningful after a layout pass, so callers set the window size and
        // call ui.layout() first.
        const Vec2 at = c.global_rect().center();
        // Press and release land on the same point, which together make up one click.
        for (bool pressed : {true, false}) {
            InputEvent ev;
            ev.kind = InputEvent::Kind::MouseButton;
            ev.x = at.x;
            ev.y = at.y;
            ev.pressed = pressed;
            ev.button = 1;
            tree.push_input(ev);
        }
    }

    // Members are built in this order and destroyed in reverse. The UI manager takes the tree's
    // address, so it has to stay below the tree: it is then created after it and gone before it.
    fs::path dir;
    SceneTree tree;
    UIManager ui;
    // Plain pointers to nodes that the tree's root owns. They are set in the constructor and must
    // not be deleted here.
    Settings* settings = nullptr;
    Main* main = nullptr;
};

// Depth-first search that tests a node before its children, so the result is the first match in
// tree order. A hidden match is passed over, but its children are still searched. Gives null when
// nothing fits.
template <class T>
T* first_visible(Node* n) {
    if (auto* c = dynamic_cast<T*>(n); c && c->is_visible_in_tree()) return c;
    for (const auto& child : n->children())
        if (T* found = first_visible<T>(child.get())) return found;
    return nullptr;
}

}  // namespace

// Replays short runs of Esc, back requests and flight starts, then compares Main's state, the
// tree's pause and the quit request. Esc and the phone's back request differ only on the menu,
// where back quits and Esc does nothing.
TEST(Main, StatesAndBackNavigation) {
    enum Act { ESC, ESC_REPEAT, BACK, FLY, EXIT, ONLINE };
    struct Case {
        const char* what;
        std::vector<Act> acts;
        const char* state;
        bool tree_paused;
        bool quit;
    };
    // Traced for the row "a second pause": FLY gives "fly", then the three Esc presses give
    // "pause", "fly" and "pause", so the tree ends up paused. In the online rows the state still
    // becomes "pause" while the tree keeps running.
    const Case cases[] = {
        {"Esc on the menu does nothing", {ESC}, "menu", false, false},
        {"the phone's back request on the menu quits", {BACK}, "menu", false, true},
        {"a flight starts", {FLY}, "fly", false, false},
        {"Esc pauses", {FLY, ESC}, "pause", true, false},
        {"a key repeat does not count", {FLY, ESC_REPEAT}, "fly", false, false},
        {"Esc again resumes", {FLY, ESC, ESC}, "fly", false, false},
        {"the phone's back request pauses in flight", {FLY, BACK}, "pause", true, false},
        {"and resumes from the pause", {FLY, BACK, BACK}, "fly", false, false},
        {"back to the menu from the pause", {FLY, ESC, EXIT}, "menu", false, false},
        {"a second pause", {FLY, ESC, ESC, ESC}, "pause", true, false},
        {"online: only the menu shows, the flight goes on", {FLY, ONLINE, ESC}, "pause", false, false},
        {"online resume", {FLY, ONLINE, ESC, ESC}, "fly", false, false},
    };
    for (const Case& c : cases) {
        // A new Game per row, so that no pause or quit request carries over from the row before.
        Game g;
        for (Act a : c.acts) {
            switch (a) {
                case ESC:
                    g.key(SDL_SCANCODE_ESCAPE);
                    break;
                case ESC_REPEAT:
                    g.key(SDL_SCANCODE_ESCAPE, true);
                    break;
                case BACK:
                    g.phone_back();
                    break;
                case FLY:
                    g.main->start_flight(0);
                    break;
                case EXIT:
                    g.main->exit_to_menu();
                    break;
                case ONLINE:
                    // Switches the mode of the flight that FLY has just begun. No online race is
                    // started; the rows only need the mode that the pause looks at.
                    g.main->play_mode = "online";
                    break;
            }
        }
        EXPECT_EQ(g.main->state, c.state) << c.what;
        EXPECT_EQ(g.tree.paused(), c.tree_paused) << c.what;
        EXPECT_EQ(g.main->quit_requested(), c.quit) << c.what;
        // The key guard and the hidden mouse both follow from the state alone: on and hidden in
        // "fly", off and shown in "menu" and "pause", the online pause included.
        const bool flying = std::string(c.state) == "fly";
        EXPECT_EQ(g.ui.flight_keys_guard(), flying)
            << "focused controls keep off the flight keys only in flight";
        EXPECT_EQ(g.ui.mouse_visible(), !flying) << c.what;
    }
}

// Checks how Main reacts to the menu's signals and that back leaves a sub-view before it can quit
// the game. The signals are emitted directly, so the cards and buttons themselves are not
// exercised here.
TEST(Main, RoutesTheMenuAndLeavesItsSubViewsOnBack) {
    enum Act { ESC, BACK, MAPS, HELP_FREESTYLE, CARD_2, TRAINING, QUIT, FLY_EXIT };
    struct Case {
        const char* what;
        std::vector<Act> acts;
        const char* state;
        bool menu_main, quit;
        // The map Main holds after the last act. It outlives the flight: {MAPS, CARD_2, FLY_EXIT}
        // ends on the menu with 2 still in place, while TRAINING after the same acts sets it to 0.
        int map_id;
    };
    const Case cases[] = {
        {"the game opens on the main column", {}, "menu", true, false, 0},
        {"Esc on the map selection returns to the main column", {MAPS, ESC}, "menu", true, false, 0},
        {"the phone's back request there does not quit", {MAPS, BACK}, "menu", true, false, 0},
        {"a card flies its map and hides the menu", {MAPS, CARD_2}, "fly", false, false, 2},
        {"a freestyle card flies its map", {HELP_FREESTYLE, CARD_2}, "fly", false, false, 2},
        {"the training flies the hangar", {MAPS, CARD_2, FLY_EXIT, TRAINING}, "fly", false, false, 0},
        {"quit", {QUIT}, "menu", true, true, 0},
        {"back from a flight shows the main column", {MAPS, CARD_2, FLY_EXIT}, "menu", true, false, 2},
    };
    for (const Case& c : cases) {
        Game g;
        MenuUI* menu = g.main->menu;
        for (Act a : c.acts) {
            switch (a) {
                case ESC:
                    g.key(SDL_SCANCODE_ESCAPE);
                    break;
                case BACK:
                    g.phone_back();
                    break;
                case MAPS:
                    menu->show_maps();
                    break;
                case HELP_FREESTYLE:
                    menu->show_maps_for("freestyle");
                    break;
                case CARD_2:
                    menu->play_map.emit(2);
                    break;
                case TRAINING:
                    menu->start_training.emit();
                    break;
                case QUIT:
                    menu->quit_app.emit();
                    break;
                case FLY_EXIT:
                    g.main->exit_to_menu();
                    break;
            }
        }
        EXPECT_EQ(g.main->state, c.state) << c.what;
        // False during a flight as well as on the map selection, since starting a flight hides the
        // whole menu.
        EXPECT_EQ(menu->is_main_screen(), c.menu_main) << c.what;
        EXPECT_EQ(g.main->quit_requested(), c.quit) << c.what;
        EXPECT_EQ(g.main->_map_id, c.map_id) << c.what;
    }
}

// The online button must be present but disabled, and a real click on it must neither emit
// open_online nor leave the main column.
TEST(Main, TheOnlineEntryTakesNoPressesWithoutOnlineScreens) {
    Game g;
    Button* online = nullptr;
    // Held in a std::function because a lambda needs a name to call itself. It finds the button by
    // its caption, so a changed caption fails the ASSERT below rather than the click.
    std::function<void(Node*)> walk = [&](Node* n) {
        if (auto* b = dynamic_cast<Button*>(n); b && b->text() == "ОНЛАЙН-ГОНКИ") online = b;
        for (auto& c : n->children()) walk(c.get());
    };
    walk(g.main->menu);
    ASSERT_NE(online, nullptr);
    EXPECT_TRUE(online->disabled()) << "a button that opens nothing is not offered";
    int opened = 0;
    // Counts emissions, so the check after the click sees the signal itself and not just a screen
    // that failed to open.
    g.main->menu->open_online.connect(g.main, [&] { ++opened; });
    for (int i = 0; i < 20; ++i) g.tree.frame(1.0 / 60.0);
    // click_on aims at the button's laid-out rectangle, so the window size and the layout have to
    // be in place before it.
    g.ui.set_window_size(Vec2(1280, 720));
    g.ui.layout();
    g.click_on(*online);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(g.main->menu->is_main_screen());
}

// A new player on the keyboard alone: two flights from a fresh start, through the map selection, the
// pause menu and back, with nothing but Tab, Shift, Enter and Esc.
TEST(Main, KeysAloneFlyTwiceFromAFreshStart) {
    Game g;
    // Lays the UI out after each key, so that the next key meets the screen the previous one
    // opened.
    auto keys = [&](std::initializer_list<int> scancodes) {
        for (int sc : scancodes) {
            g.key(sc);
            g.ui.layout();
        }
    };
    // Caption of the focused button. With no focus, or focus on some other kind of control, it
    // gives "(none)", so a failed comparison prints something readable instead of crashing.
    auto focused = [&] {
        const auto* b = dynamic_cast<const Button*>(g.ui.focus_owner());
        return b ? b->text() : std::string("(none)");
    };
    constexpr int TAB = SDL_SCANCODE_TAB, ENTER = SDL_SCANCODE_RETURN, ESC = SDL_SCANCODE_ESCAPE;
    g.ui.layout();
    EXPECT_EQ(focused(), "►   ПОЛЕТЕТЬ");
    keys({TAB, TAB, TAB});
    EXPECT_EQ(focused(), "КАРТЫ");
    keys({ENTER});
    EXPECT_EQ(g.main->menu->view(), MenuUI::View::Maps);
    ASSERT_NE(g.ui.focus_owner(), nullptr);
    // The map cards are told apart by their tooltip, which holds the map's description.
    EXPECT_EQ(g.ui.focus_owner()->tooltip(), Maps::list()[0].desc) << "the first map card";
    keys({TAB, ENTER});  // from the first card to the second, which flies
    EXPECT_EQ(g.main->state, "fly");
    // Map indices start at 0, so the second card is map 1.
    EXPECT_EQ(g.main->_map_id, 1);
    keys({ESC});
    EXPECT_EQ(g.main->state, "pause");
    EXPECT_EQ(focused(), "ПРОДОЛЖИТЬ");
    // The Shift press has no release, so Tab arrives with Shift held and moves the focus
    // backwards.
    keys({SDL_SCANCODE_LSHIFT, TAB});  // back from the first button round to the last
    // The event leaves pressed unset, which makes it the release of Shift. It is pushed before the
    // remaining keys so that they are not read with Shift held.
    InputEvent shift_up;
    shift_up.kind = InputEvent::Kind::Key;
    shift_up.scancode = SDL_SCANCODE_LSHIFT;
    g.tree.push_input(shift_up);
    EXPECT_EQ(focused(), "ВЫХОД В МЕНЮ");
    keys({ENTER});
    EXPECT_EQ(g.main->state, "menu");
    EXPECT_EQ(focused(), "►   ПОЛЕТЕТЬ");
    keys({ENTER});
    EXPECT_EQ(g.main->state, "fly");
    EXPECT_EQ(g.main->_map_id, 1) << "the fly button flies the last map";
    // Esc opens the pause menu with its first button focused, so Enter needs no Tab before it.
    keys({ESC, ENTER});
    EXPECT_EQ(g.main->state, "fly") << "Enter on the pause menu's first button resumes";
}

// A list opened on the map selection is the innermost view: back closes it, and only the next back
// leaves the map selection.
TEST(Main, BackClosesAnOpenListFirst) {
    // Runs the same steps for Esc and for the phone's back request, as both have to unwind the
    // views in the same order: list, map selection, main column.
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "the phone's back request" : "Esc");
        Game g;
        g.main->menu->show_maps();
        for (int i = 0; i < 20; ++i) g.tree.frame(1.0 / 60.0);
        g.ui.set_window_size(Vec2(1280, 720));
        g.ui.layout();
        // Takes the first list that is really on screen; one inside a hidden view has no use for a
        // click.
        OptionButton* list = first_visible<OptionButton>(g.main->menu);
        ASSERT_NE(list, nullptr);
        g.click_on(*list);
        // Without an open list the first back would leave the map selection and the checks below
        // would fail for the wrong reason, so the test stops here.
        ASSERT_TRUE(list->popup_open());
        auto back = [&] { phone ? g.phone_back() : g.key(SDL_SCANCODE_ESCAPE); };
        back();
        EXPECT_FALSE(list->popup_open());
        EXPECT_EQ(g.ui.popup(), nullptr);
        EXPECT_EQ(g.main->menu->view(), MenuUI::View::Maps);
        back();
        EXPECT_TRUE(g.main->menu->is_main_screen());
        // Even the phone's back request only goes one step per call, so arriving at the main
        // column does not quit.
        EXPECT_FALSE(g.main->quit_requested());
    }
}

TEST(Main, Screenshots) {
    Game g;
    std::vector<std::string> written;
    // The writer captures this by reference, so flipping it later makes the next save fail without
    // installing another writer.
    bool writer_ok = true;
    g.main->set_png_writer([&](const std::string& path, int, int, const std::vector<uint8_t>&) {
        written.push_back(path);
        // On success a real file has to appear, because the second save finds its free name by
        // what already exists on disk.
        if (writer_ok) Files::write_atomic(path, std::string("png"));
        return writer_ok;
    });
    g.key(SDL_SCANCODE_F12);
    EXPECT_FALSE(g.main->screenshot_pending()) << "F12 outside a flight does nothing";

    g.main->start_flight(0);
    g.key(SDL_SCANCODE_F12);
    ASSERT_TRUE(g.main->screenshot_pending());
    // Freezes the time the file name is made from, so the name can be predicted: 4242 gives
    // shot_4242.png.
    Clock::set_fake_msec(4242);
    std::string log;
    Log::set_capture(&log);
    // The buffer is 4 x 4 pixels at 4 bytes each, 64 bytes in all, and has to agree with the size
    // passed beside it.
    g.main->save_screenshot(4, 4, std::vector<uint8_t>(64, 255));
    const std::string first = Screenshot::path(4242);
    EXPECT_EQ(first, (g.dir / "screenshots" / "shot_4242.png").string());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], first);
    EXPECT_EQ(g.main->hud->note_text(), "Скриншот: " + first);
    EXPECT_NE(log.find("Скриншот сохранён: " + first), std::string::npos);
    EXPECT_FALSE(g.main->screenshot_pending());

    // The same millisecond again: the existing file stays, the new one takes the next free name.
    g.main->save_screenshot(4, 4, std::vector<uint8_t>(64, 255));
    ASSERT_EQ(written.size(), 2u);
    // 4242 is taken by the first file, so the name moves on by one to 4243 although the clock has
    // not advanced.
    EXPECT_EQ(written[1], Screenshot::path(4243));

    // A file that cannot be written shows a failure, never "saved".
    writer_ok = false;
    // The captured text still holds the success lines of the first two saves, which would spoil
    // the search for "saved" below.
    log.clear();
    g.main->save_screenshot(4, 4, std::vector<uint8_t>(64, 255));
    // The capture points at the local string, so it has to be detached before that string goes out
    // of scope.
    Log::set_capture(nullptr);
    // rfind with position 0 can only match at the very start, which makes this a prefix test; the
    // rest of the note is left open.
    EXPECT_EQ(g.main->hud->note_text().rfind("⚠ Скриншот не сохранён: ", 0), 0u) << g.main->hud->note_text();
    EXPECT_EQ(log.find("Скриншот сохранён"), std::string::npos);
}

TEST(Main, VsyncFollowsTheSettings) {
    Game g;
    std::vector<bool> applied;
    g.main->set_vsync_applier([&](bool on) { applied.push_back(on); });
    g.settings->setv("graphics.vsync", false);
    g.settings->setv("graphics.vsync", true);
    // Two changes give three calls: the applier is called once with the current value, true, as
    // soon as it is set, and then once for false and once for true.
    EXPECT_EQ(applied, (std::vector<bool>{true, false, true}));
}

// Checks which buttons the pause menu offers in a mode and that Resume and ExitToMenu act and hide
// the menu. Restart is missing from the online pause.
TEST(Main, PauseMenuShowsItsButtonsAndActs) {
    using A = PauseMenu::Action;
    struct Case {
        const char* mode;
        bool restart_shown;
    };
    const Case cases[] = {{"race", true}, {"online", false}};
    for (const Case& c : cases) {
        Game g;
        g.main->start_flight(0);
        // Set after the start and before Esc, because the pause menu picks its buttons for the
        // mode it finds when it opens.
        g.main->play_mode = c.mode;
        EXPECT_FALSE(g.main->pause_menu->is_visible());
        g.key(SDL_SCANCODE_ESCAPE);
        EXPECT_TRUE(g.main->pause_menu->is_visible()) << c.mode;
        EXPECT_TRUE(g.main->pause_menu->button(A::Resume)->is_visible());
        EXPECT_EQ(g.main->pause_menu->button(A::Restart)->is_visible(), c.restart_shown) << c.mode;
        EXPECT_TRUE(g.main->pause_menu->button(A::Settings)->is_visible());
        EXPECT_TRUE(g.main->pause_menu->button(A::ExitToMenu)->is_visible());
        g.main->pause_menu->button(A::Resume)->pressed.emit();
        EXPECT_EQ(g.main->state, "fly");
        EXPECT_FALSE(g.main->pause_menu->is_visible());
        // A second pause shows the buttons again.
        g.key(SDL_SCANCODE_ESCAPE);
        EXPECT_TRUE(g.main->pause_menu->button(A::Resume)->is_visible());
        g.main->pause_menu->button(A::ExitToMenu)->pressed.emit();
        EXPECT_EQ(g.main->state, "menu");
        EXPECT_FALSE(g.main->pause_menu->is_visible());
        // Leaving through the menu must also lift the pause, or the tree would stay frozen behind
        // the main menu.
        EXPECT_FALSE(g.tree.paused());
    }
}

// The settings screen opens from the main menu (its own entry and the builder's) and from the pause, and
// every way out (its button, Esc, the phone's back request) returns to where it was opened from.
TEST(Main, SettingsLeadBackToWhereTheyWereOpened) {
    enum Act { FROM_MENU, FROM_BUILDER, FROM_PAUSE, BUTTON, ESC, BACK };
    struct Case {
        const char* what;
        std::vector<Act> acts;
        bool settings, menu_main, pause_menu;
        const char* state;
    };
    // The flags name the one view expected on screen, so at most one of the three is true in a
    // row. None is true in "then Esc resumes", where the first Esc closes the settings and the
    // second ends the pause.
    const Case cases[] = {
        {"the menu's entry", {FROM_MENU}, true, false, false, "menu"},
        {"the builder's entry opens the settings screen first", {FROM_BUILDER}, true, false, false, "menu"},
        {"НАЗАД to the main column", {FROM_MENU, BUTTON}, false, true, false, "menu"},
        {"Esc to the main column", {FROM_MENU, ESC}, false, true, false, "menu"},
        {"the phone's back request does not quit there", {FROM_MENU, BACK}, false, true, false, "menu"},
        {"from the builder's entry back to the main column", {FROM_BUILDER, ESC}, false, true, false, "menu"},
        {"the pause's entry", {FROM_PAUSE}, true, false, false, "pause"},
        {"НАЗАД to the pause menu", {FROM_PAUSE, BUTTON}, false, false, true, "pause"},
        {"Esc to the pause menu", {FROM_PAUSE, ESC}, false, false, true, "pause"},
        {"the phone's back request to the pause menu", {FROM_PAUSE, BACK}, false, false, true, "pause"},
        {"then Esc resumes", {FROM_PAUSE, ESC, ESC}, false, false, false, "fly"},
        {"and a second visit returns again",
         {FROM_PAUSE, BUTTON, FROM_PAUSE, ESC},
         false,
         false,
         true,
         "pause"},
    };
    for (const Case& c : cases) {
        Game g;
        SettingsUI* screen = g.main->settings_ui;
        for (Act a : c.acts) {
            switch (a) {
                case FROM_MENU:
                    g.main->menu->open_settings.emit();
                    break;
                case FROM_BUILDER:
                    g.main->menu->open_builder.emit();
                    break;
                case FROM_PAUSE:
                    // Only the first visit starts a flight and pauses it. In {FROM_PAUSE, BUTTON,
                    // FROM_PAUSE, ESC} the second visit finds the state still at "pause" and goes
                    // straight to the settings, as an extra Esc would resume the flight.
                    if (g.main->state != "pause") {
                        g.main->start_flight(0);
                        g.key(SDL_SCANCODE_ESCAPE);
                    }
                    g.main->pause_menu->button(PauseMenu::Action::Settings)->pressed.emit();
                    break;
                case BUTTON: {
                    Button* back = nullptr;
                    // Searches the settings screen alone, so a button with the same caption on
                    // another screen cannot be picked up.
                    std::function<void(Node*)> find = [&](Node* n) {
                        if (auto* b = dynamic_cast<Button*>(n); b && b->text() == "НАЗАД") back = b;
                        for (auto& child : n->children()) find(child.get());
                    };
                    find(screen);
                    ASSERT_NE(back, nullptr);
                    back->pressed.emit();
                    break;
                }
                case ESC:
                    g.key(SDL_SCANCODE_ESCAPE);
                    break;
                case BACK:
                    g.phone_back();
                    break;
            }
        }
        EXPECT_EQ(screen->is_visible(), c.settings) << c.what;
        EXPECT_EQ(g.main->menu->is_main_screen(), c.menu_main) << c.what;
        EXPECT_EQ(g.main->pause_menu->is_visible(), c.pause_menu) << c.what;
        EXPECT_EQ(g.main->state, c.state) << c.what;
        EXPECT_FALSE(g.main->quit_requested()) << c.what;
        if (c.pause_menu)
            EXPECT_TRUE(g.main->pause_menu->button(PauseMenu::Action::Restart)->is_visible())
                << "the pause menu shows its buttons again";
    }
}

// Opens the wizard from the menu, the settings and the pause's settings, and checks where cancel,
// Esc and back lead. Opened from the pause's settings it returns to the pause menu itself, not to
// the settings screen in between.
TEST(Main, TheCalibrationWizardLeadsBackToWhereItWasOpened) {
    enum Act { MENU_ENTRY, SETTINGS_ENTRY, PAUSE_SETTINGS_ENTRY, CANCEL, ESC, BACK };
    struct Case {
        const char* what;
        std::vector<Act> acts;
        bool wizard, settings, menu_main, pause_menu;
    };
    const Case cases[] = {
        {"the menu's entry", {MENU_ENTRY}, true, false, false, false},
        {"cancelled back to the main menu", {MENU_ENTRY, CANCEL}, false, false, true, false},
        {"Esc back to the main menu", {MENU_ENTRY, ESC}, false, false, true, false},
        {"the phone's back request does not quit there", {MENU_ENTRY, BACK}, false, false, true, false},
        {"the settings screen's entry", {SETTINGS_ENTRY}, true, false, false, false},
        {"cancelled back to the settings screen", {SETTINGS_ENTRY, CANCEL}, false, true, false, false},
        {"Esc back to the settings screen", {SETTINGS_ENTRY, ESC}, false, true, false, false},
        {"from the pause's settings, cancelled", {PAUSE_SETTINGS_ENTRY, CANCEL}, false, false, false, true},
        {"from the pause's settings, Esc", {PAUSE_SETTINGS_ENTRY, ESC}, false, false, false, true},
    };
    for (const Case& c : cases) {
        Game g;
        CalibUI* wizard = g.main->calib_ui;
        for (Act a : c.acts) {
            switch (a) {
                case MENU_ENTRY:
                    g.main->menu->open_calib.emit();
                    break;
                // Opens the settings through the pause first and then shares the step below, which
                // presses the wizard's entry on that screen.
                case PAUSE_SETTINGS_ENTRY:
                    g.main->start_flight(0);
                    g.key(SDL_SCANCODE_ESCAPE);
                    g.main->pause_menu->button(PauseMenu::Action::Settings)->pressed.emit();
                    [[fallthrough]];
                case SETTINGS_ENTRY:
                    // Skipped when the pause has already opened the settings; emitting the menu's
                    // signal then would change the place to return to.
                    if (!g.main->settings_ui->is_visible()) g.main->menu->open_settings.emit();
                    g.main->settings_ui->open_calib.emit();
                    EXPECT_FALSE(g.main->settings_ui->is_visible()) << c.what;
                    break;
                case CANCEL:
                    wizard->cancel();
                    break;
                case ESC:
                    g.key(SDL_SCANCODE_ESCAPE);
                    break;
                case BACK:
                    g.phone_back();
                    break;
            }
        }
        EXPECT_EQ(wizard->is_visible(), c.wizard) << c.what;
        EXPECT_EQ(g.main->settings_ui->is_visible(), c.settings) << c.what;
        EXPECT_EQ(g.main->menu->is_main_screen(), c.menu_main) << c.what;
        EXPECT_EQ(g.main->pause_menu->is_visible(), c.pause_menu) << c.what;
        EXPECT_FALSE(g.main->quit_requested()) << c.what;
    }
}

// Walks one Game through menu, flight, pause and a changed stick source. A frame is run after each
// change before the visibility is read.
TEST(Main, TouchControlsShowOnlyWhileFlyingOnTheTouchSource) {
    Game g;
    g.settings->setv("control.source", "touch");
    g.tree.frame(1.0 / 60);
    EXPECT_FALSE(g.main->touch_ui->is_visible()) << "not in the menu";
    g.main->start_flight(0, false);  // the race demo would take the first touch as its skip
    g.tree.frame(1.0 / 60);
    ASSERT_TRUE(g.main->touch_ui->is_visible());
    InputEvent finger;
    finger.kind = InputEvent::Kind::Touch;
    finger.pressed = true;
    finger.x = 300.0f;
    finger.y = 500.0f;
    // The return value tells that the touch was consumed, and left_held that the left stick took
    // it. The finger is never lifted, which gives the pause below something to let go.
    EXPECT_TRUE(g.tree.push_input(finger));
    EXPECT_TRUE(g.main->touch_ui->left_held());
    g.key(SDL_SCANCODE_ESCAPE);
    g.tree.frame(1.0 / 60);
    EXPECT_FALSE(g.main->touch_ui->is_visible()) << "paused";
    EXPECT_FALSE(g.main->touch_ui->left_held()) << "every touch let go on hiding";
    // Resumes the flight first, so that the changed source is the only thing left that can hide
    // the controls.
    g.key(SDL_SCANCODE_ESCAPE);
    g.settings->setv("control.source", "keyboard");
    g.tree.frame(1.0 / 60);
    EXPECT_FALSE(g.main->touch_ui->is_visible()) << "another stick source";
}

// Compares the layer order of three screens with the HUD's and the video effect's. The order must
// be strictly greater, as an equal one would not settle which is drawn on top.
TEST(Main, TheScreensAndThePauseMenuDrawAboveTheFlightsOverlays) {
    Game g;
    const Control* screens[] = {g.main->settings_ui, g.main->calib_ui, g.main->pause_menu};
    for (const Control* screen : screens) {
        const UILayer* layer = nullptr;
        // Climbs from the screen's parent and stops at the nearest UILayer, the one that decides
        // the screen's draw order.
        for (Node* n = screen->parent(); n && !layer; n = n->parent()) layer = dynamic_cast<UILayer*>(n);
        ASSERT_NE(layer, nullptr) << screen->name();
        EXPECT_GT(layer->order(), HUD::LAYER) << screen->name() << ": the OSD never lies over it";
        EXPECT_GT(layer->order(), VideoFx::LAYER) << screen->name() << ": the video link never distorts it";
    }
}

TEST(Main, AFlightStartHidesTheSettingsScreen) {
    Game g;
    g.main->menu->open_settings.emit();
    ASSERT_TRUE(g.main->settings_ui->is_visible());
    g.main->start_flight(0);
    EXPECT_FALSE(g.main->settings_ui->is_visible());
}

// Checks how the --fx switch is read, that it reaches the world of a flight, and that an online
// start drops it in favour of the race's own conditions.
TEST(Main, FxSwitchOverridesEveryFlightUntilAnOnlineStart) {
    struct Case {
        std::vector<std::string> args;
        // Time of day and weather, in that order, or empty when no override applies. A value
        // without a comma leaves the weather at "clear"; "sunset,rain" fills both.
        std::optional<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {{"--", "--fx", "night"}, std::make_pair(std::string("night"), std::string("clear"))},
        {{"--", "--fx", "sunset,rain"}, std::make_pair(std::string("sunset"), std::string("rain"))},
        {{"--", "--fx"}, std::nullopt},     // ignored without a value
        {{"--fx", "night"}, std::nullopt},  // only among the user arguments
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Comes before the Game so that the arguments are in place when Main is built.
        Args::set(c.args);
        Game g;
        // The label is the last argument; the check for an empty list is needed because back() on
        // an empty vector is undefined.
        EXPECT_EQ(g.main->fx_override(), c.want) << (c.args.empty() ? "" : c.args.back());
    }
    Args::set({"--", "--fx", "night"});
    Game g;
    g.main->start_flight(0);
    const auto* fx = dynamic_cast<const WorldFx*>(g.main->map_node->find_child("WorldFx", false));
    // The cast gives null both for a missing node and for one of another type, so this one check
    // covers both before fx is read.
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->time_of_day, "night");
    EXPECT_EQ(fx->weather, "clear");
    g.main->start_online_race(0, 0, {{0, 0}}, "day", "rain");
    EXPECT_EQ(g.main->fx_override(), std::nullopt) << "the online start clears it";
    // The arguments are process-wide; left in place they would force the night on Games built by
    // later tests.
    Args::set({});
}
