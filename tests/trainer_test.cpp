#include "scripts/trainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/play_fixture.h"

using namespace kestro;

namespace {

constexpr double PAUSE = Trainer::SUCCESS_PAUSE + 0.1;

// The training on the hangar with its drone flown by hand: each frame the test sets the pose, and
// the root's race step sees it pass the rings.
struct Course : test::PlayFixture {
    Trainer* trainer = nullptr;
    Drone* d = nullptr;
    DVec3 spawn{0.0};

    Course() : PlayFixture("trainer") {
        main->start_training();
        trainer = main->trainer;
        d = hold_drone();
        spawn = d->spawn_pos;
    }
    void hold(const DVec3& p, double seconds, DVec3 omega = DVec3(0.0), bool ground = false) {
        d->set_pos(p);
        d->set_vel(DVec3(0.0));
        d->set_omega(omega);
        d->phys.on_ground = ground;
        frames(seconds);
    }
    void up(double y, double seconds, DVec3 omega = DVec3(0.0)) {
        hold(spawn + DVec3(0, y, 0), seconds, omega);
    }
    // Through the ring of gate i of the hangar's course, along its direction.
    void through(int i) {
        const Gate& g = main->map_meta.gates[i];
        hold(DVec3(g.pos - g.dir * 0.5f), 1.0 / 60.0);
        hold(DVec3(g.pos + g.dir * 0.5f), 1.0 / 60.0);
    }
    void crash() {
        d->set_crashed(true);
        d->crashed.emit();
        frames(0.1);
    }
    // The flight that completes each lesson, in order.
    void fly_lesson(int i) {
        switch (i) {
            case 0:
                d->armed = true;
                up(2.0, 1.1);
                break;
            case 1:
                up(2.5, 5.1);
                break;
            case 2:
                up(2.0, 3.3, {0, 2.0, 0});
                break;
            case 3:
                through(0);
                break;
            case 4:
                through(1);
                through(2);
                break;
            case 5:
                hold(spawn + DVec3(0.5, 0, 0.5), 0.7, DVec3(0.0), true);
                break;
        }
    }
    void reach(int lesson) {
        for (int i = 0; i < lesson; ++i) {
            fly_lesson(i);
            frames(PAUSE);
        }
    }
};

}  // namespace

TEST(Trainer, EachLessonCompletesByItsFlightAndTheCourseEnds) {
    Course c;
    EXPECT_EQ(c.trainer->step_text(), "ОБУЧЕНИЕ · УРОК 1 / 6");
    EXPECT_EQ(c.trainer->title_text(), "АРМ И ВЗЛЁТ");
    for (int i = 0; i < Trainer::LESSON_COUNT; ++i) {
        EXPECT_EQ(c.trainer->lesson(), i);
        EXPECT_EQ(c.trainer->title_text(), Trainer::LESSONS[i].title);
        EXPECT_FALSE(c.trainer->praise_shown()) << i;
        c.fly_lesson(i);
        EXPECT_TRUE(c.trainer->in_success_pause()) << "lesson " << i + 1;
        EXPECT_TRUE(c.trainer->praise_shown()) << i;
        EXPECT_EQ(c.trainer->lesson(), i) << "the praise pause comes first";
        c.frames(PAUSE);
    }
    EXPECT_TRUE(c.trainer->finished());
    EXPECT_EQ(c.trainer->step_text(), "ОБУЧЕНИЕ ПРОЙДЕНО");
    EXPECT_EQ(c.trainer->title_text(), "ТЫ ГОТОВ К ПОЛЁТАМ!");
    EXPECT_FALSE(c.trainer->praise_shown());
    EXPECT_EQ(c.trainer->progress(), 1.0);
}

TEST(Trainer, GoalsCountOnlyWhatTheLessonAsks) {
    {
        Course c;
        c.d->armed = true;
        c.up(1.4, 3.0);
        EXPECT_FALSE(c.trainer->in_success_pause()) << "1.4 m is not a take-off";
        c.d->armed = false;
        c.up(2.0, 1.5);
        EXPECT_FALSE(c.trainer->in_success_pause()) << "disarmed";
    }
    {
        Course c;
        c.reach(1);
        c.up(2.5, 3.0);
        const double good = c.trainer->progress();
        EXPECT_GE(good, 3.0 / 5.0);
        c.up(4.0, 1.0);  // counts back double
        EXPECT_NEAR(c.trainer->progress(), good - 2.0 / 5.0, 0.01);
        c.hold(c.spawn + DVec3(4, 2.5, 0), 1.0);  // too far from the pad
        EXPECT_NEAR(c.trainer->progress(), 0.0, 1e-9);
    }
    {
        Course c;
        c.reach(2);
        c.up(0.5, 5.0, {0, 3.0, 0});
        EXPECT_EQ(c.trainer->progress(), 0.0) << "turns below 1 m do not count";
        c.up(2.0, 1.5, {0, -2.0, 0});
        c.up(2.0, 0.5, {0, 0.5, 0});
        EXPECT_FALSE(c.trainer->in_success_pause());
        c.up(2.0, 1.7, {0, 2.0, 0});
        EXPECT_TRUE(c.trainer->in_success_pause()) << "pieces in either direction add up";
    }
}

TEST(Trainer, ACrashRepeatsTheLessonOrStepsBackFromTheSlalom) {
    struct Case {
        const char* what;
        int lesson;
        bool in_pause;  // crash during the praise pause
        int after;
    };
    const Case cases[] = {
        {"the take-off again", 0, false, 0},
        {"the hover again", 1, false, 1},
        {"a crash in the praise pause cancels the advance", 2, true, 2},
        {"the single ring again", 3, false, 3},
        {"the slalom goes back to the single ring", 4, false, 3},
        {"the landing again", 5, false, 5},
    };
    for (const Case& k : cases) {
        Course c;
        c.reach(k.lesson);
        if (k.in_pause) {
            c.fly_lesson(k.lesson);
            ASSERT_TRUE(c.trainer->in_success_pause()) << k.what;
        }
        c.crash();
        EXPECT_EQ(c.trainer->lesson(), k.after) << k.what;
        EXPECT_FALSE(c.trainer->in_success_pause()) << k.what;
        EXPECT_EQ(c.trainer->lesson_text(), std::string("Ничего страшного — так учатся все. ") +
                                                Trainer::LESSONS[k.after].tip + " Дрон вернётся на старт.")
            << k.what;
    }
}

TEST(Trainer, NoProgressWhileCrashedPausedOrReplaced) {
    Course c;
    c.settings->setv("control.auto_restart", false);
    c.d->armed = true;
    c.crash();
    c.up(2.0, 2.0);
    EXPECT_FALSE(c.trainer->in_success_pause()) << "lying crashed";
    c.d->set_crashed(false);
    c.main->pause();
    c.up(2.0, 2.0);
    EXPECT_FALSE(c.trainer->in_success_pause()) << "paused";
    c.main->resume();
    c.up(2.0, 1.1);
    EXPECT_TRUE(c.trainer->in_success_pause());
}

TEST(Trainer, AngleModeAndCalmAirWhateverTheSettingsSay) {
    Course c;
    c.frames(0.1);
    EXPECT_EQ(c.d->mode(), "angle");
    c.settings->setv("drone.mode", "acro");
    EXPECT_EQ(c.d->mode(), "angle") << "a settings change is answered at once";
    c.settings->setv("drone.wind", 6.0);
    EXPECT_EQ(c.d->phys.wind_speed, 0.0);
    c.frames(0.1);
    EXPECT_EQ(c.d->mode(), "angle");
    EXPECT_EQ(c.d->phys.wind_speed, 0.0);
}
