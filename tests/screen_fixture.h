#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/io/paths.h"
#include "scripts/settings.h"
#include "tests/ui_fixture.h"

namespace kestro::test {

// A game screen's surroundings: the Inter fonts, a temporary user folder and the settings store at the
// top of the tree (given its stored values before the screen is made), over a 1280x720 window.
struct ScreenFixture {
    DataRoot data{true};
    std::filesystem::path user;
    UIFixture ui;
    Settings* settings = nullptr;

    explicit ScreenFixture(const std::function<void(Settings&)>& stored = nullptr)
        : user(data.path / "user") {
        std::filesystem::create_directories(user);
        setenv("KESTRO_USER_DIR", user.c_str(), 1);
        Paths::reload();
        settings = ui.tree.root()->emplace_child<Settings>();
        ui.tree.root()->move_child(settings, 0);
        if (stored) stored(*settings);
    }
    ~ScreenFixture() {
        unsetenv("KESTRO_USER_DIR");
        Paths::reload();
    }
    void settle() {
        ui.tree.frame(1.0 / 60);
        ui.frame();
    }
};

}  // namespace kestro::test
