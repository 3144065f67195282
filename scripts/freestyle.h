#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "scripts/play_mode.h"

namespace kestro {

class Control;
class Drone;
class Label;
class UILayer;

// A free flight scored as a two-minute run: tricks are recognised on every physics tick (turns about
// each body axis, flying upside down) and by probes at 15 Hz (dives, gaps, proximity); tricks that
// follow each other within the combo window multiply, a crash loses the open combo, and the best run
// of each map is kept as its record. Does nothing while a replay or the race demo flies the drone.
class Freestyle : public PlayMode {
public:
    static constexpr double SESSION = 120.0;
    static constexpr double COMBO_WINDOW = 2.5;
    static constexpr int LAYER = 5;
    // The result panel stands over the on-screen display (10), so its crosshair does not cross the text.
    static constexpr int RESULT_LAYER = 11;
    static constexpr double PROBE_STEP = 1.0 / 15.0;
    static constexpr double FEED_HOLD = 1.6;
    static constexpr double FEED_FADE = 0.8;
    static constexpr size_t FEED_LINES = 4;
    static constexpr double RESET_DROP = 0.5;  // flight time falling by more than this: the drone was reset

    struct Trick {
        std::string label;
        int points = 0;
    };
    struct FeedLine {
        std::string text;
        Color color;
        double age = 0.0;
    };

    Freestyle();

    // Whole points banked in this run, and the map's record.
    double score = 0.0;
    double best = 0.0;

    // A new run: clock back to the full session, waiting for the take-off, the combo, the turned
    // angles, the best trick, the result and the feed cleared.
    void restart();
    void _trick(const std::string& name, int pts);
    void _bank();
    // 1.0, 1.5, 2.0 ... up to 4.0 for a combo of n tricks.
    static double multiplier(size_t n);
    // The setting that keeps the map's record.
    static std::string record_key(int map_id);
    // "m:ss" of the whole seconds left.
    static std::string clock_text(double seconds_left);

    double clock() const { return _clock; }
    void set_clock(double seconds) { _clock = seconds; }
    bool running() const { return _running; }
    void set_running(bool r) { _running = r; }
    bool over() const { return _over; }
    const std::vector<Trick>& combo() const { return _combo; }
    const std::optional<Trick>& best_trick() const { return _best_trick; }
    const std::vector<FeedLine>& feed() const { return _feed; }
    // The overlay's read-outs as last refreshed.
    std::string score_line() const;
    std::string clock_line() const;
    std::string combo_line() const;
    bool result_shown() const;
    std::string result_text() const;

    void enter_tree() override;
    void physics_process(double dt) override;
    void process(double dt) override;

private:
    struct Axis {
        double angle = 0.0;
        double quiet = 0.0;
        double spin = 0.0;
    };
    enum AxisId { PITCH_AXIS, YAW_AXIS, ROLL_AXIS };

    // The drone to watch, or none while there is none or another mode flies it.
    Drone* _watched() const;
    void _watch_resets(const Drone& d);
    void _watch_crash(const Drone& d);
    void _rotations(const Drone& d, double dt);
    void _turn_done(AxisId axis, double sign, double duration, const Drone& d);
    void _upside_down(const Drone& d, double dt);
    void _probes(const Drone& d, double h);
    void _dive(double alt, const DVec3& v);
    void _near_surfaces(const Drone& d, double alt, double h);
    void _end_proximity();
    void _on_crash();
    void _finish_run();
    // Distance from p along a unit direction to the map's body within `length`; the ground and water
    // heights answer a downward probe that hits nothing.
    double _probe(const DVec3& p, const DVec3& dir, double length) const;
    double _combo_sum() const;
    void _forget_turns();

    void _build_overlay();
    void _refresh_overlay();
    void _feed_push(const std::string& text, const Color& color);
    void _redraw_feed();

    double _clock = SESSION;
    bool _running = false;
    bool _over = false;
    Axis _axes[3];
    double _upside_time = 0.0;
    bool _upside_scored = false;
    bool _diving = false;
    double _dive_peak = 0.0;
    double _prox_time = 0.0;
    double _prox_points = 0.0;
    double _gap_cool = 0.0;
    double _probe_timer = 0.0;
    std::vector<Trick> _combo;
    double _combo_timer = 0.0;
    double _last_flight_time = 0.0;
    bool _was_crashed = false;
    std::optional<Trick> _best_trick;
    bool _new_record = false;
    std::vector<FeedLine> _feed;

    UILayer* _layer = nullptr;  // child, owned by the tree
    Label* _score_label = nullptr;
    Label* _clock_label = nullptr;
    Label* _combo_label = nullptr;
    std::vector<Label*> _feed_labels;  // FEED_LINES of them, oldest at the top
    UILayer* _result_layer = nullptr;  // child, owned by the tree
    Control* _result = nullptr;
    Label* _result_label = nullptr;
};

}  // namespace kestro
