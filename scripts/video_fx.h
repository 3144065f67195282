#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/node.h"
#include "engine/math/transform.h"

namespace kestro {

class Camera3D;
class Control;
class Drone;
class Label;
class Main;
class ScreenEffect;
class UILayer;

// The pilot's view through the drone's camera as an FPV video link shows it: the link's quality from
// the distance to the pilot, obstacles in between and random dips, the picture's latency, digital
// freezes and stutter, and the analog or digital picture effect over the 3-D view. It stands aside
// (quality 1, camera untouched) whenever the pilot does not look through the drone's camera in a flight.
class VideoFx : public Node {
public:
    static constexpr const char* MODES[3] = {"clean", "analog", "digital"};
    static constexpr const char* DEFAULT_MODE = "analog";  // also for a mode the game does not know
    // Where the quality starts to fall and where it reaches 0, metres.
    struct Range {
        const char* mode;
        double start_m;
        double end_m;
    };
    static const Range RANGE[2];
    static const char* const SHADER;

    // Above the 3-D view and the lens drops (5), below the ghost's line (7) and the display (10).
    static constexpr int LAYER = 6;
    // After every other per-frame callback: the drone has placed its camera.
    static constexpr int PRIORITY = 100;
    static constexpr double RAY_PERIOD = 1.0 / 15.0;
    static constexpr double ANTENNA_M = 1.6;
    static constexpr double BLOCK_LOSS = 0.62;
    static constexpr double RAY_SLACK_M = 0.8;  // a hit this close to the drone is its own spot
    static constexpr double DIP_RATE = 2.5;
    static constexpr double DIP_MIN = 0.15;
    static constexpr double DIP_MAX = 0.45;
    static constexpr double DIP_FADE = 2.0;  // per second
    static constexpr double FALL_RATE = 9.0;
    static constexpr double RISE_RATE = 3.0;
    static constexpr double LOST_BAD = 0.93;
    static constexpr double HISTORY_SEC = 0.6;
    static constexpr double HOLD_TAIL_SEC = 0.05;
    static constexpr double HOLD_BAD = 0.45;
    static constexpr double HOLD_RATE = 6.0;
    static constexpr double HOLD_MIN_SEC = 0.08;
    static constexpr double HOLD_MAX_SEC = 0.3;
    static constexpr double ROLL_BAD = 0.8;
    // Up to this much loss the digital picture has no blur, no broken blocks and no grey-out.
    static constexpr double DIGITAL_CLEAR_BAD = 0.3;
    static constexpr double ROLL_RATE = 4.0;
    // The effect's clock wraps here, so its noise keeps its precision in long runs.
    static constexpr double TIME_WRAP_SEC = 1000.0;
    static constexpr int LOST_PX = 30;
    static constexpr const char* LOST_ANALOG = "НЕТ СИГНАЛА";
    static constexpr const char* LOST_DIGITAL = "СИГНАЛ ПОТЕРЯН · ВОССТАНОВЛЕНИЕ…";

    // `main` is the root controller (not owned; it owns this effect).
    explicit VideoFx(Main* main);

    // The smoothed link quality, 0..1; 1 while the effect stands aside.
    float quality = 1.0f;
    // "clean", "analog" or "digital": "video.mode" at the start of every frame.
    std::string mode = DEFAULT_MODE;
    // Runs whatever the game's state (screenshot modes, trailers).
    bool force = false;
    // 0 or more pins the quality to this value, without smoothing; below 0 it is off.
    float override_q = -1.0f;

    void process(double dt) override;

    // "video.mode" as one of MODES.
    static std::string mode_of(const std::string& setting);
    static int mode_index(const std::string& mode);
    // The quality at a distance from the pilot with a free line of sight.
    static double distance_quality(const std::string& mode, double dist_m);
    // Share of the three rays from the pilot's antenna to the drone that meet something first.
    double blocked_fraction(const Vec3& pilot, const Vec3& drone) const;
    // Where the pilot's antenna stands on the current map.
    Vec3 pilot_point() const;

    struct Sample {
        double t;
        Transform3D xform;
    };
    // The transform of the moment t, blended between the two samples around it.
    static Transform3D sample_history(const std::deque<Sample>& history, double t);

    bool active() const;
    bool overrides_camera() const { return _overriding; }
    double raw_quality() const { return _raw; }
    double dip() const { return _dip; }
    double roll_phase() const { return _roll; }
    const ScreenEffect* effect() const { return _effect; }
    const Label* lost_label() const { return _lost; }
    const std::deque<Sample>& history() const { return _history; }

private:
    void _stand_aside();
    void _give_camera_back();
    void _update_quality(double dt);
    void _delay_camera(Camera3D& cam, double dt);
    Transform3D _true_transform(const Drone& d, const Camera3D& cam) const;
    std::optional<Transform3D> _hold(const Transform3D& shown, double now, double dt);
    void _show_picture(double dt);

    Main* _main;  // not owned
    double _raw = 1.0;
    double _ray_timer = 0.0;
    double _blocked = 0.0;
    double _dip = 0.0;
    double _roll = 0.0;  // the analog picture's roll, 0..1 of its height
    double _time = 0.0;  // the effect's clock, wrapped
    std::deque<Sample> _history;
    // The drone camera of the active frames, and a token that dies with it (another flight, another drone).
    Camera3D* _cam = nullptr;  // not owned
    std::weak_ptr<void> _cam_life;
    std::optional<Vec3> _mount;  // the camera's place on the drone while it is known
    bool _overriding = false;
    double _hold_until = -1.0;
    std::optional<Transform3D> _held;
    ScreenEffect* _effect = nullptr;  // child
    UILayer* _layer = nullptr;        // child: the lost-signal line
    Label* _lost = nullptr;           // under _layer
};

}  // namespace kestro
