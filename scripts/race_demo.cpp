/*
 * Flies the drone along a line through the gates with its own camera, ribbon and overlay. The
 * first entry into the tree builds the line and fixes its end and cruise speed; after that each
 * process call advances the distance _s and places drone, camera, ribbon and counter from it.
 * Reaching _end_s or a skip input leads to finish, which gives drone, view and HUD back, while
 * abort drops just the demo's own world nodes.
 */
#include "scripts/race_demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/scene_tree.h"
#include "engine/math/transform.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/camera_3d.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_layer.h"
#include "scripts/audio.h"
#include "scripts/drone.h"
#include "scripts/gate_line.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

constexpr float BAND_H = 64.0f;
constexpr float MARGIN = 28.0f;
constexpr Color BAND_COLOR{0.0f, 0.0f, 0.0f, 0.55f};
constexpr const char* BANNER = "ДЕМО-ПРОЛЁТ · так проходится трасса";
constexpr const char* TIP =
    "Голубая линия — идеальная траектория: входи в кольцо по центру и ровно по его оси.";
constexpr const char* SKIP_HINT = "ПРОПУСТИТЬ — ПРОБЕЛ / ENTER / тап";

// Eases from 0 at e0 to 1 at e1 and stays flat outside; the two must differ, as their gap is the
// divisor.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

RaceDemo::RaceDemo() : PlayMode("RaceDemo", WhilePaused::Stops) {
    set_process(true);
}

// A 600 m line gives 20 m/s and takes about 30 s; 150 m would give 5, is raised to 10 and takes
// about 15 s.
float RaceDemo::speed_for(float end_s) {
    return std::clamp(end_s / FLIGHT_SEC, SPEED_MIN, SPEED_MAX);
}

void RaceDemo::enter_tree() {
    // Entering the tree again must not build a second camera, ribbon and overlay.
    if (_started) return;
    _started = true;
    _start();
}

void RaceDemo::_start() {
    Drone* drone = main ? main->drone : nullptr;
    // Returning here leaves _cam null, and the next process call then ends the demo.
    if (!drone || main->map_meta.gates.empty()) return;
    const std::vector<Gate>& gates = main->map_meta.gates;
    std::vector<int> ids(gates.size());
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i);
    const float to_first = glm::distance(Vec3(drone->spawn_pos), gates[0].pos);
    // A first gate 40 m away gives a lead of 32 m; at 100 m the share would be 80, so the cap of
    // 45 applies.
    const float lead = std::clamp(LEAD_SHARE * to_first, LEAD_MIN, LEAD_MAX);
    _line.build(gates, ids, lead, RUN_OUT);
    const float hit =
        _line.first_hit(CollisionWorld::of(tree()), main->map_meta.water_func, 0.0f, _line.length());
    // A negative hit means the line is free to its end. An obstacle closer than the stop distance
    // gives 0, so the demo ends after its first step.
    _end_s = hit < 0.0f ? _line.length() : std::max(hit - STOP_BEFORE_HIT, 0.0f);
    // Gates beyond the stopping point are left out, so the counter's total is one the flight can
    // reach.
    _shown = static_cast<int>(
        std::count_if(_line.gate_s.begin(), _line.gate_s.end(), [this](float s) { return s < _end_s; }));
    _v = speed_for(_end_s);
    // The drone becomes the demo's puppet; its keys stay on (the demo takes the skip keys first).
    drone->set_physics_process(false);
    drone->armed = false;
    auto cam = std::make_unique<Camera3D>("DemoCam");
    cam->far = CAM_FAR;
    cam->fov_deg = CAM_FOV;
    _cam = main->world->add_child(std::move(cam));
    const Mat3 start = _line.basis_at(0.0f, _v);
    // Column 2 of the basis points backward, so adding it puts the camera behind the start of the
    // line.
    const Vec3 at = _line.pos(0.0f) + start[2] * 4.5f + Vec3(0.0f, 1.2f, 0.0f);
    _cam->set_transform(Transform3D({}, at).looking_at(_line.pos(0.0f)));
    _cam->make_current();
    _ribbon = main->world->emplace_child<GateLine>();
    _build_overlay();
    if (main->hud) main->hud->set_visible(false);
}

void RaceDemo::_build_overlay() {
    _overlay = emplace_child<UILayer>(LAYER, "DemoOverlay");
    auto* root = UIKit::overlay_root(_overlay);
    auto* band = UIKit::top_band(root, BAND_COLOR, BAND_H);
    Label* banner = UIKit::overlay_text(band, BANNER, 22, UIKit::C_TEXT);
    banner->set_anchors(0.0f, 0.0f, 0.5f, 1.0f);
    banner->set_offsets(MARGIN, 0.0f, 0.0f, 0.0f);
    banner->set_vertical_alignment(VAlign::Center);
    _counter = UIKit::overlay_text(band, "", 22, UIKit::C_AMBER_HI);
    _counter->set_anchors(0.5f, 0.0f, 1.0f, 1.0f);
    _counter->set_offsets(0.0f, 0.0f, -MARGIN, 0.0f);
    _counter->set_horizontal_alignment(HAlign::Right);
    _counter->set_vertical_alignment(VAlign::Center);
    Label* tip = UIKit::overlay_text(root, TIP, 15, UIKit::C_TEXT);
    tip->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
    // Starts 10 below the band and is 30 high, from 74 to 104.
    tip->set_offsets(MARGIN, BAND_H + 10.0f, -MARGIN, BAND_H + 40.0f);
    _hint = UIKit::overlay_text(root, SKIP_HINT, 17, UIKit::C_TEXT);
    _hint->set_anchors(0.0f, 1.0f, 0.5f, 1.0f);
    _hint->set_offsets(MARGIN, -60.0f, 0.0f, -MARGIN);
    // Fills the counter now, so it isn't blank before the first process call.
    _update_counter();
}

void RaceDemo::process(double dt) {
    if (has_ended()) return;
    if (!main || !main->drone || !_cam) {
        finish();
        return;
    }
    _fly(dt);
    if (_s >= _end_s) finish();
}

void RaceDemo::_fly(double dt) {
    _time += dt;
    // With a cruise speed of 20 the flight starts at 10, does 15 after 0.75 s and 20 from 1.5 s
    // on.
    const float speed = static_cast<float>(_v * (0.5 + 0.5 * smoothstep(0.0, RAMP_SEC, _time)));
    _s += speed * static_cast<float>(dt);
    Drone* drone = main->drone;
    const Vec3 p = _line.pos(_s);
    const Mat3 basis = _line.basis_at(_s, speed);
    const Quat rot = glm::quat_cast(basis);
    // Physics is off, so the drone's state is written by hand; position, velocity, rotation and
    // node transform all come from the same point and basis and must stay in step.
    drone->set_pos(DVec3(p));
    drone->set_vel(DVec3(-basis[2] * speed));
    drone->set_rot_q(QuadPhysics::DQuat(rot));
    for (double& m : drone->phys.motors) m = MOTOR;
    drone->set_transform(Transform3D(basis, p));
    if (AudioSys* audio = AudioSys::instance())
        audio->set_motor(MOTOR, true, MOTOR * drone->phys.rpm_max / 30.0, 0.2);
    const Vec3 forward = -basis[2];
    // The camera trails on the line itself, so it follows the bends. During the first 3.2 m the
    // distance asked for is negative, which pos has to accept.
    _cam->set_transform(Transform3D({}, _line.pos(_s - 3.2f) + Vec3(0.0f, 0.75f, 0.0f))
                            .looking_at(p + forward * 4.0f + Vec3(0.0f, 0.1f, 0.0f)));
    std::vector<Vec3> ahead;
    const float until = std::min(_s + RIBBON_AHEAD, _end_s);
    // One point per metre, from 1 m ahead: at _s = 10 with a far end, 11 to 129. Within the last
    // metre the list is empty.
    for (float d = _s + 1.0f; d < until; d += 1.0f) ahead.push_back(_line.pos(d));
    _ribbon->update_path(ahead, _cam->global_position());
    while (_next < _shown && _line.gate_s[_next] <= _s) ++_next;
    // By now _next has moved past every shown gate at or behind _s, several in one frame if need
    // be.
    _update_counter();
    // The hint pulses between 0.1 and 1.0 about every 2.1 s.
    _hint->set_alpha(static_cast<float>(0.55 + 0.45 * std::sin(3.0 * _time)));
}

void RaceDemo::_update_counter() {
    char buf[48];
    // _next counts from zero: with 5 gates the text goes from 1 / 5 to 5 / 5 and stays there after
    // the last one.
    std::snprintf(buf, sizeof buf, "КОЛЬЦО %d / %d", std::min(_next + 1, _shown), _shown);
    _counter->set_text(buf);
}

bool RaceDemo::_skips(const InputEvent& ev) {
    switch (ev.kind) {
        case InputEvent::Kind::Key:
            // Key repeats are ignored, so a key still held from before doesn't skip the demo.
            return ev.pressed && !ev.echo &&
                   (ev.key() == Key::Space || ev.key() == Key::Enter || ev.key() == Key::KeypadEnter);
        case InputEvent::Kind::Touch:
        case InputEvent::Kind::JoyButton:
            return ev.pressed;
        default:
            return false;
    }
}

bool RaceDemo::input(const InputEvent& ev) {
    if (has_ended() || !_skips(ev)) return false;
    finish();
    // True is returned just for the event that skips; others get false, as does everything once
    // the demo has ended.
    return true;
}

// Both nodes hang under the world rather than under this one, so they need freeing by hand.
// Clearing the pointers makes a second call do nothing.
void RaceDemo::_free_own_nodes() {
    if (_ribbon) _ribbon->queue_free();
    if (_cam) _cam->queue_free();
    _ribbon = nullptr;
    _cam = nullptr;
}

void RaceDemo::finish() {
    if (has_ended()) return;
    if (Drone* drone = main ? main->drone : nullptr) {
        drone->set_physics_process(true);
        drone->reset();
        // The root picks the view from the next frame on; until then no frame goes without a camera.
        if (drone->cam()) drone->cam()->make_current();
    }
    // Comes after the drone's camera was made current, as this frees the demo's own.
    _free_own_nodes();
    if (main && main->hud) main->hud->set_visible(true);
    PlayMode::finish();
}

// Unlike finish, touches neither the drone, its camera nor the HUD.
void RaceDemo::abort() {
    if (has_ended()) return;
    _free_own_nodes();
    PlayMode::abort();
}

}  // namespace kestro
