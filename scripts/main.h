#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/node_3d.h"
#include "engine/scene/standard_material.h"
#include "scripts/flight_recorder.h"
#include "scripts/race.h"

namespace kestro {

class GateLine;
class HUD;

// The root controller, the one object at the top of the game's scene: it builds the world and the
// interface, owns the state and the race, starts and ends flights, pauses, resumes and navigates back.
// It keeps running while the scene is paused.
//
// Screens plug in as they come: the main menu emits play_map(id), which goes to on_play_map; until a
// menu exists the game starts the hangar flight straight away (see app/kestro.cpp).
class Main : public Node {
public:
    Main();
    ~Main() override;

    // "menu", "fly", "pause" or "editor".
    std::string state = "menu";
    // "race" (also the training), "freestyle", "custom" or "online".
    std::string play_mode = "race";
    const RaceRecord& race() const { return _race.record(); }
    int map_id() const { return _map_id; }

    // Owned through the tree: the world root holds the chase camera, the ribbon, the map and the drone.
    Node3D* world = nullptr;
    Camera3D* chase_cam = nullptr;
    GateLine* gate_line = nullptr;
    Node* ui = nullptr;  // the interface layer, runs while paused
    HUD* hud = nullptr;  // under ui
    FlightRecorder recorder;
    // The next gate glows cyan, every other gate orange.
    std::shared_ptr<StandardMaterial> gate_mat_next;
    std::shared_ptr<StandardMaterial> gate_mat_idle;
    static constexpr float CHASE_FAR = 2000.0f;

    void start_flight(int map_id, bool with_demo = true);
    void on_play_map(int map_id);
    void pause();
    void resume();
    void exit_to_menu();
    // Esc, or the phone's back request outside the main menu's main column.
    void back();

    // Screenshots are taken after the frame is drawn: the loop asks, reads the frame and hands it over.
    bool screenshot_pending() const { return _shot_pending; }
    void save_screenshot(int width, int height, const std::vector<uint8_t>& rgba);
    // Test hook and the loop's writer: how the frame reaches the disk.
    using PngWriter = std::function<bool(const std::string&, int, int, const std::vector<uint8_t>&)>;
    void set_png_writer(PngWriter writer) { _png_writer = std::move(writer); }
    static std::string screenshot_path(int64_t msec);

    // The display's vertical sync switch, applied at start-up and on every settings change.
    void set_vsync_applier(std::function<void(bool)> apply);
    bool quit_requested() const { return _quit; }

    bool input(const InputEvent& ev) override;

private:
    void _apply_vsync();
    void _on_settings_changed();
    void _race_reset();
    void _start_motor_sound();
    bool _is_offline() const { return play_mode != "online"; }
    void _set_cursor_visible(bool visible);

    Race _race;
    int _map_id = 0;
    bool _shot_pending = false;
    bool _quit = false;
    bool _paused_offline = false;
    PngWriter _png_writer;
    std::function<void(bool)> _vsync;
};

}  // namespace kestro
