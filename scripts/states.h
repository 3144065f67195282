#pragma once

namespace kestro {

// The root controller's states (`Main::state`), by the names the modes, screens and effects read.
struct States {
    static constexpr const char* MENU = "menu";
    static constexpr const char* FLY = "fly";
    static constexpr const char* PAUSE = "pause";
    static constexpr const char* EDITOR = "editor";
};

// What a flight is (`Main::play_mode`): "race" is the standard course and also the training.
struct PlayModes {
    static constexpr const char* RACE = "race";
    static constexpr const char* FREESTYLE = "freestyle";
    static constexpr const char* CUSTOM = "custom";
    static constexpr const char* ONLINE = "online";
};

}  // namespace kestro
