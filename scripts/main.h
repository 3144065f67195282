#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/io/json_io.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/node_3d.h"
#include "engine/scene/standard_material.h"
#include "scripts/flight_recorder.h"
#include "scripts/map_meta.h"
#include "scripts/pause_menu.h"
#include "scripts/play_mode.h"
#include "scripts/race.h"
#include "scripts/screenshot.h"
#include "scripts/states.h"

namespace kestro {

class CalibUI;
class Drone;
class Freestyle;
class GateLine;
class GhostLap;
class HUD;
class MenuUI;
class RaceDemo;
class Replay;
class SettingsUI;
class TouchUI;
class TrackEditor;
class Trainer;
class UILayer;
class VideoFx;

// The root controller, the one object at the top of the game's scene: it builds the world and the
// interface, owns the state and the race, starts and ends flights, pauses, resumes and navigates back.
// It keeps running while the scene is paused.
//
// Screens plug in as they come: the main menu emits play_map(id), which goes to on_play_map; until a
// menu exists the game starts the hangar flight straight away (see app/kestro.cpp).
class Main : public Node {
public:
    static constexpr float CHASE_FAR = 2000.0f;
    // The main menu and the touch controls draw above the video link's picture (6), so a bad link never
    // snows over them, and below the display (10).
    static constexpr int UI_LAYER = 9;
    // The settings screen, the calibration wizard and the pause menu draw above the display too: over a
    // paused flight nothing of it shows through them.
    static constexpr int SCREENS_LAYER = 20;
    static constexpr double AUTO_ARM_SEC = 0.8;
    static constexpr double CRASH_RESTART_SEC = 3.0;
    static constexpr double ONLINE_RESPAWN_SEC = 2.0;

    Main();
    ~Main() override;

    // "menu", "fly", "pause" or "editor".
    std::string state = States::MENU;
    // "race" (also the training), "freestyle", "custom" or "online".
    std::string play_mode = PlayModes::RACE;
    // Every race reset replaces the record: read it anew each time.
    const RaceRecord& race() const { return _race.record(); }
    // The time of day and weather every flight takes in place of the settings (--fx), or none.
    const std::optional<std::pair<std::string, std::string>>& fx_override() const { return _fx_override; }

    // Owned through the tree: the world root holds the chase camera, the ribbon, the map and the drone.
    Node3D* world = nullptr;
    Camera3D* chase_cam = nullptr;
    GateLine* gate_line = nullptr;
    Drone* drone = nullptr;             // the flown drone, or none
    Node3D* map_node = nullptr;         // the current map, or none
    MapMeta map_meta;                   // empty when no map is loaded (its node lives under the world)
    GhostLap* ghost = nullptr;          // the best-lap ghost, for the whole run
    VideoFx* video_fx = nullptr;        // the video link over the drone's camera, for the whole run
    UILayer* ui = nullptr;              // the interface layer (UI_LAYER), runs while paused
    MenuUI* menu = nullptr;             // under ui: the front screen
    UILayer* screens = nullptr;         // under ui, at SCREENS_LAYER
    SettingsUI* settings_ui = nullptr;  // under screens, hidden
    CalibUI* calib_ui = nullptr;        // under screens, hidden
    HUD* hud = nullptr;                 // under ui
    TouchUI* touch_ui = nullptr;        // under ui, shown while flying on the touch sticks
    PauseMenu* pause_menu = nullptr;    // under screens, after the other screens, hidden
    FlightRecorder recorder;
    int _map_id = 0;  // map of the current or last flight; freestyle reads it for its record key
    // The running play modes, each none when not running: made by their entries through enter_mode,
    // gone at the teardown or at their own end.
    Trainer* trainer = nullptr;
    RaceDemo* race_demo = nullptr;
    Replay* replay = nullptr;
    Freestyle* freestyle = nullptr;
    TrackEditor* editor = nullptr;
    // The next gate glows cyan, every other gate orange.
    std::shared_ptr<StandardMaterial> gate_mat_next;
    std::shared_ptr<StandardMaterial> gate_mat_idle;

    // Flights. An empty track flies the map's own course.
    void start_flight(int map_id, bool with_demo = true, const Json& track = Json::object());
    void on_play_map(int map_id);
    // A scored two-minute free flight on the map, with the race off.
    void start_freestyle(int map_id);
    // The lessons on the hangar.
    void start_training();
    // The map's saved user track ("custom"); without one the map's own course. From the editor: no demo.
    void start_custom_flight(int map_id, bool from_editor);
    // The track editor on the map built without its course; no drone.
    void start_editor(int map_id);
    void pause();
    void resume();
    void exit_to_menu();
    // Starts a play mode as the root's child, with main set before it enters; member holds it until it
    // ends (the teardown aborts every running mode, newest first).
    template <class T>
    T* enter_mode(T*& member, std::unique_ptr<T> mode);
    // The race demo of the current course; a running demo or replay ends first.
    void start_demo();
    // The replay of the last flight (V, the pause menu); too short a recording only gets a note.
    void start_replay();
    // The pause menu's restart: resume, the drone back at its spawn, a new freestyle run, a new race; no
    // automatic arming.
    void restart();
    // Esc, or the phone's back request outside the main menu's main column.
    void back();

    // Online race entries. grid: start offsets, x metres to the right and y metres back of the spawn.
    void start_online_race(int map_id, int slot, const std::vector<Vec2>& grid,
                           const std::string& time_of_day, const std::string& weather);
    void online_go();
    void online_back_to_lobby();

    // Screenshots are taken after the frame is drawn: the loop asks, reads the frame and hands it over.
    bool screenshot_pending() const { return _shot_pending; }
    // Writes it (Screenshot) and tells the player where it went.
    void save_screenshot(int width, int height, const std::vector<uint8_t>& rgba);
    void set_png_writer(Screenshot::PngWriter writer) { _png_writer = std::move(writer); }

    // The display's vertical sync switch, applied at start-up and on every settings change.
    void set_vsync_applier(std::function<void(bool)> apply);
    bool quit_requested() const { return _quit; }

    bool input(const InputEvent& ev) override;
    void physics_process(double dt) override;
    void process(double dt) override;

private:
    void _read_switches();
    void _apply_vsync();
    void _on_settings_changed();
    void _on_pause_menu(PauseMenu::Action action);
    // from: "menu" or "pause", where leaving the settings screen returns to.
    void _open_settings(const std::string& from);
    void _on_settings_closed();
    void _open_calib(bool from_settings);
    void _on_calib_closed();
    // Shows the touch controls exactly while they are wanted; hiding lets go of every touch.
    void _update_touch_ui();
    void _on_touch_reset();
    void _toggle_camera_view();
    void _teardown_modes();
    void _forget_mode(const PlayMode* mode);
    // Aborts the running mode held in this member (&replay, &race_demo, ...), if any.
    void _abort_mode_in(const void* member);
    // The mode that steered the drone as a puppet is gone: its physics and keys come back.
    void _hand_back_drone();
    void _on_demo_finished();
    // The ghost's side of a pass: splits, the finished lap and the next lap's recording.
    void _ghost_pass(const RacePass& pass);
    void _on_replay_finished();
    // What every way out of a flight does: unpause, stop the motor sound, hide the pause menu, unbind
    // the OSD, tear down the modes and clear the world.
    void _leave_flight();
    // _leave_flight, then state "menu" with the cursor shown.
    void _leave_to_menu();
    void _clear_world();
    void _build_map(int map_id, const Json& track);
    // Returns the weather's wind for the drone.
    // With the flight's time of day and weather (the override, else the settings), or the effects' own
    // defaults (the editor).
    float _add_world_fx(bool from_settings);
    void _add_drone(float weather_wind);
    void _start_motor_sound();
    void _race_reset();
    void _race_step(double dt);
    void _on_pass(const RacePass& pass);
    void _highlight_gates();
    void _auto_arm_later();
    void _auto_arm();
    void _on_crashed();
    void _crash_restart();
    void _online_respawn();
    void _update_ribbon();
    void _choose_camera(double dt);
    void _set_cursor_visible(bool visible);
    // Closes a pop-up list the interface shows; false when none is open.
    bool _close_open_list();
    // A one-shot wait on the frame clock that is dropped when the root is gone.
    void _after(double seconds, void (Main::*fn)());
    bool _is_offline() const { return play_mode != PlayModes::ONLINE; }

    struct RunningMode {
        PlayMode* mode;
        const void* member;            // the member that holds it
        std::function<void()> forget;  // sets the mode's member back to none
    };
    std::vector<RunningMode> _modes;  // in the order they started
    Race _race;
    bool _shot_pending = false;
    bool _quit = false;
    bool _paused_offline = false;
    std::string _settings_from = States::MENU;
    bool _calib_from_settings = false;
    // Time of day and weather in place of the settings: from --fx, and around the online start.
    std::optional<std::pair<std::string, std::string>> _fx_override;
    Screenshot::PngWriter _png_writer;
    std::function<void(bool)> _vsync;
};

template <class T>
T* Main::enter_mode(T*& member, std::unique_ptr<T> mode) {
    mode->main = this;
    T* m = add_child(std::move(mode));
    member = m;
    _modes.push_back({m, &member, [&member, m] {
                          if (member == m) member = nullptr;
                      }});
    m->ended.connect(this, [this, m] { _forget_mode(m); });
    return m;
}

}  // namespace kestro
