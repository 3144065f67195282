#pragma once

#include <cmath>
#include <string>

#include "scripts/audio.h"
#include "scripts/drone.h"
#include "tests/game_fixture.h"

namespace kestro::test {

// The game's top level for the play modes that watch a flight: no automatic arming and no race demo,
// so each test arms and flies when it wants.
struct PlayFixture : GameFixture {
    explicit PlayFixture(const std::string& tag) : GameFixture("kestro_" + tag), audio(AudioSys::instance()) {
        settings->setv("control.auto_arm", false);
        settings->setv("ui.race_demo", false);
    }

    // The drone keeps the state and sticks the test gives it.
    Drone* hold_drone() {
        main->drone->set_physics_process(false);
        main->drone->external_sticks = true;
        return main->drone;
    }
    // Frames of 1/60 s for about `seconds`.
    void run_for(double seconds) { frames(static_cast<int>(std::lround(seconds * 60.0))); }

    AudioSys* audio = nullptr;
};

}  // namespace kestro::test
