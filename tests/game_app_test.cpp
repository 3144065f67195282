#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/game_app.h"
#include "engine/assets/image_loader.h"
#include "engine/io/paths.h"
#include "engine/render/renderer.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/menu.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

void press_f12(GameApp& app) {
    InputEvent ev;
    ev.kind = InputEvent::Kind::Key;
    ev.pressed = true;
    ev.scancode = SDL_SCANCODE_F12;
    app.tree().push_input(ev);
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

}  // namespace

// The game's own loop under the offscreen driver: F12 in flight saves the frame the loop has just drawn.
TEST(GameApp, F12SavesTheFrameTheLoopDrew) {
    const fs::path user = fs::temp_directory_path() / ("kestro_game_app_" + std::to_string(::getpid()));
    fs::remove_all(user);
    setenv("KESTRO_USER_DIR", user.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Paths::reload();
    const fs::path shots = user / "screenshots";
    {
        GameApp app;
        if (!app.open(false)) GTEST_SKIP() << "no offscreen window";
        ASSERT_TRUE(app.frame());
        press_f12(app);
        ASSERT_TRUE(app.frame());
        EXPECT_TRUE(files_in(shots).empty()) << "F12 on the menu does nothing";

        app.main()->menu->play_map.emit(0);
        ASSERT_TRUE(app.frame());
        press_f12(app);
        ASSERT_TRUE(app.frame());
        EXPECT_FALSE(app.main()->screenshot_pending());
        const std::vector<fs::path> saved = files_in(shots);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(app.main()->hud->note_text(), "Скриншот: " + saved[0].string());

        const auto img = ImageLoader::load(saved[0].string());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 1280);
        EXPECT_EQ(img->height, 720);
        // A drawn view, not a cleared or unread buffer: many different colours.
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 3 < img->pixels.size(); i += size_t(img->channels) * 97) {
            const uint8_t* p = &img->pixels[i];
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
        EXPECT_GT(colours.size(), 50u);
    }
    fs::remove_all(user);
}

namespace {

// A game run in a fresh user folder under the offscreen driver.
struct GameRun {
    GameRun() {
        fs::remove_all(user);
        setenv("KESTRO_USER_DIR", user.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Paths::reload();
    }
    ~GameRun() { fs::remove_all(user); }
    const fs::path user = fs::temp_directory_path() / ("kestro_game_warm_" + std::to_string(::getpid()));
};

// Menu frames until the background linking has ended and its last results were taken.
bool menu_until_warm(GameApp& app) {
    for (int i = 0; i < 2000 && !app.programs_warm(); ++i) {
        if (!app.frame()) return false;
        SDL_Delay(5);
    }
    return app.programs_warm() && app.frame();
}

}  // namespace

// The programs linked while the menu shows are the ones the first flight draws with.
TEST(GameApp, FirstFlightUsesTheProgramsLinkedDuringTheMenu) {
    GameRun run;
    GameApp app;
    if (!app.open(false) || !app.renderer()) GTEST_SKIP() << "no offscreen window";
    ASSERT_TRUE(app.frame());
    ASSERT_TRUE(menu_until_warm(app));
    app.main()->menu->play_map.emit(0);
    ASSERT_TRUE(app.frame());
    const FrameStats& flight = app.renderer()->stats();
    EXPECT_GT(flight.draw_calls, 0);
    EXPECT_GT(flight.programs, 1);
    EXPECT_EQ(flight.programs_compiled, 0) << "the first flight frame compiled programs itself";
}

// A flight started while the programs are still being linked builds what it lacks itself and draws,
// and goes on drawing once the late programs were handed over.
TEST(GameApp, FlightStartedDuringTheWarmUpDrawsItself) {
    GameRun run;
    GameApp app;
    if (!app.open(false) || !app.renderer()) GTEST_SKIP() << "no offscreen window";
    ASSERT_TRUE(app.frame());
    app.main()->menu->play_map.emit(0);
    ASSERT_TRUE(app.frame());
    EXPECT_GT(app.renderer()->stats().draw_calls, 0);
    ASSERT_TRUE(menu_until_warm(app));
    ASSERT_TRUE(app.frame());
    EXPECT_GT(app.renderer()->stats().draw_calls, 0);
    EXPECT_EQ(app.renderer()->stats().programs_compiled, 0);
}

// Closing the game while programs are being linked waits for the linking thread and frees the
// shared context after it, with the results still queued dropped.
TEST(GameApp, QuitDuringTheWarmUpIsClean) {
    GameRun run;
    for (int quit_after_frames : {2, 3, 6}) {
        GameApp app;
        if (!app.open(false) || !app.renderer()) GTEST_SKIP() << "no offscreen window";
        for (int i = 0; i < quit_after_frames; ++i) ASSERT_TRUE(app.frame());
    }
}

// A menu that stands still is drawn once: its later frames show nothing new and cost no drawing. What
// changes it (the pointer on an entry, another view) is drawn at once, and a flight every frame.
TEST(GameApp, StaticMenuIsNotDrawnAgainUntilItChanges) {
    GameRun run;
    GameApp app;
    if (!app.open(false) || !app.renderer()) GTEST_SKIP() << "no offscreen window";
    ASSERT_TRUE(menu_until_warm(app));
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(app.frame());  // the menu's fade settles
    const int64_t settled = app.frames_shown();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(app.frame());
    EXPECT_EQ(app.frames_shown(), settled) << "a menu that did not change was drawn again";

    InputEvent hover;
    hover.kind = InputEvent::Kind::MouseMotion;
    hover.x = 80.0f;
    hover.y = 410.0f;
    app.tree().push_input(hover);
    ASSERT_TRUE(app.frame());
    EXPECT_EQ(app.frames_shown(), settled + 1) << "the hovered entry was not drawn";

    app.main()->menu->show_maps();
    ASSERT_TRUE(app.frame());
    EXPECT_EQ(app.frames_shown(), settled + 2) << "the map selection was not drawn";

    app.main()->menu->play_map.emit(0);
    const int64_t before_flight = app.frames_shown();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.frame());
    EXPECT_EQ(app.frames_shown(), before_flight + 5) << "a flight frame was left out";
}
