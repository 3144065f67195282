/*
 * Degrades the drone camera's view the way a radio video link would. Each frame `process` picks
 * the mode, checks that the pilot really looks through the drone's camera, and then runs three
 * steps in a fixed order: quality, camera delay, picture. The quality step must come first,
 * because the smoothed `quality` drives both the digital freezes and the picture effect. The
 * camera step overwrites the camera's transform, so `_mount` remembers where it belongs.
 * `_stand_aside` undoes all this when the view is left or the drone is replaced.
 */
#include "scripts/video_fx.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/render/screen_effect.h"
#include "engine/scene/camera_3d.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_layer.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

// "clean" has no row on purpose of the lookup: `distance_quality` then falls through to 1.0.
const VideoFx::Range VideoFx::RANGE[2] = {{"analog", 180.0, 650.0}, {"digital", 350.0, 1100.0}};

namespace {

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Compares component by component with a small tolerance, since a transform composed from floats
// rarely matches bit for bit.
bool same_transform(const Transform3D& a, const Transform3D& b) {
    constexpr float EPS = 1e-5f;
    if (glm::any(glm::greaterThan(glm::abs(a.origin - b.origin), Vec3(EPS)))) return false;
    for (int i = 0; i < 3; ++i)
        if (glm::any(glm::greaterThan(glm::abs(a.basis[i] - b.basis[i]), Vec3(EPS)))) return false;
    return true;
}

// Rotation goes through quaternions so that the in-between basis stays a pure rotation; mixing the
// basis columns directly would shrink and skew the view.
Transform3D blend(const Transform3D& a, const Transform3D& b, float k) {
    return Transform3D::from_quat(glm::slerp(a.rotation(), b.rotation(), k), glm::mix(a.origin, b.origin, k));
}

// History stamps and freeze deadlines share this clock, so they can be compared directly.
double now_sec() {
    return static_cast<double>(Clock::ticks_msec()) / 1000.0;
}

}  // namespace

VideoFx::VideoFx(Main* main) : Node("VideoFx"), _main(main) {
    set_process(true);
    // Keeps running while the tree is paused, because `active` also accepts the PAUSE state.
    set_process_mode(ProcessMode::Always);
    set_process_priority(PRIORITY);
    _effect = emplace_child<ScreenEffect>("VideoLink");
    _effect->order = LAYER;
    _effect->code = SHADER;
    _effect->visible = false;
    _layer = emplace_child<UILayer>(LAYER, "VideoLinkText");
    auto* root = UIKit::overlay_root(_layer, "Screen");
    _lost = root->emplace_child<Label>("", "SignalLost");
    _lost->set_anchors_preset(LayoutPreset::FullRect);
    _lost->set_horizontal_alignment(HAlign::Center);
    _lost->set_vertical_alignment(VAlign::Center);
    // A missing font file gives nullptr here, and the label then keeps the font it already has.
    if (UIKit::FontRef f = UIKit::font_title()) _lost->add_font_override("font", f);
    _lost->add_font_size_override("font_size", UIKit::fs(LOST_PX));
    _lost->add_color_override("font_color", Color(1.0f, 1.0f, 1.0f, 0.85f));
    _lost->hide();
}

std::string VideoFx::mode_of(const std::string& setting) {
    for (const char* m : MODES)
        if (setting == m) return m;
    return DEFAULT_MODE;
}

int VideoFx::mode_index(const std::string& m) {
    for (int i = 0; i < 3; ++i)
        if (m == MODES[i]) return i;
    // Recurses one level at most, since DEFAULT_MODE is itself in MODES.
    return mode_index(DEFAULT_MODE);
}

// For analog at 415 m, t = (415 - 180) / 470 = 0.5 and the quality is 0.5; up to 180 m it is 1 and
// from 650 m on it is 0.
double VideoFx::distance_quality(const std::string& m, double dist_m) {
    for (const Range& r : RANGE)
        if (m == r.mode) return 1.0 - smoothstep(r.start_m, r.end_m, dist_m);
    return 1.0;
}

Vec3 VideoFx::pilot_point() const {
    return (_main ? _main->map_meta.spawn : Vec3(0.0f)) + Vec3(0.0f, ANTENNA_M, 0.0f);
}

// Each ray counts for a third, so partial cover weakens the link in steps: two blocked rays give
// 0.667. Without a collision world nothing blocks.
double VideoFx::blocked_fraction(const Vec3& pilot, const Vec3& drone) const {
    const CollisionWorld* space = CollisionWorld::of(tree());
    if (!space) return 0.0;
    const Vec3 from[3] = {pilot, pilot + Vec3(0.0f, 1.5f, 0.0f), pilot + Vec3(1.2f, 0.6f, 0.0f)};
    int blocked = 0;
    for (const Vec3& f : from) {
        const std::optional<RayHit> hit = space->ray_cast(f, drone);
        // The rays end at the drone, so a hit near their end may be the drone itself or the
        // surface it rests on; counting it would report an obstacle in open air.
        if (hit && glm::distance(hit->point, drone) > RAY_SLACK_M) ++blocked;
    }
    return blocked / 3.0;
}

// Needs the samples ordered oldest first. Moments before the first sample give the first one,
// moments past the last give the last one, and nothing is extrapolated. With samples at 10.00 and
// 10.02, t = 10.015 blends with k = 0.75.
Transform3D VideoFx::sample_history(const std::deque<Sample>& history, double t) {
    if (history.empty()) return {};
    if (t <= history.front().t) return history.front().xform;
    size_t i = history.size() - 1;
    while (i > 0 && history[i].t > t) --i;
    if (i + 1 == history.size()) return history[i].xform;
    const Sample& a = history[i];
    const Sample& b = history[i + 1];
    const double span = b.t - a.t;
    const double k = span > 0.0 ? std::clamp((t - a.t) / span, 0.0, 1.0) : 0.0;
    return blend(a.xform, b.xform, static_cast<float>(k));
}

bool VideoFx::active() const {
    const Drone* d = _main ? _main->drone : nullptr;
    if (!d || !d->cam() || !d->cam()->is_current()) return false;
    // `force` skips the state and replay checks below, but not the need for a current drone camera
    // above.
    if (force) return true;
    if (_main->state != States::FLY && _main->state != States::PAUSE) return false;
    return !_main->replay && !_main->race_demo;
}

void VideoFx::process(double dt) {
    mode = mode_of(Settings::read<std::string>("video.mode"));
    if (!active()) {
        _stand_aside();
        return;
    }
    Camera3D* cam = _main->drone->cam();
    // The pointer alone is not enough: a new camera may be allocated at the address of a destroyed
    // one, and the expired token reveals that.
    if (cam != _cam || _cam_life.expired()) {
        _stand_aside();  // a new flight's drone: nothing of the last one carries over
        _cam = cam;
        _cam_life = cam->lifetime();
    }
    _update_quality(dt);
    _delay_camera(*cam, dt);
    _show_picture(dt);
}

// Runs on every inactive frame, so repeating it must do no harm. The camera is handed back first,
// while `_cam` and `_mount` still describe the one that was moved.
void VideoFx::_stand_aside() {
    _give_camera_back();
    _effect->visible = false;
    _lost->hide();
    _history.clear();
    quality = 1.0f;
    _raw = 1.0;
    _dip = 0.0;
    _roll = 0.0;
    _ray_timer = 0.0;  // measure at once when the view comes back
    _hold_until = -1.0;
    _held.reset();
}

void VideoFx::_give_camera_back() {
    // The token is checked before `_cam` is touched, since the camera may have died with its
    // drone.
    if (_overriding && !_cam_life.expired() && _mount) {
        _cam->set_position(*_mount);
        const Vec3 r = _cam->rotation();
        _cam->set_rotation({r.x, 0.0f, r.z});
    }
    _overriding = false;
    _mount.reset();
}

void VideoFx::_update_quality(double dt) {
    double q = 1.0;
    if (mode != "clean" && Settings::read<bool>("video.breakup")) {
        const Vec3 pilot = pilot_point();
        const Vec3 drone(_main->drone->pos());
        // Rays are cast at most 15 times a second; the frames in between reuse the last
        // `_blocked`.
        _ray_timer -= dt;
        if (_ray_timer <= 0.0) {
            _ray_timer = RAY_PERIOD;
            _blocked = blocked_fraction(pilot, drone);
        }
        // Full cover still leaves 38% of the distance quality. Analog at 415 m with one ray of
        // three blocked gives 0.5 * (1 - 0.62 / 3), about 0.40.
        q = distance_quality(mode, glm::distance(pilot, drone)) * (1.0 - BLOCK_LOSS * _blocked);
        _dip = std::max(0.0, _dip - DIP_FADE * dt);
        // A new dip replaces the one running.
        if (global_rng().randf() < dt * DIP_RATE * (1.0 - q) * (1.0 - q))
            _dip = global_rng().randf_range(DIP_MIN, DIP_MAX);
    } else {
        _blocked = 0.0;
        _dip = 0.0;
    }
    _raw = std::clamp(q - _dip, 0.0, 1.0);
    // A pinned value is taken as given, past the clamp above, so it should already lie within
    // 0..1.
    if (override_q >= 0.0f) {
        _raw = override_q;
        quality = override_q;
        return;
    }
    // The link drops three times as fast as it recovers. The clamp stops a long frame from
    // overshooting the target: with a fall from 1.0 towards 0.4 and dt = 0.02, the factor is 0.18
    // and the quality becomes 0.892.
    const double k = _raw < quality ? FALL_RATE : RISE_RATE;
    quality += static_cast<float>((_raw - quality) * std::clamp(dt * k, 0.0, 1.0));
}

// Rebuilds the undelayed view from the drone and `_mount`, because the camera's own global
// transform may still hold the delayed one from the last frame. `_mount` must be set.
Transform3D VideoFx::_true_transform(const Drone& d, const Camera3D& cam) const {
    const Vec3 r = cam.rotation();
    const Transform3D own(Transform3D::basis_from_euler_yxz({r.x, 0.0f, r.z}), *_mount);
    return d.global_transform() * own;
}

void VideoFx::_delay_camera(Camera3D& cam, double dt) {
    // The local position is the real mount just while nothing is overridden; later it is a
    // by-product of the delayed global transform.
    if (!_overriding) _mount = cam.position();
    const Transform3D truth = _true_transform(*_main->drone, cam);
    const double now = now_sec();
    _history.push_back({now, truth});
    while (_history.size() > 2 && now - _history.front().t > HISTORY_SEC) _history.pop_front();
    const double latency = Settings::read<double>("video.latency_ms") / 1000.0;
    Transform3D shown = latency > 0.0005 ? sample_history(_history, now - latency) : truth;
    if (mode == "digital") {
        // Gives `_hold` a picture to return if the very first digital frame is already frozen.
        if (!_held) _held = truth;
        shown = _hold(shown, now, dt).value_or(shown);
    }
    // With no delay to show, the camera is left alone. Once overridden it has to be written each
    // frame, even when both transforms agree, or it would stay at the last delayed place.
    if (!_overriding && same_transform(shown, truth)) return;
    cam.set_global_transform(shown);
    _overriding = true;
}

// Returns the frozen transform, or nullopt when the current one may be shown. A lost link renews
// the deadline each time it runs out: lost at 10.00, it holds until 10.05, and is extended again
// if the link is still down then.
std::optional<Transform3D> VideoFx::_hold(const Transform3D& shown, double now, double dt) {
    const double bad = 1.0 - quality;
    if (now < _hold_until || bad > LOST_BAD) {
        // A lost link freezes the picture until it comes back, and a little longer.
        if (now >= _hold_until) _hold_until = now + HOLD_TAIL_SEC;
        return _held;
    }
    _held = shown;
    // Random stutter: at bad = 0.6 about 3.6 freezes start per second, each lasting 0.048 to 0.18
    // s. `_held` was stored just above, so the freeze keeps this frame's view.
    if (bad > HOLD_BAD && global_rng().randf() < dt * HOLD_RATE * bad)
        _hold_until = now + global_rng().randf_range(HOLD_MIN_SEC, HOLD_MAX_SEC) * bad;
    return std::nullopt;
}

void VideoFx::_show_picture(double dt) {
    const double bad = std::clamp(1.0 - static_cast<double>(quality), 0.0, 1.0);
    // The roll's phase adds up at its own rate, so a changing link never makes the picture jump.
    _roll = bad > ROLL_BAD ? std::fmod(_roll + dt * (bad - ROLL_BAD) * ROLL_RATE, 1.0) : 0.0;
    _time = std::fmod(_time + dt, TIME_WRAP_SEC);
    // The shader receives this index and takes values between 0.5 and 1.5 as analog, so the order
    // of MODES is part of its interface.
    const int index = mode_index(mode);
    // A digital link this good shows the picture as it is: the pass would change no pixel.
    const bool digital = mode == "digital";
    // The 0.3 limit matches the lower edge of the blur in the shader's `digital`; raising one
    // without the other would make the effect pop in.
    _effect->visible = mode == "analog" || (digital && bad > DIGITAL_CLEAR_BAD);
    _effect->mipmaps = digital;  // only the digital blur reads the mip levels
    _effect->set_uniform("mode", static_cast<float>(index));
    _effect->set_uniform("bad", static_cast<float>(bad));
    _effect->set_uniform("roll", static_cast<float>(_roll));
    _effect->set_uniform("clock", static_cast<float>(_time));
    // Uses the same threshold as `_hold`, so the digital message appears over a frozen picture.
    const bool lost = mode != "clean" && bad > LOST_BAD;
    _lost->set_visible(lost);
    if (lost) _lost->set_text(mode == "analog" ? LOST_ANALOG : LOST_DIGITAL);
}

// uv runs 0..1 up the screen; gl_FragCoord is the pixel centre, so neighbouring rows alternate in
// the scan lines. `clock` is the link's own clock in seconds, wrapped to stay small.
const char* const VideoFx::SHADER = R"(
uniform float mode;
uniform float bad;
uniform float roll;
uniform float clock;

float H(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

vec3 screen(vec2 p) { return textureLod(SCREEN_TEXTURE, p, 0.0).rgb; }

vec3 analog(vec2 px) {
    float line = floor(px.y * 0.5);
    float fr = floor(clock * 50.0);
    float b2 = bad * bad;
    float shift = (H(vec2(line * 0.37, fr)) - 0.5) * 0.010 * b2;
    float band = floor(uv.y * 9.0);
    if (H(vec2(band, floor(clock * 18.0))) >= 1.0 - 0.5 * b2)
        shift += (H(vec2(line, fr + 3.0)) - 0.5) * 0.10 * bad;
    vec2 p = vec2(uv.x + shift, bad > 0.8 ? fract(uv.y + roll) : uv.y);
    vec2 one = vec2(1.0 / SCREEN_SIZE.x, 0.0);
    float ca = 1.2 + 6.0 * bad;
    vec3 c = vec3(screen(p + one * ca).r, screen(p).g, screen(p - one * (1.4 * ca)).b);
    vec3 soft = 0.5 * (screen(p - one * 1.6) + screen(p + one * 1.6));
    c = mix(c, soft, 0.35);
    c = mix(c, vec3(dot(c, vec3(0.299, 0.587, 0.114))), smoothstep(0.42, 0.72, bad));
    float n = H(floor(px * 0.5) + vec2(fr * 1.37, fr * 0.71));
    c = mix(c, vec3(n), (0.035 + 0.85 * b2) * 0.65);
    c *= 0.93 + 0.07 * sin(gl_FragCoord.y * 3.14159265);
    vec2 d = uv - vec2(0.5);
    c *= 1.0 - 0.5 * dot(d, d);
    return c * (1.0 - 0.75 * smoothstep(0.86, 1.0, bad));
}

vec3 digital(vec2 px) {
    vec2 block = floor(px / 20.0);
    float r = H(block + vec2(floor(clock * 12.0) * 0.731));
    bool broken = r >= 1.0 - 0.6 * smoothstep(0.35, 0.95, bad);
    vec2 p = broken ? (block * 20.0 + 10.0) / SCREEN_SIZE : uv;
    float lod = smoothstep(0.3, 0.9, bad) * 2.2 + (broken ? 2.5 : 0.0);
    vec3 c = textureLod(SCREEN_TEXTURE, p, lod).rgb;
    return mix(c, vec3(0.6 * dot(c, vec3(0.3, 0.59, 0.11))), smoothstep(0.88, 1.0, bad));
}

void main() {
    vec2 px = floor(gl_FragCoord.xy);
    COLOR = vec4(mode > 0.5 && mode < 1.5 ? analog(px) : digital(px), 1.0);
}
)";

}  // namespace kestro
