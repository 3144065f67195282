#include "app/game_app.h"

#include <SDL.h>

#include <thread>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/os/shared_gl_context.h"
#include "engine/render/frame_capture.h"
#include "engine/render/program_warmer.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/gate_line.h"
#include "scripts/main.h"
#include "scripts/maps/maps.h"
#include "scripts/settings.h"

namespace kestro {

GameApp::GameApp() = default;

GameApp::~GameApp() {
    _warmer.reset();
    _renderer.reset();
    _window.close();
}

bool GameApp::open(bool headless) {
    if (!_window.open("KESTRO", 1280, 720, headless)) return false;
    Node* top = _tree.root();
    top->emplace_child<Settings>();
    top->emplace_child<Controls>();
    top->emplace_child<AudioSys>();
    if (_window.has_gl()) _open_renderer();
    _main = top->emplace_child<Main>();
    _main->set_vsync_applier([this](bool on) { _set_vsync(on); });
    _main->set_png_writer(FrameCapture::save_png);
    _last_us = Clock::ticks_usec();
    return true;
}

void GameApp::_open_renderer() {
    _renderer = std::make_unique<Renderer>();
    _warm_up_due = _renderer->init();
    if (!_warm_up_due) Log::warn("renderer: " + _renderer->error());
    // Read once per run, before the world is built: FXAA stands in for temporal anti-aliasing.
    Renderer::Options options;
    options.fxaa = Settings::read<bool>("graphics.taa");
    options.deband = true;
    _renderer->set_options(options);
}

bool GameApp::frame() {
    if (!Input::poll(_tree) || _main->quit_requested()) return false;
    // Once the first menu frame is shown, so that frame is not later for it.
    if (_warm_up_due && _tree.frames_drawn() > 0) _warm_programs();
    const int64_t now_us = Clock::ticks_usec();
    const double dt = (now_us - _last_us) / 1e6;
    _last_us = now_us;
    // Its last results are taken in this frame's deferred calls, then its thread and hidden window go.
    const bool warm_up_over = _warmer && _warmer->finished();
    _tree.frame(dt);
    if (warm_up_over) _warmer.reset();
    const int w = _window.width(), h = _window.height();
    _ui.set_window_size(Vec2(w, h));
    _ui.update(dt);
    _ui.layout();
    _canvas.clear();
    _ui.draw(_canvas);
    _draw(w, h, dt);
    return !_main->quit_requested();
}

bool GameApp::programs_warm() const {
    return !_warm_up_due && (!_warmer || _warmer->finished());
}

// The first flight's programs, linked while the menu shows. Which ones comes from the materials of a
// real flight: the hangar and the drone, built here without the GPU (the map's caches then also serve
// the flight itself).
void GameApp::_warm_programs() {
    _warm_up_due = false;
    auto context = SharedGLContext::create(_window);
    if (!context) return;
    Node scene("WarmUp");
    MapMeta hangar = Maps::build(0, Settings::read<float>("graphics.density"));
    if (hangar.node) scene.add_child(std::move(hangar.node));
    scene.emplace_child<Drone>()->enter_tree();
    // The race demo draws its ribbon from the first flight frame on.
    scene.emplace_child<GateLine>()->update_path(
        {Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 0.0f, -2.0f)}, Vec3(0.0f, 1.0f, 0.0f));
    _warmer = std::make_unique<ProgramWarmer>(_tree, *_renderer, std::move(context),
                                              _renderer->missing_programs(&scene));
}

void GameApp::_set_vsync(bool on) {
    const bool swap_interval = _window.set_vsync(on);
    _pacer.set_mode(on, swap_interval, _window.refresh_hz());
}

void GameApp::_rest(int64_t rest_us) {
    if (rest_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(rest_us));
}

// Only the interface shows (no 3-D view) and it records what is on screen already: a static menu
// then costs no drawing at all.
bool GameApp::_looks_as_shown(int width, int height) {
    const bool redraw = _window.take_redraw_request();
    return !redraw && width == _shown_w && height == _shown_h && !_main->screenshot_pending() &&
           _canvas.draws_the_same_as(_shown) && !Camera3D::find_current(_tree.root());
}

void GameApp::_draw(int width, int height, double dt) {
    if (!_renderer) {
        if (_main->screenshot_pending()) _main->save_screenshot(0, 0, {});
        _rest(_pacer.after_unchanged_frame(Clock::ticks_usec()));
        return;
    }
    if (_looks_as_shown(width, height)) {
        _rest(_pacer.after_unchanged_frame(Clock::ticks_usec()));
        return;
    }
    _renderer->render(_tree.root(), width, height, dt);
    _renderer->draw_overlays(&_canvas, width, height);
    // F12 waits for the frame to be drawn, then reads it back before the swap.
    if (_main->screenshot_pending())
        _main->save_screenshot(width, height, FrameCapture::read_pixels(width, height));
    _window.swap();
    ++_frames_shown;
    std::swap(_canvas, _shown);
    _shown_w = width;
    _shown_h = height;
    _rest(_pacer.after_swap(Clock::ticks_usec()));
}

}  // namespace kestro
