#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "scripts/play_mode.h"
#include "scripts/quad_physics.h"

namespace kestro {

class Camera3D;
class Control;
class Drone;
class Label;
class UILayer;

// Plays the last flight back: the flown drone becomes a puppet moved through the recorded frames at one
// of five speeds and filmed by one of four cameras; the pilot pauses, seeks and scrubs, and gets the
// drone back at its spawn when the replay ends. It waits at its end; it never finishes by itself.
class Replay : public PlayMode {
public:
    static constexpr std::array<const char*, 4> CAMS = {"FPV", "СЗАДИ", "ТРАНСЛЯЦИЯ", "СВЕРХУ"};
    static constexpr std::array<double, 5> SPEEDS = {0.25, 0.5, 1.0, 2.0, 4.0};
    enum Cam { FPV, BEHIND, BROADCAST, ABOVE };
    // A shorter take is not worth a replay (the root's entry refuses it).
    static constexpr size_t MIN_FRAMES = 30;
    static constexpr int LAYER = 15;
    static constexpr float CAM_FAR = 3000.0f;
    static constexpr float CAM_FOV = 70.0f;
    static constexpr double LEAD_IN_SEC = 1.0;  // the replay starts this long before the arming
    static constexpr double SEEK_SEC = 5.0;
    static constexpr float BROADCAST_RANGE = 45.0f;

    // The recorded flight frames at one take per tick of hz per second.
    Replay(std::vector<float> buf, int hz);

    // The blend of the recorded frames at a time of the take.
    struct Pose {
        Vec3 pos{0.0f};
        Vec3 vel{0.0f};
        Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
        QuadPhysics::Motors motors{};
        bool armed = false;  // of the earlier frame
        float cam_tilt_off = 0.0f;
    };
    Pose pose_at(double t) const;

    size_t frames() const { return _n; }
    double length() const { return _len; }
    double start() const { return _t0; }
    // The times at which a crash begins, in order.
    const std::vector<double>& crash_times() const { return _crashes; }
    double speed() const { return SPEEDS[_speed]; }
    int cam() const { return _cam_index; }
    Camera3D* camera() const { return _cam; }
    const std::optional<Vec3>& broadcast_place() const { return _place; }
    const Label* info() const { return _info; }
    const Label* clock() const { return _clock; }
    Control* seek_bar() const { return _bar; }

    // The play head in seconds, from start() to length(), and whether it runs; the screenshot
    // sequences set both.
    double t = 0.0;
    bool playing = true;

    void seek(double dt);
    // Seeks to a share 0..1 of the span from start() to length(), as the seek bar does.
    void seek_to_share(double share);
    void next_cam();
    void toggle_play();
    void change_speed(int d);
    // Gives the drone back at its spawn, disarmed, with its own physics and keys.
    void finish() override;
    // Teardown: the drone is not given back (it is about to be freed).
    void abort() override;

    // "×1", "×¼", "×½", "×2", "×4".
    static std::string speed_text(double speed);

    void enter_tree() override;
    void process(double dt) override;
    bool input(const InputEvent& ev) override;

private:
    class SeekBar;

    void _start();
    void _build_overlay();
    void _apply(const Pose& p);
    void _motor_sound(const Pose& p);
    void _move_camera(const Pose& p, double dt);
    void _snap_camera();
    void _choose_broadcast_place(const Pose& p);
    bool _sees(const Vec3& from, const Vec3& p) const;
    void _refresh_overlay();
    void _end_own_nodes();
    Drone* _drone() const;
    bool _handle_key(const InputEvent& ev);

    std::vector<float> _buf;
    int _hz;
    size_t _n = 0;
    double _len = 0.0;
    double _t0 = 0.0;
    std::vector<double> _crashes;
    int _speed = 2;
    int _cam_index = BEHIND;
    bool _started = false;
    std::optional<Vec3> _place;
    Camera3D* _cam = nullptr;     // under the world
    UILayer* _overlay = nullptr;  // child
    Label* _info = nullptr;
    Label* _clock = nullptr;
    Control* _bar = nullptr;
};

}  // namespace kestro
