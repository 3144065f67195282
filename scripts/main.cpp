/*
 * Runs the game from its root node, moving between menu, flight, pause and track editor and
 * rebuilding the world for each flight. The screens report back through signals connected in the
 * constructor. start_flight() is the common path of race, custom, freestyle, training and online
 * flights; it resets the play mode, so the callers set theirs afterwards. Physics ticks feed the
 * recorder, the race and the ghost, while frames pick the camera and draw the ribbon to the next
 * gate. A running demo or replay takes over the drone, and these steps then stand aside. Delayed
 * actions check the state again when their timer fires.
 */
#include "scripts/main.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/os/args.h"
#include "engine/os/cursor.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/calib_ui.h"
#include "scripts/dev_switches.h"
#include "scripts/drone.h"
#include "scripts/freestyle.h"
#include "scripts/gate_line.h"
#include "scripts/ghost_lap.h"
#include "scripts/hud.h"
#include "scripts/maps/maps.h"
#include "scripts/menu.h"
#include "scripts/pause_menu.h"
#include "scripts/race_demo.h"
#include "scripts/replay.h"
#include "scripts/settings.h"
#include "scripts/settings_ui.h"
#include "scripts/touch_ui.h"
#include "scripts/track_editor.h"
#include "scripts/track_kit.h"
#include "scripts/trainer.h"
#include "scripts/video_fx.h"
#include "scripts/world_fx.h"

namespace kestro {

namespace {

// The colour serves as both surface and glow. The energy sets the next gate, at 3.0, apart from
// the idle ones at 1.2.
std::shared_ptr<StandardMaterial> gate_material(const Color& c, float energy) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = energy;
    return m;
}

// May be null, so callers test it before use.
AudioSys* audio() {
    return AudioSys::instance();
}

// The simulation works in doubles; scene and race take the position as floats.
Vec3 drone_pos(const Drone& d) {
    return Vec3(d.pos());
}

// What the recorder keeps of one physics tick of the flown drone.
FlightRecorder::Sample flight_sample(const Drone& d) {
    FlightRecorder::Sample s;
    s.pos = drone_pos(d);
    s.rot = Quat(d.rot_q());
    for (int i = 0; i < 4; ++i) s.motors[i] = static_cast<float>(d.phys.motors[i]);
    s.armed = d.armed;
    s.crashed = d.is_crashed();
    s.cam_tilt_off = static_cast<float>(d.phys.cam_tilt_off);
    return s;
}

}  // namespace

// The menu stays hidden while the other screens are built and is shown at the end. The node itself
// processes through a pause, otherwise nothing could take the key that ends it.
Main::Main() : Node("Main") {
    set_process_mode(ProcessMode::Always);
    set_process(true);
    set_physics_process(true);
    set_process_input(true);
    world = emplace_child<Node3D>("World");
    world->set_process_mode(ProcessMode::Pausable);  // the root and its screens run on; the scene pauses
    chase_cam = world->emplace_child<Camera3D>("ChaseCam");
    chase_cam->far = CHASE_FAR;
    gate_line = world->emplace_child<GateLine>();
    gate_mat_next = gate_material({0.2f, 0.9f, 1.0f}, 3.0f);
    gate_mat_idle = gate_material({1.0f, 0.6f, 0.1f}, 1.2f);
    ghost = emplace_child<GhostLap>(this);
    video_fx = emplace_child<VideoFx>(this);
    ui = emplace_child<UILayer>(UI_LAYER, "UI");
    menu = ui->emplace_child<MenuUI>();
    menu->hide();
    menu->play_map.connect(this, [this](int id) { on_play_map(id); });
    menu->quit_app.connect(this, [this] { _quit = true; });
    menu->start_training.connect(this, [this] { start_training(); });
    menu->open_settings.connect(this, [this] { _open_settings(States::MENU); });
    // The builder lives inside the settings screen, which has to be open first; closing it leads
    // back to the main menu.
    menu->open_builder.connect(this, [this] {
        _open_settings(States::MENU);
        settings_ui->open_builder();
    });
    menu->open_calib.connect(this, [this] { _open_calib(false); });
    menu->offer_online(false);  // online races are not part of this build
    screens = ui->emplace_child<UILayer>(SCREENS_LAYER, "Screens");
    settings_ui = screens->emplace_child<SettingsUI>();
    settings_ui->closed.connect(this, [this] { _on_settings_closed(); });
    // The flag records that the wizard came from the settings, so closing it can return there.
    settings_ui->open_calib.connect(this, [this] { _open_calib(true); });
    calib_ui = screens->emplace_child<CalibUI>();
    calib_ui->closed.connect(this, [this] { _on_calib_closed(); });
    hud = ui->emplace_child<HUD>();
    touch_ui = ui->emplace_child<TouchUI>();
    touch_ui->reset_pressed.connect(this, [this] { _on_touch_reset(); });
    touch_ui->pause_pressed.connect(this, [this] {
        // A press that arrives outside a flight must not pause anything.
        if (state == States::FLY) pause();
    });
    touch_ui->camera_pressed.connect(this, [this] { _toggle_camera_view(); });
    pause_menu = screens->emplace_child<PauseMenu>();
    pause_menu->chosen.connect(this, [this](PauseMenu::Action a) { _on_pause_menu(a); });
    menu->show_main();
    if (Settings* s = Settings::instance()) s->changed.connect(this, [this] { _on_settings_changed(); });
    _read_switches();
}

Main::~Main() = default;

// A pair found here takes precedence over the time and weather settings in _add_world_fx().
void Main::_read_switches() {
    // Normal play knows one switch; the developer modes the others start are not part of this build.
    _fx_override = DevSwitches(Args::all(), Args::user()).fx();
}

// Applies the stored setting at once, since no change signal may come for a long time.
void Main::set_vsync_applier(std::function<void(bool)> apply) {
    _vsync = std::move(apply);
    _apply_vsync();
}

void Main::_apply_vsync() {
    // Until an applier has been set this does nothing.
    if (_vsync) _vsync(Settings::read<bool>("graphics.vsync"));
}

// Runs on a change of any setting, so a drone in flight picks up new parameters without a restart.
void Main::_on_settings_changed() {
    _apply_vsync();
    if (drone) drone->apply_params();
}

// The timer belongs to the tree and may outlast this node; the weak token is tested before `this`
// is touched. A timer is not cancelled here, so the functions passed in must check for themselves
// that their action still applies. Outside a tree nothing is scheduled.
void Main::_after(double seconds, void (Main::*fn)()) {
    if (!tree()) return;
    std::weak_ptr<void> alive = lifetime();
    tree()->create_timer(seconds, [this, alive, fn] {
        if (!alive.expired()) (this->*fn)();
    });
}

// ---- Flights ---------------------------------------------------------------------------------------

void Main::on_play_map(int map_id) {
    // Freestyle and the editor go first, because the choice between custom and stock track
    // concerns ordinary races only.
    if (menu->pick_mode == PlayModes::FREESTYLE) {
        start_freestyle(map_id);
        return;
    }
    if (menu->pick_mode == "editor") {
        start_editor(map_id);
        return;
    }
    // A preference for custom tracks falls back to the map's own course where no track has been
    // stored.
    if (Settings::read<std::string>("ui.track") == "custom" && TrackKit::exists(map_id)) {
        start_custom_flight(map_id, false);
        return;
    }
    start_flight(map_id);
}

void Main::start_custom_flight(int map_id, bool from_editor) {
    const Json track = TrackKit::load_track(map_id);
    if (track.empty()) {
        start_flight(map_id);  // no usable track: the map's own course
        return;
    }
    // A flight started from the editor skips the demo, so the builder can try the track straight
    // away.
    start_flight(map_id, !from_editor, track);
    // Set after start_flight(), which puts the play mode back to RACE and clears the custom flag
    // on the pause menu.
    play_mode = PlayModes::CUSTOM;
    pause_menu->set_custom_track(true);
}

// Ends any flight first, which also lifts a pause. The editor gets a world but no drone and no
// HUD.
void Main::start_editor(int map_id) {
    _leave_flight();
    _map_id = map_id;
    if (Settings* s = Settings::instance()) s->setv("ui.last_map", map_id);
    // An explicit track with an empty item list, unlike the plain flight that uses the map's own
    // course.
    _build_map(map_id, {{"items", Json::array()}});
    // False leaves time and weather at the defaults of WorldFx, whatever the settings say.
    _add_world_fx(false);
    menu->hide();
    state = States::EDITOR;
    enter_mode(editor, std::make_unique<TrackEditor>(map_id));
}

void Main::start_freestyle(int map_id) {
    start_flight(map_id, false);
    play_mode = PlayModes::FREESTYLE;
    // start_flight() has already reset the race under the RACE mode; the second reset, now in
    // freestyle, switches it off.
    _race_reset();
    enter_mode(freestyle, std::make_unique<Freestyle>());
}

void Main::start_training() {
    // The hangar's course stays an active race: the ring lessons read its progress.
    start_flight(0, false);
    enter_mode(trainer, std::make_unique<Trainer>());
}

// The order carries the work: modes end while their drone still exists, the old world goes before
// the new map is built, and the drone follows the map because its setup needs the spawn. The race
// reset reads the drone's position, so it comes after that. The demo starts last, once the state
// is FLY.
void Main::start_flight(int map_id, bool with_demo, const Json& track) {
    _teardown_modes();
    if (Settings* s = Settings::instance()) s->setv("ui.last_map", map_id);
    _map_id = map_id;
    _clear_world();
    recorder.clear();
    _build_map(map_id, track);
    // The effects are created first, since the weather they settle on supplies the wind for the
    // drone.
    _add_drone(_add_world_fx(true));
    if (Settings::read<bool>("control.auto_arm")) _auto_arm_later();
    // Puts the chase camera near the new drone; otherwise its smoothing would sweep over from
    // where the last flight ended.
    chase_cam->set_position(drone_pos(*drone) + Vec3(0, 2, 5));
    _race_reset();
    const auto maps = Maps::list();
    // An id outside the list gives an empty name instead of an access past the end.
    const std::string name = map_id >= 0 && map_id < static_cast<int>(maps.size()) ? maps[map_id].name : "";
    hud->bind(drone, name, &_race.record(), map_id);
    menu->hide();
    settings_ui->hide();
    state = States::FLY;
    _set_cursor_visible(false);
    _start_motor_sound();
    if (with_demo && Settings::read<bool>("ui.race_demo") && !map_meta.gates.empty()) start_demo();
}

void Main::start_demo() {
    // Starting the demo while one runs begins it anew.
    _abort_mode_in(&race_demo);
    if (replay) {
        // Both would steer the drone: the replay ends first and gives it back.
        _abort_mode_in(&replay);
        // The aborted replay reports no finish here, so the drone's own processing is switched
        // back on by hand before the demo takes over.
        _hand_back_drone();
    }
    if (!drone || map_meta.gates.empty()) return;
    ghost->stop();
    RaceDemo* demo = enter_mode(race_demo, std::make_unique<RaceDemo>());
    demo->finished.connect(this, [this] { _on_demo_finished(); });
}

// The demo leaves the drone somewhere on the course, so the race starts afresh from its present
// position.
void Main::_on_demo_finished() {
    _race_reset();
    if (Settings::read<bool>("control.auto_arm")) _auto_arm_later();
}

void Main::_hand_back_drone() {
    if (!drone) return;
    drone->set_physics_process(true);
    drone->set_process_unhandled_input(true);
}

// Both the mode list and the play mode are back at their defaults afterwards, which is why a new
// play mode has to be set after this call.
void Main::_teardown_modes() {
    // Newest first; each leaves without finished.
    std::vector<RunningMode> running = std::move(_modes);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    _modes.clear();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        // The member pointer is cleared before the abort, so nothing reached from abort() sees the
        // mode as still running.
        it->forget();
        it->mode->abort();
    }
    play_mode = PlayModes::RACE;
    pause_menu->set_custom_track(false);
}

// The address of the member pointer identifies the mode. Without a match nothing happens, so
// callers need not test first.
void Main::_abort_mode_in(const void* member) {
    for (const RunningMode& m : _modes) {
        if (m.member != member) continue;
        PlayMode* mode = m.mode;  // aborting forgets it, which changes the list
        mode->abort();
        return;
    }
}

void Main::start_replay() {
    if (!drone || replay) return;
    // A buffer of its own, moved into the replay below, so clearing the recorder later does not
    // disturb the playback.
    std::vector<float> take = recorder.best_buffer();
    // Too short a take ends with a note before anything else is interrupted.
    if (FlightRecorder::frames(take) < Replay::MIN_FRAMES) {
        hud->note("Повторять пока нечего — сначала полетай");
        return;
    }
    _abort_mode_in(&race_demo);
    ghost->stop();
    // The recording rate goes along, because the samples themselves carry no time.
    Replay* r = enter_mode(replay, std::make_unique<Replay>(std::move(take), recorder.hz));
    r->finished.connect(this, [this] { _on_replay_finished(); });
}

void Main::_on_replay_finished() {
    // Recording begins anew, so the next replay does not join flying from before and after this
    // one.
    recorder.clear();
    _race_reset();
    if (Settings::read<bool>("control.auto_arm")) _auto_arm_later();
}

// Drops a mode from the list and clears its member pointer. It returns right after erasing, since
// the iterator is no longer valid; an unlisted mode changes nothing.
void Main::_forget_mode(const PlayMode* mode) {
    for (auto it = _modes.begin(); it != _modes.end(); ++it) {
        if (it->mode != mode) continue;
        it->forget();
        _modes.erase(it);
        return;
    }
}

// Drone and map are queued for freeing, so their pointers are dropped at once to keep later code
// in the same call off them. The map data goes too, because it holds pointers to gate nodes inside
// the map.
void Main::_clear_world() {
    ghost->stop();
    ghost->free_visual();
    if (drone) drone->queue_free();
    drone = nullptr;
    if (map_node) map_node->queue_free();
    map_node = nullptr;
    map_meta = MapMeta{};
}

void Main::_build_map(int map_id, const Json& track) {
    const float density = Settings::read<float>("graphics.density");
    map_meta = Maps::build(map_id, density, track);
    // The node moves out of the map data into the scene while spawn and gates stay behind. A build
    // without a node leaves map_node null.
    if (map_meta.node) map_node = world->add_child(std::move(map_meta.node));
}

float Main::_add_world_fx(bool from_settings) {
    auto fx = std::make_unique<WorldFx>();
    if (from_settings && _fx_override) {
        fx->time_of_day = _fx_override->first;
        fx->weather = _fx_override->second;
    } else if (from_settings) {
        fx->time_of_day = Settings::read<std::string>("world.time");
        fx->weather = Settings::read<std::string>("world.weather");
    }
    fx->spawn = map_meta.spawn;
    // Looks the drone up at each call: it does not exist yet at this point and is replaced with
    // each flight.
    fx->drone_camera = [this]() -> Camera3D* { return drone ? drone->cam() : nullptr; };
    // Read before the effects node is moved away. The wind is returned even if there is no map to
    // hang the node on.
    const float wind = WorldFx::weather_wind(fx->weather);
    // As a child of the map, the effects are freed together with it.
    if (map_node) map_node->add_child(std::move(fx))->setup(map_node);
    return wind;
}

void Main::_add_drone(float weather_wind) {
    auto d = std::make_unique<Drone>();
    // Set before setup(), so the drone starts with the weather's wind already in place.
    d->weather_wind = weather_wind;
    drone = world->add_child(std::move(d));
    drone->setup(map_meta);
    drone->crashed.connect(this, [this] { _on_crashed(); });
    drone->damaged.connect(this, [this](std::string text) { hud->alert(text); });
}

void Main::_start_motor_sound() {
    Settings* s = Settings::instance();
    if (!audio() || !s) return;
    // A preset without its own motor pitch uses 1.0.
    audio()->motor_start(s->preset_param(Settings::read<std::string>("drone.preset"), "motor_pitch", 1.0));
}

// ---- Pause and navigation ----------------------------------------------------------------------------

void Main::pause() {
    state = States::PAUSE;
    // Remembered for resume(), which must restart the race clock exactly when it was stopped here.
    // An online race runs on behind the menu, since the other pilots do not wait.
    _paused_offline = _is_offline();
    if (_paused_offline) {
        if (tree()) tree()->set_paused(true);
        if (audio()) audio()->motor_pause(true);
        _race.pause(Clock::ticks_msec());
    }
    pause_menu->open(_paused_offline);
    _set_cursor_visible(true);
}

// Also hides the settings and calibration screens, which may lie over the pause menu. The race
// clock continues only if pause() stopped it, so paused time does not count towards the lap.
void Main::resume() {
    if (tree()) tree()->set_paused(false);
    if (audio()) audio()->motor_pause(false);
    if (_paused_offline) _race.resume(Clock::ticks_msec());
    _paused_offline = false;
    pause_menu->hide();
    settings_ui->hide();
    calib_ui->hide();
    state = States::FLY;
    _set_cursor_visible(false);
}

void Main::_leave_flight() {
    if (tree()) tree()->set_paused(false);
    _paused_offline = false;
    if (audio()) {
        audio()->motor_pause(false);
        audio()->motor_stop();
    }
    pause_menu->hide();
    settings_ui->hide();
    // The HUD lets go of the drone before the world is cleared, and the modes end while the drone
    // still exists.
    hud->unbind();
    _teardown_modes();
    _clear_world();
}

// Stops short of showing the main menu, so that the return to the lobby can share it.
void Main::_leave_to_menu() {
    _leave_flight();
    state = States::MENU;
    _set_cursor_visible(true);
}

void Main::exit_to_menu() {
    _leave_to_menu();
    menu->show_main();
}

void Main::_on_pause_menu(PauseMenu::Action action) {
    switch (action) {
        case PauseMenu::Action::Resume:
            resume();
            break;
        case PauseMenu::Action::Restart:
            restart();
            break;
        case PauseMenu::Action::Demo:
            // The flight has to run again first: the demo and the replay both work on an unpaused
            // drone in the FLY state.
            resume();
            start_demo();
            break;
        case PauseMenu::Action::Replay:
            resume();
            start_replay();
            break;
        case PauseMenu::Action::Settings:
            _open_settings(States::PAUSE);
            break;
        case PauseMenu::Action::Editor:
            // No resume() here: start_editor() leaves the flight itself, pause included.
            start_editor(_map_id);
            break;
        case PauseMenu::Action::ExitToMenu:
            exit_to_menu();
            break;
    }
}

void Main::_open_settings(const std::string& from) {
    // Remembered because the same screen opens from the menu and from a pause and must return to
    // the right one.
    _settings_from = from;
    menu->hide();
    if (from == States::PAUSE) pause_menu->hide();
    settings_ui->open();
}

void Main::_on_settings_closed() {
    if (_settings_from == States::PAUSE) {
        pause_menu->show();
    } else {
        menu->show_main();
    }
}

void Main::_open_calib(bool from_settings) {
    _calib_from_settings = from_settings;
    if (from_settings) {
        settings_ui->hide();
    } else {
        menu->hide();
    }
    calib_ui->open();
}

void Main::_on_calib_closed() {
    // A pause takes precedence: a wizard opened from the settings during a paused flight returns
    // to the pause menu, not to the settings.
    if (state == States::PAUSE) {
        pause_menu->show();
    } else if (_calib_from_settings) {
        // Rebuilt, so the stick source the wizard stored shows.
        settings_ui->open();
    } else {
        menu->show_main();
    }
}

void Main::restart() {
    // Unpauses first, then puts the drone back before the race is reset, since the reset takes the
    // drone's position as its start.
    resume();
    if (drone) drone->reset();
    if (freestyle) freestyle->restart();
    _race_reset();
}

// Leaves one level at a time, innermost first. Calibration and settings are tested before the
// PAUSE state because that state stays set while they lie over the pause menu.
void Main::back() {
    if (state == States::EDITOR && editor) {
        if (editor->code_box_open()) {
            editor->close_code_box();
        } else {
            editor->leave();
        }
    } else if (state == States::FLY) {
        pause();
    } else if (calib_ui->is_visible()) {
        // Nothing is stored; the next open() starts the wizard afresh.
        calib_ui->hide();
        _on_calib_closed();
    } else if (settings_ui->is_visible()) {
        settings_ui->hide();
        _on_settings_closed();
    } else if (state == States::PAUSE) {
        resume();
    } else if (state == States::MENU && menu->is_visible() && !menu->is_main_screen()) {
        // On the main screen this does nothing; leaving the game from there is handled in input()
        // for the system's back event.
        menu->show_main();
    }
}

// True means that a list was open and has been closed, so the caller stops there.
bool Main::_close_open_list() {
    UIManager* m = UIManager::of(this);
    if (!m || !m->popup()) return false;
    m->close_popup();
    return true;
}

// True means the event is used up. The system's back event can quit from the main screen, whereas
// Escape goes through back() and cannot.
bool Main::input(const InputEvent& ev) {
    // An open list is the innermost view: back closes it before it leaves any screen.
    const bool back_key = ev.kind == InputEvent::Kind::Back || ev.is_key_press(Key::Escape);
    if (back_key && _close_open_list()) return true;
    if (ev.kind == InputEvent::Kind::Back) {
        if (state == States::MENU && menu->is_main_screen()) {
            _quit = true;
        } else {
            back();
        }
        return true;
    }
    // Releases and repeats are dropped, so holding Escape does not flip between pause and flight.
    if (ev.kind != InputEvent::Kind::Key || !ev.pressed || ev.echo) return false;
    switch (ev.key()) {
        case Key::F12:
            if (state != States::FLY) return false;
            // Only a request: the flag stays up until save_screenshot() receives the pixels.
            _shot_pending = true;
            return true;
        case Key::Escape:
            back();
            return true;
        case Key::V:
            // A replay takes the drone over, which an online race or a running demo does not
            // allow.
            if (state != States::FLY || replay || race_demo || !_is_offline()) return false;
            start_replay();
            return true;
        case Key::R:
            // The drone handles the key itself; the running lap no longer counts as a record.
            if (state == States::FLY && drone) _race.drone_reset();
            return false;
        default:
            return false;
    }
}

// ---- Race ----------------------------------------------------------------------------------------------

void Main::_race_reset() {
    // Gates on the map do not count in freestyle, so the play mode has to be set before this call.
    const bool active = !map_meta.gates.empty() && play_mode != PlayModes::FREESTYLE;
    _race.reset(active, drone ? std::optional<Vec3>(drone_pos(*drone)) : std::nullopt);
    ghost->stop();
    _highlight_gates();
}

void Main::physics_process(double dt) {
    _race_step(dt);
}

void Main::_race_step(double dt) {
    // Online racing goes on behind the pause menu, so the steps continue there too.
    const bool flying = state == States::FLY || (state == States::PAUSE && play_mode == PlayModes::ONLINE);
    if (!flying || !drone || (tree() && tree()->paused())) return;
    if (replay || race_demo) return;  // they steer the drone themselves
    const FlightRecorder::Sample s = flight_sample(*drone);
    recorder.push(s, tree() ? tree()->physics_ticks_per_second() : 60);
    // Read before the step, which may start or end a lap. The ghost thus gets 0 on the tick whose
    // pass starts the clock.
    const bool timing = _race.clock_running();
    const RacePass pass = _race.step(map_meta.gates, s.pos, Clock::ticks_msec());
    // The ghost samples the lap up to the pass that ends it.
    if (_race.record().active) ghost->tick(drone, timing ? _race.record().cur : 0.0, dt);
    _on_pass(pass);
}

void Main::_on_pass(const RacePass& found) {
    if (found.kind == RacePass::Kind::None) return;
    RacePass pass = found;
    _ghost_pass(pass);
    // The copy gains new_record before the cue is derived from it. Custom tracks and stock courses
    // have separate keys, so a lap on one does not overwrite the record of the other.
    if (pass.kind == RacePass::Kind::Lap && pass.counts)
        pass.new_record = Race::store_if_record(Race::record_key(play_mode, _map_id), pass.time);
    const RaceCue cue = Race::cue(pass);
    if (audio()) audio()->beep(cue.beeps, cue.freq_hz);
    if (!cue.note.empty()) hud->note(cue.note);
    _highlight_gates();
}

void Main::_ghost_pass(const RacePass& pass) {
    if (pass.kind == RacePass::Kind::Gate) {
        // Gate passes before the clock runs carry no split time.
        if (pass.timing) ghost->gate(pass.time);
        return;
    }
    // A lap with a reset to the spawn in it is no lap to race against.
    if (pass.kind == RacePass::Kind::Lap && pass.counts) ghost->lap_finished(pass.time);
    // Online and in training no lap is recorded.
    if (trainer || (play_mode != PlayModes::RACE && play_mode != PlayModes::CUSTOM)) return;
    // Map 3 gives "map_3" for its own course and "track_3" for a custom one, so the two ghosts
    // stay apart.
    ghost->use_key((play_mode == PlayModes::CUSTOM ? "track_" : "map_") + std::to_string(_map_id));
    ghost->lap_started();
}

void Main::_highlight_gates() {
    const RaceRecord& r = _race.record();
    for (size_t i = 0; i < map_meta.gate_nodes.size(); ++i) {
        MeshInstance3D* node = map_meta.gate_nodes[i];
        if (!node) continue;
        // At most one gate glows as next, and with no active race all of them take the idle
        // material. Gates without a node are skipped.
        const bool next = r.active && static_cast<int>(i) == r.next;
        node->set_material_override(next ? gate_mat_next : gate_mat_idle);
    }
}

void Main::_auto_arm_later() {
    _after(AUTO_ARM_SEC, &Main::_auto_arm);
}

void Main::_auto_arm() {
    // The delay leaves time for a pause, a crash or arming by hand. The armed test matters most:
    // toggling would otherwise switch a running drone off.
    if (state != States::FLY || !drone || drone->is_crashed() || drone->armed || race_demo || replay) return;
    // With the stick up nothing happens: no refusal beep either.
    if (drone->sticks.throttle < Drone::ARM_THROTTLE_MAX) drone->toggle_arm();
}

void Main::_on_crashed() {
    // Online a crashed drone comes back whatever the auto-restart setting says.
    if (play_mode == PlayModes::ONLINE) {
        _after(ONLINE_RESPAWN_SEC, &Main::_online_respawn);
        return;
    }
    if (!Settings::read<bool>("control.auto_restart")) return;
    _after(CRASH_RESTART_SEC, &Main::_crash_restart);
}

void Main::_crash_restart() {
    // A pause at that moment cancels the restart; so does the pilot's own reset.
    if (state != States::FLY || !drone || !drone->is_crashed() || replay) return;
    drone->reset();
    _race_reset();
    hud->note("АВТО-ПЕРЕЗАПУСК · отключается в настройках → Управление");
    if (Settings::read<bool>("control.auto_arm")) _auto_arm_later();
}

// ---- Online entries ------------------------------------------------------------------------------------

void Main::start_online_race(int map_id, int slot, const std::vector<Vec2>& grid,
                             const std::string& time_of_day, const std::string& weather) {
    // Lent to this one start_flight() call and dropped right after, so later flights follow the
    // settings again.
    _fx_override = std::make_pair(time_of_day, weather);
    start_flight(map_id, false);
    _fx_override.reset();
    play_mode = PlayModes::ONLINE;
    if (!grid.empty()) {
        const int n = static_cast<int>(grid.size());
        // The double remainder also wraps negative slots: on a grid of four, slot 5 takes place 1
        // and slot -1 takes place 3.
        const Vec2 g = grid[((slot % n) + n) % n];
        const float yaw = map_meta.spawn_yaw;
        // Grid places are relative to the start direction: x runs to the right and y backwards. At
        // yaw 0 these are world +x and +z.
        const Vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
        const Vec3 back(std::sin(yaw), 0.0f, std::cos(yaw));
        map_meta.spawn += right * g.x + back * g.y;
    }
    // The drone was set up inside start_flight() at the old spawn, so it is set up again now that
    // the spawn has moved to its grid place.
    drone->setup(map_meta);
    drone->set_physics_process(false);  // waits for the go
    _race_reset();
}

void Main::online_go() {
    if (!drone) return;
    drone->set_physics_process(true);
    // A drone already armed must not be toggled, as that would disarm it at the start signal.
    if (drone->armed) return;
    if (drone->sticks.throttle < Drone::ARM_THROTTLE_MAX) {
        drone->toggle_arm();
    } else {
        hud->note("Газ в ноль и АРМ — заезд уже идёт!");
    }
}

void Main::online_back_to_lobby() {
    _leave_to_menu();
}

// Puts the pilot back at the last gate passed, or leaves the drone where reset() put it if there
// was none yet.
void Main::_online_respawn() {
    if (play_mode != PlayModes::ONLINE || !drone || !drone->is_crashed()) return;
    drone->reset();
    const RaceRecord& r = _race.record();
    const int n = static_cast<int>(map_meta.gates.size());
    if (r.passed > 0 && n > 0) {
        // The gate before the next one, wrapping at the start: with five gates and next at 0 it is
        // gate 4. The drone appears 2.5 beyond it along the flight direction.
        const Gate& g = map_meta.gates[((r.next - 1) % n + n) % n];
        const Vec3 at = g.pos + g.dir * 2.5f;
        const double yaw = std::atan2(-g.dir.x, -g.dir.z);  // body -z along the gate's direction
        drone->set_pos(DVec3(at));
        drone->set_rot_q(glm::angleAxis(yaw, glm::dvec3(0, 1, 0)));
        // Position and rotation were written straight into the simulation, so the visible node has
        // to be brought in line.
        drone->_sync_transform();
        // The race gets the new position as well, because this jump was not flown.
        _race.moved_to(at);
    }
    if (drone->sticks.throttle < Drone::ARM_THROTTLE_MAX) drone->toggle_arm();
}

// ---- Every frame -----------------------------------------------------------------------------------------

void Main::process(double dt) {
    // Runs ahead of the early return, so the touch controls also disappear when a flight ends or
    // pauses.
    _update_touch_ui();
    if (state != States::FLY || !drone) {
        gate_line->clear();
        return;
    }
    _update_ribbon();
    if (replay || race_demo) return;  // they film the drone with their own cameras
    _choose_camera(dt);
}

void Main::_update_touch_ui() {
    const bool wanted =
        state == States::FLY && drone && Settings::read<std::string>("control.source") == "touch";
    // Acts on a change only. Hiding releases all touches, so a stick held at that moment does not
    // stay deflected.
    if (wanted == touch_ui->is_visible()) return;
    touch_ui->set_visible(wanted);
    if (!wanted) touch_ui->release_all();
}

void Main::_on_touch_reset() {
    if (!drone) return;
    drone->reset();
    _race_reset();
    if (Settings::read<bool>("control.auto_arm")) _auto_arm_later();
}

void Main::_toggle_camera_view() {
    Settings* s = Settings::instance();
    if (!s) return;
    // Goes through the settings, where _choose_camera() reads the view on the next frame.
    s->setv("camera.view", Settings::read<std::string>("camera.view") == "fpv" ? "chase" : "fpv");
}

void Main::_update_ribbon() {
    const RaceRecord& r = _race.record();
    const int n = static_cast<int>(map_meta.gates.size());
    if (replay || race_demo || n == 0 || !r.active || !Settings::read<bool>("ui.gate_line") ||
        drone->is_crashed()) {
        gate_line->clear();
        return;
    }
    const Gate& g = map_meta.gates[r.next % n];
    const Quat rot(drone->rot_q());
    Vec3 f = rot * Vec3(0, 0, -1);
    f.y = 0.0f;
    const Vec3 v(drone->vel());
    const float speed = glm::length(v);
    // The ribbon leaves along the nose when nearly still and along the velocity in flight, since a
    // hovering drone's velocity has no steady direction. Between 0.5 and 2.0 the two are blended:
    // a speed of 1.25 gives (1.25 - 0.5) / 1.5, an even mix.
    Vec3 dir = safe_normalize(f);
    if (speed > 2.0f) {
        dir = safe_normalize(v);
    } else if (speed > 0.5f) {
        dir = safe_normalize(glm::mix(dir, safe_normalize(v), (speed - 0.5f) / 1.5f));
    }
    const Camera3D* cam = Camera3D::find_current(world);
    const std::optional<Vec3> eye = cam ? std::optional<Vec3>(cam->global_position()) : std::nullopt;
    gate_line->update(drone_pos(*drone) + dir * 0.35f, dir, g.pos, g.dir, eye);
}

void Main::_choose_camera(double dt) {
    // Any value other than "chase" means the drone's own camera.
    if (Settings::read<std::string>("camera.view") != "chase") {
        if (drone->cam()) drone->cam()->make_current();
        return;
    }
    chase_cam->make_current();
    const Vec3 pos = drone_pos(*drone);
    const Vec3 back = Quat(drone->rot_q()) * Vec3(0, 0, 1);
    const Vec3 target = pos + back * 4.5f + Vec3(0, 1.6f, 0);
    // The exponential makes the following independent of frame rate: one frame of 1/60 s covers
    // about 9.5 percent of the gap, and two short frames cover as much as one of double length.
    const float k = 1.0f - std::exp(-6.0f * static_cast<float>(dt));
    const Vec3 at = glm::mix(chase_cam->position(), target, k);
    chase_cam->set_transform(Transform3D({}, at).looking_at(pos + Vec3(0, 0.4f, 0)));
}

// ---- Screenshots -----------------------------------------------------------------------------------------

void Main::save_screenshot(int width, int height, const std::vector<uint8_t>& rgba) {
    // Cleared before saving, so a failed save is reported once and not tried again on later
    // frames.
    _shot_pending = false;
    const Screenshot::Result shot = Screenshot::save(width, height, rgba, _png_writer);
    if (shot.saved) {
        hud->note("Скриншот: " + shot.path);
        Log::line("Скриншот сохранён: " + shot.path);
    } else {
        hud->alert("Скриншот не сохранён: " + shot.path);
        Log::warn("Скриншот не сохранён: " + shot.path);
    }
}

// Both effects follow one flag so that they cannot drift apart. Without a UI manager only the
// system cursor is switched.
void Main::_set_cursor_visible(bool visible) {
    // The cursor hides exactly while flying, and then no focused control may take the flight keys.
    if (UIManager* m = UIManager::of(this)) {
        m->set_mouse_visible(visible);
        m->set_flight_keys_guard(!visible);
    } else {
        Cursor::set_visible(visible);
    }
}

}  // namespace kestro
