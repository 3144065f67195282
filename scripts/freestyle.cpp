/*
 * Scores a timed session of aerobatics and shows it over the flight. The fixed-rate step watches
 * the drone for resets, crashes, turns, inverted flight and, at a slower rate, its distance to
 * surfaces. What it recognises goes through _trick into an open combo, which _bank pays into the
 * score once its window runs out or the session ends, and which a crash throws away. The step also
 * refreshes the read-outs, while the per-frame process only ages the feed lines. The overlay is
 * built on entering the tree, and the code that touches it tolerates its absence before that.
 */
#include "scripts/freestyle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/ui/box_container.h"
#include "engine/ui/center_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/ui_layer.h"
#include "scripts/audio.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/map_collision.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

// Turns about one body axis.
constexpr double FULL_TURN = glm::two_pi<double>();
constexpr double TURN_SHARE = 0.93;  // of a full turn scores the first; the rest carries into the next
constexpr double QUIET_RATE = 1.6;   // rad/s: slower than this the axis is quiet
constexpr double QUIET_FORGET = 0.45;
constexpr double LOOP_SPEED = 9.0;
// A pitch turn counts as a loop only if it took longer than this and the drone moves faster than
// LOOP_SPEED when the turn completes; otherwise it is a flip.
constexpr double LOOP_SECONDS = 0.8;
// Upside down.
constexpr double INVERTED_UP_Y = -0.6;
constexpr double INVERTED_SECONDS = 1.2;
// Probes.
constexpr double TIMER_SLACK = 1e-9;
constexpr double DOWN_PROBE = 300.0;
// Must stay above the gap and NEAR limits below, because a probe that hits nothing returns this
// length and has to read as open space.
constexpr double SIDE_PROBE = 6.0;
constexpr double DIVE_START_VY = -6.0;
// Well above the start speed, so a dive whose sink rate wavers between the two limits stays one
// dive.
constexpr double DIVE_END_VY = -1.5;
constexpr double DIVE_MIN_DROP = 12.0;
constexpr double DIVE_MAX_END = 4.0;
constexpr double DIVE_POINTS_PER_M = 8.0;
constexpr double FAST = 7.0;
constexpr double FWD_MIN_SPEED = 0.5;
constexpr double GAP_CEILING = 4.0;
constexpr double GAP_FLOOR = 4.0;
constexpr double GAP_WALLS = 3.0;
constexpr double GAP_COOL = 2.0;
constexpr double NEAR = 2.5;
constexpr double PROX_BASE = 40.0;
constexpr double PROX_PER_MPS = 3.0;
constexpr double PROX_MIN_SECONDS = 0.4;
constexpr double PROX_MIN_POINTS = 10.0;

// Points are the raw value of a trick, before the combo multiplier.
struct TrickRow {
    const char* label;
    int points;
};
constexpr TrickRow POWER_LOOP{"ПАУЭР-ЛУП", 300};
constexpr TrickRow BACKFLIP{"БЭКФЛИП", 120};
constexpr TrickRow FRONTFLIP{"ФРОНТФЛИП", 120};
constexpr TrickRow PIROUETTE{"ПИРУЭТ", 60};
constexpr TrickRow ROLL{"БОЧКА", 100};
constexpr TrickRow INVERTED{"ВНИЗ ГОЛОВОЙ", 150};
constexpr TrickRow GAP{"ГЭП", 250};

constexpr int BEEP_BASE_HZ = 1900;
constexpr int BEEP_STEP_HZ = 120;
constexpr double RECORD_BEEP_HZ = 2600.0;

constexpr double MULT_STEP = 0.5;
constexpr double MULT_MAX = 4.0;

// The read-outs stand over a bright sky as well as a dark hall.
constexpr Color OUTLINE{0.0f, 0.0f, 0.0f, 0.85f};
constexpr int OUTLINE_PX = 3;
constexpr float INFO_WIDTH = 420.0f;
constexpr float INFO_MARGIN = 24.0f;
constexpr float FEED_WIDTH = 760.0f;
constexpr float FEED_BOTTOM = 64.0f;  // the last line ends this far above the bottom, above the throttle bar
constexpr float RESULT_WIDTH = 520.0f;

void beep(int count, double hz) {
    if (AudioSys* a = AudioSys::instance()) a->beep(count, hz);
}

Label* outlined(Label* l, HAlign align) {
    l->set_mouse_filter(MouseFilter::Ignore);
    l->set_horizontal_alignment(align);
    l->add_color_override("font_outline_color", OUTLINE);
    l->add_constant_override("outline_size", OUTLINE_PX);
    return l;
}

// Rounds down, so scores and clock read-outs never show more than was reached.
long whole(double x) {
    return static_cast<long>(std::floor(x));
}

}  // namespace

Freestyle::Freestyle() : PlayMode("Freestyle", WhilePaused::Stops) {
    set_physics_process(true);
    set_process(true);
}

std::string Freestyle::record_key(int map_id) {
    return UIKit::format("records.fs_%d", map_id);
}

// One trick gives 1.0, two 1.5, three 2.0, and from seven on the cap of 4.0 holds. Callers skip an
// empty combo, for which the formula would give 0.5.
double Freestyle::multiplier(size_t n) {
    return std::min(1.0 + MULT_STEP * (static_cast<double>(n) - 1.0), MULT_MAX);
}

// Whole seconds, rounded down and never below zero: 61.9 gives "1:01".
std::string Freestyle::clock_text(double seconds_left) {
    const long s = std::max(0L, whole(seconds_left));
    return UIKit::format("%ld:%02ld", s / 60, s % 60);
}

// The record belongs to the current map, with map 0 standing in when there is no main. The overlay
// is built once and reused if the node enters the tree again.
void Freestyle::enter_tree() {
    best = static_cast<double>(whole(Settings::read<double>(record_key(main ? main->_map_id : 0))));
    if (!_layer) _build_overlay();
    _refresh_overlay();
}

void Freestyle::restart() {
    score = 0.0;
    _clock = SESSION;
    _running = false;
    _over = false;
    _new_record = false;
    _combo.clear();
    _forget_turns();
    _best_trick.reset();
    _feed.clear();
    _redraw_feed();
    _refresh_overlay();
}

void Freestyle::_forget_turns() {
    for (Axis& a : _axes) a.angle = 0.0;
}

// Null during a replay or a race demo, so the whole step is skipped then: clock, combo window and
// cooldowns stand still and nothing scores.
Drone* Freestyle::_watched() const {
    if (!main || !main->drone || main->replay || main->race_demo) return nullptr;
    return main->drone;
}

// ---- The fixed-rate step ---------------------------------------------------------------------------

void Freestyle::physics_process(double dt) {
    Drone* d = _watched();
    if (!d) return;
    // Resets come before the crash check and the start test, so a reset after a finished session
    // can clear _over and let a new run begin in this same tick.
    _watch_resets(*d);
    _watch_crash(*d);
    if (!_running && !_over && d->armed && !d->on_ground()) _running = true;
    // Returning before the clock is reduced means that time spent crashed costs nothing from the
    // session, and the combo and probe timers wait too.
    if (!_running || _over || d->is_crashed()) {
        _refresh_overlay();
        return;
    }
    _clock -= dt;
    if (_clock <= 0.0) {
        _clock = 0.0;
        // The open combo is paid in first, because _finish_run compares the final score with the
        // record.
        _bank();
        _finish_run();
        _refresh_overlay();
        return;
    }
    _rotations(*d, dt);
    _upside_down(*d, dt);
    _probe_timer -= dt;
    _gap_cool -= dt;
    // Four ticks of 1/60 s leave a rounding crumb of 1/15 s: without the slack the probes would run at 12 Hz.
    if (_probe_timer <= TIMER_SLACK) {
        _probe_timer = PROBE_STEP;
        _probes(*d, PROBE_STEP);
    }
    if (!_combo.empty()) {
        _combo_timer -= dt;
        if (_combo_timer <= 0.0) _bank();
    }
    _refresh_overlay();
}

// The drone's flight time running backwards by more than RESET_DROP is taken as a reset. It
// restarts the session only once that is over; during a run the score and clock carry on.
void Freestyle::_watch_resets(const Drone& d) {
    if (_over && d.flight_time < _last_flight_time - RESET_DROP) restart();
    _last_flight_time = d.flight_time;
}

void Freestyle::_watch_crash(const Drone& d) {
    const bool crashed = d.is_crashed();
    // Only the tick in which the crash begins counts, so a drone lying crashed loses its combo
    // once.
    if (crashed && !_was_crashed) _on_crash();
    _was_crashed = crashed;
}

// Integrates the signed rate on each axis, so rocking to and fro cancels out instead of adding up
// to a turn. A slow spell of up to QUIET_FORGET keeps the progress, which lets a flip hesitate
// midway; a longer one wipes it. Quiet ticks add to the angle but not to spin.
void Freestyle::_rotations(const Drone& d, double dt) {
    const DVec3 w = d.omega();
    const double rates[3] = {w.x, w.y, w.z};
    for (int i = 0; i < 3; ++i) {
        Axis& a = _axes[i];
        a.angle += rates[i] * dt;
        if (std::abs(rates[i]) < QUIET_RATE) {
            a.quiet += dt;
            if (a.quiet > QUIET_FORGET) {
                a.angle = 0.0;
                a.spin = 0.0;
            }
        } else {
            a.quiet = 0.0;
            a.spin += dt;
        }
        if (std::abs(a.angle) >= TURN_SHARE * FULL_TURN) {
            const double s = a.angle > 0.0 ? 1.0 : -1.0;
            // Taking off a full turn rather than the 0.93 share leaves about -25° after a score at
            // 335°, so the next turn in that direction again needs a whole 360°.
            a.angle -= s * FULL_TURN;
            const double duration = a.spin;
            a.spin = 0.0;
            _turn_done(static_cast<AxisId>(i), s, duration, d);
        }
    }
}

// The sign matters only for pitch, where positive is a backflip and negative a frontflip; a loop
// scores the same either way. Yaw is ignored on the ground, where turning in place is no trick.
void Freestyle::_turn_done(AxisId axis, double sign, double duration, const Drone& d) {
    switch (axis) {
        case PITCH_AXIS: {
            const bool loop = glm::length(d.vel()) > LOOP_SPEED && duration > LOOP_SECONDS;
            const TrickRow& t = loop ? POWER_LOOP : (sign > 0.0 ? BACKFLIP : FRONTFLIP);
            _trick(t.label, t.points);
            break;
        }
        case YAW_AXIS:
            if (!d.on_ground()) _trick(PIROUETTE.label, PIROUETTE.points);
            break;
        case ROLL_AXIS:
            _trick(ROLL.label, ROLL.points);
            break;
    }
}

void Freestyle::_upside_down(const Drone& d, double dt) {
    // The height of the drone's own up vector: 1 is level, 0 is on edge, and below -0.6 means
    // tilted by more than about 127°.
    const double up_y = (d.rot_q() * DVec3(0.0, 1.0, 0.0)).y;
    if (up_y < INVERTED_UP_Y && !d.on_ground()) {
        _upside_time += dt;
        if (_upside_time > INVERTED_SECONDS && !_upside_scored) {
            _upside_scored = true;
            _trick(INVERTED.label, INVERTED.points);
        }
    } else if (up_y > 0.0) {
        // Only coming back past the edge rearms the trick. Between -0.6 and 0 the timer merely
        // holds, so wobbling while inverted cannot score twice.
        _upside_time = 0.0;
        _upside_scored = false;
    }
}

// ---- Probes, 15 times a second -------------------------------------------------------------------------

void Freestyle::_probes(const Drone& d, double h) {
    const double alt = _probe(d.pos(), DVec3(0.0, -1.0, 0.0), DOWN_PROBE);
    // Runs before the speed test, since a dive often ends in a pull-out slower than FAST and must
    // still be closed.
    _dive(alt, d.vel());
    if (glm::length(d.vel()) < FAST) {
        _end_proximity();
        return;
    }
    _near_surfaces(d, alt, h);
}

void Freestyle::_dive(double alt, const DVec3& v) {
    if (v.y < DIVE_START_VY && !_diving) {
        _diving = true;
        _dive_peak = alt;
    } else if (_diving && v.y > DIVE_END_VY) {
        _diving = false;
        const double drop = _dive_peak - alt;
        // Both a long drop and a low finish are required. A dive from 23.5 m to 3 m drops 20.5 m,
        // is labelled 20 and earns 164 points.
        if (drop >= DIVE_MIN_DROP && alt < DIVE_MAX_END)
            _trick(UIKit::format("НЫРОК %ld м", whole(drop)),
                   static_cast<int>(whole(drop * DIVE_POINTS_PER_M)));
    }
}

void Freestyle::_near_surfaces(const Drone& d, double alt, double h) {
    const DVec3 v = d.vel();
    const double speed = glm::length(v);
    const DVec3 flat(v.x, 0.0, v.z);
    const DVec3 up(0.0, 1.0, 0.0);
    // The direction of travel, not of the nose, sets the sides, so a drone drifting sideways still
    // has its walls measured across its path. Below FWD_MIN_SPEED the flat velocity is too small
    // to normalize reliably and the nose is used.
    const DVec3 fwd = glm::length(flat) > FWD_MIN_SPEED ? glm::normalize(flat)
                                                        : glm::normalize(d.rot_q() * DVec3(0.0, 0.0, -1.0));
    const DVec3 across = glm::cross(fwd, up);
    // Straight up or down the side is the drone's own right.
    const DVec3 side = glm::length(across) > 1e-6 ? glm::normalize(across) : d.rot_q() * DVec3(1.0, 0.0, 0.0);
    const double up_d = _probe(d.pos(), up, SIDE_PROBE);
    const double l_d = _probe(d.pos(), side, SIDE_PROBE);
    const double r_d = _probe(d.pos(), -side, SIDE_PROBE);
    // A gap is either a low passage, with ceiling and floor both within 4 m, or a narrow one, with
    // both walls within 3 m. The cooldown stops one long tunnel from paying at each probe.
    if (_gap_cool <= 0.0 &&
        ((up_d < GAP_CEILING && alt < GAP_FLOOR) || (l_d < GAP_WALLS && r_d < GAP_WALLS))) {
        _gap_cool = GAP_COOL;
        _trick(GAP.label, GAP.points);
    }
    // The floor is left out, so skimming open ground earns no proximity points.
    const double near = std::min({up_d, l_d, r_d});
    if (near < NEAR) {
        _prox_time += h;
        // Pay grows with speed and closeness: at 10 m/s and 1.5 m from a wall it is (40 + 30) ×
        // 1.0, or 70 points a second.
        _prox_points += h * (PROX_BASE + PROX_PER_MPS * speed) * (NEAR - near);
    } else {
        _end_proximity();
    }
}

// Pays the stretch as one trick if it was long and rich enough, and clears it in either case, so
// short brushes do not add up.
void Freestyle::_end_proximity() {
    if (_prox_time > PROX_MIN_SECONDS && _prox_points > PROX_MIN_POINTS)
        _trick(UIKit::format("ПРОКСИМИТИ %.1f с", _prox_time), static_cast<int>(whole(_prox_points)));
    _prox_time = 0.0;
    _prox_points = 0.0;
}

// Distance from p to the first collision hit along dir, or length when nothing is met. Dir must
// have unit length, as it is scaled by length.
double Freestyle::_probe(const DVec3& p, const DVec3& dir, double length) const {
    if (const CollisionWorld* space = tree() ? CollisionWorld::of(tree()) : nullptr) {
        if (auto hit = space->ray_cast(Vec3(p), Vec3(p + dir * length), MapCollision::LAYER))
            return glm::distance(DVec3(hit->point), p);
    }
    // Terrain and water are height functions that only a downward probe can use, so the other
    // directions end here.
    if (dir.y >= -0.5) return length;
    // An empty ground function is flat ground at 0, as the flight model takes it.
    double g = main && main->drone && main->drone->ground_func ? main->drone->ground_func(p.x, p.z) : 0.0;
    if (main && main->map_meta.water_func) g = std::max(g, main->map_meta.water_func(p.x, p.z));
    // A point below the surface gives 0 rather than a negative height.
    return std::clamp(p.y - g, 0.0, length);
}

// ---- Tricks, combos and the run ------------------------------------------------------------------------

double Freestyle::_combo_sum() const {
    double sum = 0.0;
    for (const Trick& t : _combo) sum += t.points;
    return sum;
}

void Freestyle::_trick(const std::string& name, int pts) {
    _combo.push_back({name, pts});
    // Each trick reopens the full window, so a combo lasts as long as tricks keep coming.
    _combo_timer = COMBO_WINDOW;
    _feed_push(UIKit::format("%s  +%d", name.c_str(), pts), UIKit::C_AMBER_HI);
    // The new trick is already in the list, so the first beeps at 2020 Hz and each further one 120
    // Hz higher.
    beep(1, BEEP_BASE_HZ + BEEP_STEP_HZ * static_cast<double>(_combo.size()));
    // Compared without the multiplier and kept even if the combo is later lost; on a tie the
    // earlier trick stays.
    if (!_best_trick || pts > _best_trick->points) _best_trick = Trick{name, pts};
}

void Freestyle::_bank() {
    if (_combo.empty()) return;
    const double mult = multiplier(_combo.size());
    // The multiplier applies to the sum of the whole combo: a backflip and a roll give (120 + 100)
    // × 1.5 = 330.
    const long points = whole(_combo_sum() * mult);
    score += static_cast<double>(points);
    if (_combo.size() > 1) _feed_push(UIKit::format("КОМБО ×%.1f  =  %ld", mult, points), UIKit::C_OK);
    _combo.clear();
}

void Freestyle::_on_crash() {
    // Closes the proximity stretch first, so that its points join the combo and are lost with it
    // instead of opening a new one after the crash.
    _end_proximity();
    if (!_combo.empty()) {
        const long lost = whole(_combo_sum() * multiplier(_combo.size()));
        _feed_push(UIKit::format("КОМБО ПОТЕРЯНО (−%ld)", lost), UIKit::C_WARN);
        _combo.clear();
    }
    _forget_turns();
}

void Freestyle::_finish_run() {
    _over = true;
    _running = false;
    // Decided before best is overwritten below. Equalling the record is not a new one.
    _new_record = score > best;
    if (_new_record) {
        best = score;
        if (Settings* s = Settings::instance()) s->setv(record_key(main ? main->_map_id : 0), whole(score));
        beep(3, RECORD_BEEP_HZ);
    }
    if (_result_label) _result_label->set_text(result_text());
    if (_result) _result->show();
}

// ---- Overlay ---------------------------------------------------------------------------------------------

std::string Freestyle::score_line() const {
    return UIKit::format("%ld", whole(score));
}

std::string Freestyle::clock_line() const {
    const bool waiting = !_running && !_over;
    const std::string clock = waiting ? clock_text(SESSION) + " · старт со взлётом" : clock_text(_clock);
    return UIKit::format("%s   ·   рекорд %ld", clock.c_str(), whole(best));
}

std::string Freestyle::combo_line() const {
    if (_combo.empty()) return "";
    return UIKit::format("%ld × %.1f", whole(_combo_sum()), multiplier(_combo.size()));
}

bool Freestyle::result_shown() const {
    return _result && _result->is_visible();
}

std::string Freestyle::result_text() const {
    const std::string best_label = _best_trick ? _best_trick->label : "—";
    return "СЕССИЯ ОКОНЧЕНА\n\n" +
           UIKit::format("Очки: %ld%s\n", whole(score), _new_record ? "   ★ НОВЫЙ РЕКОРД" : "") +
           "Лучший трюк: " + best_label + "\n" + UIKit::format("Рекорд карты: %ld\n\n", whole(best)) +
           "R — новая сессия · V — повтор полёта";
}

void Freestyle::_build_overlay() {
    _layer = add_child(std::make_unique<UILayer>(LAYER, "FreestyleOverlay"));
    auto* root = UIKit::overlay_root(_layer, "Freestyle");

    auto* info = UIKit::vbox(root, 2);
    info->set_mouse_filter(MouseFilter::Ignore);
    info->set_anchors(1.0f, 0.0f, 1.0f, 0.0f);
    // Both anchors sit on the right edge, so the block spans from 444 to 24 units left of it.
    info->set_offsets(-INFO_WIDTH - INFO_MARGIN, INFO_MARGIN, -INFO_MARGIN, INFO_MARGIN);
    outlined(UIKit::caps(info, "ФРИСТАЙЛ", UIKit::fs(13)), HAlign::Right);
    _score_label = outlined(UIKit::text_px(info, "0", UIKit::fs(44), UIKit::C_TEXT, "title"), HAlign::Right);
    _clock_label = outlined(UIKit::text_px(info, "", UIKit::fs(14)), HAlign::Right);
    _combo_label =
        outlined(UIKit::text_px(info, "", UIKit::fs(18), UIKit::C_AMBER_HI, "bold"), HAlign::Right);

    auto* feed = UIKit::vbox(root, 4);
    feed->set_mouse_filter(MouseFilter::Ignore);
    feed->set_alignment(BoxContainer::Align::End);
    feed->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
    feed->set_offsets(-FEED_WIDTH / 2, -FEED_BOTTOM - 4 * UIKit::fs(30), FEED_WIDTH / 2, -FEED_BOTTOM);
    for (size_t i = 0; i < FEED_LINES; ++i) {
        Label* l = UIKit::text_px(feed, "", UIKit::fs(22), UIKit::C_AMBER_HI, "title");
        // The labels are created once and reused; _redraw_feed fills them by index and hides the
        // spare ones.
        _feed_labels.push_back(outlined(l, HAlign::Center));
        l->hide();
    }

    UIKit::CenterPanel centre = UIKit::center_panel(RESULT_WIDTH);
    centre.center_root->set_mouse_filter(MouseFilter::Ignore);
    centre.panel->set_theme_type_variation("GlassPanel");
    centre.panel->set_mouse_filter(MouseFilter::Ignore);
    _result_label = UIKit::text_px(centre.panel, "", UIKit::fs(16));
    _result_label->set_horizontal_alignment(HAlign::Center);
    _result_layer = add_child(std::make_unique<UILayer>(RESULT_LAYER, "FreestyleResult"));
    // The panel is set up before this point because the move hands centre.center_root over to the
    // tree.
    _result = UIKit::overlay_root(_result_layer, "Result")->add(std::move(centre.center_root));
    _result->hide();
}

void Freestyle::_refresh_overlay() {
    // One test covers the labels and the result panel too, as _build_overlay creates them all
    // together.
    if (!_layer) return;
    _score_label->set_text(score_line());
    _clock_label->set_text(clock_line());
    _combo_label->set_text(combo_line());
    if (!_over && _result->is_visible()) _result->hide();
}

void Freestyle::_feed_push(const std::string& text, const Color& color) {
    // The oldest line gives way, which keeps the feed within the number of labels.
    if (_feed.size() >= FEED_LINES) _feed.erase(_feed.begin());
    _feed.push_back({text, color, 0.0});
    _redraw_feed();
}

void Freestyle::_redraw_feed() {
    for (size_t i = 0; i < _feed_labels.size(); ++i) {
        Label* l = _feed_labels[i];
        if (i >= _feed.size()) {
            l->hide();
            continue;
        }
        const FeedLine& line = _feed[i];
        l->set_text(line.text);
        l->add_color_override("font_color", line.color);
        // Negative while the line is still held, which the clamp turns into full opacity; it then
        // reaches 1 after FEED_FADE seconds.
        const double fade = (line.age - FEED_HOLD) / FEED_FADE;
        l->set_alpha(static_cast<float>(std::clamp(1.0 - fade, 0.0, 1.0)));
        l->show();
    }
}

void Freestyle::process(double dt) {
    if (_feed.empty()) return;
    for (FeedLine& line : _feed) line.age += dt;
    // Lines leave at the age where their opacity reaches zero, so none vanishes while still
    // visible.
    std::erase_if(_feed, [](const FeedLine& l) { return l.age >= FEED_HOLD + FEED_FADE; });
    _redraw_feed();
}

}  // namespace kestro
