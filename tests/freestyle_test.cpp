/*
 * Checks how freestyle flying is scored by driving the game's real physics ticks and reading what
 * the run reports. Most tests script the drone through FreeRun, whose tick sets velocity and body
 * rates, steps the tree, notes a newly scored trick and only then moves the pose. Tricks gather in
 * an open combo that reaches the score once its window has passed without another trick, so tests
 * settle before they read the score. The last test leaves the pose to the flight model and steers
 * with sticks instead.
 */
#include "scripts/freestyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body_3d.h"
#include "scripts/map_collision.h"
#include "tests/play_fixture.h"

using namespace kestro;

namespace {
// Radians in one turn; used directly as a body rate it means one turn a second.
constexpr double FULL_TURN = glm::two_pi<double>();
}

namespace {

// A freestyle run on the hangar whose drone is flown by a script: each tick the script sets the
// velocity and the body rates, and the pose follows them. The map's own collision body is taken away,
// so the downward probe reads the flat ground exactly and only the bars a case adds stand in the way.
struct FreeRun : test::PlayFixture {
    // Seconds of pose movement per physics tick; fly() runs one tick for each H.
    static constexpr double H = 1.0 / 60.0;

    // Both members default to zero, so an empty Motion holds the drone still in whatever attitude
    // it has.
    struct Motion {
        DVec3 vel{0.0};
        DVec3 omega{0.0};  // body rates: x pitch (nose up), y yaw, z roll
    };
    using Script = std::function<Motion(double t)>;

    // Borrowed from main. A test that calls start_freestyle again must fetch fs and d anew, as the
    // record test does.
    Freestyle* fs = nullptr;
    Drone* d = nullptr;
    // Filled by tick(), because the combo itself is emptied when it is banked or lost.
    std::vector<Freestyle::Trick> tricks;  // every trick scored, in order

    FreeRun() : PlayFixture("freestyle") {
        main->start_freestyle(0);
        fs = main->freestyle;
        d = hold_drone();
        if (Node* body = main->map_node->find_child("MapCollision", false))
            main->map_node->remove_child(body);
    }

    // A box of the map's collision layer, centred at c.
    void bar(const Vec3& c, const Vec3& half) {
        auto body = std::make_unique<StaticBody3D>("Bar");
        body->set_collision_layer(MapCollision::LAYER);
        // The body stays at the origin and the offset sits on the shape, so c is in world
        // coordinates.
        body->add_shape("box", CollisionShape::make_box(half), Transform3D::translated(c));
        main->world->add_child(std::move(body));
    }
    // Armed and in the air at p: the run starts with the next tick, which also probes.
    void take_off(const DVec3& p) {
        d->armed = true;
        d->set_pos(p);
        d->phys.on_ground = false;
    }
    // The tick sees the pose as it is; then the pose moves on by the motion.
    void tick(const Motion& m) {
        d->set_vel(m.vel);
        d->set_omega(m.omega);
        // Only growth of the combo counts as a new trick; a combo emptied in this tick adds
        // nothing to the list.
        const size_t before = fs->combo().size();
        tree.physics_tick();
        if (fs->combo().size() > before) tricks.push_back(fs->combo().back());
        d->set_pos(d->pos() + m.vel * H);
        const double a = glm::length(m.omega) * H;
        // The step is multiplied on the right, so omega turns about the drone's own axes and not
        // the world's. Without the test for a > 0 a still drone would normalize a zero vector and
        // get a NaN pose.
        if (a > 0.0) d->set_rot_q(glm::normalize(d->rot_q() * glm::angleAxis(a, glm::normalize(m.omega))));
    }
    // The script's time starts at 0 in each call, while flown runs on. The 1e-9 stops a rounded
    // sum just below the end from adding a tick: 0.5 s is 30 ticks.
    void fly(double seconds, const Script& script) {
        for (double t = 0.0; t < seconds - 1e-9; t += H, flown += H) tick(script(t));
    }
    // Seconds flown over all calls, so a test can fly up to an absolute time.
    double flown = 0.0;
    // Level and still until the combo window has passed.
    void settle() {
        // The extra 0.2 s carries the run past the end of the window, so the combo is in the score
        // afterwards.
        fly(Freestyle::COMBO_WINDOW + 0.2, [](double) { return Motion{}; });
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& t : tricks) out.push_back(t.label);
        return out;
    }
    std::vector<std::string> feed() const {
        std::vector<std::string> out;
        for (const auto& l : fs->feed()) out.push_back(l.text);
        return out;
    }
};

// One turn of `turns` full turns about a body axis in `seconds`, then still.
FreeRun::Script spin(DVec3 axis, double turns, double seconds, DVec3 vel = DVec3(3, 0, 0)) {
    // Captured by value, since the script outlives the arguments. The axis must have unit length:
    // one turn in 0.5 s gives about 12.57 rad/s. The velocity stays the same after the turn ends.
    return [=](double t) {
        return FreeRun::Motion{vel, t < seconds ? axis * (turns * FULL_TURN / seconds) : DVec3(0.0)};
    };
}

}  // namespace

TEST(Freestyle, ScriptedFlightsScoreEachTrick) {
    struct Case {
        const char* what;
        DVec3 start;
        std::function<void(FreeRun&)> flight;
        // Expected labels in scoring order, compared as a whole, so an extra trick fails the case
        // too.
        std::vector<std::string> tricks;
        double score;
    };
    const DVec3 high(20, 20, 0);
    const Case cases[] = {
        {"a quick roll",
         high,
         [](FreeRun& r) {
             r.fly(1.0, spin({0, 0, 1}, 1, 0.5));
         },
         {"БОЧКА"},
         100},
        {"a backflip is nose up",
         high,
         [](FreeRun& r) {
             r.fly(1.0, spin({1, 0, 0}, 1, 0.5));
         },
         {"БЭКФЛИП"},
         120},
        {"a front flip is nose down",
         high,
         [](FreeRun& r) {
             r.fly(1.0, spin({-1, 0, 0}, 1, 0.5));
         },
         {"ФРОНТФЛИП"},
         120},
        {"a pitch turn of 1.0 s at 10 m/s is a power loop",
         high,
         [](FreeRun& r) {
             // The path stays a straight level line, as the velocity is scripted; the loop is told
             // by the turn's duration and the speed. The last 0.3 s leave time after the turn.
             r.fly(1.3, spin({1, 0, 0}, 1, 1.0, {10, 0, 0}));
         },
         {"ПАУЭР-ЛУП"},
         300},
        {"the same turn in 0.7 s is a flip",
         high,
         [](FreeRun& r) {
             // Axis and speed equal the power loop's, so the shorter turn alone makes this a flip.
             r.fly(1.0, spin({1, 0, 0}, 1, 0.7, {10, 0, 0}));
         },
         {"БЭКФЛИП"},
         120},
        {"a fast pitch turn at 10 m/s is a flip too",
         high,
         [](FreeRun& r) {
             r.fly(1.0, spin({-1, 0, 0}, 1, 0.5, {10, 0, 0}));
         },
         {"ФРОНТФЛИП"},
         120},
        {"a pirouette in the air",
         high,
         [](FreeRun& r) {
             r.fly(1.0, spin({0, 1, 0}, 1, 0.5));
         },
         {"ПИРУЭТ"},
         60},
        {"yaw turns on the ground score nothing",
         {20, 0.1, 0},
         [](FreeRun& r) {
             // Undoes what take_off() set; with zero velocity the drone also stays at 0.1 m.
             r.d->phys.on_ground = true;
             r.fly(1.0, spin({0, 1, 0}, 1, 0.5, DVec3(0)));
         },
         {},
         0},
        {"upside down scores once a spell",
         high,
         [](FreeRun& r) {
             // The pose is set at once with no body rate, so no roll is seen. The drone stays
             // inverted through settle() as well, and still scores one time.
             r.d->set_rot_q(glm::angleAxis(glm::pi<double>(), DVec3(0, 0, 1)));
             r.fly(3.0, [](double) { return FreeRun::Motion{}; });
         },
         {"ВНИЗ ГОЛОВОЙ"},
         150},
        {"a dive from 20 m ending 2 m above the ground",
         {20, 20, 0},
         [](FreeRun& r) {
             // 18 m at 8 m/s take 2.25 s and end at 2 m. The pose is then set to exactly 2 m, and
             // the slow descent ends the dive. The 144 points come to 8 for each metre.
             r.fly(18.0 / 8.0, [](double) { return FreeRun::Motion{{0, -8, 0}}; });
             r.d->set_pos({20, 2, 0});
             r.fly(0.3, [](double) { return FreeRun::Motion{{0, -1, 0}}; });
         },
         {"НЫРОК 18 м"},
         144},
        {"a dive that ends high scores nothing",
         {20, 30, 0},
         [](FreeRun& r) {
             // Drops 16 m, from 30 m to 14 m, so the dive is long but its end is far from the
             // ground.
             r.fly(2.0, [](double) { return FreeRun::Motion{{0, -8, 0}}; });
             r.fly(0.3, [](double) { return FreeRun::Motion{{0, -1, 0}}; });
         },
         {},
         0},
        {"a gap under a bar, and a second bar within 2 s scores no more",
         {5, 1, 0},
         [](FreeRun& r) {
             // The bar's underside is at 4 m, 3 m above the line flown. At 10 m/s the second bar
             // comes 1 s after the first, and the flight ends at x = 30, beyond both.
             r.bar({15, 4.25f, 0}, {1, 0.25f, 3});
             r.bar({25, 4.25f, 0}, {1, 0.25f, 3});
             r.fly(2.5, [](double) { return FreeRun::Motion{{10, 0, 0}}; });
         },
         {"ГЭП"},
         250},
        {"a bar passed slowly is no gap",
         {5, 1, 0},
         [](FreeRun& r) {
             // Same bar and height as above; the flight still passes it, from x = 5 to 29, so only
             // the lower speed differs.
             r.bar({15, 4.25f, 0}, {1, 0.25f, 3});
             r.fly(4.0, [](double) { return FreeRun::Motion{{6, 0, 0}}; });
         },
         {},
         0},
    };
    for (const Case& c : cases) {
        // A fresh run for each case, so no score, combo or bar carries over.
        FreeRun r;
        r.take_off(c.start);
        c.flight(r);
        r.settle();
        EXPECT_EQ(r.labels(), c.tricks) << c.what;
        // A lone trick has multiplier 1, so the score equals its points.
        EXPECT_EQ(r.fs->score, c.score) << c.what;
    }
}

TEST(Freestyle, ProximityAlongAWallScoresItsTimeAndPoints) {
    FreeRun r;
    // The wall spans x 10 to 30 and its near face is at z = 1.0. The flight from x = 5 to 35
    // passes its whole length and leaves it again, which closes the spell.
    r.bar({20, 2, 1.1f}, {10, 2, 0.1f});  // a wall 1 m to the right of the line flown
    r.take_off({5, 1, 0});
    r.fly(3.0, [](double) { return FreeRun::Motion{{10, 0, 0}}; });
    r.settle();
    ASSERT_EQ(r.tricks.size(), 1u) << "one spell, no gap beside a single wall";
    // 15 probes a second along 20 m at 10 m/s, each worth (40 + 3 * 10) * (2.5 - 1.0) / 15 = 7 points.
    EXPECT_EQ(r.tricks[0].label, "ПРОКСИМИТИ 2.0 с");
    // 30 probes of 7 points make 210; the tolerance allows one probe more or less.
    EXPECT_NEAR(r.tricks[0].points, 210, 7);
    EXPECT_EQ(r.fs->score, r.tricks[0].points);
}

TEST(Freestyle, RotationCountsTurnsAndForgetsSlowOnes) {
    {
        FreeRun r;
        r.take_off({20, 20, 0});
        // A steady roll at one turn a second: the first at 0.93 of a turn, then one a full turn later.
        const auto roll = [](double) { return FreeRun::Motion{{3, 0, 0}, {0, 0, FULL_TURN}}; };
        // At one turn a second the times are also turns. Each pair brackets a scoring moment:
        // 0.93, 1.93 and 2.93.
        for (auto [until, count] :
             {std::pair{0.9, 0u}, {0.97, 1u}, {1.9, 1u}, {1.97, 2u}, {2.9, 2u}, {2.97, 3u}}) {
            // until counts from the take-off, so the time already flown is subtracted.
            r.fly(until - r.flown, roll);
            EXPECT_EQ(r.tricks.size(), count) << until;
        }
    }
    {
        FreeRun r;
        r.take_off({20, 20, 0});
        // 0.6 of a turn, a slow drift of 0.5 s, then 0.6 more: the first part is forgotten.
        r.fly(0.6, [](double) { return FreeRun::Motion{{3, 0, 0}, {0, 0, FULL_TURN}}; });
        // The drift adds 0.5 rad, about 0.08 of a turn. Summed up, the three parts would be 1.28
        // turns and would score.
        r.fly(0.5, [](double) { return FreeRun::Motion{{3, 0, 0}, {0, 0, 1.0}}; });
        r.fly(0.6, [](double) { return FreeRun::Motion{{3, 0, 0}, {0, 0, FULL_TURN}}; });
        EXPECT_TRUE(r.tricks.empty());
    }
}

TEST(Freestyle, ACombosMultiplierAndItsFeedLine) {
    FreeRun r;
    r.take_off({20, 20, 0});
    // Each flight leaves only about 0.1 s of rest after its turn, so the three tricks chain into
    // one combo.
    r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
    r.fly(0.6, spin({1, 0, 0}, 1, 0.5));
    r.fly(0.6, spin({0, 1, 0}, 1, 0.5));
    // 100 + 120 + 60 points, and three tricks give 2.0.
    EXPECT_EQ(r.fs->combo_line(), "280 × 2.0");
    r.settle();
    EXPECT_EQ(r.fs->score, 560) << "int(280 x 2.0)";
    EXPECT_EQ(r.feed(), (std::vector<std::string>{"БОЧКА  +100", "БЭКФЛИП  +120", "ПИРУЭТ  +60",
                                                  "КОМБО ×2.0  =  560"}));
    EXPECT_EQ(r.fs->combo_line(), "");
    ASSERT_TRUE(r.fs->best_trick());
    // The best trick is the one with the most points, not the latest.
    EXPECT_EQ(r.fs->best_trick()->label, "БЭКФЛИП");
    // Each trick after the first adds 0.5, up to the cap of 4.0, which the seventh reaches.
    for (auto [n, m] : {std::pair{1, 1.0}, {2, 1.5}, {3, 2.0}, {6, 3.5}, {7, 4.0}, {12, 4.0}})
        EXPECT_EQ(Freestyle::multiplier(n), m) << n;
}

TEST(Freestyle, ACrashLosesTheComboAndHoldsTheClock) {
    FreeRun r;
    r.take_off({20, 20, 0});
    r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
    r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
    r.d->set_crashed(true);
    // The run notices the crash in a tick, so one must pass before the combo is checked.
    r.tick({});
    EXPECT_TRUE(r.fs->combo().empty());
    EXPECT_EQ(r.feed().back(), "КОМБО ПОТЕРЯНО (−300)") << "int(200 x 1.5)";
    // Read after the crash tick, so the comparison covers only the time spent lying crashed.
    const double clock = r.fs->clock();
    r.settle();
    EXPECT_EQ(r.fs->score, 0);
    EXPECT_EQ(r.fs->clock(), clock) << "the clock stands still while the drone lies crashed";
}

TEST(Freestyle, WaitsForTheTakeOff) {
    FreeRun r;
    EXPECT_EQ(r.fs->clock_line(), "2:00 · старт со взлётом   ·   рекорд 0");
    r.d->armed = true;  // armed on the ground
    // A yaw turn with the drone still on the ground: being armed starts neither the run nor its
    // clock.
    r.fly(1.0, spin({0, 1, 0}, 1, 0.5, DVec3(0)));
    EXPECT_FALSE(r.fs->running());
    EXPECT_EQ(r.fs->clock(), Freestyle::SESSION);
    r.take_off({20, 5, 0});
    r.fly(0.5, [](double) { return FreeRun::Motion{}; });
    EXPECT_TRUE(r.fs->running());
    // Half a second of a two-minute session has gone, so about 119.5 s are left.
    EXPECT_EQ(r.fs->clock_line(), "1:59   ·   рекорд 0") << "whole seconds left, floored";
    for (auto [t, text] :
         {std::pair{120.0, "2:00"}, {119.99, "1:59"}, {60.0, "1:00"}, {59.5, "0:59"}, {0.0, "0:00"}})
        EXPECT_EQ(Freestyle::clock_text(t), text) << t;
}

TEST(Freestyle, TheRunsEndBanksTheComboAndKeepsOnlyABeatenRecord) {
    struct Case {
        const char* what;
        int stored;
        // Written straight into the score, as if earlier combos had already been banked.
        double banked;
        bool open_roll;  // a roll still in the combo when the clock runs out
        bool record;
        int best;
    };
    const Case cases[] = {
        {"a better run is the new record", 400, 450, false, true, 450},
        {"an equal run is no record", 450, 450, false, false, 450},
        {"the open combo is banked before the record test", 450, 400, true, true, 500},
        {"a worse run leaves the record", 450, 100, false, false, 450},
    };
    for (const Case& c : cases) {
        FreeRun r;
        // Must be stored before the start below, or the run would keep the record it read earlier.
        r.settings->setv(Freestyle::record_key(0), c.stored);
        r.main->start_freestyle(0);  // reads the record as it enters
        // The second start makes the pointers taken by the constructor out of date.
        r.fs = r.main->freestyle;
        r.d = r.hold_drone();
        r.take_off({20, 20, 0});
        if (c.open_roll) r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
        // Set after the roll, whose 100 points are still in the open combo: 400 + 100 gives the
        // 500 expected.
        r.fs->score = c.banked;
        // The 0.2 s flown below pass the end of the clock while the roll's combo is still open.
        r.fs->set_clock(0.1);
        const size_t beeps = r.audio->beeps_queued();
        r.fly(0.2, [](double) { return FreeRun::Motion{}; });
        ASSERT_TRUE(r.fs->over()) << c.what;
        EXPECT_EQ(r.fs->best, c.best) << c.what;
        EXPECT_EQ(r.settings->get_int(Freestyle::record_key(0)), c.best) << c.what;
        // A new record queues three beeps, any other ending none; the difference leaves out beeps
        // queued earlier.
        EXPECT_EQ(r.audio->beeps_queued() - beeps, c.record ? 3u : 0u) << c.what;
        EXPECT_EQ(r.fs->result_text().find("НОВЫЙ РЕКОРД") != std::string::npos, c.record) << c.what;
    }
}

TEST(Freestyle, TheSessionEndsWithItsPanelAndARestartFollowsAReset) {
    FreeRun r;
    r.take_off({20, 20, 0});
    r.d->flight_time = 30.0;
    r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
    r.settle();
    r.fs->set_clock(0.04);
    // Three ticks make 0.05 s, a little more than the 0.04 s left; the clock must stop at exactly
    // 0 and not go below.
    r.fly(0.05, [](double) { return FreeRun::Motion{}; });
    EXPECT_TRUE(r.fs->over());
    EXPECT_FALSE(r.fs->running());
    EXPECT_EQ(r.fs->clock(), 0.0);
    ASSERT_TRUE(r.fs->result_shown());
    EXPECT_EQ(r.fs->result_text(),
              "СЕССИЯ ОКОНЧЕНА\n\nОчки: 100   ★ НОВЫЙ РЕКОРД\nЛучший трюк: БОЧКА\nРекорд карты: 100\n\n"
              "R — новая сессия · V — повтор полёта");
    r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
    EXPECT_EQ(r.fs->score, 100) << "nothing scores after the end";

    r.d->reset();  // the pilot pressed R
    // The reset is picked up by the run's next tick, which clears the score but keeps the record
    // of 100.
    r.tick({});
    EXPECT_FALSE(r.fs->over());
    EXPECT_FALSE(r.fs->result_shown());
    EXPECT_EQ(r.fs->score, 0);
    EXPECT_EQ(r.fs->clock(), Freestyle::SESSION);
    EXPECT_EQ(r.fs->best, 100);
}

TEST(Freestyle, ThePauseMenusRestartStartsANewRun) {
    FreeRun r;
    r.take_off({20, 20, 0});
    r.fly(0.6, spin({0, 0, 1}, 1, 0.5));
    r.main->pause();
    // No tick is flown before the checks, so the restart itself must clear the run, unlike the
    // reset by key.
    r.main->restart();
    EXPECT_EQ(r.fs->score, 0);
    EXPECT_TRUE(r.fs->combo().empty());
    EXPECT_TRUE(r.fs->feed().empty());
    EXPECT_FALSE(r.fs->running());
    EXPECT_EQ(r.fs->clock(), Freestyle::SESSION);
}

TEST(Freestyle, NothingScoresWhileAnotherModeFliesOrThePauseHolds) {
    {
        FreeRun r;
        r.take_off({20, 20, 0});
        r.main->pause();
        r.fly(1.0, spin({0, 0, 1}, 1, 0.5));
        EXPECT_TRUE(r.tricks.empty()) << "paused";
    }
    {
        FreeRun r;
        r.take_off({20, 20, 0});
        r.main->start_demo();
        // Without a demo running, the checks that nothing scores would prove nothing about it.
        ASSERT_NE(r.main->race_demo, nullptr);
        const double clock = r.fs->clock();
        r.fly(1.0, spin({0, 0, 1}, 1, 0.5));
        EXPECT_TRUE(r.tricks.empty()) << "the race demo's puppet";
        EXPECT_EQ(r.fs->clock(), clock);
    }
    {
        FreeRun r;
        r.take_off({20, 20, 0});
        r.fly(1.0, [](double) { return FreeRun::Motion{{3, 0, 0}}; });  // a recording to play back
        // Closes the combo and banks what there is, so the score and clock read next are steady
        // and the combo is empty before the replay.
        r.settle();
        const double score = r.fs->score, clock = r.fs->clock();
        r.main->start_replay();
        ASSERT_NE(r.main->replay, nullptr);
        r.fly(1.0, spin({0, 0, 1}, 1, 0.5));
        EXPECT_TRUE(r.fs->combo().empty()) << "the replayed flight";
        EXPECT_EQ(r.fs->score, score);
        EXPECT_EQ(r.fs->clock(), clock);
    }
}

// The flight model itself, flown by the sticks in acro: its body rates reach the detector with the
// signs the tricks are named by (pitch back is nose up, a backflip).
TEST(Freestyle, StickFlownTricksOfTheFlightModel) {
    struct Case {
        const char* what;
        // Roll, pitch, yaw and throttle, in that order; pitch back is -1.
        Sticks stick;
        const char* trick;
    };
    const Case cases[] = {
        {"full roll stick", {1.0, 0.0, 0.0, 0.45}, "БОЧКА"},
        {"pitch stick back", {0.0, -1.0, 0.0, 0.45}, "БЭКФЛИП"},
        {"pitch stick forward", {0.0, 1.0, 0.0, 0.45}, "ФРОНТФЛИП"},
        {"full yaw stick", {0.0, 0.0, 1.0, 0.45}, "ПИРУЭТ"},
    };
    for (const Case& c : cases) {
        test::PlayFixture f("freestyle_sticks");
        // Both settings are written before the run starts. In acro a held stick commands a turning
        // rate, so the drone goes all the way round.
        f.settings->setv("drone.mode", "acro");
        f.settings->setv("drone.wind", 0.0);
        f.main->start_freestyle(0);
        Drone* d = f.main->drone;
        Freestyle* fs = f.main->freestyle;
        // Lets the sticks written by this test steer the drone.
        d->external_sticks = true;
        d->toggle_arm();
        ASSERT_TRUE(d->armed);
        std::vector<std::string> seen;
        auto fly = [&](const Sticks& s, double seconds) {
            d->sticks = s;
            // Ticks are counted by rounding at 60 a second. The pose is never set here; the
            // physics tick moves the drone.
            for (int i = 0; i < std::lround(seconds * 60.0); ++i) {
                const size_t before = fs->combo().size();
                f.tree.physics_tick();
                if (fs->combo().size() > before) seen.push_back(fs->combo().back().label);
            }
        };
        fly({0.0, 0.0, 0.0, 0.75}, 1.5);  // up and away from the floor
        // Stops early if the climb failed, since a drone near the floor would spoil the trick for
        // another reason.
        ASSERT_GT(d->pos().y, 5.0) << c.what;
        fly(c.stick, 1.0);
        // Centred sticks for half a second, so a trick that is recognised late is still seen.
        fly({0.0, 0.0, 0.0, 0.45}, 0.5);
        // Exactly one trick is expected: a wrong sign would give another label, and a second full
        // turn an extra entry.
        EXPECT_EQ(seen, std::vector<std::string>{c.trick}) << c.what << " at " << d->pos().y << " m";
    }
}
