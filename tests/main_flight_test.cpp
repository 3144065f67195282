#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/gate_line.h"
#include "scripts/ghost_lap.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/maps/maps.h"
#include "scripts/menu.h"
#include "scripts/pause_menu.h"
#include "scripts/settings.h"
#include "tests/game_fixture.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// Three gates: a ring ahead of the spawn, a rectangular opening to the right, a ring on the way back.
const std::vector<Gate> TEST_GATES = {
    {{0, 2, 0}, {0, 0, -1}, 3.0f},
    {{20, 3, -30}, {1, 0, 0}, 2.0f, 4.0f, 2.0f},
    {{40, 2, 0}, {0, 0, 1}, 3.0f},
};

// The whole game's top level and a flight whose drone is moved by hand.
struct Flight : test::GameFixture {
    Flight() : GameFixture("kestro_flight") {
        // These flights are flown by hand from the start; the race demo has tests of its own.
        settings->setv("ui.race_demo", false);
    }

    // A flight on the hangar with the three test gates in place of its course.
    void start_on_test_course() {
        main->start_flight(0);
        hold_drone();
        main->map_meta.gates = TEST_GATES;
        main->map_meta.gate_nodes.clear();
        main->restart();
    }
    // The pilot's hands off: the drone keeps the position and sticks the test gives it.
    void hold_drone() {
        main->drone->set_physics_process(false);
        main->drone->external_sticks = true;
    }
    // One physics tick with the drone at p.
    void at(const Vec3& p, int64_t after_ms = 16) {
        Clock::advance_fake_msec(after_ms);
        main->drone->set_pos(DVec3(p));
        tree.physics_tick();
    }
    // Flies through gate i (backwards when asked), `offset` from its centre.
    void through(int i, int64_t after_ms, Vec3 offset = Vec3(0.0f), bool backwards = false) {
        const Gate& g = TEST_GATES[i];
        const Vec3 d = backwards ? -g.dir : g.dir;
        at(g.pos + offset - d * 0.5f, after_ms);
        at(g.pos + offset + d * 0.5f);
    }
    // Frames on the frame clock (timers run also while paused).
    void wait(double seconds) {
        for (double t = 0.0; t < seconds; t += 0.05) tree.frame(0.05);
    }

    // Clicks the visible button with this text in the game's interface, as the pilot does.
    bool click(const std::string& text) {
        ui.set_window_size(Vec2(1280, 720));
        ui.layout();
        Button* b = visible_button(main->ui, text);
        if (!b) return false;
        const Vec2 at = b->global_rect().center();
        tree.push_input(mouse(InputEvent::Kind::MouseMotion, at, false));
        tree.push_input(mouse(InputEvent::Kind::MouseButton, at, true));
        tree.push_input(mouse(InputEvent::Kind::MouseButton, at, false));
        return true;
    }
    static Button* visible_button(Node* n, const std::string& text) {
        if (auto* b = dynamic_cast<Button*>(n); b && b->text() == text && b->is_visible_in_tree()) return b;
        for (const auto& c : n->children())
            if (Button* found = visible_button(c.get(), text)) return found;
        return nullptr;
    }
    static InputEvent mouse(InputEvent::Kind kind, const Vec2& at, bool pressed) {
        InputEvent ev;
        ev.kind = kind;
        ev.x = at.x;
        ev.y = at.y;
        ev.pressed = pressed;
        ev.button = 1;
        return ev;
    }
};

}  // namespace

TEST(Main, StartFlightBuildsTheFlight) {
    Flight f;
    f.main->start_flight(0);
    ASSERT_NE(f.main->drone, nullptr);
    ASSERT_NE(f.main->map_node, nullptr);
    EXPECT_EQ(f.main->map_node->parent(), f.main->world);
    EXPECT_EQ(f.main->chase_cam->position(), Vec3(f.main->drone->pos()) + Vec3(0, 2, 5));
    EXPECT_EQ(f.main->state, "fly");
    EXPECT_EQ(f.settings->get_int("ui.last_map", -1), 0);
    EXPECT_EQ(f.main->hud->map_name(), "АНГАР");
    EXPECT_EQ(f.main->hud->map_id(), 0);
    EXPECT_EQ(f.main->hud->drone(), f.main->drone);
    EXPECT_TRUE(f.audio->motor_on());
    EXPECT_TRUE(f.main->race().active) << "the hangar has a course";
    EXPECT_FALSE(f.main->map_meta.gates.empty());
    // The next gate glows, the others are idle.
    ASSERT_FALSE(f.main->map_meta.gate_nodes.empty());
    EXPECT_EQ(f.main->map_meta.gate_nodes[0]->material_override(), f.main->gate_mat_next);
    EXPECT_EQ(f.main->map_meta.gate_nodes[1]->material_override(), f.main->gate_mat_idle);

    // A new flight replaces the old one; a map without gates has no race and no ribbon.
    const Drone* first = f.main->drone;
    f.main->start_flight(3);
    EXPECT_NE(f.main->drone, first);
    int drones = 0, maps = 0;
    for (const auto& c : f.main->world->children()) {
        drones += dynamic_cast<const Drone*>(c.get()) != nullptr;
        maps += c->name() == "Map";
    }
    EXPECT_EQ(drones, 1) << "the old drone left the world at once";
    EXPECT_EQ(maps, 1) << "and so did the old map";
    EXPECT_EQ(f.settings->get_int("ui.last_map", -1), 3);
    EXPECT_EQ(f.main->hud->map_name(), "ГОРОД");
    EXPECT_FALSE(f.main->race().active);
    f.tree.frame(0.016);
    f.tree.frame(0.016);
    EXPECT_TRUE(f.main->gate_line->strip().empty());

    // Exit to the menu frees the drone and the map; the display unbinds.
    f.main->exit_to_menu();
    EXPECT_EQ(f.main->drone, nullptr);
    EXPECT_EQ(f.main->map_node, nullptr);
    EXPECT_FALSE(f.main->hud->visible());
    EXPECT_FALSE(f.audio->motor_on());
    EXPECT_EQ(f.main->state, "menu");
}

TEST(Main, FreeFlightMapsLeaveTheRaceInactive) {
    Flight f;
    struct Case {
        int id;
        Vec3 spawn;
    };
    for (const Case& c : {Case{1, {0.0f, 0.32f, 52.0f}}, Case{2, {0.0f, 0.12f, 105.0f}}}) {
        f.main->start_flight(c.id);
        ASSERT_NE(f.main->drone, nullptr) << c.id;
        EXPECT_TRUE(f.main->map_meta.gates.empty()) << c.id;
        EXPECT_FALSE(f.main->race().active) << c.id;
        EXPECT_EQ(f.main->map_meta.spawn, c.spawn) << c.id;
        f.tree.frame(0.016);
        EXPECT_FALSE(f.main->race().active) << c.id;
        EXPECT_TRUE(f.main->gate_line->strip().empty()) << c.id << ": no ribbon without gates";
    }
}

TEST(Main, RaceOnTheTestCourse) {
    Flight f;
    f.start_on_test_course();
    const RaceRecord& r = f.main->race();
    ASSERT_TRUE(r.active);
    ASSERT_EQ(r.next, 0);

    struct Step {
        const char* what;
        int gate;
        int64_t after_ms;
        Vec3 offset;
        bool backwards;
        int next, lap;
        size_t beeps;  // queued by this step
        std::string note;
    };
    const Step steps[] = {
        {"the first pass starts the clock", 0, 500, {}, false, 1, 0, 1, ""},
        {"gate 2 while gate 1 is next", 2, 2000, {}, false, 1, 0, 0, ""},
        {"gate 1 backwards", 1, 1000, {}, true, 1, 0, 0, ""},
        {"a lateral miss of the rectangle", 1, 1000, {0, 0, 4.4f}, false, 1, 0, 0, ""},
        {"0.9 of the half width and height", 1, 1000, {0, 1.8f, 3.6f}, false, 2, 0, 1, ""},
        {"3.1 m off an r 3 ring", 2, 1000, {3.1f, 0, 0}, false, 2, 0, 0, ""},
        {"2.9 m off an r 3 ring", 2, 1000, {2.9f, 0, 0}, false, 0, 0, 1, ""},
        {"lap 1 closes with a record", 0, 3000, {}, false, 1, 1, 3, "★ НОВЫЙ РЕКОРД КАРТЫ: 10.11 ★"},
    };
    for (const Step& s : steps) {
        const size_t before = f.audio->beeps_queued();
        f.through(s.gate, s.after_ms, s.offset, s.backwards);
        EXPECT_EQ(r.next, s.next) << s.what;
        EXPECT_EQ(r.lap, s.lap) << s.what;
        EXPECT_EQ(f.audio->beeps_queued() - before, s.beeps) << s.what;
        if (!s.note.empty()) {
            EXPECT_EQ(f.main->hud->note_text(), s.note) << s.what;
        }
    }
    // Each move is two ticks, 16 ms apart.
    EXPECT_NEAR(r.last, 10.112, 1e-9);
    EXPECT_DOUBLE_EQ(r.best, r.last);
    EXPECT_DOUBLE_EQ(f.settings->get_number("records.map_0", 0.0), r.last);

    // A lap exactly as fast as the record: two beeps, no note, the record stays.
    f.through(1, 3000);
    f.through(2, 3000);
    f.main->hud->note("");
    const size_t before = f.audio->beeps_queued();
    f.through(0, 10112 - 2 * 3016 - 16);
    EXPECT_NEAR(r.last, 10.112, 1e-9);
    EXPECT_EQ(f.audio->beeps_queued() - before, 2u);
    EXPECT_EQ(f.main->hud->note_text(), "");
    EXPECT_EQ(r.lap, 2);
}

TEST(Main, UserTrackRecordsUnderItsOwnKey) {
    Flight f;
    f.start_on_test_course();
    f.main->play_mode = "custom";
    f.through(0, 100);
    f.through(1, 2000);
    f.through(2, 2000);
    f.through(0, 2000);
    EXPECT_GT(f.settings->get_number("records.track_0", 0.0), 0.0);
    EXPECT_EQ(f.settings->get_number("records.map_0", 0.0), 0.0);
}

// The race drives the ghost: each lap of the standard course and of a user track is recorded under its
// own key, raced against at the gates, and nothing is recorded online.
TEST(Main, RaceRecordsTheGhostOfEachCourse) {
    const struct {
        const char* mode;
        const char* key;  // none: no ghost
    } cases[] = {{"race", "map_0"}, {"custom", "track_0"}, {"online", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Flight f;
        f.start_on_test_course();
        f.main->play_mode = c.mode;
        f.through(0, 100);
        f.through(1, 2000);
        f.through(2, 2000);
        f.through(0, 2000);
        GhostLap* ghost = f.main->ghost;
        if (!c.key) {
            EXPECT_FALSE(ghost->recording());
            EXPECT_FALSE(ghost->has_ghost());
            EXPECT_TRUE(Files::list_dir(Paths::user_path("ghosts")).empty());
            continue;
        }
        EXPECT_EQ(ghost->key, c.key);
        EXPECT_TRUE(ghost->recording()) << "the next lap is recorded at once";
        ASSERT_TRUE(ghost->has_ghost());
        EXPECT_NEAR(ghost->best_time, f.main->race().last, 1e-6);
        EXPECT_EQ(ghost->best_gates.size(), 2u);
        EXPECT_TRUE(Files::exists(GhostLap::path_of(c.key)));
        // Gate 1 a second sooner than in the best lap.
        f.through(1, 1000);
        EXPECT_EQ(ghost->delta_label()->text(), "−1.00");
        EXPECT_TRUE(ghost->ghost_drone()->is_visible()) << "the ghost flies the best lap";
        // A crash restart resets the race and stops the recording.
        f.main->restart();
        EXPECT_FALSE(ghost->recording());
        EXPECT_FALSE(ghost->ghost_drone()->is_visible());
    }
}

TEST(Main, PauseTimeStaysOutOfTheLap) {
    Flight f;
    f.start_on_test_course();
    f.through(0, 100);
    f.through(1, 2000);
    InputEvent esc;
    esc.kind = InputEvent::Kind::Key;
    esc.pressed = true;
    esc.scancode = SDL_SCANCODE_ESCAPE;
    f.tree.push_input(esc);
    EXPECT_TRUE(f.tree.paused());
    Clock::advance_fake_msec(30000);
    f.tree.push_input(esc);
    f.through(2, 2000);
    f.through(0, 2000);
    EXPECT_NEAR(f.main->race().last, 6.048, 1e-9);
}

// The root runs while the scene is paused, but its race step does not: offline nothing is recorded and
// no gate counts under the pause menu; online the flight goes on beneath it.
TEST(Main, RaceStepStandsStillInTheOfflinePause) {
    for (const char* mode : {"race", "online"}) {
        SCOPED_TRACE(mode);
        Flight f;
        f.start_on_test_course();
        f.main->play_mode = mode;
        f.through(0, 100);
        const std::vector<float> before = f.main->recorder.current_take();
        f.main->pause();
        f.through(1, 1000);
        const std::vector<float>& take = f.main->recorder.current_take();
        if (std::string(mode) == "online") {
            EXPECT_EQ(f.main->race().passed, 2);
            ASSERT_GE(take.size(), size_t(FlightRecorder::STRIDE));
            const Vec3 last(take[take.size() - 13], take[take.size() - 12], take[take.size() - 11]);
            EXPECT_EQ(last, Vec3(f.main->drone->pos())) << "recorded under the pause menu";
        } else {
            EXPECT_EQ(f.main->race().passed, 1);
            EXPECT_EQ(take, before);
        }
    }
}

// Keys pressed under the pause menu, as the pilot presses them: offline the scene is paused and no key
// reaches the drone (Space would disarm it, R would put it back at the spawn behind the race's back and
// give a short lap a record); online the flight goes on beneath the menu and so do the drone's keys.
TEST(Main, FlightKeysUnderThePauseMenu) {
    auto key = [](int scancode) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.pressed = true;
        ev.scancode = scancode;
        return ev;
    };
    for (const char* mode : {"race", "online"}) {
        SCOPED_TRACE(mode);
        const bool offline = std::string(mode) != "online";
        Flight f;
        f.main->start_flight(0);
        f.main->play_mode = mode;
        f.wait(1.0);
        ASSERT_TRUE(f.main->drone->armed) << "armed by the flight start";
        const DVec3 aloft = DVec3(f.main->map_meta.spawn) + DVec3(0.0, 6.0, -3.0);
        f.main->drone->set_pos(aloft);

        f.tree.push_input(key(SDL_SCANCODE_ESCAPE));
        ASSERT_EQ(f.main->state, "pause");
        f.tree.push_input(key(SDL_SCANCODE_SPACE));
        f.wait(0.5);
        EXPECT_EQ(f.main->drone->armed, offline) << "Space disarms only where the flight goes on";
        if (offline) {
            EXPECT_EQ(f.main->drone->pos(), aloft) << "the drone stands still under the offline pause";
        } else {
            EXPECT_LT(f.main->drone->pos().y, aloft.y - 0.5) << "disarmed, it falls beneath the menu";
        }
        f.tree.push_input(key(SDL_SCANCODE_R));
        f.tree.frame(0.02);
        const float from_spawn = glm::distance(Vec3(f.main->drone->pos()), f.main->map_meta.spawn);
        if (offline) {
            EXPECT_GT(from_spawn, 5.0f) << "R under the offline pause leaves the drone where it is";
        } else {
            EXPECT_LT(from_spawn, 0.1f) << "R puts the drone back online";
        }
        f.tree.push_input(key(SDL_SCANCODE_ESCAPE));
        EXPECT_EQ(f.main->state, "fly");
    }
}

TEST(Main, CrashRestartAndAutoArm) {
    struct Case {
        const char* what;
        bool pause_through;  // the pilot pauses for longer than the restart wait
        bool pilot_resets;   // R before the wait ends
        bool auto_restart;
        bool restarted;
    };
    const Case cases[] = {
        {"restarts after 3 s", false, false, true, true},
        {"a pause past 3 s cancels it", true, false, true, false},
        {"the pilot's own reset cancels it", false, true, true, false},
        {"switched off in the settings", false, false, false, false},
    };
    for (const Case& c : cases) {
        Flight f;
        f.settings->setv("control.auto_restart", c.auto_restart);
        f.start_on_test_course();
        f.through(0, 100);
        f.through(1, 2000);
        ASSERT_EQ(f.main->race().passed, 2);
        f.main->drone->set_pos(DVec3(10, 0.1, -10));
        f.main->drone->set_crashed(true);
        f.main->drone->crashed.emit();
        if (c.pause_through) f.main->pause();
        if (c.pilot_resets) f.main->drone->reset();
        f.wait(3.2);
        if (c.pause_through) {
            f.main->resume();
            f.wait(3.2);  // the wait ran out during the pause: nothing is left to restart it later
        }
        EXPECT_EQ(f.main->drone->is_crashed(), !c.restarted && !c.pilot_resets) << c.what;
        EXPECT_EQ(f.main->race().passed, c.restarted ? 0 : 2) << c.what;
        if (c.restarted) {
            EXPECT_EQ(f.main->hud->note_text(), "АВТО-ПЕРЕЗАПУСК · отключается в настройках → Управление");
            EXPECT_FALSE(f.main->drone->armed) << "not yet: arming follows 0.8 s later";
            EXPECT_EQ(f.main->race().next, 0);
            EXPECT_FALSE(f.main->race().cur > 0.0) << "the clock stopped";
            f.wait(0.9);
            EXPECT_TRUE(f.main->drone->armed) << c.what;
            // The drone at its spawn does not count as crossing gate 0.
            f.at(Vec3(f.main->drone->pos()));
            EXPECT_EQ(f.main->race().passed, 0);
        }
    }
}

TEST(Main, AutoArmNeedsTheThrottleDown) {
    struct Case {
        double throttle;
        bool armed;
    };
    const Case cases[] = {{0.0, true}, {0.079, true}, {0.08, false}, {0.5, false}};
    for (const Case& c : cases) {
        Flight f;
        f.main->start_flight(0);
        f.hold_drone();
        f.main->drone->sticks.throttle = c.throttle;
        const size_t before = f.audio->beeps_queued();
        f.wait(0.6);
        EXPECT_FALSE(f.main->drone->armed);
        f.wait(0.4);
        EXPECT_EQ(f.main->drone->armed, c.armed) << c.throttle;
        if (!c.armed) {
            EXPECT_EQ(f.audio->beeps_queued(), before) << "no refusal beep";
        }
    }
}

TEST(Main, OnlineStartGridGoAndRespawn) {
    Flight f;
    const std::vector<Vec2> grid = {{0, 0}, {2, 0}, {-2, 0}, {0, 3}, {2, 3}, {-2, 3}};
    f.main->start_flight(0);
    const Vec3 spawn = f.main->map_meta.spawn;
    const float yaw = f.main->map_meta.spawn_yaw;
    f.main->start_online_race(0, 7, grid, "day", "clear");
    EXPECT_EQ(f.main->play_mode, "online");
    const Vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    EXPECT_NEAR(glm::distance(f.main->map_meta.spawn, spawn + right * 2.0f), 0.0f, 1e-4f)
        << "slot 7 takes offset 1";
    EXPECT_NEAR(glm::distance(Vec3(f.main->drone->pos()), f.main->map_meta.spawn), 0.0f, 1e-3f);
    EXPECT_FALSE(f.main->drone->is_physics_processing()) << "waits for the go";
    f.wait(1.0);
    EXPECT_TRUE(f.main->drone->armed) << "armed 0.8 s after the start while it waits";
    f.main->online_go();
    EXPECT_TRUE(f.main->drone->is_physics_processing());

    // An online pause shows the menu while the flight goes on.
    f.main->pause();
    EXPECT_FALSE(f.tree.paused());
    f.main->resume();

    // A crash after gates 0 and 1: respawn 2.5 m past gate 1 facing along it, gate 2 still next.
    f.hold_drone();
    f.main->map_meta.gates = TEST_GATES;
    f.main->drone->set_pos(DVec3(0, 2, 8));
    f.tree.physics_tick();
    f.through(0, 100);
    f.through(1, 1000);
    ASSERT_EQ(f.main->race().next, 2);
    f.main->drone->set_crashed(true);
    f.main->drone->crashed.emit();
    f.wait(2.1);
    EXPECT_FALSE(f.main->drone->is_crashed());
    EXPECT_NEAR(glm::distance(Vec3(f.main->drone->pos()), Vec3(22.5f, 3, -30)), 0.0f, 1e-3f);
    const Vec3 nose = Quat(f.main->drone->rot_q()) * Vec3(0, 0, -1);
    EXPECT_NEAR(nose.x, 1.0f, 1e-4f);
    EXPECT_EQ(f.main->race().next, 2);
    EXPECT_EQ(f.main->race().passed, 2);
    EXPECT_TRUE(f.main->drone->armed);

    f.main->online_back_to_lobby();
    EXPECT_EQ(f.main->state, "menu");
    EXPECT_EQ(f.main->drone, nullptr);
    EXPECT_EQ(f.main->play_mode, "race");
}

TEST(Main, OnlineGoArmsOnlyWithTheThrottleDown) {
    struct Case {
        double throttle;
        bool armed;
        const char* note;
    };
    const Case cases[] = {{0.0, true, ""}, {0.5, false, "Газ в ноль и АРМ — заезд уже идёт!"}};
    for (const Case& c : cases) {
        Flight f;
        f.settings->setv("control.auto_arm", false);
        f.main->start_online_race(0, 0, {{0, 0}}, "day", "clear");
        f.main->drone->external_sticks = true;
        f.main->drone->sticks.throttle = c.throttle;
        f.main->online_go();
        EXPECT_TRUE(f.main->drone->is_physics_processing());
        EXPECT_EQ(f.main->drone->armed, c.armed) << c.throttle;
        EXPECT_EQ(f.main->hud->note_text(), c.note) << c.throttle;
    }
}

TEST(Main, RibbonAndChaseCamera) {
    Flight f;
    f.start_on_test_course();
    f.main->drone->set_pos(DVec3(0, 2, 8));
    f.main->drone->set_vel(DVec3(0));
    f.tree.process_frame(0.016);  // the first frame makes the drone's camera current
    f.tree.process_frame(0.016);
    ASSERT_FALSE(f.main->gate_line->strip().empty());
    const auto& strip = f.main->gate_line->strip();
    const Vec3 end = (strip[strip.size() - 1].pos + strip[strip.size() - 2].pos) * 0.5f;
    EXPECT_NEAR(glm::distance(end, TEST_GATES[0].pos), 0.0f, 1e-3f) << "toward the next gate";
    f.settings->setv("ui.gate_line", false);
    f.tree.process_frame(0.016);
    EXPECT_TRUE(f.main->gate_line->strip().empty());

    f.settings->setv("camera.view", "chase");
    f.tree.process_frame(0.016);
    EXPECT_TRUE(f.main->chase_cam->is_current());
    // The chase camera eases toward 4.5 m behind and 1.6 m above the drone.
    for (int i = 0; i < 200; ++i) f.tree.process_frame(0.016);
    EXPECT_NEAR(glm::distance(f.main->chase_cam->position(), Vec3(0, 3.6f, 12.5f)), 0.0f, 1e-3f);
    // Directions that come out as (near) zero vectors: the horizontal nose direction of a drone pointing
    // straight down, and backwards at 1.25 m/s, where the blend of nose and velocity cancels exactly.
    // Camera and ribbon stay numbers; nose down, the camera ends up right above its look point.
    struct Pose {
        const char* what;
        glm::dquat rot;
        DVec3 vel;
    };
    const glm::dquat nose_down = glm::angleAxis(-1.5707963, glm::dvec3(1, 0, 0));
    const Pose poses[] = {
        {"nose down, hovering", nose_down, DVec3(0)},
        {"nose down, sinking", nose_down, DVec3(0, -1.0, 0)},
        {"backwards at 1.25 m/s", glm::dquat(1, 0, 0, 0), DVec3(0, 0, 1.25)},
    };
    f.settings->setv("ui.gate_line", true);
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.what);
        f.main->drone->set_rot_q(p.rot);
        f.main->drone->set_vel(p.vel);
        for (int i = 0; i < 200; ++i) f.tree.process_frame(0.016);
        const Transform3D cam = f.main->chase_cam->transform();
        for (int c = 0; c < 3; ++c) {
            EXPECT_FALSE(std::isnan(cam.origin[c]));
            EXPECT_FALSE(std::isnan(cam.basis[c].x) || std::isnan(cam.basis[c].y) ||
                         std::isnan(cam.basis[c].z));
        }
        ASSERT_FALSE(f.main->gate_line->strip().empty());
        for (const auto& v : f.main->gate_line->strip())
            EXPECT_FALSE(std::isnan(v.pos.x) || std::isnan(v.pos.y) || std::isnan(v.pos.z));
    }
    f.settings->setv("camera.view", "fpv");
    f.tree.process_frame(0.016);
    EXPECT_TRUE(f.main->drone->cam()->is_current());
}

TEST(Main, FliesTheHangarCourseAndRecordsALap) {
    Flight f;
    // The game opens on the menu; its fly button takes the last map, the hangar on a first run.
    f.wait(0.5);
    ASSERT_TRUE(f.main->menu->is_main_screen());
    ASSERT_TRUE(f.click("►   ПОЛЕТЕТЬ"));
    ASSERT_EQ(f.main->state, "fly");
    ASSERT_EQ(f.main->_map_id, 0);
    f.hold_drone();
    const std::vector<Gate> course = f.main->map_meta.gates;
    ASSERT_GE(course.size(), 3u);
    // Along the course at about 30 m/s (half a metre per 16 ms tick), then gate 0 again to close the lap.
    Vec3 here = Vec3(f.main->drone->pos());
    auto go_to = [&](const Vec3& to) {
        const int steps = std::max(1, static_cast<int>(glm::distance(here, to) / 0.5f));
        for (int k = 1; k <= steps; ++k) f.at(glm::mix(here, to, float(k) / steps));
        here = to;
    };
    auto pass = [&](const Gate& g) {
        go_to(g.pos - g.dir * 1.0f);
        go_to(g.pos + g.dir * 1.0f);
    };
    pass(course[0]);
    const int64_t started = Clock::ticks_msec();
    for (size_t i = 1; i < course.size(); ++i) pass(course[i]);
    EXPECT_EQ(f.main->race().passed, static_cast<int>(course.size()));
    EXPECT_EQ(f.main->race().lap, 0);
    go_to(course[0].pos - course[0].dir * 1.0f);
    go_to(course[0].pos - course[0].dir * 0.25f);
    f.at(course[0].pos + course[0].dir * 0.25f);
    const double lap = f.main->race().last;
    EXPECT_EQ(f.main->race().lap, 1);
    EXPECT_NEAR(lap, (Clock::ticks_msec() - started) / 1000.0, 0.05)
        << "the clock started a few ticks earlier";
    EXPECT_DOUBLE_EQ(f.settings->get_number("records.map_0", 0.0), lap);
    char note[64];
    std::snprintf(note, sizeof note, "★ НОВЫЙ РЕКОРД КАРТЫ: %05.2f ★", lap);
    EXPECT_EQ(f.main->hud->note_text(), note);
    // Every physics tick of the flight went into the recorder.
    EXPECT_GT(FlightRecorder::frames(f.main->recorder.best_buffer()), 30u);
}

TEST(Main, LapWithRPressedIsShownButNotStored) {
    Flight f;
    f.start_on_test_course();
    f.through(0, 100);
    f.through(1, 2000);
    f.through(2, 2000);
    // R after the last gate: the drone jumps back to its spawn just before gate 0.
    InputEvent r;
    r.kind = InputEvent::Kind::Key;
    r.pressed = true;
    r.scancode = SDL_SCANCODE_R;
    f.tree.push_input(r);
    f.through(0, 500);
    EXPECT_EQ(f.main->race().lap, 1);
    EXPECT_GT(f.main->race().last, 0.0) << "timed and shown";
    EXPECT_EQ(f.main->race().best, 0.0) << "never the best lap";
    EXPECT_EQ(f.settings->get_number("records.map_0", 0.0), 0.0) << "never a record";
    EXPECT_EQ(f.main->hud->note_text().find("не в рекорд") != std::string::npos, true);
}

TEST(Main, RestartFromThePauseMenu) {
    Flight f;
    f.start_on_test_course();
    f.wait(1.0);
    ASSERT_TRUE(f.main->drone->armed) << "armed by the flight start";
    f.through(0, 100);
    f.main->drone->set_pos(DVec3(30, 5, -20));
    f.main->pause();
    f.main->pause_menu->button(PauseMenu::Action::Restart)->pressed.emit();
    EXPECT_EQ(f.main->state, "fly");
    EXPECT_FALSE(f.tree.paused());
    EXPECT_NEAR(glm::distance(Vec3(f.main->drone->pos()), f.main->map_meta.spawn), 0.0f, 1e-3f);
    EXPECT_EQ(f.main->race().passed, 0);
    f.wait(1.0);
    EXPECT_FALSE(f.main->drone->armed) << "no automatic arming after a restart";
}

TEST(Main, ARealCrashRestartsTheFlight) {
    Flight f;
    f.main->start_flight(0);
    f.main->drone->external_sticks = true;
    f.wait(1.0);
    ASSERT_TRUE(f.main->drone->armed);
    // Straight down into the floor at 30 m/s, motors idle.
    f.main->drone->sticks = Sticks{};
    f.main->drone->set_pos(DVec3(0, 6, 0));
    f.main->drone->set_vel(DVec3(0, -30, 0));
    for (int i = 0; i < 60 && !f.main->drone->is_crashed(); ++i) f.tree.physics_tick();
    ASSERT_TRUE(f.main->drone->is_crashed());
    EXPECT_FALSE(f.main->drone->armed) << "a crash disarms";
    f.wait(3.2);
    EXPECT_FALSE(f.main->drone->is_crashed());
    EXPECT_NEAR(glm::distance(Vec3(f.main->drone->pos()), f.main->map_meta.spawn), 0.0f, 0.2f);
    EXPECT_EQ(f.main->hud->note_text(), "АВТО-ПЕРЕЗАПУСК · отключается в настройках → Управление");
    // The crash ended the recorder's take: the fall and the wreck are the previous take.
    EXPECT_FALSE(f.main->recorder.previous_take().empty());
}

// Every pause-menu entry clicked through the interface as the pilot does, offline (the scene paused
// under the menu) and online (the flight goes on under it).
TEST(Main, PauseMenuEntriesDoWhatTheySay) {
    struct Case {
        const char* what;
        const char* mode;
        const char* button;
        const char* state;
        bool at_spawn;  // the drone went back to its spawn and the race started over
        bool to_menu;   // the flight is gone and the main menu shows
    };
    const Case cases[] = {
        {"resume", "race", "ПРОДОЛЖИТЬ", "fly", false, false},
        {"restart", "race", "ПЕРЕЗАПУСК", "fly", true, false},
        {"exit to the menu", "race", "ВЫХОД В МЕНЮ", "menu", false, true},
        {"online resume", "online", "ПРОДОЛЖИТЬ", "fly", false, false},
        {"online exit to the menu", "online", "ВЫХОД В МЕНЮ", "menu", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Flight f;
        f.start_on_test_course();
        f.main->play_mode = c.mode;
        f.through(0, 100);
        const Vec3 away(30, 5, -20);
        f.at(away);
        const bool offline = std::string(c.mode) != "online";

        f.main->pause();
        EXPECT_EQ(f.tree.paused(), offline);
        EXPECT_EQ(f.audio->stream().is_paused(), offline) << "the motor sound pauses with the scene";
        EXPECT_TRUE(f.ui.mouse_visible());
        ASSERT_TRUE(f.click(c.button));

        EXPECT_EQ(f.main->state, c.state);
        EXPECT_FALSE(f.main->pause_menu->is_visible());
        EXPECT_FALSE(f.tree.paused());
        EXPECT_FALSE(f.audio->stream().is_paused());
        EXPECT_EQ(f.ui.mouse_visible(), c.to_menu) << "the cursor shows only off the flight";
        EXPECT_EQ(f.main->menu->is_main_screen(), c.to_menu);
        EXPECT_EQ(f.main->hud->visible(), !c.to_menu);
        EXPECT_EQ(f.audio->motor_on(), !c.to_menu);
        if (c.to_menu) {
            EXPECT_EQ(f.main->drone, nullptr);
            EXPECT_EQ(f.main->map_node, nullptr);
            EXPECT_EQ(f.main->play_mode, "race");
            continue;
        }
        ASSERT_NE(f.main->drone, nullptr);
        EXPECT_EQ(f.main->play_mode, c.mode);
        const Vec3 pos(f.main->drone->pos());
        EXPECT_NEAR(glm::distance(pos, c.at_spawn ? f.main->map_meta.spawn : away), 0.0f, 1e-3f);
        EXPECT_EQ(f.main->race().passed, c.at_spawn ? 0 : 1);
        EXPECT_EQ(f.main->race().next, c.at_spawn ? 0 : 1);
    }
}
