#include "scripts/quad_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "scripts/map_collision.h"

namespace kestro {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double RHO_SCALE_HEIGHT = 8500.0;                 // m
const double WIND_PROFILE_K = 1.0 / std::log(10.0 / 0.12);  // the log profile is 1 at 10 m

double clampd(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

DVec3 clamp_each(const DVec3& v, double limit) {
    return {clampd(v.x, -limit, limit), clampd(v.y, -limit, limit), clampd(v.z, -limit, limit)};
}

// Zero times a finite value is zero, times an infinity or NaN it is NaN: one test for all values.
template <typename... T>
bool all_finite(T... v) {
    return ((v * 0.0) + ...) == 0.0;
}

bool finite(const DVec3& v) {
    return all_finite(v.x, v.y, v.z);
}

// A smooth window: 1 at the middle of lo..hi, falling to 0 a little beyond both ends.
struct Bump {
    double mid, inv_half;
    constexpr Bump(double lo, double hi, double width)
        : mid((lo + hi) * 0.5), inv_half(1.0 / std::max((hi - lo) * 0.5 + 0.35 * width, 0.001)) {}
    double operator()(double x) const {
        double d = std::abs(x - mid) * inv_half;
        return clampd(1.0 - d * d, 0.0, 1.0);
    }
};
constexpr Bump VRS_DESCENT(1.2, 5.5, 2.0);  // sink speeds that feed the vortex ring
constexpr Bump PROP_WASH(3.0, 12.0, 4.0);   // airspeeds at which trailing rotors meet the wash

// The extra lift of a rotor disc close to the ground.
double ground_effect(double height, double h_ge) {
    if (height >= h_ge) return 1.0;
    return 1.0 + 0.12 * std::pow(clampd(1.0 - std::max(height, 0.0) / h_ge, 0.0, 1.0), 1.6);
}

double translational_lift(double airspeed) {
    return 1.0 + 0.07 * clampd((airspeed - 3.0) * 0.1, 0.0, 1.0);
}

double lag_factor(double h, double tau) {
    return 1.0 - std::exp(-h / tau);
}

// The mixer's thrust per unit of roll or pitch torque, and per unit of yaw torque.
double mix_arm_gain(double arm_a) {
    return 1.0 / (4.0 * arm_a);
}
double mix_yaw_gain(double kq) {
    return 1.0 / (4.0 * std::max(kq, 0.0001));
}

// How far a random walk with time constant tau moves toward its fresh draw in h seconds.
double walk_factor(double h, double tau) {
    return clampd(h / std::max(tau, 0.001), 0.0, 1.0);
}

// Taylor coefficients, highest power first: sin x = x * P(x^2), cos x = Q(x^2).
constexpr double SIN_SERIES[] = {
    1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0, 1.0};
constexpr double COS_SERIES[] = {-1.0 / 87178291200.0,
                                 1.0 / 479001600.0,
                                 -1.0 / 3628800.0,
                                 1.0 / 40320.0,
                                 -1.0 / 720.0,
                                 1.0 / 24.0,
                                 -0.5,
                                 1.0};

// The last Terms terms of a series in x^2, highest power first.
template <size_t Terms, size_t N>
double series_tail(double x2, const double (&k)[N]) {
    double p = 0.0;
    for (size_t i = N - Terms; i < N; ++i) p = p * x2 + k[i];
    return p;
}

// The last five terms of a series in x^2 by Estrin's scheme: its two halves are worked at once, so the
// attitude turn that waits for it waits less.
template <size_t N>
double series_tail5(double x2, const double (&k)[N]) {
    const double* a = k + N - 5;  // a[0] x^8 + a[1] x^6 + a[2] x^4 + a[3] x^2 + a[4]
    const double x4 = x2 * x2;
    return (a[4] + a[3] * x2) + x4 * ((a[2] + a[1] * x2) + a[0] * x4);
}

// sin(x) / x and cos x from x^2, exact to rounding for |x| <= 0.6 and far cheaper than the library's.
// Below |x| = 0.0158 (the half turn of a substep under about 1300 deg/s) five terms of each already are.
void small_sinc_cos(double x2, double& sinc, double& c) {
    if (x2 <= 2.5e-4) {
        sinc = series_tail5(x2, SIN_SERIES);
        c = series_tail5(x2, COS_SERIES);
    } else {
        sinc = series_tail<std::size(SIN_SERIES)>(x2, SIN_SERIES);
        c = series_tail<std::size(COS_SERIES)>(x2, COS_SERIES);
    }
}

// q / |q|: a quaternion a few roundings off unit length needs one Newton step, no root or division.
glm::dquat unit(const glm::dquat& q) {
    const double n2 = glm::dot(q, q);
    if (std::abs(n2 - 1.0) > 1e-8) return glm::normalize(q);
    return q * (1.5 - 0.5 * n2);
}

void small_sin_cos(double x, double& s, double& c) {
    small_sinc_cos(x * x, s, c);
    s *= x;
}

// Layers of the ziggurat for normal deviates (128 strips of equal area under the bell curve).
struct ZigguratTables {
    static constexpr double R = 3.442619855899;  // where the tail begins
    static constexpr double AREA = 9.91256303526217e-3;
    static constexpr double M = 2147483648.0;
    std::array<int64_t, 128> k{};
    std::array<double, 128> w{}, f{};

    ZigguratTables() {
        double d = R, t = R;
        double q = AREA / std::exp(-0.5 * d * d);
        k[0] = static_cast<int64_t>((d / q) * M);
        k[1] = 0;
        w[0] = q / M;
        w[127] = d / M;
        f[0] = 1.0;
        f[127] = std::exp(-0.5 * d * d);
        for (int i = 126; i >= 1; --i) {
            d = std::sqrt(-2.0 * std::log(AREA / d + std::exp(-0.5 * d * d)));
            k[i + 1] = static_cast<int64_t>((d / t) * M);
            t = d;
            f[i] = std::exp(-0.5 * d * d);
            w[i] = d / M;
        }
    }
};

const ZigguratTables ZIGGURAT;

}  // namespace

QuadPhysics::QuadPhysics()
    : _box(std::make_unique<BoxQuery>(Vec3(0.1f), MapCollision::LAYER)),
      _rng((uint64_t(global_rng().next_u32()) << 32) | global_rng().next_u32()) {
    configure_geometry();
}

void QuadPhysics::configure_geometry() {
    // A hand-edited preset can carry zeros or worse; the body must keep a mass and a size.
    for (const ParamRange& p : GEOMETRY_RANGES) {
        double& v = this->*p.member;
        v = std::isfinite(v) ? clampd(v, p.lo, p.hi) : p.fallback;
    }
    _arm_a = arm_r * 0.70710678;
    for (int i = 0; i < 4; ++i) {
        _rotor_x[i] = MOTOR_X[i] * _arm_a;
        _rotor_z[i] = MOTOR_Z[i] * _arm_a;
    }
    inertia = DVec3(0.56, 0.33, 0.56) * mass * arm_r * arm_r;
    _inv_inertia = 1.0 / inertia;
    _disk_area = 4.0 * M_PI * prop_r * prop_r * 0.85;
    double prop_mass = 1.24 * prop_r * prop_r;
    _prop_inertia = prop_mass * prop_r * prop_r / 3.0;
    _omega_max = rpm_max * TWO_PI / 60.0;
    _tmax_motor = mass * GRAVITY * twr / 4.0;
    double reach = _arm_a + prop_r;
    _half = DVec3(reach, clampd(0.35 * reach, 0.02, 0.08), reach);
    _box->set_half_extents(Vec3(_half));
    _max_torque_rp = 2.0 * _tmax_motor * _arm_a;
    _max_torque_yaw = 2.0 * kq * _tmax_motor;
}

void QuadPhysics::reset() {
    pos = spawn_pos;
    rot_q = glm::angleAxis(spawn_yaw, DVec3(0.0, 1.0, 0.0));
    for (const ValueReset& r : VALUE_RESETS) this->*r.member = r.value;
    for (const MotorsReset& r : MOTORS_RESETS) (this->*r.member).fill(r.value);
    for (DVec3 QuadPhysics::*v : ZERO_RESETS) this->*v = DVec3(0.0);
    _p_prev = spawn_pos;
    _ray_hit_y = -1e9;
    is_crashed = false;
    in_water = false;
    on_ground = true;
    _was_ground = true;
    _had_air = false;
    low_battery = false;
    voltage = _cells() * CELL_FULL;
    _t = 0.0;
    _wind_dir = global_rng().randf() * TWO_PI;
    _wind_dir_cos = std::cos(_wind_dir);
    _wind_dir_sin = std::sin(_wind_dir);
    _waves_t = -1.0;
    ev_crash = ev_strike = ev_land = false;
}

int QuadPhysics::substep_count(double h) {
    if (!(h > 0.0)) return 0;  // a NaN length too
    h = std::min(h, MAX_STEP);
    // The small margin keeps 1/60 s at 10 substeps despite rounding in the division.
    return std::max(1, static_cast<int>(std::ceil(h / MAX_SUBSTEP - 1e-9)));
}

const QuadPhysics::StepFactors& QuadPhysics::_step_factors(double h, bool armed) {
    double motor_tau_now = realism ? motor_tau : 0.002;
    double tau = armed ? std::max(motor_tau_now, 0.0008) : 0.28;
    // A fixed tick rate gives the same factors step after step.
    if (h == _factors.h && tau == _factors_motor_tau && d_lpf_hz == _factors_lpf_hz) return _factors;
    _factors_motor_tau = tau;
    _factors_lpf_hz = d_lpf_hz;
    _factors = {h,
                1.0 / h,
                lag_factor(h, tau),
                lag_factor(h, 0.35),
                1.0 - std::exp(-h * TWO_PI * d_lpf_hz),
                1.0 - std::exp(-h * TWO_PI * ITERM_RELAX_HZ),
                std::sqrt(h * 600.0),
                walk_factor(h, 0.11),
                walk_factor(h, 0.45),
                0.05 / std::max(h, 1e-5),
                lag_factor(h, 0.2),
                lag_factor(h, 0.45),
                std::exp(-4.0 * h),
                std::exp(-3.0 * h),
                lag_factor(h, SAG_TAU)};
    return _factors;
}

QuadPhysics::Mode QuadPhysics::parse_mode(std::string_view name) {
    return name == "acro" ? Mode::Acro : name == "horizon" ? Mode::Horizon : Mode::Angle;
}

void QuadPhysics::step(double h, const Sticks& sticks, bool armed, Mode mode) {
    _ray_cached = false;
    ev_crash = ev_strike = ev_land = false;
    ev_damage.clear();
    // A fixed tick rate asks the same question step after step.
    if (!(h == _count_h)) {
        _count_h = h;
        _count_n = substep_count(h);
    }
    const int n = _count_n;
    if (n == 0) return;
    _repair_non_finite();  // before the step's own terms are taken from the state
    const StepFactors& f = _step_factors(std::min(h, MAX_STEP) / n, armed);
    _take_step_params();
    StepInput in = _step_input(sticks, armed, mode);
    // The charge moves by parts per million within a step: its share of the resistance is taken once.
    _ir_depletion = _depletion_share(1.0 - soc);
    if (wind_speed > 0.01 && (_waves_t != _t || _wave_step != f.h)) _waves_start(f.h);
    for (int i = 0; i < n; ++i) {
        if (i > 0) _repair_non_finite();  // every substep starts from a finite state
        _substep(f, in);
    }
}

inline bool QuadPhysics::_state_finite() const {
    // A sum is finite only when every term is (or overflows, which the repair then finds harmless).
    // Four running sums side by side: the test costs a few vector additions, not a long chain.
    std::array<double, 4> lane{rot_q.w, rot_q.x, rot_q.y, rot_q.z};
    auto add3 = [&](const DVec3& v) {
        lane[0] += v.x;
        lane[1] += v.y;
        lane[2] += v.z;
    };
    add3(pos);
    for (DVec3 QuadPhysics::*v : ZERO_RESETS) add3(this->*v);
    for (const MotorsReset& r : MOTORS_RESETS)
        for (int i = 0; i < 4; ++i) lane[i] += (this->*r.member)[i];
    for (size_t i = 0; i < VALUE_RESETS.size(); ++i) lane[i % 4] += this->*VALUE_RESETS[i].member;
    lane[3] += voltage;
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) * 0.0 == 0.0;
}

inline void QuadPhysics::_repair_non_finite() {
    if (!_state_finite()) [[unlikely]]
        _repair_state();
}

void QuadPhysics::_repair_state() {
    _guard_pose();
    for (const ValueReset& r : VALUE_RESETS)
        if (!std::isfinite(this->*r.member)) this->*r.member = r.value;
    for (const MotorsReset& r : MOTORS_RESETS)
        for (double& m : this->*r.member)
            if (!std::isfinite(m)) m = r.value;
    for (DVec3 QuadPhysics::*v : ZERO_RESETS)
        if (!finite(this->*v)) this->*v = DVec3(0.0);
    if (!std::isfinite(voltage)) voltage = _cells() * CELL_FULL;
}

void QuadPhysics::_take_step_params() {
    // The density's series stays exact to rounding within metres of the height it was last taken at.
    const double height = std::max(pos.y, 0.0);
    if (std::abs(height - _rho_height) > 4.0) {
        _rho_height = height;
        _rho_base = RHO0 * std::exp(height * (-1.0 / RHO_SCALE_HEIGHT));
    }
    const double cells = _cells();
    _params = {1.0 / mass,
               1.0 / std::max(mass * GRAVITY, 0.01),
               1.0 / cells,
               1.0 / (cells * CELL_FULL),
               1.0 / std::max(batt_capacity, 1.0),
               6.0 * prop_r + 0.18,
               _omega_max / TWO_PI * prop_pitch,
               mix_arm_gain(_arm_a),
               mix_yaw_gain(kq)};
}

double QuadPhysics::_depletion_share(double used) {
    // 0.85 used^2.2 = its value at the last exactly taken point times (1 + r)^2.2, by five terms of its
    // series: the share is added to 1, so the series serves while the first term left out, below
    // 0.007 r^5 of the share, stays under that sum's rounding.
    const double r = (used - _depletion_base) / _depletion_base;
    const double r2 = r * r;
    if (!(std::abs(r) <= 0.1 && _depletion_at_base * 0.007 * r2 * r2 * std::abs(r) <= 1e-17)) {
        _depletion_base = used;
        _depletion_at_base = 0.85 * std::pow(used, 2.2);
        return _depletion_at_base;
    }
    return _depletion_at_base * (1.0 + r * (2.2 + r * (1.32 + r * (0.088 + r * -0.0176))));
}

double QuadPhysics::_throttle_command(double stick) {
    // A resting throttle stick gives the same command step after step: no power function for it.
    const ThrottleKey key{stick, throttle_mid, throttle_expo};
    if (!(key == _throttle_seen)) {
        _throttle_seen = key;
        _throttle_seen_cmd = throttle_curve(stick);
    }
    return _throttle_seen_cmd;
}

QuadPhysics::StepInput QuadPhysics::_step_input(const Sticks& sticks, bool armed, Mode mode) {
    StepInput in;
    in.sticks = sticks;
    in.armed = armed;
    in.mode = mode;
    // The sticks hold still through a step, so their curves are read once per step.
    in.t_cmd = armed ? std::max(_throttle_command(clampd(sticks.throttle, 0.0, 1.0)), IDLE_CMD) : 0.0;
    in.curve_rate = -DVec3(apply_rates_curve(sticks.pitch, rate_rc, rate_super, rate_expo),
                           apply_rates_curve(sticks.yaw, rate_rc_yaw, rate_super_yaw, rate_expo_yaw),
                           apply_rates_curve(sticks.roll, rate_rc, rate_super, rate_expo));
    _take_max_rates();
    in.inv_max_rate = _inv_max_rate;
    return in;
}

void QuadPhysics::_take_max_rates() {
    const RateParams rates{rate_rc,        rate_super,    rate_expo,     rate_rc_yaw,
                           rate_super_yaw, rate_expo_yaw, angle_max_rate};
    if (rates == _rates_seen) return;
    _rates_seen = rates;
    double full_rp =
        std::max(std::abs(apply_rates_curve(1.0, rate_rc, rate_super, rate_expo)), angle_max_rate);
    double full_yaw = std::max(std::abs(apply_rates_curve(1.0, rate_rc_yaw, rate_super_yaw, rate_expo_yaw)),
                               angle_max_rate);
    _max_rate = DVec3(full_rp, full_yaw, full_rp);
    _inv_max_rate = 1.0 / glm::max(glm::abs(_max_rate), DVec3(1.0));
}

void QuadPhysics::_substep(const StepFactors& f, const StepInput& in) {
    const double h = f.h;
    _t += h;
    if (wind_speed > 0.01) _waves_advance();
    if (is_crashed) {
        _wreck_step(f);
        return;
    }
    const DMat3 R = _attitude();
    double surface = _surface_below();
    double h_agl = pos.y - std::max(surface, _water_level(pos.x, pos.z));

    double rest = _exact_collision() ? _half.y : GROUND_CLEARANCE;
    on_ground = pos.y - surface <= rest + 0.008;
    if (on_ground && _had_air && !_was_ground) ev_land = true;
    _was_ground = on_ground;
    if (!on_ground) _had_air = true;

    double rho = _air_density();
    DVec3 wind = _wind_at(h_agl, f.wind_turb_k);
    DVec3 vb = glm::transpose(R) * (vel - wind);
    double v_h = std::sqrt(vb.x * vb.x + vb.z * vb.z);

    double v_r = clampd(voltage * _params.inv_full_pack, 0.45, 1.05);
    double tf = rho * (1.0 / RHO0) * v_r * v_r;

    const double t_cmd = in.t_cmd;
    throttle_val = t_cmd;

    double ge = ground_effect(h_agl, _params.ground_effect_h);
    double etl = realism ? translational_lift(v_h) : 1.0;

    double vrs_before = vrs;
    _update_vrs_and_turbulence(f, h_agl, t_cmd, v_h, vb.y, in.armed);
    double lift = ge * etl * (1.0 - 0.32 * vrs);
    double tf_eff = tf * lift;

    // The torque ceilings follow ground effect, translational lift and the vortex ring: tf_eff / max(tf,
    // 1e-6).
    const double ceiling_k = tf >= 1e-6 ? lift : tf_eff * 1e6;
    _run_controller(f, in, R, ceiling_k, tf_eff, vrs_before);
    RotorLoads loads = _run_motors(f, R, vb, v_h, h_agl, ge, tf, rho);
    _angular_dynamics(h, loads);
    const DMat3 R2 = _attitude();
    double v_i = _linear_dynamics(h, R2, vb, v_h, loads.force, rho);

    double bend = prop_damage[0] + prop_damage[1] + prop_damage[2] + prop_damage[3];
    vibe = clampd(motor_mean * (0.45 + 0.5 * bend) + 1.1 * vrs + 0.004 * glm::length(_turb), 0.0, 2.0);
    _collide(R2, false);
    _battery(h, f.sag_k, thrust_n, v_i, in.armed);
}

inline const QuadPhysics::DMat3& QuadPhysics::_attitude() {
    // The turn of one substep is the attitude the next one starts from.
    if (rot_q != _attitude_q) {
        _attitude_q = rot_q;
        _attitude_R = glm::mat3_cast(rot_q);
    }
    return _attitude_R;
}

inline double QuadPhysics::_air_density() const {
    const double d = (std::max(pos.y, 0.0) - _rho_height) * (-1.0 / RHO_SCALE_HEIGHT);
    // Within a step the height moves by metres, a tiny part of the scale height: a short series is exact
    // to rounding there.
    if (std::abs(d) > 0.002) return RHO0 * std::exp(std::max(pos.y, 0.0) * (-1.0 / RHO_SCALE_HEIGHT));
    return _rho_base * (1.0 + d * (1.0 + d * (0.5 + d * (1.0 / 6.0 + d * (1.0 / 24.0)))));
}

inline void QuadPhysics::_update_vrs_and_turbulence(const StepFactors& f, double h_agl, double t_cmd,
                                                    double v_h, double vb_y, bool armed) {
    double target = 0.0;
    if (realism && armed && t_cmd > 0.001 && h_agl > 0.9) {
        double w_v = VRS_DESCENT(-vb_y);
        double w_h = clampd(1.0 - v_h * 0.2, 0.0, 1.0);
        double w_t = clampd(1.15 - 2.2 * t_cmd, 0.0, 1.0);
        target = clampd(w_v * w_h * w_t, 0.0, 1.0);
    }
    vrs += (target - vrs) * f.vrs_k;

    double level = 0.0;
    if (realism && armed) {
        double tn = thrust_n * _params.inv_weight;
        double wash = 55.0 * std::min(tn, 2.5) * clampd(1.0 - v_h * (1.0 / 9.0), 0.0, 1.0);
        if (on_ground) wash *= 0.25;
        level = 260.0 * vrs * vrs + wash;
    }
    _turb = _walk(_turb, level, f.turb_k);
}

inline QuadPhysics::RotorLoads QuadPhysics::_run_motors(const StepFactors& f, const DMat3& R, const DVec3& vb,
                                                        double v_h, double h_agl, double ge, double tf,
                                                        double rho) {
    _spin_motors(f.motor_k);
    const RotorFlow flow = _rotor_flow(vb);
    const Motors thrust = _rotor_thrust(flow, R, vb, v_h, h_agl, ge, tf);
    RotorLoads loads = _rotor_loads(flow, thrust, rho);
    _heat_motors(f.h, v_h);
    if (prop_strike > 0.0) prop_strike = std::max(0.0, prop_strike - f.h);
    motor_mean = (motors[0] + motors[1] + motors[2] + motors[3]) * 0.25;
    thrust_n = thrust[0] + thrust[1] + thrust[2] + thrust[3];
    return loads;
}

inline void QuadPhysics::_spin_motors(double motor_k) {
    const bool striking = prop_strike > 0.0;
    for (int i = 0; i < 4; ++i) {
        const double target = striking || motor_health[i] <= 0.0 ? 0.0 : motor_cmd[i];
        motors[i] += (target - motors[i]) * motor_k;
    }
}

inline QuadPhysics::RotorFlow QuadPhysics::_rotor_flow(const DVec3& vb) const {
    // The body's turn adds omega x r at each rotor; r.y is the same for all four.
    const DVec3 w = omega;
    const double spin_x = vb.x - w.z * PROP_H, spin_z = vb.z + w.x * PROP_H;
    RotorFlow flow;
    for (int i = 0; i < 4; ++i) {
        const double rx = _rotor_x[i], rz = _rotor_z[i];
        flow.x[i] = spin_x + w.y * rz;
        flow.y[i] = vb.y + w.z * rx - w.x * rz;
        flow.z[i] = spin_z - w.y * rx;
        flow.h[i] = std::sqrt(flow.x[i] * flow.x[i] + flow.z[i] * flow.z[i]);
    }
    return flow;
}

inline QuadPhysics::Motors QuadPhysics::_rotor_thrust(const RotorFlow& flow, const DMat3& R, const DVec3& vb,
                                                      double v_h, double h_agl, double ge, double tf) const {
    const double t_full = _tmax_motor * tf * (1.0 - 0.32 * vrs);
    Motors air{ge, ge, ge, ge};
    if (realism) {
        const double pitch_speed_k = _params.pitch_speed_k;
        const double wash = v_h > 1.0 ? 1.0 - 0.07 * PROP_WASH(v_h) : 1.0;
        for (int i = 0; i < 4; ++i) {
            // A climbing rotor loses thrust to its own inflow, a sinking one gains a little.
            const double v_pitch = std::max(motors[i] * pitch_speed_k, 0.5);
            const double inflow = clampd(1.0 - 0.85 * flow.y[i] / v_pitch, 0.0, 1.1);
            // A rotor trailing the centre flies through the wash of the leading ones.
            const bool trailing = _rotor_x[i] * vb.x + _rotor_z[i] * vb.z < 0.0;
            air[i] = inflow * translational_lift(flow.h[i]) * (trailing ? wash : 1.0);
        }
        _rotor_ground_effect(R, h_agl, air);
    }
    Motors thrust;
    for (int i = 0; i < 4; ++i) {
        const double m = motors[i];
        const double heat = 1.0 - clampd((motor_temp[i] - 100.0) * (1.0 / 60.0), 0.0, 0.35);
        // The speed and the airflow come last in the substep: the other factors are multiplied first.
        thrust[i] = m * m * (air[i] * (t_full * heat * (1.0 - 0.14 * prop_damage[i]) * motor_health[i]));
    }
    return thrust;
}

void QuadPhysics::_rotor_ground_effect(const DMat3& R, double h_agl, Motors& air) const {
    const double h_ge = _params.ground_effect_h;
    // No rotor reaches further from the body origin than this: high up, none feels the ground.
    if (h_agl > h_ge + _arm_a * 1.5 + PROP_H) return;
    for (int i = 0; i < 4; ++i) {
        const double rotor_height = h_agl + R[0].y * _rotor_x[i] + R[1].y * PROP_H + R[2].y * _rotor_z[i];
        air[i] *= ground_effect(rotor_height, h_ge);
    }
}

inline QuadPhysics::RotorLoads QuadPhysics::_rotor_loads(const RotorFlow& flow, const Motors& thrust,
                                                         double rho) const {
    RotorPull pull{};
    for (int i = 0; i < 4; ++i) {
        const double T = thrust[i];
        pull.tx[i] = -_rotor_z[i] * T;
        pull.ty[i] = kq * T * MOTOR_DIR[i];
        pull.tz[i] = _rotor_x[i] * T;
    }
    if (realism) _add_edgewise_loads(flow, thrust, rho, pull);
    // Summed in pairs: the rotors' loads are the last thing the body's turn waits for.
    auto sum = [](const Motors& v) { return (v[0] + v[1]) + (v[2] + v[3]); };
    RotorLoads loads;
    loads.torque = DVec3(sum(pull.tx), sum(pull.ty), sum(pull.tz));
    loads.force = DVec3(sum(pull.fx), 0.0, sum(pull.fz));
    const double spin_k = _prop_inertia * _omega_max;
    for (int i = 0; i < 4; ++i) loads.spin_momentum += -MOTOR_DIR[i] * spin_k * motors[i];
    return loads;
}

inline void QuadPhysics::_add_edgewise_loads(const RotorFlow& flow, const Motors& thrust, double rho,
                                             RotorPull& pull) const {
    const double inv_2rho_area = 1.0 / std::max(2.0 * rho * _disk_area / 4.0, 1e-6);
    const double flap_k_arm = flap_k * arm_r;
    for (int i = 0; i < 4; ++i) {
        // A rotor in nearly still air feels neither force: chosen rather than branched, so rotors pair up.
        const bool edgewise = flow.h[i] > 0.05;
        const double T = thrust[i], vrh = flow.h[i];
        const double vi = std::sqrt(std::max(T, 0.0) * inv_2rho_area);
        // H-force against the rotor's edgewise airflow: T * 0.6 * vrh / (2 (vrh + 3 vi)) along -vr/vrh.
        const double k = edgewise ? -0.3 * T / (vrh + 3.0 * vi) : 0.0;
        const double fx = flow.x[i] * k, fz = flow.z[i] * k;
        pull.fx[i] = fx;
        pull.fz[i] = fz;
        // Its moment r x F, and blade flapping against the same airflow.
        const double flap = edgewise ? flap_k_arm * T : 0.0;
        pull.tx[i] += PROP_H * fz - clampd(flow.z[i], -45.0, 45.0) * flap;
        pull.ty[i] += _rotor_z[i] * fx - _rotor_x[i] * fz;
        pull.tz[i] += -PROP_H * fx + clampd(flow.x[i], -45.0, 45.0) * flap;
    }
}

inline void QuadPhysics::_heat_motors(double h, double v_h) {
    const double cooling = 0.02 * (1.0 + 0.15 * v_h);
    for (int i = 0; i < 4; ++i) {
        const double m = motors[i], temp = motor_temp[i];
        motor_temp[i] = temp + (4.1 * m * m * m - cooling * (temp - 24.0)) * h;
    }
}

inline void QuadPhysics::_angular_dynamics(double h, const RotorLoads& loads) {
    // The rotors' torque is the last to be known: every other term is summed before it arrives.
    const DVec3 others = -glm::cross(omega, DVec3(0.0, loads.spin_momentum, 0.0)) -
                         inertia * (rot_damp * omega + rot_damp2 * omega * glm::abs(omega)) +
                         inertia * _turb * (1.0 / DEG) - glm::cross(omega, inertia * omega);
    DVec3 accel = _inv_inertia * (loads.torque + others);
    omega += accel * h;
    if (!finite(omega)) omega = DVec3(0.0);
    omega = clamp_each(omega, OMEGA_LIMIT);
    _rotate(h);
}

inline void QuadPhysics::_rotate(double h) {
    const double rate2 = glm::dot(omega, omega);
    if (rate2 <= 1e-10) return;
    // The half turn |omega| h / 2 is at most 0.18 rad within a substep; its square needs no root.
    const double half_h = 0.5 * h;
    const double half_turn2 = rate2 * (half_h * half_h);
    double sinc, c;  // sin and cos of the half turn, the sine divided by the half turn
    if (half_turn2 <= 0.36) {
        small_sinc_cos(half_turn2, sinc, c);
    } else {
        const double half_turn = std::sqrt(half_turn2);
        sinc = std::sin(half_turn) / half_turn;
        c = std::cos(half_turn);
    }
    const DVec3 axis = omega * (half_h * sinc);  // the unit axis times the sine of the half turn
    rot_q = unit(rot_q * DQuat(c, axis.x, axis.y, axis.z));
}

inline double QuadPhysics::_linear_dynamics(double h, const DMat3& R, const DVec3& vb, double v_h,
                                            const DVec3& rotor_force, double rho) {
    const double inv_mass = _params.inv_mass;
    // Thrust, drag and the rotors' edgewise forces all act in body axes: one turn into the world.
    DVec3 body = DVec3(0.0, thrust_n * inv_mass, 0.0) + rotor_force * inv_mass;
    // The flat underside meets more air than the sides.
    body -= DVec3(vb.x * (drag + drag2 * std::abs(vb.x)), vb.y * (1.15 * drag + 1.9 * drag2 * std::abs(vb.y)),
                  vb.z * (drag + drag2 * std::abs(vb.z)));
    double v_i = std::sqrt(std::max(thrust_n, 0.0) / std::max(2.0 * rho * _disk_area, 1e-6));
    if (!realism && v_h > 0.05) {
        double induced = thrust_n * inv_mass * 0.6 * v_h / (2.0 * (v_h + 3.0 * v_i));
        body -= DVec3(vb.x, 0.0, vb.z) * (induced / v_h);
    }
    const DVec3 accel = R * body - DVec3(0.0, GRAVITY, 0.0);
    vel += accel * h;
    if (!finite(vel)) vel = DVec3(0.0);
    vel = clamp_each(vel, SPEED_LIMIT);
    _p_prev = pos;
    pos += vel * h;
    _guard_pose();
    return v_i;
}

inline void QuadPhysics::_guard_pose() {
    if (all_finite(pos.x, pos.y, pos.z, rot_q.x, rot_q.y, rot_q.z, rot_q.w)) return;
    pos = DVec3(spawn_pos.x, 1.0, spawn_pos.z);
    vel = omega = DVec3(0.0);
    rot_q = DQuat(1.0, 0.0, 0.0, 0.0);
}

void QuadPhysics::_wreck_step(const StepFactors& f) {
    const double h = f.h;
    const DMat3 R = _attitude();
    DVec3 vb = glm::transpose(R) * vel;
    DVec3 dl = vb * (1.6 * drag + 2.0 * drag2 * glm::abs(vb));
    DVec3 accel = DVec3(0.0, -GRAVITY, 0.0) - R * dl;
    if (pos.y < _water_level(pos.x, pos.z)) {
        accel = DVec3(0.0, -0.12 * GRAVITY, 0.0);
        vel *= f.water_vel_k;
        omega *= f.water_omega_k;
    }
    vel += accel * h;
    omega -= omega * f.wreck_omega_k;
    _rotate(h);
    _p_prev = pos;
    pos += vel * h;
    for (double& m : motors) m += (0.0 - m) * f.wreck_motor_k;
    motor_mean = thrust_n = throttle_val = 0.0;
    vibe = clampd(0.9 * vibe, 0.0, 2.0);
    _collide(R, true);
    _battery(h, f.sag_k, 0.0, 0.0, false);
}

double QuadPhysics::apply_rates_curve(double s, double rc, double sup, double expo) {
    double rc_eff = rc > 2.0 ? rc + 14.54 * (rc - 2.0) : rc;
    double e = clampd(expo, 0.0, 0.95);
    double c = s * std::abs(s) * s * s * e + s * (1.0 - e);
    return 200.0 * rc_eff * c / clampd(1.0 - std::abs(c) * sup, 0.01, 1.0);
}

double QuadPhysics::throttle_curve(double t) const {
    double mid = clampd(throttle_mid, 0.2, 0.8);
    double e = clampd(throttle_expo, 0.0, 0.9);
    if (mid != _throttle_mid_seen) {
        _throttle_mid_seen = mid;
        _throttle_power = std::log(mid) / std::log(0.5);
    }
    double t1 = std::pow(std::max(t, 0.0001), _throttle_power);
    return clampd(t1 * (1.0 - e) + e * t1 * t1 * (3.0 - 2.0 * t1), 0.0, 1.0);
}

inline void QuadPhysics::_run_controller(const StepFactors& f, const StepInput& in, const DMat3& R,
                                         double ceiling_k, double tf_eff, double vrs_before) {
    DVec3 gyro = _gyro_reading(f, vrs_before);
    DVec3 sp = _rate_setpoint(in, R);
    DVec3 out = _pid(f, in, sp, gyro);
    double rp = _max_torque_rp * ceiling_k, yaw = _max_torque_yaw * ceiling_k;
    DVec3 demand = inertia * out * (1.0 / DEG);
    DVec3 torque(clampd(demand.x, -rp, rp), clampd(demand.y, -yaw, yaw), clampd(demand.z, -rp, rp));
    _mix(torque, in.t_cmd, tf_eff, in.armed);
}

inline DVec3 QuadPhysics::_gyro_reading(const StepFactors& f, double vrs_before) {
    DVec3 gyro = omega * DEG;
    if (!realism) return gyro;
    double bend = prop_damage[0] + prop_damage[1] + prop_damage[2] + prop_damage[3];
    double sd =
        (GYRO_NOISE + (1.5 + 6.0 * bend) * motor_mean * motor_mean + 2.2 * vrs_before) * f.noise_scale;
    return gyro + DVec3(_normal(sd), _normal(sd), _normal(sd));
}

inline DVec3 QuadPhysics::_rate_setpoint(const StepInput& in, const DMat3& R) const {
    const Sticks& sticks = in.sticks;
    const Mode mode = in.mode;
    const DVec3& curve = in.curve_rate;
    if (mode == Mode::Acro && !tilt_limit) return curve;
    const DVec3 level = _level_rates(sticks, R);
    auto blend = [&](auto weight) {
        return DVec3(glm::mix(curve.x, level.x, weight(sticks.pitch)), curve.y,
                     glm::mix(curve.z, level.z, weight(sticks.roll)));
    };
    if (mode == Mode::Horizon && !tilt_limit)
        return blend([](double s) { return clampd(1.0 - 2.0 * std::abs(s), 0.0, 1.0); });
    if (mode == Mode::Acro)
        return blend([](double s) { return clampd((std::abs(s) - 0.55) / 0.45, 0.0, 1.0); });
    return DVec3(level.x, curve.y, level.z);
}

DVec3 QuadPhysics::_level_rates(const Sticks& sticks, const DMat3& R) const {
    double limit_deg = tilt_limit ? std::min(max_angle, tilt_limit_deg) : max_angle;
    double L = limit_deg / DEG;
    double pitch_now = std::asin(clampd(-R[2].y, -1.0, 1.0));
    double roll_now = std::asin(clampd(-R[0].y, -1.0, 1.0));
    double pitch_t = clampd(-sticks.pitch * L, -L, L);
    double roll_t = clampd(sticks.roll * L, -L, L);
    double M = angle_max_rate / DEG;
    double pitch_rate = clampd(kp_level * (pitch_t - pitch_now) - kd_level * omega.x, -M, M);
    double roll_rate = clampd(kp_level * (roll_now - roll_t) - kd_level * omega.z, -M, M);
    return DVec3(pitch_rate, 0.0, roll_rate) * DEG;
}

inline DVec3 QuadPhysics::_pid(const StepFactors& f, const StepInput& in, const DVec3& sp,
                               const DVec3& gyro) {
    const double t_cmd = in.t_cmd;
    DVec3 err = sp - gyro;
    DVec3 dsp = (sp - _sp_prev) * f.inv_h;
    DVec3 d_raw = -(gyro - _gyro_prev) * f.inv_h;
    _d_lpf += (d_raw - _d_lpf) * f.d_lpf_k;
    _sp_lpf += (sp - _sp_lpf) * f.sp_lpf_k;
    DVec3 ratio = _sp_lpf * in.inv_max_rate;
    DVec3 relax = glm::clamp(1.0 - ratio * ratio, 0.0, 1.0);
    double anti_gravity = 1.0 + clampd(std::abs(t_cmd - _thr_prev) * f.anti_gravity_k, 0.0, 2.5);
    if (in.armed) {
        _i_term += pid_i * err * f.h * relax * anti_gravity;
        _i_term = glm::clamp(_i_term, -DVec3(i_limit, 0.6 * i_limit, i_limit),
                             DVec3(i_limit, 0.6 * i_limit, i_limit));
    } else {
        // Sticks moved on the ground must not wind the integrator up and kick the drone on arming.
        _i_term = DVec3(0.0);
    }
    DVec3 ff = clamp_each(pid_ff * dsp, FF_LIMIT);
    _gyro_prev = gyro;
    _sp_prev = sp;
    _thr_prev = t_cmd;
    return pid_p * err + _i_term + pid_d * _d_lpf + ff;
}

QuadPhysics::Motors QuadPhysics::mix(const DVec3& torque, double collective, double t_max, double arm_a,
                                     double kq_yaw, double lift_cap) {
    return _mix_with_gains(torque, collective, t_max, mix_arm_gain(arm_a), mix_yaw_gain(kq_yaw), lift_cap);
}

inline QuadPhysics::Motors QuadPhysics::_mix_with_gains(const DVec3& torque, double collective, double t_max,
                                                        double arm_k, double yaw_k, double lift_cap) {
    const double t_idle = t_max * IDLE_CMD;
    Motors want{};
    double over = 0.0, under = 0.0;
    for (int i = 0; i < 4; ++i) {
        want[i] = collective / 4.0 - torque.x * MOTOR_Z[i] * arm_k + torque.z * MOTOR_X[i] * arm_k +
                  torque.y * MOTOR_DIR[i] * yaw_k;
        over = std::max(over, want[i] - t_max);
        under = std::min(under, want[i]);
    }
    // Keep the torque differences whole: collective gives way at the top and rises a little at the bottom.
    double shift = over > 0.0 ? -over : std::min(-under, lift_cap);
    const double inv_t_max = 1.0 / std::max(t_max, 1e-6);
    Motors cmd{};
    for (int i = 0; i < 4; ++i) cmd[i] = std::sqrt(clampd(want[i] + shift, t_idle, t_max) * inv_t_max);
    return cmd;
}

inline void QuadPhysics::_mix(const DVec3& torque, double t_cmd, double tf_eff, bool armed) {
    if (!armed) {
        motor_cmd.fill(0.0);
        return;
    }
    motor_cmd = _mix_with_gains(torque, mass * GRAVITY * twr * t_cmd, _tmax_motor * tf_eff, _params.mix_arm_k,
                                _params.mix_yaw_k, 0.3 * mass * GRAVITY);
}

void QuadPhysics::_waves_start(double h) {
    for (size_t i = 0; i < WIND_WAVES.size(); ++i) {
        double phase = WIND_WAVES[i].omega * _t + WIND_WAVES[i].phase;
        _wave_sin[i] = std::sin(phase);
        _wave_cos[i] = std::cos(phase);
    }
    _waves_t = _t;
    if (h == _wave_step) return;
    _wave_step = h;
    for (size_t i = 0; i < WIND_WAVES.size(); ++i) {
        _wave_step_sin[i] = std::sin(WIND_WAVES[i].omega * h);
        _wave_step_cos[i] = std::cos(WIND_WAVES[i].omega * h);
    }
}

void QuadPhysics::_waves_advance() {
    for (size_t i = 0; i < WIND_WAVES.size(); ++i) {
        double s = _wave_sin[i], c = _wave_cos[i];
        _wave_sin[i] = s * _wave_step_cos[i] + c * _wave_step_sin[i];
        _wave_cos[i] = c * _wave_step_cos[i] - s * _wave_step_sin[i];
    }
    _waves_t = _t;
}

DVec3 QuadPhysics::_wind_mean(double height, const Waves& w) const {
    if (wind_speed <= 0.01) return DVec3(0.0);
    double profile = std::log(std::max(height, 0.05) * (1.0 / 0.12)) * WIND_PROFILE_K;
    double speed = wind_speed * clampd(profile, 0.05, 1.35);
    if (wind_gusts) speed *= 0.65 + 0.35 * (0.5 + 0.5 * w[WAVE_GUST_A] * w[WAVE_GUST_B]);
    // The direction wanders up to 0.6 rad either side of the one drawn at reset.
    double s, c;
    small_sin_cos(0.6 * w[WAVE_DIR], s, c);
    return DVec3(_wind_dir_cos * c - _wind_dir_sin * s, 0.0, _wind_dir_sin * c + _wind_dir_cos * s) * speed;
}

DVec3 QuadPhysics::wind_vec() const {
    Waves w;
    for (size_t i = 0; i < WIND_WAVES.size(); ++i)
        w[i] = std::sin(WIND_WAVES[i].omega * _t + WIND_WAVES[i].phase);
    return _wind_mean(pos.y - _ground_height(pos.x, pos.z), w);
}

inline DVec3 QuadPhysics::_wind_at(double height, double walk_k) {
    if (wind_speed <= 0.01) return DVec3(0.0);
    DVec3 mean = _wind_mean(height, _wave_sin);
    if (!realism) return mean;
    const Waves& w = _wave_sin;
    double I = wind_speed * 0.16 * clampd(0.35 + 0.05 * height, 0.35, 1.4);
    double tx = 0.5 * w[WAVE_X] + 0.3 * w[WAVE_X + 1] + 0.2 * w[WAVE_X + 2];
    double tz = 0.5 * w[WAVE_Z] + 0.3 * w[WAVE_Z + 1] + 0.2 * w[WAVE_Z + 2];
    double ty = 0.5 * w[WAVE_Y] + 0.3 * w[WAVE_Y + 1];
    // Advanced by the real substep length, so the gust texture is the same at every tick rate.
    _turb_w = _walk(_turb_w, 1.6 * I, walk_k);
    return mean + DVec3(tx * I + _turb_w.x, 0.4 * ty * I + _turb_w.y, tz * I + _turb_w.z);
}

inline double QuadPhysics::_ocv(double s) {
    if (s <= OCV_SOC.front()) return OCV_V.front();
    if (s > OCV_SOC.back()) return OCV_V.back();
    // The table's points lie every 0.05: the first point whose charge is at least s, and the one before it.
    size_t i = std::min(static_cast<size_t>(s * 20.0) + 1, OCV_SOC.size() - 1);
    double k = (s - OCV_SOC[i - 1]) * 20.0;
    return OCV_V[i - 1] + (OCV_V[i] - OCV_V[i - 1]) * k;
}

inline void QuadPhysics::_battery(double h, double sag_k, double thrust, double v_induced, bool armed) {
    const int cells = _cells();
    if (!batt_realistic) {
        voltage = cells * 4.0;
        current_a = 0.0;
        low_battery = false;
        return;
    }
    double power = 0.0;
    if (armed)
        power = thrust * (v_induced + std::max(0.0, vel.y)) * (1.0 / ETA_ROTOR) +
                48.0 * mass * motor_mean * motor_mean * motor_mean + P_AVIONICS;
    current_a = power / std::max(voltage, cells * 3.0);
    mah_used += current_a * (1000.0 / 3600.0) * h;
    soc = clampd(1.0 - mah_used * _params.inv_capacity, 0.0, 1.0);
    cell_temp +=
        (current_a * current_a * cell_ir * 0.01 * _params.inv_cells - 0.006 * (cell_temp - 24.0)) * h;
    cell_temp = clampd(cell_temp, -10.0, 90.0);
    double r = cell_ir * (1.0 + _ir_depletion);
    r *= 1.0 - clampd((cell_temp - 24.0) * (1.0 / 90.0), 0.0, 0.28);
    const double cell_loaded = _ocv(soc) - current_a * r;
    voltage += (std::max(cell_loaded * cells, cells * 2.6) - voltage) * sag_k;
    low_battery = cell_loaded < 3.45;  // the loaded cell itself, not the settling reading
}

DVec3 QuadPhysics::_ground_normal(double x, double z) const {
    if (!ground_func) return DVec3(0.0, 1.0, 0.0);
    const double d = 0.3;
    double dhdx = (ground_func(x + d, z) - ground_func(x - d, z)) / (2.0 * d);
    double dhdz = (ground_func(x, z + d) - ground_func(x, z - d)) / (2.0 * d);
    return glm::normalize(DVec3(-dhdx, 1.0, -dhdz));
}

inline DVec3 QuadPhysics::_walk(const DVec3& v, double level, double k) {
    DVec3 draw(_normal(level), _normal(0.55 * level), _normal(level));
    return v + (draw - v) * k;
}

inline double QuadPhysics::_normal(double sd) {
    // Ziggurat: most draws cost one random word and a table look-up.
    int32_t hz = static_cast<int32_t>(_rng.next_u32());
    uint32_t iz = static_cast<uint32_t>(hz) & 127u;
    int64_t mag = hz < 0 ? -int64_t(hz) : int64_t(hz);
    if (mag < ZIGGURAT.k[iz]) return hz * ZIGGURAT.w[iz] * sd;
    return _normal_edge(hz, iz) * sd;
}

double QuadPhysics::_normal_edge(int32_t hz, uint32_t iz) {
    const ZigguratTables& z = ZIGGURAT;
    while (true) {
        double x = hz * z.w[iz];
        if (iz == 0) {
            double tail, y;
            do {
                tail = -std::log(1.0 - _rng.randf()) / ZigguratTables::R;
                y = -std::log(1.0 - _rng.randf());
            } while (y + y < tail * tail);
            return hz > 0 ? ZigguratTables::R + tail : -ZigguratTables::R - tail;
        }
        if (z.f[iz] + _rng.randf() * (z.f[iz - 1] - z.f[iz]) < std::exp(-0.5 * x * x)) return x;
        hz = static_cast<int32_t>(_rng.next_u32());
        iz = static_cast<uint32_t>(hz) & 127u;
        int64_t mag = hz < 0 ? -int64_t(hz) : int64_t(hz);
        if (mag < z.k[iz]) return hz * z.w[iz];
    }
}

// ---- Collisions, crashes and damage ----

namespace {

constexpr double NO_RAY_HIT = -1e9;
constexpr double BOX_GROW = 0.12;
constexpr double TREE_CELL_MARGIN = 0.25;
constexpr double TREE_REACH = 0.15;
constexpr double PROP_BENT = 0.35;
constexpr int MAX_PUSH_PASSES = 4;

// What each kind of contact does to the velocity.
constexpr double GROUND_RESTITUTION = 0.22, GROUND_FRICTION = 0.62;
constexpr double WALL_RESTITUTION = 0.18, WALL_FRICTION = 0.35;
constexpr double TREE_RESTITUTION = 0.15, TREE_FRICTION = 0.45;

// The larger of |pitch| and |roll| in degrees, from the yaw-pitch-roll angles of R.
double tilt_deg(const glm::dmat3& R) {
    double pitch = std::asin(clampd(-R[2][1], -1.0, 1.0));
    double roll = std::abs(R[2][1]) < 0.999999 ? std::atan2(R[0][1], R[1][1]) : 0.0;
    return std::max(std::abs(pitch), std::abs(roll)) * QuadPhysics::DEG;
}

std::string motor_text(const char* format, int motor) {
    char text[96];
    std::snprintf(text, sizeof(text), format, motor + 1);
    return text;
}

}  // namespace

void QuadPhysics::set_env(const DVec3& spawn, double yaw, HeightFunc ground, std::vector<ColliderBox> boxes,
                          std::vector<TreeObstacle> tree_list) {
    spawn_pos = spawn;
    spawn_yaw = yaw;
    ground_func = std::move(ground);
    colliders = std::move(boxes);
    trees = std::move(tree_list);
    _rebuild_grids();
}

int64_t QuadPhysics::_cell_key(double x, double z) {
    auto cx = static_cast<int64_t>(std::floor(x / GRID_CELL));
    auto cz = static_cast<int64_t>(std::floor(z / GRID_CELL));
    return (cx << 32) ^ (cz & 0xffffffff);
}

void QuadPhysics::_rebuild_grids() {
    _grid.clear();
    _tgrid.clear();
    // Enters an item into every cell its x-z extent touches.
    auto cover = [](double x0, double z0, double x1, double z1, auto&& add) {
        for (double cx = std::floor(x0 / GRID_CELL); cx <= std::floor(x1 / GRID_CELL); ++cx)
            for (double cz = std::floor(z0 / GRID_CELL); cz <= std::floor(z1 / GRID_CELL); ++cz)
                add(_cell_key((cx + 0.5) * GRID_CELL, (cz + 0.5) * GRID_CELL));
    };
    for (const ColliderBox& c : colliders) {
        GridBox box{DVec3(c.position) - BOX_GROW, DVec3(c.position + c.size) + BOX_GROW};
        cover(box.lo.x, box.lo.z, box.hi.x, box.hi.z, [&](int64_t key) { _grid[key].push_back(box); });
    }
    for (const TreeObstacle& t : trees) {
        double half = t.trunk_r + TREE_CELL_MARGIN;
        cover(t.x - half, t.z - half, t.x + half, t.z + half, [&](int64_t key) { _tgrid[key].push_back(t); });
    }
}

inline double QuadPhysics::_surface_below() {
    if (_exact_collision()) {
        if (!_ray_cached || pos != _ray_from) {
            auto hit = space->ray_cast_down(Vec3(pos + DVec3(0.0, 0.02, 0.0)),
                                            static_cast<float>(pos.y - 80.0), MapCollision::LAYER);
            _ray_hit_y = hit ? hit->point.y : NO_RAY_HIT;
            _ray_from = pos;
            _ray_cached = true;
        }
        if (_ray_hit_y > NO_RAY_HIT) return _ray_hit_y;
    } else {
        _ray_hit_y = NO_RAY_HIT;
    }
    return _ground_height(pos.x, pos.z);
}

inline void QuadPhysics::_collide(const DMat3& R, bool wreck) {
    if (_exact_collision()) {
        _mesh_pass(R, wreck);
        _surface_below();
        if (_ray_hit_y <= NO_RAY_HIT) _ground_pass(R, wreck);
    } else {
        _ground_pass(R, wreck);
    }
    if (!wreck && pos.y - 0.5 * _half.y < _water_level(pos.x, pos.z)) {
        in_water = true;
        vel *= 0.3;
        _crash();
        return;
    }
    // Most maps have no boxes or no trees: an empty grid costs no cell look-up.
    if (_grid.empty() && _tgrid.empty()) return;
    int64_t cell = _cell_key(pos.x, pos.z);
    if (!_exact_collision()) {
        if (auto it = _grid.find(cell); it != _grid.end())
            for (const GridBox& box : it->second) _box_impact(box, R, wreck);
    }
    if (auto it = _tgrid.find(cell); it != _tgrid.end())
        for (const TreeObstacle& tree : it->second) _tree_test(tree, R, wreck);
}

inline void QuadPhysics::_ground_pass(const DMat3& R, bool wreck) {
    double clearance = _exact_collision() ? _half.y : GROUND_CLEARANCE;
    double p = _ground_height(pos.x, pos.z) + clearance - pos.y;
    if (p <= 0.0) return;
    DVec3 n = _ground_normal(pos.x, pos.z);
    pos += n * p;
    _impact(R, n, {GROUND_RESTITUTION, GROUND_FRICTION, true}, nullptr, wreck);
}

void QuadPhysics::_mesh_pass(const DMat3& R, bool wreck) {
    Quat attitude(glm::quat_cast(R));
    DVec3 motion = pos - _p_prev;
    // A fast drone moves further in a substep than its box is thick: sweep so it never skips a wall.
    if (glm::length(motion) > _half.y) {
        auto f = _box->cast_motion(space, Transform3D::from_quat(attitude, Vec3(_p_prev)), Vec3(motion));
        if (f && f->unsafe > 0.0f && f->unsafe < 1.0f) pos = _p_prev + motion * double(f->unsafe);
    }
    for (int pass = 0; pass < MAX_PUSH_PASSES; ++pass) {
        double deepest = 0.0;
        DVec3 n(0.0);
        for (const ContactPair& pair : _box->collide(space, Transform3D::from_quat(attitude, Vec3(pos)))) {
            DVec3 b(pair.on_collider);
            DVec3 v = b - DVec3(pair.on_query);
            double d = glm::length(v);
            if (d < 1e-5 || d <= deepest) continue;
            if (glm::dot(pos - b, v / d) <= 0.0) continue;  // the centre must lie on the outer side
            deepest = d;
            n = v / d;
        }
        if (deepest <= 0.0) return;
        pos += n * (deepest + 0.001);
        bool ground = n.y > 0.65;
        DVec3 support = _support_point(R, n);
        Surface surface = ground ? Surface{GROUND_RESTITUTION, GROUND_FRICTION, true}
                                 : Surface{WALL_RESTITUTION, WALL_FRICTION, false};
        _impact(R, n, surface, &support, wreck);
    }
}

DVec3 QuadPhysics::_support_point(const DMat3& R, const DVec3& n) const {
    DVec3 c(0.0);
    for (int i = 0; i < 3; ++i) {
        double along = glm::dot(R[i], n);
        double sign = along > 0.0 ? 1.0 : along < 0.0 ? -1.0 : 0.0;
        // Axes nearly perpendicular to the normal count less, so a level box touches at its middle.
        c -= R[i] * _half[i] * sign * clampd(4.0 * std::abs(along), 0.0, 1.0);
    }
    return c;
}

void QuadPhysics::_box_impact(const GridBox& box, const DMat3& R, bool wreck) {
    if (pos.x < box.lo.x || pos.y < box.lo.y || pos.z < box.lo.z) return;
    if (pos.x > box.hi.x || pos.y > box.hi.y || pos.z > box.hi.z) return;
    int axis = 0;
    double best = 0.0;
    DVec3 n(0.0);
    for (int i = 0; i < 3; ++i) {
        double to_lo = pos[i] - box.lo[i], to_hi = box.hi[i] - pos[i];
        double d = std::min(to_lo, to_hi);
        if (i == 0 || d < best) {
            axis = i;
            best = d;
            n = DVec3(0.0);
            n[axis] = to_hi < to_lo ? 1.0 : -1.0;
        }
    }
    pos += n * (best + 0.002);
    // Even the top of a box is a wall: the ground rules belong to the ground and the exact body.
    _impact(R, n, {WALL_RESTITUTION, WALL_FRICTION, false}, nullptr, wreck);
}

void QuadPhysics::_tree_test(const TreeObstacle& tree, const DMat3& R, bool wreck) {
    double dx = pos.x - tree.x, dz = pos.z - tree.z;
    double rr = tree.trunk_r + TREE_REACH;
    double top = _ground_height(tree.x, tree.z) + tree.height;
    if (pos.y >= top || dx * dx + dz * dz >= rr * rr) return;
    double d = std::sqrt(dx * dx + dz * dz);
    DVec3 n = d > 0.001 ? DVec3(dx / d, 0.0, dz / d) : DVec3(1.0, 0.0, 0.0);
    pos += n * (rr - d + 0.002);
    _impact(R, n, {TREE_RESTITUTION, TREE_FRICTION, false}, nullptr, wreck);
}

void QuadPhysics::_impact(const DMat3& R, const DVec3& n, const Surface& surface, const DVec3* support,
                          bool wreck) {
    double vn = glm::dot(vel, n);
    if (vn > 0.0) return;
    double impact = -vn;
    double total_speed = glm::length(vel);
    double e = impact < 0.45 ? 0.0 : surface.restitution;
    vel = (vel - n * vn) * (1.0 - surface.friction) + n * impact * e;
    if (surface.ground) vel *= 0.92;

    DVec3 c = support ? *support : surface.ground ? -0.12 * n : -0.6 * arm_r * n;
    DVec3 J = n * impact * (1.0 + e) * mass;
    DVec3 L = glm::transpose(R) * glm::cross(c, J);
    if (wreck) {
        omega += _inv_inertia * (0.8 * L);
        omega *= 0.9;
        return;
    }
    omega += _inv_inertia * (0.55 * L);
    omega *= 0.82;

    double tilt = tilt_deg(R);
    DVec3 rb = glm::transpose(R) * c;
    int motor = _nearest_motor(rb);
    if (motor_mean > 0.15 && (tilt > 32.0 || impact > 2.5)) _prop_strike(impact, motor);
    if (realism) _damage(impact, motor, rb, surface.ground);

    bool crash = surface.ground ? impact > CRASH_VERTICAL || (tilt > CRASH_TILT && motor_mean > 0.12)
                                : impact > CRASH_WALL_NORMAL || total_speed > CRASH_SPEED;
    if (crash) _crash();
}

int QuadPhysics::_nearest_motor(const DVec3& rb) const {
    int nearest = 0;
    double best = 1e30;
    for (int k = 0; k < 4; ++k) {
        double dx = MOTOR_X[k] * _arm_a - rb.x, dz = MOTOR_Z[k] * _arm_a - rb.z;
        double d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

void QuadPhysics::_prop_strike(double impact, int motor) {
    if (prop_strike > 0.0) return;
    prop_strike = 0.14;
    ev_strike = true;
    if (!realism || impact <= 3.0) return;
    double before = prop_damage[motor];
    prop_damage[motor] = clampd(before + (impact - 3.0) * 0.12, 0.0, 1.0);
    if (before < PROP_BENT && prop_damage[motor] >= PROP_BENT)
        ev_damage = motor_text("ПРОП %d ПОГНУТ", motor);
}

void QuadPhysics::_damage(double impact, int motor, const DVec3& rb, bool ground) {
    double reach = _arm_a + prop_r;
    bool out_on_arm = std::hypot(rb.x, rb.z) > 0.55 * reach;
    bool under_belly = ground && rb.y < -0.6 * _half.y;
    if (impact > 6.0 && out_on_arm && motor_health[motor] > 0.0 && !under_belly) {
        motor_health[motor] = 0.0;
        ev_damage = motor_text("ЛУЧ %d СЛОМАН — МОТОР ПОТЕРЯН", motor);
    }
    if (impact > 4.5 && rb.z < -0.4 * reach) {
        cam_tilt_off = clampd(cam_tilt_off + _rng.randf_range(-0.16, 0.16), -0.35, 0.35);
        ev_damage = "КАМЕРУ СБИЛО";
    }
}

void QuadPhysics::_crash() {
    if (is_crashed) return;
    is_crashed = true;
    ev_crash = true;
    double u1 = global_rng().randf_range(-1.0, 1.0);
    double u2 = global_rng().randf_range(-0.4, 0.4);
    double u3 = global_rng().randf_range(-1.0, 1.0);
    omega += DVec3(u1, u2, u3) * std::min(0.35 * glm::length(vel), 9.0);
}

}  // namespace kestro
