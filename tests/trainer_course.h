#pragma once

#include "scripts/main.h"
#include "scripts/trainer.h"
#include "tests/play_fixture.h"

namespace kestro::test {

// The training on the hangar with its drone flown by hand: each frame the test sets the pose, and
// the root's race step sees it pass the rings.
struct TrainerCourse : PlayFixture {
    Trainer* trainer = nullptr;
    Drone* d = nullptr;
    DVec3 spawn{0.0};

    TrainerCourse() : PlayFixture("trainer") {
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
        run_for(seconds);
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
        run_for(0.1);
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
            run_for(Trainer::SUCCESS_PAUSE + 0.1);
        }
    }
};

}  // namespace kestro::test
