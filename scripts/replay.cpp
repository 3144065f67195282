/*
 * Plays a recorded buffer of frames through the live drone. The constructor derives the length,
 * the start and the crash times from the buffer, and entering the tree once takes the drone over
 * and builds the camera and the overlay. From then on each process call advances the play head,
 * blends a pose for it, applies the pose to the drone, moves the camera and rewrites the labels.
 * Keys, buttons and the seek bar mostly change just the play head, the run flag, the speed or the
 * camera index, and the next process call shows the result. Finishing hands the drone back, while
 * aborting only drops what the replay made itself.
 */
#include "scripts/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/math/transform.h"
#include "engine/physics/collision_world.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera_3d.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/drone.h"
#include "scripts/flight_recorder.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

constexpr int STRIDE = FlightRecorder::STRIDE;
// ARMED and CRASHED are bits of one flags value, so a frame holding 3 is both.
constexpr int ARMED = 1;
constexpr int CRASHED = 2;
constexpr Vec3 UP{0.0f, 1.0f, 0.0f};

constexpr float BAND_H = 56.0f;
constexpr float MARGIN = 28.0f;
constexpr float TRACK_H = 8.0f;
constexpr float BAR_H = 24.0f;  // the track and room to press around it
constexpr float MARK_W = 3.0f;
constexpr float MARK_OVER = 6.0f;  // how much taller than the track a crash mark is
constexpr Color BAND_COLOR{0.0f, 0.0f, 0.0f, 0.5f};
constexpr Color TITLE_COLOR{1.0f, 0.32f, 0.28f};
constexpr Color TRACK_COLOR{1.0f, 1.0f, 1.0f, 0.18f};
constexpr Color MARK_COLOR{1.0f, 0.25f, 0.2f};
constexpr Color TEXT_SHADOW{0.0f, 0.0f, 0.0f, 0.75f};
constexpr const char* TITLE = "● ПОВТОР";
constexpr const char* HINT = "ПРОБЕЛ — пауза · ←/→ — ±5 с · ↑/↓ — скорость · C — камера · ESC — выход";

// Behind: 4.5 m back, 1.5 m up, eased in at 5 per second of the replay's own time.
constexpr float BEHIND_BACK = 4.5f;
constexpr float BEHIND_UP = 1.5f;
constexpr float BEHIND_RATE = 5.0f;
constexpr float BEHIND_LOOK_UP = 0.3f;
constexpr float BEHIND_VEL_MIN = 2.0f;  // faster than this the camera trails the motion, not the nose
// Above: 28 m up and 10 m south, eased in at 4 per second of wall time.
constexpr Vec3 ABOVE_OFFSET{0.0f, 28.0f, 10.0f};
constexpr float ABOVE_RATE = 4.0f;
constexpr float ABOVE_FOV = 60.0f;
// Broadcast: ahead of the drone, to one side and a little above; the view keeps the drone's size.
constexpr float LEAD_PER_MS = 1.6f;
constexpr float LEAD_MIN = 8.0f;
constexpr float LEAD_MAX = 30.0f;
constexpr float SIDE_M = 7.0f;
constexpr float RISE_M = 2.5f;
constexpr float WALL_GAP = 0.8f;
constexpr float SEEN_WITHIN = 1.0f;
constexpr float LOOK_MIN = 0.5f;
constexpr float SIZE_DEG_M = 1600.0f;  // field of view times distance
constexpr float BROADCAST_FOV_MIN = 18.0f;
constexpr float BROADCAST_FOV_MAX = 70.0f;
// A fixed offset in world axes: it does not turn with the drone's heading.
constexpr Vec3 SNAP_OFFSET{0.0f, 1.5f, 4.5f};

// Of the five speeds only ×¼ falls below this and plays without motor sound.
constexpr double MOTOR_SOUND_MIN_SPEED = 0.5;
constexpr double MOTOR_VIBE = 0.2;
constexpr double AT_END = 0.01;

// The result is not normalised and can be close to zero, so callers normalise it or test its
// length.
Vec3 horizontal(Vec3 v) {
    v.y = 0.0f;
    return v;
}

// A frame is a run of floats: position at 0 to 2, rotation as x, y, z, w at 3 to 6, motors at 7 to
// 10, flags at 11 and the camera tilt offset at 12. Small whole numbers are exact in a float, so
// the cast loses no bits.
int flags_of(const float* frame) {
    return static_cast<int>(frame[11]);
}

// With a drop shadow: the replay's pictures run from night to a bright floor under the text.
Label* overlay_label(Control* parent, const std::string& text, int px, const Color& color) {
    Label* l = UIKit::text_px(parent, text, px, color);
    l->set_mouse_filter(MouseFilter::Ignore);
    l->add_color_override("font_shadow_color", TEXT_SHADOW);
    l->add_constant_override("shadow_offset_x", 2);
    l->add_constant_override("shadow_offset_y", 2);
    return l;
}

}  // namespace

// The light track, the amber share played, the red crash marks; pressing or dragging on it seeks.
class Replay::SeekBar : public Control {
public:
    explicit SeekBar(Replay& r) : Control("SeekBar"), _r(r) {
        set_custom_minimum_size({0.0f, BAR_H});
        set_cursor_shape(CursorShape::PointingHand);
    }

    void draw(Canvas& canvas) override {
        const float w = size().x;
        // The bar is taller than its track to give room for the pointer, so the track is centred
        // in it.
        const float y = (size().y - TRACK_H) * 0.5f;
        canvas.draw_rect(Rect2({0.0f, y}, {w, TRACK_H}), TRACK_COLOR);
        canvas.draw_rect(Rect2({0.0f, y}, {w * static_cast<float>(share(_r.t)), TRACK_H}), UIKit::C_AMBER);
        if (_r.length() <= 0.0) return;
        for (double c : _r.crash_times()) {
            const float x = w * static_cast<float>(share(c));
            canvas.draw_line({x, y - MARK_OVER * 0.5f}, {x, y + TRACK_H + MARK_OVER * 0.5f}, MARK_COLOR,
                             MARK_W);
        }
    }

    // A left press starts a hold and seeks at once; motion seeks only while the hold lasts, and
    // the release ends it without seeking again.
    bool gui_input(const InputEvent& ev, Vec2 local) override {
        using K = InputEvent::Kind;
        if (ev.kind == K::MouseButton && ev.button == 1) {
            _held = ev.pressed;
            if (_held) scrub(local.x);
            return true;
        }
        if (ev.kind == K::MouseMotion && _held) {
            scrub(local.x);
            return true;
        }
        // Other mouse buttons and plain moves over the bar also answer true; events of another
        // kind, such as keys, answer false.
        return ev.kind == K::MouseButton || ev.kind == K::MouseMotion;
    }

    // Without this a press that ends with no release event would leave the hold on, and later
    // moves would scrub.
    void press_cancelled() override { _held = false; }

private:
    // Measures from start(), not from zero, to match seek_to_share: with a start of 2 s and a
    // length of 12 s, second 7 is at 0.5. A crash before the start is drawn at the left edge, and
    // the floor on the span avoids a division by zero.
    double share(double time) const {
        const double span = std::max(_r.length() - _r.start(), 0.001);
        return std::clamp((time - _r.start()) / span, 0.0, 1.0);
    }
    // A bar without a width yet seeks to the start. A drag past either end is clamped by
    // seek_to_share.
    void scrub(float x) { _r.seek_to_share(size().x > 0.0f ? x / size().x : 0.0); }

    Replay& _r;
    bool _held = false;
};

Replay::Replay(std::vector<float> buf, int hz)
    : PlayMode("Replay", WhilePaused::Stops), _buf(std::move(buf)), _hz(std::max(hz, 1)) {
    set_process(true);
    // A partial frame at the end of the buffer is dropped by the integer division.
    _n = _buf.size() / STRIDE;
    // There is one interval fewer than there are frames: 301 frames at 60 per second last 5 s. The
    // subtraction is done in double because _n is unsigned and would wrap on an empty take.
    _len = std::max((static_cast<double>(_n) - 1.0) / _hz, 0.0);
    // Looks for the first armed frame: frame 150 at 60 per second is 2.5 s, so the start is 1.5 s.
    // A take that is never armed starts at 0.
    for (size_t i = 0; i < _n; ++i) {
        if (!(flags_of(&_buf[i * STRIDE]) & ARMED)) continue;
        _t0 = std::max(static_cast<double>(i) / _hz - LEAD_IN_SEC, 0.0);
        break;
    }
    bool was_crashed = false;
    // Only the change into the crashed state counts, so flags 0, 2, 2, 0, 2 give crashes at frames
    // 1 and 4. A take that begins crashed gets one at time 0.
    for (size_t i = 0; i < _n; ++i) {
        const bool crashed = flags_of(&_buf[i * STRIDE]) & CRASHED;
        if (crashed && !was_crashed) _crashes.push_back(static_cast<double>(i) / _hz);
        was_crashed = crashed;
    }
    t = _t0;
}

// Exact comparison works because 0.25, 0.5 and 1 have exact binary forms and the speeds come from
// SPEEDS. The fallback prints whole numbers, so a new fractional speed needs its own line here.
std::string Replay::speed_text(double speed) {
    if (speed == 1.0) return "×1";
    if (speed == 0.25) return "×¼";
    if (speed == 0.5) return "×½";
    char buf[16];
    std::snprintf(buf, sizeof buf, "×%d", static_cast<int>(speed));
    return buf;
}

// Blends the two frames around the time. At 60 frames per second, 1.51 s is frame 90.6: frames 90
// and 91 with a weight of 0.6. Times outside the take give its first or last frame, and an empty
// take gives the default pose.
Replay::Pose Replay::pose_at(double time) const {
    Pose p;
    if (_n == 0) return p;
    const double f = std::clamp(time * _hz, 0.0, static_cast<double>(_n - 1));
    const size_t i = static_cast<size_t>(f);
    // On the last frame both indices are the same, so the blend stays in the buffer and the
    // velocity comes out as zero.
    const size_t j = std::min(i + 1, _n - 1);
    const float a = static_cast<float>(f - static_cast<double>(i));
    const float* fi = &_buf[i * STRIDE];
    const float* fj = &_buf[j * STRIDE];
    const Vec3 pi(fi[0], fi[1], fi[2]), pj(fj[0], fj[1], fj[2]);
    p.pos = glm::mix(pi, pj, a);
    // Velocity is not recorded; it is the step between the frames times the rate, so 0.25 m at 60
    // per second is 15 m/s. It is in take time and does not change with the playback speed.
    p.vel = (pj - pi) * static_cast<float>(_hz);
    // The quaternion constructor wants w first, while the frame stores it last.
    const Quat qi(fi[6], fi[3], fi[4], fi[5]), qj(fj[6], fj[3], fj[4], fj[5]);
    p.rot = glm::normalize(glm::slerp(qi, qj, a));
    for (int m = 0; m < 4; ++m) p.motors[m] = glm::mix(fi[7 + m], fj[7 + m], a);
    // Flags and tilt offset are taken from the earlier frame, since a blend of flag bits would
    // have no meaning.
    p.armed = flags_of(fi) & ARMED;
    p.cam_tilt_off = fi[12];
    return p;
}

// Null when there is no root or no drone. The public entry points test this before reaching
// helpers that use the pointer directly.
Drone* Replay::_drone() const {
    return main ? main->drone : nullptr;
}

// Guarded so that entering the tree again does not build a second camera and overlay.
void Replay::enter_tree() {
    if (_started) return;
    _started = true;
    _start();
}

void Replay::_start() {
    Drone* drone = _drone();
    // Leaving here keeps _cam null, and process then does nothing.
    if (!drone || !main->world) return;
    // The flown drone becomes the replay's puppet.
    drone->set_physics_process(false);
    drone->set_process_unhandled_input(false);
    auto cam = std::make_unique<Camera3D>("ReplayCam");
    cam->far = CAM_FAR;
    cam->fov_deg = CAM_FOV;
    // The camera hangs under the world, not under the replay, so _end_own_nodes has to free it.
    _cam = main->world->add_child(std::move(cam));
    _build_overlay();
    if (main->hud) main->hud->set_visible(false);
    // The seek bar and the buttons want the pointer.
    if (UIManager* m = UIManager::of(this)) m->set_mouse_visible(true);
    // The order matters: snapping reads the drone's position, so the pose goes in first. The zero
    // time step then leaves an easing camera where it was snapped but sets its aim and field of
    // view.
    const Pose p = pose_at(t);
    _apply(p);
    _snap_camera();
    _move_camera(p, 0.0);
    _refresh_overlay();
}

void Replay::_build_overlay() {
    _overlay = emplace_child<UILayer>(LAYER, "ReplayOverlay");
    auto* root = UIKit::overlay_root(_overlay);

    auto* band = UIKit::top_band(root, BAND_COLOR, BAND_H);
    Label* title = overlay_label(band, TITLE, UIKit::fs(18), TITLE_COLOR);
    title->set_anchors(0.0f, 0.0f, 0.5f, 1.0f);
    title->set_offsets(MARGIN, 0.0f, 0.0f, 0.0f);
    title->set_vertical_alignment(VAlign::Center);
    _info = overlay_label(band, "", UIKit::fs(15), UIKit::C_TEXT);
    _info->set_anchors(0.5f, 0.0f, 1.0f, 1.0f);
    _info->set_offsets(0.0f, 0.0f, -MARGIN, 0.0f);
    _info->set_horizontal_alignment(HAlign::Right);
    _info->set_vertical_alignment(VAlign::Center);
    Label* hint = overlay_label(root, HINT, UIKit::fs(12), UIKit::C_MUTED);
    hint->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
    hint->set_offsets(MARGIN, BAND_H + 8.0f, -MARGIN, BAND_H + 32.0f);

    auto* bottom = root->add(std::make_unique<BoxContainer>(true, "Bottom"));
    bottom->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
    bottom->set_offsets(MARGIN, -150.0f, -MARGIN, -MARGIN);
    bottom->set_separation(8);
    bottom->set_alignment(BoxContainer::Align::End);
    bottom->set_mouse_filter(MouseFilter::Ignore);
    _clock = overlay_label(bottom, "", UIKit::fs(15), UIKit::C_TEXT);
    _bar = bottom->add(std::make_unique<SeekBar>(*this));
    auto* row = bottom->add(std::make_unique<BoxContainer>(false, "Buttons"));
    row->set_separation(10);
    row->set_alignment(BoxContainer::Align::Center);
    row->set_mouse_filter(MouseFilter::Ignore);
    struct ButtonRow {
        const char* text;
        void (*act)(Replay&);
    };
    // The table is static and shared between replays, so an entry receives its replay as an
    // argument and captures nothing, which lets the lambda become a plain function pointer.
    static const ButtonRow BUTTONS[] = {
        {"−5 с", [](Replay& r) { r.seek(-SEEK_SEC); }},
        {"ПАУЗА / ИГРАТЬ", [](Replay& r) { r.toggle_play(); }},
        {"+5 с", [](Replay& r) { r.seek(SEEK_SEC); }},
        {"МЕДЛЕННЕЕ", [](Replay& r) { r.change_speed(-1); }},
        {"БЫСТРЕЕ", [](Replay& r) { r.change_speed(1); }},
        {"КАМЕРА", [](Replay& r) { r.next_cam(); }},
        {"ВЫХОД", [](Replay& r) { r.finish(); }},
    };
    for (const ButtonRow& b : BUTTONS) {
        auto act = b.act;
        Button* button = UIKit::btn(row, b.text, [this, act] { act(*this); });
        // The keys stay the replay's: a focused button would take Space and Enter.
        button->set_focus_mode(FocusMode::None);
        button->set_custom_minimum_size({110.0f, 40.0f});
    }
}

// Keeps running while playback is paused, so seeks still show and the camera can finish easing.
void Replay::process(double dt) {
    if (has_ended() || !_drone() || !_cam) return;
    if (playing) {
        t += dt * speed();
        // The head stops exactly on the end and playback pauses; ending the replay is left to the
        // pilot.
        if (t >= _len) {
            t = _len;
            playing = false;
        }
    }
    const Pose p = pose_at(t);
    _apply(p);
    _move_camera(p, dt);
    _refresh_overlay();
}

// With the drone's own physics off, both the physics state and the node's transform have to be
// written here.
void Replay::_apply(const Pose& p) {
    Drone* drone = _drone();
    drone->set_pos(DVec3(p.pos));
    drone->set_vel(DVec3(p.vel));
    drone->set_rot_q(QuadPhysics::DQuat(p.rot));
    drone->phys.cam_tilt_off = p.cam_tilt_off;
    // A paused replay stands the propellers still.
    for (int m = 0; m < 4; ++m) drone->phys.motors[m] = playing ? p.motors[m] : 0.0;
    drone->set_transform(Transform3D(glm::mat3_cast(p.rot), p.pos));
    _motor_sound(p);
}

void Replay::_motor_sound(const Pose& p) {
    AudioSys* audio = AudioSys::instance();
    if (!audio) return;
    double level = 0.0;
    for (double m : p.motors) level += m / 4.0;
    // A pause, a disarmed frame or a very slow speed still reaches set_motor with on = false, so a
    // sound already running is told to stop.
    const bool on = p.armed && playing && speed() >= MOTOR_SOUND_MIN_SPEED;
    // Follows the playback speed: a mean level of 0.5 and an rpm_max of 30000 give 500 at ×1 and
    // 1000 at ×2.
    audio->set_motor(level, on, level * _drone()->phys.rpm_max / 30.0 * speed(), MOTOR_VIBE);
}

void Replay::_move_camera(const Pose& p, double dt) {
    // FPV uses the drone's own camera and leaves the replay's camera where it is.
    if (_cam_index == FPV) {
        if (Camera3D* own = _drone()->cam()) own->make_current();
        return;
    }
    _cam->make_current();
    const float h = static_cast<float>(dt);
    switch (_cam_index) {
        case BEHIND: {
            Vec3 back = horizontal(p.rot * Vec3(0.0f, 0.0f, 1.0f));
            if (glm::length(p.vel) > BEHIND_VEL_MIN) back = safe_normalize(horizontal(-p.vel));
            const Vec3 target = p.pos + safe_normalize(back) * BEHIND_BACK + UP * BEHIND_UP;
            // Exponential easing does not depend on the frame rate: two steps of h close the same
            // gap as one of 2h. At 60 frames per second and ×1, k is about 0.08. The speed factor
            // keeps the camera's lag in step with the drone in slow and fast playback.
            const float k = 1.0f - std::exp(-h * BEHIND_RATE * static_cast<float>(speed()));
            const Vec3 at = glm::mix(_cam->position(), target, k);
            _cam->set_transform(Transform3D({}, at).looking_at(p.pos + UP * BEHIND_LOOK_UP));
            _cam->fov_deg = CAM_FOV;
            break;
        }
        case BROADCAST: {
            // The place is kept while it is near enough and has a clear view, so the camera stands
            // still between cuts. The emptiness test has to come first, because the other two read
            // the place.
            if (!_place || glm::distance(*_place, p.pos) > BROADCAST_RANGE || !_sees(*_place, p.pos))
                _choose_broadcast_place(p);
            const float d = glm::distance(*_place, p.pos);
            Transform3D x({}, *_place);
            // Too close to the drone there is no dependable direction to look in, so the view
            // stays unrotated.
            if (d > LOOK_MIN) x = x.looking_at(p.pos);
            _cam->set_transform(x);
            // At 40 m the view is 40 degrees, at 32 m it is 50, and at 20 m the 80 is cut to 70.
            _cam->fov_deg = std::clamp(SIZE_DEG_M / std::max(d, 1.0f), BROADCAST_FOV_MIN, BROADCAST_FOV_MAX);
            break;
        }
        case ABOVE: {
            const float k = 1.0f - std::exp(-h * ABOVE_RATE);
            const Vec3 at = glm::mix(_cam->position(), p.pos + ABOVE_OFFSET, k);
            _cam->set_transform(Transform3D({}, at).looking_at(p.pos));
            _cam->fov_deg = ABOVE_FOV;
            break;
        }
        default:
            break;
    }
}

// Moves the camera next to the drone so that easing does not start from a distant old spot, and
// forgets the broadcast place. Needs both the camera and the drone to exist.
void Replay::_snap_camera() {
    _cam->set_transform(Transform3D({}, Vec3(_drone()->pos()) + SNAP_OFFSET));
    _place.reset();
}

void Replay::_choose_broadcast_place(const Pose& p) {
    Vec3 fwd = horizontal(p.vel);
    // Near hover the motion gives no steady heading, so the nose is used.
    if (glm::length(fwd) < 1.0f) fwd = horizontal(p.rot * Vec3(0.0f, 0.0f, -1.0f));
    fwd = safe_normalize(fwd);
    Vec3 side = safe_normalize(glm::cross(fwd, UP));
    if (global_rng().randf() < 0.5) side = -side;
    // Flying at 10 m/s puts the camera 16 m ahead; 2 m/s is raised to 8 m and 20 m/s cut to 30 m.
    const float lead = std::clamp(glm::length(p.vel) * LEAD_PER_MS, LEAD_MIN, LEAD_MAX);
    Vec3 place = p.pos + fwd * lead + side * SIDE_M + UP * RISE_M;
    if (const CollisionWorld* world = CollisionWorld::of(tree())) {
        // If a body stands between the drone and the chosen place, the camera moves to the drone's
        // side of it, WALL_GAP short of the hit.
        if (auto hit = world->ray_cast(p.pos, place))
            place = hit->point - safe_normalize(place - p.pos) * WALL_GAP;
    }
    _place = place;
}

bool Replay::_sees(const Vec3& from, const Vec3& p) const {
    const CollisionWorld* world = CollisionWorld::of(tree());
    if (!world) return true;
    const auto hit = world->ray_cast(from, p);
    // A hit this close to the drone, such as the floor beneath it, does not count as blocking the
    // view.
    return !hit || glm::distance(hit->point, p) <= SEEN_WITHIN;
}

void Replay::_refresh_overlay() {
    char line[160];
    std::snprintf(line, sizeof line, "%s   ·   %s   ·   %s", CAMS[_cam_index], speed_text(speed()).c_str(),
                  playing ? "ИГРАЕТ" : "ПАУЗА");
    _info->set_text(line);
    // The clock counts from the start, not from the beginning of the buffer: head 7, start 2 and
    // length 12 show 5 of 10 seconds.
    const double span = std::max(_len - _t0, 0.001);
    _clock->set_text(UIKit::clock_text(t - _t0) + " / " + UIKit::clock_text(span));
}

void Replay::seek(double dt) {
    // The start comes from a frame inside the take, so _t0 never exceeds _len, as std::clamp
    // requires.
    t = std::clamp(t + dt, _t0, _len);
    // A jump can carry the drone far away, so the broadcast camera chooses its place anew.
    _place.reset();
}

void Replay::seek_to_share(double share) {
    t = _t0 + (_len - _t0) * std::clamp(share, 0.0, 1.0);
    _place.reset();
}

// The index picks both the name in CAMS and the case in _move_camera, so the enum and the array
// must keep the same order.
void Replay::next_cam() {
    _cam_index = (_cam_index + 1) % static_cast<int>(CAMS.size());
    if (_cam && _drone()) _snap_camera();
}

void Replay::toggle_play() {
    // Play pressed at the end starts over; otherwise the next process call would stop it again at
    // once.
    if (!playing && t >= _len - AT_END) t = _t0;
    playing = !playing;
}

// Stops at the slowest and the fastest speed instead of wrapping round.
void Replay::change_speed(int d) {
    _speed = std::clamp(_speed + d, 0, static_cast<int>(SPEEDS.size()) - 1);
}

bool Replay::input(const InputEvent& ev) {
    if (has_ended() || ev.kind != InputEvent::Kind::Key || !ev.pressed) return false;
    return _handle_key(ev);
}

bool Replay::_handle_key(const InputEvent& ev) {
    switch (ev.key()) {
        case Key::Space:
            toggle_play();
            return true;
        case Key::Left:
            seek(-SEEK_SEC);
            return true;
        case Key::Right:
            seek(SEEK_SEC);
            return true;
        case Key::Up:
            change_speed(1);
            return true;
        case Key::Down:
            change_speed(-1);
            return true;
        case Key::C:
            next_cam();
            return true;
        case Key::Escape:
        case Key::Enter:
        case Key::KeypadEnter:
        case Key::V:
            // A held V that started the replay repeats: only a new press ends it.
            if (!ev.echo) finish();
            return true;
        default:
            return false;
    }
}

// Clearing the pointer makes later process calls return early and keeps the camera from being
// queued twice. The overlay is a child of the replay, so hiding it is enough here.
void Replay::_end_own_nodes() {
    if (_cam) _cam->queue_free();
    _cam = nullptr;
    if (_overlay) _overlay->set_visible(false);
}

// Undoes what _start changed: the drone's physics and keys, the HUD and the pointer. The has_ended
// test makes a second call do nothing.
void Replay::finish() {
    if (has_ended()) return;
    if (Drone* drone = _drone()) {
        drone->set_physics_process(true);
        drone->set_process_unhandled_input(true);
        drone->reset();
    }
    _end_own_nodes();
    if (main && main->hud) main->hud->set_visible(true);
    if (UIManager* m = UIManager::of(this)) m->set_mouse_visible(false);
    PlayMode::finish();
}

// Leaves the drone, the HUD and the pointer as they are, unlike finish.
void Replay::abort() {
    if (has_ended()) return;
    _end_own_nodes();
    PlayMode::abort();
}

}  // namespace kestro
