#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/main.h"
#include "scripts/settings.h"

namespace kestro::test {

// The whole game's top level (services, then Main) over an empty asset folder, a temporary user folder
// and a fake wall clock.
struct GameFixture {
    explicit GameFixture(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "assets");
        setenv("KESTRO_USER_DIR", (dir / "user").c_str(), 1);
        setenv("KESTRO_DATA", dir.c_str(), 1);
        Paths::reload();
        Clock::set_fake_msec(100000);
        settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        audio = tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        ui.set_window_size(Vec2(1280, 720));
    }
    ~GameFixture() {
        Clock::set_fake_msec(std::nullopt);
        std::filesystem::remove_all(dir);
    }
    void key(Key k, bool echo = false) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.pressed = true;
        ev.echo = echo;
        ev.scancode = static_cast<int>(k);
        tree.push_input(ev);
    }
    // Frames of dt on the frame clock, with the wall clock moving along.
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            Clock::advance_fake_msec(static_cast<int64_t>(dt * 1000.0));
            tree.frame(dt);
        }
    }

    std::filesystem::path dir;
    SceneTree tree;
    UIManager ui{&tree};
    Settings* settings = nullptr;
    AudioSys* audio = nullptr;
    Main* main = nullptr;
};

}  // namespace kestro::test
