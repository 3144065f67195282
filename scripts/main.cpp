#include "scripts/main.h"

#include <SDL.h>

#include <cstdio>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "scripts/audio.h"
#include "scripts/gate_line.h"
#include "scripts/hud.h"
#include "scripts/settings.h"

namespace kestro {

namespace {

bool setting_on(const char* key, bool fallback) {
    Settings* s = Settings::instance();
    return s ? s->get_bool(key, fallback) : fallback;
}

std::shared_ptr<StandardMaterial> gate_material(const Color& c, float energy) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = energy;
    return m;
}

AudioSys* audio() {
    return AudioSys::instance();
}

}  // namespace

Main::Main() : Node("Main") {
    set_process_mode(ProcessMode::Always);
    set_process_input(true);
    world = emplace_child<Node3D>("World");
    chase_cam = world->emplace_child<Camera3D>("ChaseCam");
    chase_cam->far = CHASE_FAR;
    gate_line = world->emplace_child<GateLine>();
    gate_mat_next = gate_material({0.2f, 0.9f, 1.0f}, 3.0f);
    gate_mat_idle = gate_material({1.0f, 0.6f, 0.1f}, 1.2f);
    ui = emplace_child<Node>("UI");
    hud = ui->emplace_child<HUD>();
    if (Settings* s = Settings::instance()) s->changed.connect(this, [this] { _on_settings_changed(); });
}

Main::~Main() = default;

void Main::set_vsync_applier(std::function<void(bool)> apply) {
    _vsync = std::move(apply);
    _apply_vsync();
}

void Main::_apply_vsync() {
    if (_vsync) _vsync(setting_on("graphics.vsync", true));
}

void Main::_on_settings_changed() {
    _apply_vsync();
}

void Main::on_play_map(int map_id) {
    start_flight(map_id);
}

void Main::start_flight(int map_id, bool /*with_demo*/) {
    if (Settings* s = Settings::instance()) s->setv("ui.last_map", map_id);
    _map_id = map_id;
    recorder.clear();
    _race_reset();
    hud->bind(nullptr, "", &_race.record(), map_id);
    state = "fly";
    _set_cursor_visible(false);
    _start_motor_sound();
}

void Main::_start_motor_sound() {
    Settings* s = Settings::instance();
    if (!audio() || !s) return;
    const std::string preset = s->get_string("drone.preset", "freestyle5");
    audio()->motor_start(s->preset_param(preset, "motor_pitch", 1.0));
}

void Main::_race_reset() {
    _race.reset(false, std::nullopt);
}

void Main::pause() {
    state = "pause";
    _paused_offline = _is_offline();
    if (_paused_offline) {
        if (tree()) tree()->set_paused(true);
        if (audio()) audio()->motor_pause(true);
        _race.pause(Clock::ticks_msec());
    }
    _set_cursor_visible(true);
}

void Main::resume() {
    if (tree()) tree()->set_paused(false);
    if (audio()) audio()->motor_pause(false);
    if (_paused_offline) _race.resume(Clock::ticks_msec());
    _paused_offline = false;
    state = "fly";
    _set_cursor_visible(false);
}

void Main::exit_to_menu() {
    if (play_mode == "online") play_mode = "race";
    if (tree()) tree()->set_paused(false);
    _paused_offline = false;
    if (audio()) {
        audio()->motor_pause(false);
        audio()->motor_stop();
    }
    state = "menu";
    hud->unbind();
    _set_cursor_visible(true);
}

void Main::back() {
    if (state == "fly") {
        pause();
    } else if (state == "pause") {
        resume();
    }
}

bool Main::input(const InputEvent& ev) {
    if (ev.kind == InputEvent::Kind::Back) {
        if (state == "menu") {
            _quit = true;
        } else {
            back();
        }
        return true;
    }
    if (ev.kind != InputEvent::Kind::Key || !ev.pressed || ev.echo) return false;
    if (ev.scancode == SDL_SCANCODE_F12 && state == "fly") {
        _shot_pending = true;
        return true;
    }
    if (ev.scancode == SDL_SCANCODE_ESCAPE) {
        back();
        return true;
    }
    return false;
}

std::string Main::screenshot_path(int64_t msec) {
    return Paths::user_path("screenshots/shot_" + std::to_string(msec) + ".png");
}

void Main::save_screenshot(int width, int height, const std::vector<uint8_t>& rgba) {
    _shot_pending = false;
    // Never overwrite: a name taken already moves on to the next free millisecond.
    int64_t msec = Clock::ticks_msec();
    while (Files::exists(screenshot_path(msec))) ++msec;
    const std::string path = screenshot_path(msec);
    Files::make_dirs(Paths::user_path("screenshots"));
    const bool saved = _png_writer && _png_writer(path, width, height, rgba);
    if (saved) {
        hud->note("Скриншот: " + path);
        Log::line("Скриншот сохранён: " + path);
    } else {
        hud->alert("Скриншот не сохранён: " + path);
        Log::warn("Скриншот не сохранён: " + path);
    }
}

void Main::_set_cursor_visible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace kestro
