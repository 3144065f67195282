/*
 * Flies a hand-held drone through the training and checks how lessons advance, what counts toward
 * a goal, where a crash sends the pilot and which flight settings stay fixed. Each test builds its
 * own Course, poses the drone with its helpers and then reads the trainer's state. Trainer
 * progress needs frames, so the helpers run simulated time before a result is checked.
 */
#include "scripts/trainer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/trainer_course.h"

using namespace kestro;

namespace {

// The extra 0.1 s carries a run past the end of the praise pause, so the next lesson is already
// current when it is checked.
constexpr double PAUSE = Trainer::SUCCESS_PAUSE + 0.1;
using Course = test::TrainerCourse;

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
        c.run_for(PAUSE);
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
        // Held for 3 s, well over the 1.1 s that completes the take-off at 2 m, so only the height
        // can be what fails it.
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
        // One second off the hover height costs two of the five: about 0.6 falls to 0.2. The next
        // second, off to the side, would cost 0.4 more, so progress stops at 0.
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
        // 2.0 rad/s for 1.5 s and 0.5 rad/s for 0.5 s make 3.25 rad, short of a full turn of 6.28.
        // The last piece adds 3.4 and reaches 6.65; signed pieces would cancel to 0.65.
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
        // The tip belongs to the lesson the trainer lands on, so the slalom row expects the tip of
        // the single ring.
        EXPECT_EQ(c.trainer->lesson_text(), std::string("Ничего страшного — так учатся все. ") +
                                                Trainer::LESSONS[k.after].tip + " Дрон вернётся на старт.")
            << k.what;
    }
}

TEST(Trainer, NoProgressWhileCrashedPausedOrReplaced) {
    Course c;
    // With automatic restart on, the drone could be put back during the two seconds it must lie
    // crashed.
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
    // The same height for a shorter time now completes the lesson, so the crash and the pause were
    // what held it back.
    c.up(2.0, 1.1);
    EXPECT_TRUE(c.trainer->in_success_pause());
}

TEST(Trainer, AngleModeAndCalmAirWhateverTheSettingsSay) {
    Course c;
    c.run_for(0.1);
    EXPECT_EQ(c.d->mode(), "angle");
    c.settings->setv("drone.mode", "acro");
    // No frame runs between the change and this check.
    EXPECT_EQ(c.d->mode(), "angle") << "a settings change is answered at once";
    c.settings->setv("drone.wind", 6.0);
    EXPECT_EQ(c.d->phys.wind_speed, 0.0);
    c.run_for(0.1);
    EXPECT_EQ(c.d->mode(), "angle");
    EXPECT_EQ(c.d->phys.wind_speed, 0.0);
}
