#include "scripts/race_demo.h"

#include <gtest/gtest.h>

#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/camera_3d.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "scripts/drone.h"
#include "scripts/gate_line.h"
#include "scripts/hud.h"
#include "scripts/pause_menu.h"
#include "tests/game_fixture.h"

using namespace kestro;

namespace {

// Three rings in a row far out of the hangar, 60 m apart: 45 m of approach, 120 m of course, 15 m out.
const std::vector<Gate> ROW = {
    {{1000, 20, 0}, {0, 0, -1}, 3.0f},
    {{1000, 20, -60}, {0, 0, -1}, 3.0f},
    {{1000, 20, -120}, {0, 0, -1}, 3.0f},
};

struct Demo : test::GameFixture {
    Demo() : GameFixture("kestro_demo") {
        settings->setv("ui.race_demo", false);
        main->start_flight(0);
        main->map_meta.gates = ROW;
        main->map_meta.gate_nodes.clear();
        main->start_demo();
        demo = main->race_demo;
        demo->finished.connect([this] { ++finished; });
    }
    // A wall across the course, `along` metres down the row from the first gate.
    void wall_at(float along) {
        auto body = std::make_unique<StaticBody3D>("Wall");
        body->set_collision_layer(1);
        body->set_collision_mask(0);
        body->add_shape("w", CollisionShape::make_box(Vec3(8, 8, 0.1f)),
                        Transform3D::translated(ROW[0].pos - Vec3(0, 0, along)));
        main->world->add_child(std::move(body));
    }
    bool runs() const { return main->race_demo == demo; }
    // Frames until the demo ends, at most `seconds`.
    void fly(double seconds) {
        for (double t = 0.0; t < seconds && runs(); t += 0.05) frames(1, 0.05);
    }
    static InputEvent event(InputEvent::Kind kind, bool pressed, Key k = Key::None, bool echo = false) {
        InputEvent ev;
        ev.kind = kind;
        ev.pressed = pressed;
        ev.echo = echo;
        ev.scancode = static_cast<int>(k);
        return ev;
    }

    RaceDemo* demo = nullptr;
    int finished = 0;
};

}  // namespace

TEST(RaceDemo, SpeedFollowsTheLengthWithinItsBounds) {
    const struct {
        float length, speed;
    } cases[] = {{0.0f, 10.0f},   {300.0f, 10.0f},  {450.0f, 15.0f},
                 {600.0f, 20.0f}, {1200.0f, 30.0f}, {5000.0f, 30.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(RaceDemo::speed_for(c.length), c.speed) << c.length;
}

// The demo flies the whole row, counts the gates, and gives the drone back at its spawn.
TEST(RaceDemo, FliesToTheLastGateAndHandsTheDroneBack) {
    Demo d;
    ASSERT_NE(d.demo, nullptr);
    Drone* drone = d.main->drone;
    EXPECT_NEAR(d.demo->line().length(), 180.0f, 0.1f);
    EXPECT_FLOAT_EQ(d.demo->end_s(), d.demo->line().length()) << "nothing in the way";
    EXPECT_EQ(d.demo->gates_shown(), 3);
    EXPECT_FLOAT_EQ(d.demo->speed(), 10.0f);
    EXPECT_FALSE(drone->is_physics_processing());
    EXPECT_FALSE(drone->armed);
    EXPECT_FALSE(d.main->hud->visible());
    EXPECT_EQ(Camera3D::find_current(d.main->world), d.demo->camera());
    EXPECT_EQ(d.demo->counter()->text(), "КОЛЬЦО 1 / 3");

    d.frames(40, 0.05);
    ASSERT_TRUE(d.runs());
    EXPECT_GT(d.demo->s(), 10.0f);
    EXPECT_NEAR(glm::distance(Vec3(drone->pos()), d.demo->line().pos(d.demo->s())), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(Vec3(drone->vel())), 10.0f, 0.01f) << "full speed after 1.5 s";
    EXPECT_GT(d.demo->ribbon()->strip().size(), 100u) << "the line ahead is drawn";
    const float hint_alpha = d.demo->hint()->alpha();
    d.frames(3, 0.05);
    EXPECT_NE(d.demo->hint()->alpha(), hint_alpha) << "the skip hint pulses";
    EXPECT_EQ(d.main->race().passed, 0) << "the race step stands aside";

    std::string last_count;
    for (double t = 0.0; t < 30.0 && d.runs(); t += 0.05) {
        last_count = d.demo->counter()->text();
        d.frames(1, 0.05);
    }
    ASSERT_FALSE(d.runs());
    EXPECT_EQ(last_count, "КОЛЬЦО 3 / 3");
    EXPECT_EQ(d.finished, 1);
    EXPECT_EQ(d.main->race_demo, nullptr);
    EXPECT_TRUE(drone->is_physics_processing());
    EXPECT_NEAR(glm::distance(drone->pos(), drone->spawn_pos), 0.0, 1e-6) << "back at the spawn";
    EXPECT_FALSE(drone->armed);
    EXPECT_TRUE(d.main->hud->visible());
    EXPECT_NE(Camera3D::find_current(d.main->world), nullptr);
    EXPECT_EQ(d.main->world->find_child("DemoCam"), nullptr) << "its camera went with it";
    d.frames(20, 0.05);
    EXPECT_TRUE(drone->armed) << "automatic arming after the usual delay";
}

// Skipping: a press of Space, Enter or keypad Enter, a touch or any controller button; everything else
// passes on to the game.
TEST(RaceDemo, SkipKeysEndItOtherInputPassesOn) {
    using K = InputEvent::Kind;
    const struct {
        const char* what;
        InputEvent ev;
        bool skips;
    } cases[] = {
        {"Space", Demo::event(K::Key, true, Key::Space), true},
        {"Enter", Demo::event(K::Key, true, Key::Enter), true},
        {"keypad Enter", Demo::event(K::Key, true, Key::KeypadEnter), true},
        {"a touch", Demo::event(K::Touch, true), true},
        {"a controller button", Demo::event(K::JoyButton, true), true},
        {"Space repeating", Demo::event(K::Key, true, Key::Space, true), false},
        {"Space let go", Demo::event(K::Key, false, Key::Space), false},
        {"W", Demo::event(K::Key, true, Key::W), false},
        {"R", Demo::event(K::Key, true, Key::R), false},
        {"a touch let go", Demo::event(K::Touch, false), false},
        {"a controller button let go", Demo::event(K::JoyButton, false), false},
        {"a stick moved", Demo::event(K::JoyAxis, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        d.frames(10, 0.05);
        EXPECT_EQ(d.demo->input(c.ev), c.skips) << "consumed only when it skips";
        EXPECT_EQ(d.runs(), !c.skips);
        EXPECT_EQ(d.finished, c.skips ? 1 : 0);
    }
    // Through the game's input: the drone never sees the Space that skipped, so it stays disarmed.
    Demo d;
    d.frames(10, 0.05);
    d.key(Key::Space);
    EXPECT_FALSE(d.runs());
    EXPECT_FALSE(d.main->drone->armed);
    EXPECT_NEAR(glm::distance(d.main->drone->pos(), d.main->drone->spawn_pos), 0.0, 1e-6);
}

// The demo ends 4 m before the first obstacle, counting only the gates before it.
TEST(RaceDemo, StopsBeforeTheFirstObstacle) {
    const struct {
        const char* what;
        float wall_along;  // from the first gate down the row
        int shown;
    } cases[] = {
        {"a wall between the second and third gate", 90.0f, 2},
        {"a wall right at the start of the approach", -44.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        d.demo->abort();
        d.wall_at(c.wall_along);
        d.main->start_demo();
        d.demo = d.main->race_demo;
        ASSERT_NE(d.demo, nullptr);
        const float wall_s = 45.0f + c.wall_along - 0.1f;
        EXPECT_NEAR(d.demo->end_s(), std::max(wall_s - 0.3f - 4.0f, 0.0f), 0.55f);
        EXPECT_EQ(d.demo->gates_shown(), c.shown);
        d.fly(20.0);
        EXPECT_FALSE(d.runs());
        EXPECT_TRUE(d.main->drone->is_physics_processing());
    }
    // A line that starts in the wall ends on its first frame.
    Demo d;
    d.demo->abort();
    d.wall_at(-44.5f);
    d.main->start_demo();
    EXPECT_EQ(d.main->race_demo->end_s(), 0.0f);
    d.frames(1);
    EXPECT_EQ(d.main->race_demo, nullptr);
}

TEST(RaceDemo, StartsFromThePauseMenuStopsWhilePausedAndRestartsCleanly) {
    Demo d;
    d.frames(10, 0.05);
    d.main->pause();
    const float s = d.demo->s();
    d.frames(10, 0.05);
    EXPECT_EQ(d.demo->s(), s) << "it stands still while paused";
    Button* row = d.main->pause_menu->button(PauseMenu::Action::Demo);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "ДЕМО-ПРОЛЁТ ТРАССЫ");
    EXPECT_TRUE(row->is_visible());
    RaceDemo* first = d.demo;
    row->pressed.emit();
    EXPECT_EQ(d.main->state, "fly");
    EXPECT_FALSE(d.tree.paused());
    ASSERT_NE(d.main->race_demo, nullptr);
    EXPECT_NE(d.main->race_demo, first) << "the running demo made way for a new one";
    EXPECT_EQ(d.finished, 0) << "without finished";
    EXPECT_EQ(d.main->race_demo->s(), 0.0f);
    d.frames(1);
    EXPECT_EQ(Camera3D::find_current(d.main->world), d.main->race_demo->camera());

    // Online the pause menu has no demo.
    d.main->play_mode = "online";
    d.main->pause();
    EXPECT_FALSE(row->is_visible());
}

// A flight on a course starts with its demo unless it is switched off or the flight asks for none.
TEST(RaceDemo, FlightStartsWithTheDemoWhereItMakesSense) {
    const struct {
        const char* what;
        bool setting;
        bool with_demo;
        int map;
        bool runs;
    } cases[] = {
        {"the hangar's course", true, true, 0, true},
        {"switched off", false, true, 0, false},
        {"a flight without demo", true, false, 0, false},
        {"a map without gates", true, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameFixture g("kestro_demo_start");
        g.settings->setv("ui.race_demo", c.setting);
        g.main->start_flight(c.map, c.with_demo);
        EXPECT_EQ(g.main->race_demo != nullptr, c.runs);
        EXPECT_EQ(g.main->hud->visible(), !c.runs);
        if (!c.runs) continue;
        // Armed by nobody while it runs: the automatic arming waits for its end.
        g.frames(60);
        EXPECT_FALSE(g.main->drone->armed);
        g.key(Key::Enter);
        EXPECT_EQ(g.main->race_demo, nullptr);
        g.frames(60);
        EXPECT_TRUE(g.main->drone->armed);
    }
}

// A demo asked for while a replay runs ends the replay first and takes the drone from its own physics
// and keys, so the drone flies and answers its keys again once the demo is over.
TEST(RaceDemo, StartedDuringAReplayEndsItFirst) {
    test::GameFixture g("kestro_demo_replay");
    g.settings->setv("ui.race_demo", false);
    g.settings->setv("control.auto_arm", false);
    g.main->start_flight(0);
    g.frames(120);  // two seconds of flight in the recorder
    g.main->start_replay();
    ASSERT_NE(g.main->replay, nullptr);
    Drone* drone = g.main->drone;
    EXPECT_FALSE(drone->is_processing_unhandled_input()) << "the replay holds the drone's keys";
    g.frames(5);

    g.main->start_demo();
    EXPECT_EQ(g.main->replay, nullptr);
    ASSERT_NE(g.main->race_demo, nullptr);
    EXPECT_FALSE(drone->is_physics_processing()) << "the demo's puppet now";
    EXPECT_TRUE(drone->is_processing_unhandled_input()) << "its keys stay on under the demo";
    g.frames(5);
    EXPECT_EQ(Camera3D::find_current(g.main->world), g.main->race_demo->camera());
    g.key(Key::Space);
    ASSERT_EQ(g.main->race_demo, nullptr);
    EXPECT_TRUE(drone->is_physics_processing());
    EXPECT_TRUE(drone->is_processing_unhandled_input());
    g.key(Key::Space);
    EXPECT_TRUE(drone->armed) << "Space arms the drone again";
}
