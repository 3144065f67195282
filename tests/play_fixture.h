#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/settings.h"

namespace kestro::test {

// The whole top level (services, then Main) with an empty asset folder and a temporary user folder,
// for the play modes that watch a flight. No automatic arming: each test arms when it wants.
struct PlayFixture {
    explicit PlayFixture(const std::string& tag)
        : dir(std::filesystem::temp_directory_path() / ("kestro_" + tag + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "assets");
        setenv("KESTRO_USER_DIR", (dir / "user").c_str(), 1);
        setenv("KESTRO_DATA", dir.c_str(), 1);
        Paths::reload();
        settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        audio = tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        settings->setv("control.auto_arm", false);
        settings->setv("ui.race_demo", false);
    }
    ~PlayFixture() { std::filesystem::remove_all(dir); }

    // The drone keeps the state and sticks the test gives it.
    Drone* hold_drone() {
        main->drone->set_physics_process(false);
        main->drone->external_sticks = true;
        return main->drone;
    }
    void ticks(double seconds) {
        const double h = 1.0 / tree.physics_ticks_per_second();
        for (double t = 0.0; t < seconds - 1e-9; t += h) tree.physics_tick();
    }
    void frames(double seconds, double dt = 1.0 / 60.0) {
        for (double t = 0.0; t < seconds - 1e-9; t += dt) tree.frame(dt);
    }

    std::filesystem::path dir;
    SceneTree tree;
    UIManager ui{&tree};
    Settings* settings = nullptr;
    AudioSys* audio = nullptr;
    Main* main = nullptr;
};

}  // namespace kestro::test
