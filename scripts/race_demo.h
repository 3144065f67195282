#pragma once

#include "scripts/play_mode.h"
#include "scripts/race_line.h"

namespace kestro {

class Camera3D;
class GateLine;
class Label;
class UILayer;

// The demo flight that shows a course before a race: the flown drone as a puppet along the ideal line
// through every gate, filmed from behind, the line ahead drawn as a ribbon and the gates counted. It
// stops 4 m before the first obstacle on the line. Space, Enter, a touch or a controller button skip it.
class RaceDemo : public PlayMode {
public:
    static constexpr int LAYER = 15;
    static constexpr float CAM_FAR = 3000.0f;
    static constexpr float CAM_FOV = 78.0f;
    static constexpr float LEAD_SHARE = 0.8f;  // of the way from the spawn to the first gate
    static constexpr float LEAD_MIN = 10.0f;
    static constexpr float LEAD_MAX = 45.0f;
    static constexpr float RUN_OUT = 15.0f;
    static constexpr float STOP_BEFORE_HIT = 4.0f;
    static constexpr float FLIGHT_SEC = 30.0f;  // about this long, within the speed bounds
    static constexpr float SPEED_MIN = 10.0f;
    static constexpr float SPEED_MAX = 30.0f;
    static constexpr double RAMP_SEC = 1.5;  // from half to full speed
    static constexpr float MOTOR = 0.6f;
    static constexpr float RIBBON_AHEAD = 120.0f;

    RaceDemo();

    // The cruise speed for a line flown to end_s.
    static float speed_for(float end_s);

    const RaceLine& line() const { return _line; }
    float s() const { return _s; }
    float end_s() const { return _end_s; }
    float speed() const { return _v; }
    int gates_shown() const { return _shown; }
    int next_gate() const { return _next; }
    Camera3D* camera() const { return _cam; }
    GateLine* ribbon() const { return _ribbon; }
    const Label* counter() const { return _counter; }
    const Label* hint() const { return _hint; }

    // Ends the demo and hands the drone back at its spawn, disarmed.
    void finish() override;
    void abort() override;

    void enter_tree() override;
    void process(double dt) override;
    bool input(const InputEvent& ev) override;

private:
    void _start();
    void _build_overlay();
    void _fly(double dt);
    void _update_counter();
    void _free_own_nodes();
    static bool _skips(const InputEvent& ev);

    RaceLine _line;
    bool _started = false;
    float _s = 0.0f;
    float _end_s = 0.0f;
    float _v = SPEED_MIN;
    double _time = 0.0;
    int _shown = 0;
    int _next = 0;
    Camera3D* _cam = nullptr;     // under the world
    GateLine* _ribbon = nullptr;  // under the world
    UILayer* _overlay = nullptr;  // child
    Label* _counter = nullptr;
    Label* _hint = nullptr;
};

}  // namespace kestro
