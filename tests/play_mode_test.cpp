/*
 * Checks the life cycle of play modes under the root controller: entering, running while paused,
 * taking keys, ending and being freed. A fake mode counts its callbacks, and a small harness
 * builds a fresh scene tree with the controller for each case. The controller is handed a
 * reference to the caller's mode pointer and sets it back to null when the mode ends or is freed,
 * which most tests observe together with a weak handle on the mode's lifetime. A flight is started
 * before a mode is entered.
 */
#include "scripts/play_mode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/ui/ui_manager.h"
#include "scripts/main.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

struct FakeMode : PlayMode {
    FakeMode(WhilePaused rule, bool takes_esc) : PlayMode("FakeMode", rule), takes_esc(takes_esc) {
        // Both kinds of step are switched on, so that a counter standing still can be put down to
        // the pause rule.
        set_process(true);
        set_physics_process(true);
    }
    void process(double) override { ++frames; }
    void physics_process(double) override { ++ticks; }
    bool input(const InputEvent& ev) override {
        // Returning false passes the key on to the next handler; true consumes it. Only Esc
        // presses are ever counted.
        if (!ev.is_key_press(Key::Escape) || !takes_esc) return false;
        ++keys;
        return true;
    }
    bool takes_esc;
    int frames = 0, ticks = 0, keys = 0;
};

// The root controller alone, without a settings store: nothing is written to disk.
struct Root {
    // The process id in the folder name keeps test processes running at the same time apart.
    Root() : dir(fs::temp_directory_path() / ("kestro_play_mode_" + std::to_string(::getpid()))), ui(&tree) {
        fs::create_directories(dir / "data" / "assets");
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        setenv("KESTRO_DATA", (dir / "data").c_str(), 1);
        // The paths are reloaded after the environment is set and before the controller is built,
        // so that it starts with the temporary folders.
        Paths::reload();
        main = tree.root()->emplace_child<Main>();
    }
    ~Root() { fs::remove_all(dir); }
    // Sends only the press, through the tree's input path, so the order of handlers is the one
    // under test.
    void esc() {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.pressed = true;
        ev.scancode = static_cast<int>(Key::Escape);
        tree.push_input(ev);
    }
    // `member` is a reference to the caller's pointer, because the controller writes to it on
    // entry and again when the mode goes away.
    FakeMode* enter(FakeMode*& member, PlayMode::WhilePaused rule, bool takes_esc = false) {
        return main->enter_mode(member, std::make_unique<FakeMode>(rule, takes_esc));
    }

    fs::path dir;
    // The tree is declared before the interface manager, which takes its address, and is therefore
    // destroyed after it.
    SceneTree tree;
    UIManager ui;
    Main* main = nullptr;
};

}  // namespace

TEST(PlayMode, StopsOrRunsWhilePausedAsItsRuleSays) {
    struct Case {
        PlayMode::WhilePaused rule;
        bool runs_paused;
    } cases[] = {{PlayMode::WhilePaused::Stops, false}, {PlayMode::WhilePaused::Runs, true}};
    for (const Case& c : cases) {
        Root r;
        r.main->start_flight(0);
        FakeMode* mode = nullptr;
        r.enter(mode, c.rule);
        ASSERT_EQ(mode->main, r.main) << "main is set before the mode enters";
        // The 0.05 s must span at least one physics step, or `ticks` would stay at 0 and the check
        // below would fail.
        r.tree.frame(0.05);
        EXPECT_GT(mode->frames, 0);
        EXPECT_GT(mode->ticks, 0);
        r.main->pause();
        // Counts are taken after the pause, so only the paused frame can raise them.
        const int frames = mode->frames, ticks = mode->ticks;
        r.tree.frame(0.05);
        // Comparing with the flag checks both directions: a stopping mode must not advance and a
        // running one must.
        EXPECT_EQ(mode->frames > frames, c.runs_paused);
        EXPECT_EQ(mode->ticks > ticks, c.runs_paused);
    }
}

TEST(PlayMode, SeesKeysBeforeTheRootAndAHandledKeyIsConsumed) {
    for (bool takes_esc : {true, false}) {
        Root r;
        r.main->start_flight(0);
        FakeMode* mode = nullptr;
        r.enter(mode, PlayMode::WhilePaused::Stops, takes_esc);
        r.esc();
        EXPECT_EQ(mode->keys, takes_esc ? 1 : 0);
        EXPECT_EQ(r.main->state, takes_esc ? "fly" : "pause") << "a consumed Esc does not pause";
    }
}

TEST(PlayMode, FinishForgetsTheModeBeforeItsListenersRunAndEndsOnce) {
    Root r;
    r.main->start_flight(0);
    FakeMode* mode = nullptr;
    // A second pointer is kept because `mode` becomes null on finish, while the object itself
    // lives until the end of the frame.
    FakeMode* m = r.enter(mode, PlayMode::WhilePaused::Stops);
    // The weak handle watches the object without keeping it alive.
    std::weak_ptr<void> alive = m->lifetime();
    int finished = 0;
    m->finished.connect([&] {
        EXPECT_EQ(mode, nullptr) << "the member is none when finished arrives";
        ++finished;
    });
    m->finish();
    // Once ended, another finish or an abort must do nothing; `finished` would otherwise count
    // more than 1.
    m->finish();
    m->abort();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(m->has_ended());
    r.tree.frame(0.01);
    EXPECT_TRUE(alive.expired()) << "freed at the end of the frame";
}

TEST(Main, EveryWayOutOfAFlightAbortsTheRunningModes) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so the table needs no
        // `std::function`.
        void (*leave)(Main&);
    } cases[] = {
        {"exit to the menu", [](Main& m) { m.exit_to_menu(); }},
        {"back to the lobby", [](Main& m) { m.online_back_to_lobby(); }},
        {"a new flight", [](Main& m) { m.start_flight(0); }},
    };
    for (const Case& c : cases) {
        Root r;
        r.main->start_flight(0);
        FakeMode *first = nullptr, *second = nullptr;
        r.enter(first, PlayMode::WhilePaused::Stops);
        r.enter(second, PlayMode::WhilePaused::Runs);
        // Taken before leaving, since both pointers are null afterwards.
        std::vector<std::weak_ptr<void>> alive = {first->lifetime(), second->lifetime()};
        int finished = 0;
        for (FakeMode* m : {first, second}) m->finished.connect([&] { ++finished; });
        // Set to something other than "race", so that the reset checked below is visible.
        r.main->play_mode = "freestyle";
        c.leave(*r.main);
        EXPECT_EQ(first, nullptr) << c.what;
        EXPECT_EQ(second, nullptr) << c.what;
        EXPECT_EQ(finished, 0) << c.what << ": a teardown ends modes silently";
        EXPECT_EQ(r.main->play_mode, "race") << c.what;
        r.tree.frame(0.01);
        for (const auto& a : alive) EXPECT_TRUE(a.expired()) << c.what;
    }
}

TEST(Main, AModeFreedWithoutEndingLeavesNoMemberBehind) {
    Root r;
    r.main->start_flight(0);
    FakeMode* mode = nullptr;
    // Freed directly, with neither finish nor abort, so the pointer has to be cleared by the
    // mode's destruction rather than by its ending.
    r.enter(mode, PlayMode::WhilePaused::Stops)->queue_free();
    r.tree.frame(0.01);
    EXPECT_EQ(mode, nullptr);
    r.main->exit_to_menu();  // the teardown finds nothing left to abort
    EXPECT_EQ(r.main->state, "menu");
}
