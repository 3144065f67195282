#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "app/game_app.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/os/child_process.h"
#include "engine/ui/button.h"
#include "scripts/main.h"
#include "scripts/menu.h"
#include "scripts/settings.h"
#include "tests/render_gl_context.h"
#include "tests/xvfb_display.h"

// Starts the real executable with no display and no sound device, lets it draw, then stops it the way
// a desktop session does.
TEST(KestroApp, RunsHeadlessAndExitsCleanlyOnSigterm) {
    // The game needs what the render tests need: without a GL context it cannot run here at all.
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context: the game cannot run on this machine";
    namespace fs = std::filesystem;
    fs::path user = fs::temp_directory_path() / ("kestro_app_" + std::to_string(::getpid()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("KESTRO_USER_DIR", user.c_str(), 1);
        execl(KESTRO_BINARY, KESTRO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the game quit before it was asked to";
    kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) kill(pid, SIGKILL);
    ASSERT_EQ(done, pid) << "no exit within 20 s of SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(user);
}

namespace {

namespace fs = std::filesystem;
using kestro::Button;
using kestro::ChildProcess;
using kestro::GameApp;
using kestro::Node;
using kestro::test::XvfbDisplay;

// Every quit, whatever its moment, has left well within this; the quit's real time is the benchmark's.
constexpr double EXIT_LIMIT_S = 10.0;
// Longest wait for the started game to be ready for the request (loaded machine, cold start).
constexpr double READY_LIMIT_S = 30.0;
// Moments after the game is ready (signals: its handler is in; window close: its window shows; the
// menu's quit: the button is drawn): at once, while the programs of the first flight are linked, in the
// menu that has settled.
constexpr double QUIT_MOMENTS_S[] = {0.0, 0.3, 1.0, 2.5};

enum class QuitPath { Sigterm, Sigint, WindowClose, MenuQuit };

struct QuitWay {
    QuitPath path;
    const char* name;
    bool on_x_display;
};

const QuitWay QUIT_WAYS[] = {
    {QuitPath::Sigterm, "Sigterm", false},
    {QuitPath::Sigint, "Sigint", false},
    {QuitPath::WindowClose, "WindowClose", true},
    {QuitPath::MenuQuit, "MenuQuit", true},
};

void PrintTo(const QuitWay& way, std::ostream* out) {
    *out << way.name;
}

// A fresh user folder, as on the first run.
struct UserFolder {
    UserFolder() { fs::remove_all(path); }
    ~UserFolder() { fs::remove_all(path); }
    const fs::path path = fs::temp_directory_path() / ("kestro_quit_" + std::to_string(::getpid()));
};

Button* find_button(Node* n, const std::function<bool(const Button&)>& pred) {
    if (auto* b = dynamic_cast<Button*>(n); b && pred(*b)) return b;
    for (auto& child : n->children())
        if (Button* found = find_button(child.get(), pred)) return found;
    return nullptr;
}

// Where a menu button lies in the game's 1280x720 window: the same menu laid out here, headless.
struct MenuLayout {
    MenuLayout() {
        ::setenv("KESTRO_USER_DIR", user.path.c_str(), 1);
        kestro::Paths::reload();
        ok = app.open(true) && app.frame();
    }
    std::optional<kestro::Rect2> rect(const std::function<bool(const Button&)>& pred) {
        if (!ok) return std::nullopt;
        app.frame();
        const Button* b = find_button(app.main(), pred);
        if (!b) return std::nullopt;
        return b->global_rect();
    }
    UserFolder user;
    GameApp app;
    bool ok = false;
};

bool labelled(const Button& b, const std::string& text) {
    return b.text().find(text) != std::string::npos;
}

// The game started in a fresh user folder, offscreen or on the given X display, with no shader cache
// of the driver's, so the warm-up links everything anew as on the first run after an install.
struct StartedGame {
    explicit StartedGame(const XvfbDisplay* x, const fs::path& user) {
        ChildProcess::Env env{{"SDL_AUDIODRIVER", "dummy"},
                              {"KESTRO_USER_DIR", user.string()},
                              {"MESA_SHADER_CACHE_DISABLE", "true"}};
        if (x) {
            env.push_back({"SDL_VIDEODRIVER", "x11"});
            env.push_back({"DISPLAY", x->name()});
        } else {
            env.push_back({"SDL_VIDEODRIVER", "offscreen"});
        }
        started = game.start(KESTRO_BINARY, {}, env);
    }
    // Signals: once its handler is in. On a display: once its window shows.
    bool wait_ready(XvfbDisplay* x) {
        if (x) return (window = x->wait_for_window(READY_LIMIT_S)) != 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(READY_LIMIT_S);
        while (game.running() && !(game.catches(SIGTERM) && game.catches(SIGINT))) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return game.running();
    }
    ChildProcess game;
    bool started = false;
    unsigned long window = 0;
};

class KestroAppQuit : public ::testing::TestWithParam<QuitWay> {};

// Each way to quit, at moments of the first seconds of a first run: the game leaves by itself with
// status 0, whether it was starting, linking the first flight's programs or showing the menu.
TEST_P(KestroAppQuit, LeavesCleanlyAtAnyMomentOfTheFirstSeconds) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context: the game cannot run on this machine";
    const QuitWay way = GetParam();
    std::optional<XvfbDisplay> x;
    std::optional<kestro::Rect2> quit_button;
    if (way.on_x_display) {
        x.emplace();
        if (!x->ready()) GTEST_SKIP() << "no Xvfb";
    }
    if (way.path == QuitPath::MenuQuit) {
        quit_button = MenuLayout().rect([](const Button& b) { return labelled(b, "ВЫХОД"); });
        ASSERT_TRUE(quit_button) << "no quit button on the menu";
    }
    for (const double at : QUIT_MOMENTS_S) {
        SCOPED_TRACE("quit " + std::to_string(at) + " s after the game was ready");
        UserFolder user;
        StartedGame run(x ? &*x : nullptr, user.path);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.wait_ready(x ? &*x : nullptr)) << "the game never got ready";
        if (quit_button) {
            const kestro::Rect2 r = *quit_button;
            ASSERT_TRUE(x->wait_for_light(run.window, int(r.pos.x), int(r.pos.y), int(r.size.x),
                                          int(r.size.y), READY_LIMIT_S))
                << "the quit button never showed";
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        ASSERT_TRUE(run.game.running()) << "the game quit before it was asked to";
        switch (way.path) {
            case QuitPath::Sigterm:
                run.game.send(SIGTERM);
                break;
            case QuitPath::Sigint:
                run.game.send(SIGINT);
                break;
            case QuitPath::WindowClose:
                x->request_close(run.window);
                break;
            case QuitPath::MenuQuit:
                x->click(run.window, int(quit_button->center().x), int(quit_button->center().y));
                break;
        }
        const std::optional<int> status = run.game.wait_for_exit(EXIT_LIMIT_S);
        ASSERT_TRUE(status) << "still running " << EXIT_LIMIT_S << " s after the request";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}

// A setting the player changes right before the game is stopped is in the file afterwards, and the
// rest of the file with it: the pick of a map card stores "ui.last_map" while SIGTERM follows at once.
TEST(KestroApp, SettingChangedJustBeforeSigtermIsOnDisk) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context: the game cannot run on this machine";
    XvfbDisplay x;
    if (!x.ready()) GTEST_SKIP() << "no Xvfb";
    std::optional<kestro::Rect2> maps_entry, first_card;
    {
        MenuLayout layout;
        maps_entry = layout.rect([](const Button& b) { return labelled(b, "КАРТЫ"); });
        layout.app.main()->menu->show_maps();
        first_card = layout.rect([](const Button& b) { return b.theme_type_variation() == "CardButton"; });
    }
    ASSERT_TRUE(maps_entry && first_card);
    UserFolder user;
    fs::create_directories(user.path);
    const fs::path file = user.path / kestro::Settings::SAVE_PATH;
    std::ofstream(file) << R"({"_version": 7, "ui": {"last_map": 3}, "audio": {"motor_vol": 0.25}})";

    StartedGame run(&x, user.path);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.wait_ready(&x));
    const kestro::Rect2 r = *maps_entry;
    ASSERT_TRUE(x.wait_for_light(run.window, int(r.pos.x), int(r.pos.y), int(r.size.x), int(r.size.y),
                                 READY_LIMIT_S));
    // The signal follows the moment the pick is stored: what the quit must not lose is that save, nor
    // the rest of the file. A loaded machine may show the map selection late and miss a click, so the
    // two clicks repeat until the pick is there (the card's place on the main column is the online
    // entry, which opens nothing; the maps entry's place on the selection is the first card too).
    const auto stored = [&] {
        std::optional<kestro::Json> j = kestro::JsonIO::read_file(file.string());
        return j && j->is_object() && (*j)["ui"]["last_map"] == 0;
    };
    for (int attempt = 0; attempt < 8 && !stored(); ++attempt) {
        x.click(run.window, int(r.center().x), int(r.center().y));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        x.click(run.window, int(first_card->center().x), int(first_card->center().y));
        for (int i = 0; i < 40 && !stored(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(stored()) << "the first card was never picked";
    run.game.send(SIGTERM);
    const std::optional<int> status = run.game.wait_for_exit(EXIT_LIMIT_S);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    const std::optional<kestro::Json> saved = kestro::JsonIO::read_file(file.string());
    ASSERT_TRUE(saved && saved->is_object()) << "the settings file is gone or broken";
    EXPECT_EQ((*saved)["ui"]["last_map"], 0);
    EXPECT_EQ((*saved)["audio"]["motor_vol"], 0.25);
}

INSTANTIATE_TEST_SUITE_P(, KestroAppQuit, ::testing::ValuesIn(QUIT_WAYS),
                         [](const ::testing::TestParamInfo<QuitWay>& info) { return info.param.name; });

}  // namespace
