#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/rng.h"
#include "engine/math/math_types.h"
#include "engine/physics/box_query.h"
#include "scripts/map_meta.h"
#include "scripts/sticks.h"
#include "scripts/stock_presets.h"

namespace kestro {

// The flight model of one quadcopter: motors with lag, rotor aerodynamics, rigid body, drag, vortex
// ring, flight controller and mixer, wind, battery and the crashed wreck. State is in double precision
// and public where the drone, recorder, replay and OSD read or write it.
class QuadPhysics {
public:
    using DQuat = glm::dquat;
    using DMat3 = glm::dmat3;
    using Motors = std::array<double, 4>;

    static constexpr double GRAVITY = 9.81;
    static constexpr double RHO0 = 1.225;
    static constexpr double MAX_STEP = 0.1;
    static constexpr double MAX_SUBSTEP = 1.0 / 600.0;
    static constexpr double PROP_H = 0.025;
    static constexpr double MOTOR_IDLE = 0.055;
    static constexpr double IDLE_CMD = MOTOR_IDLE * MOTOR_IDLE;
    static constexpr double CELL_FULL = 4.2;
    static constexpr double OMEGA_LIMIT = 120.0;
    static constexpr double SPEED_LIMIT = 160.0;
    static constexpr double DEG = 57.29577951;
    static constexpr double GROUND_CLEARANCE = 0.12;
    static constexpr double CRASH_VERTICAL = 7.0;
    static constexpr double CRASH_SPEED = 11.0;
    static constexpr double CRASH_WALL_NORMAL = 8.0;
    static constexpr double CRASH_TILT = 58.0;
    static constexpr double GRID_CELL = 12.0;
    static constexpr double GYRO_NOISE = 0.22;
    static constexpr double ITERM_RELAX_HZ = 12.0;
    static constexpr double FF_LIMIT = 12000.0;
    static constexpr double ETA_ROTOR = 0.55;
    static constexpr double P_AVIONICS = 4.0;
    // How fast the pack voltage follows its load, s. Dropped at once, the sag and the next substep's
    // current and thrust form a loop that swings from substep to substep on packs with much resistance;
    // three substeps of settling end that and change a punch's climb by a few centimetres.
    static constexpr double SAG_TAU = 0.005;
    static constexpr std::array<double, 21> OCV_SOC = {0.0,  0.05, 0.1,  0.15, 0.2,  0.25, 0.3,
                                                       0.35, 0.4,  0.45, 0.5,  0.55, 0.6,  0.65,
                                                       0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 1.0};
    static constexpr std::array<double, 21> OCV_V = {3.27, 3.5,  3.61, 3.69, 3.71, 3.73, 3.75,
                                                     3.77, 3.79, 3.8,  3.83, 3.85, 3.87, 3.91,
                                                     3.95, 3.98, 4.02, 4.08, 4.11, 4.15, 4.2};
    // Motor 0 front-right, 1 front-left, 2 rear-left, 3 rear-right.
    static constexpr std::array<double, 4> MOTOR_X = {1.0, -1.0, -1.0, 1.0};
    static constexpr std::array<double, 4> MOTOR_Z = {-1.0, -1.0, 1.0, 1.0};
    static constexpr std::array<double, 4> MOTOR_DIR = {1.0, -1.0, 1.0, -1.0};

    QuadPhysics();

    void configure_geometry();
    void reset();
    // The map's spawn, ground function, collider boxes and tree obstacles; rebuilds the obstacle grids.
    // The drone node sets water_func and mesh_collision first.
    void set_env(const DVec3& spawn, double yaw, HeightFunc ground, std::vector<ColliderBox> boxes,
                 std::vector<TreeObstacle> tree_list);
    enum class Mode { Acro, Angle, Horizon };
    // "acro" and "horizon" are told apart; any other name flies the levelling set-point of "angle".
    static Mode parse_mode(std::string_view name);

    // Advances h seconds (capped at MAX_STEP) in equal substeps of at most MAX_SUBSTEP.
    void step(double h, const Sticks& sticks, bool armed, Mode mode);
    // The same with the mode by name, parsed once for this step.
    void step(double h, const Sticks& sticks, bool armed, const std::string& mode) {
        step(h, sticks, armed, parse_mode(mode));
    }
    // Mean wind at the drone, without turbulence.
    DVec3 wind_vec() const;

    // Rate in deg/s for a stick value in -1..1.
    static double apply_rates_curve(double s, double rc, double sup, double expo);
    // Throttle command 0..1 for a throttle stick value.
    double throttle_curve(double t) const;
    // Armed mixer: torque demand (body axes, N m) and collective thrust (N) to four motor speed commands,
    // desaturated against the per-motor ceiling t_max; the collective may rise by lift_cap at the bottom.
    static Motors mix(const DVec3& torque, double collective, double t_max, double arm_a, double kq_yaw,
                      double lift_cap);
    // How many substeps a step of h seconds runs.
    static int substep_count(double h);

    double _ground_height(double x, double z) const { return ground_func ? ground_func(x, z) : 0.0; }
    // Read by the OSD for its altitude readout.
    double _water_level(double x, double z) const { return water_func ? water_func(x, z) : -1e9; }
    DVec3 _ground_normal(double x, double z) const;

    // Physical parameters.
    double mass = STOCK_DEFAULT.mass;
    double twr = STOCK_DEFAULT.twr;
    double drag = STOCK_DEFAULT.drag;
    double drag2 = STOCK_DEFAULT.drag2;
    double arm_r = STOCK_DEFAULT.arm_r;
    double prop_r = STOCK_DEFAULT.prop_r;
    double prop_pitch = 0.109;
    double flap_k = 0.0026;
    double motor_tau = STOCK_DEFAULT.motor_tau;
    double kq = STOCK_DEFAULT.kq;
    double rpm_max = STOCK_DEFAULT.rpm_max;
    double rot_damp = STOCK_DEFAULT.rot_damp;
    double rot_damp2 = STOCK_DEFAULT.rot_damp2;
    bool realism = true;

    // Flight controller parameters; vectors are (pitch, yaw, roll).
    DVec3 pid_p{STOCK_DEFAULT.pid_p, STOCK_DEFAULT.pid_p_yaw, STOCK_DEFAULT.pid_p};
    DVec3 pid_i{STOCK_DEFAULT.pid_i, STOCK_DEFAULT.pid_i_yaw, STOCK_DEFAULT.pid_i};
    DVec3 pid_d{STOCK_DEFAULT.pid_d, STOCK_DEFAULT.pid_d_yaw, STOCK_DEFAULT.pid_d};
    DVec3 pid_ff{STOCK_DEFAULT.pid_ff, STOCK_DEFAULT.pid_ff_yaw, STOCK_DEFAULT.pid_ff};
    double i_limit = STOCK_DEFAULT.i_limit;
    double d_lpf_hz = 80.0;
    double kp_level = 5.0;
    double kd_level = STOCK_DEFAULT.kd_level;
    double max_angle = 55.0;
    double angle_max_rate = STOCK_DEFAULT.angle_rate;
    double throttle_mid = 0.3;
    double throttle_expo = 0.25;
    bool tilt_limit = false;
    double tilt_limit_deg = 60.0;
    double rate_rc = 1.0, rate_super = 0.7, rate_expo = 0.3;
    double rate_rc_yaw = 1.0, rate_super_yaw = 0.65, rate_expo_yaw = 0.3;

    // Wind.
    double wind_speed = 0.0;
    bool wind_gusts = true;

    // Battery.
    bool batt_realistic = true;
    int batt_cells = STOCK_DEFAULT.cells;
    double batt_capacity = STOCK_DEFAULT.capacity;
    double cell_ir = 0.016;
    double mah_used = 0.0;
    double soc = 1.0;
    double voltage = 16.8;
    double current_a = 0.0;
    double cell_temp = 24.0;
    bool low_battery = false;

    // Derived geometry (configure_geometry).
    DVec3 inertia{0.0};
    DVec3 _half{0.0};  // collision box half extents; the drone's rest height above a body uses it

    // Flight state.
    DVec3 pos{0.0};
    DVec3 vel{0.0};
    DQuat rot_q{1.0, 0.0, 0.0, 0.0};
    DVec3 omega{0.0};
    Motors motors{};
    Motors motor_cmd{};
    double throttle_val = 0.0;
    double motor_mean = 0.0;
    double thrust_n = 0.0;
    double vrs = 0.0;
    double prop_strike = 0.0;
    double vibe = 0.0;
    bool is_crashed = false;
    bool on_ground = true;
    bool in_water = false;
    Motors prop_damage{};
    Motors motor_health{1.0, 1.0, 1.0, 1.0};
    Motors motor_temp{24.0, 24.0, 24.0, 24.0};
    double cam_tilt_off = 0.0;

    // Events of the last step.
    bool ev_crash = false;
    bool ev_strike = false;
    bool ev_land = false;
    std::string ev_damage;

    // Environment.
    DVec3 spawn_pos{0.0};
    double spawn_yaw = 0.0;
    HeightFunc ground_func;
    HeightFunc water_func;
    bool mesh_collision = false;
    const CollisionWorld* space = nullptr;  // not owned: the world's collision space, valid during step
    std::vector<ColliderBox> colliders;
    std::vector<TreeObstacle> trees;

    // Position before the last integration: where the swept collision test starts. The self-tests write
    // it before they place the drone.
    DVec3 _p_prev{0.0};
    double _ray_hit_y = -1e9;

private:
    // Per-step factors: every substep of a step has the same length.
    struct StepFactors {
        double h, inv_h, motor_k, vrs_k, d_lpf_k, sp_lpf_k, noise_scale, turb_k, wind_turb_k, anti_gravity_k;
        double wreck_motor_k, wreck_omega_k, water_vel_k, water_omega_k, sag_k;
    };
    // Parameter terms taken once per step: the drone changes parameters between steps, never within one.
    struct StepParams {
        double inv_mass, inv_weight, inv_cells, inv_full_pack, inv_capacity, ground_effect_h;
        double pitch_speed_k, mix_arm_k, mix_yaw_k;
    };
    // What the four rotors give the body in one substep.
    struct RotorLoads {
        DVec3 torque{0.0};
        DVec3 force{0.0};
        double spin_momentum = 0.0;
    };

    // What the pilot asks for, read once per step.
    struct StepInput {
        Sticks sticks;
        bool armed = false;
        Mode mode = Mode::Acro;
        double t_cmd = 0.0;
        DVec3 curve_rate{0.0};    // rates curve set-point (pitch, yaw, roll), deg/s
        DVec3 inv_max_rate{1.0};  // 1 / the full-stick rates, for the integrator relax
    };
    // The wind's time functions are sums of sines of the flight time: sin(omega t + phase).
    struct Wave {
        double omega, phase;
    };
    static constexpr std::array<Wave, 11> WIND_WAVES = {{{0.05, 0.0},
                                                         {0.9, 0.0},
                                                         {2.3, 1.7},
                                                         {1.7, 0.0},
                                                         {4.3, 1.1},
                                                         {9.1, 2.4},
                                                         {1.3, 2.0},
                                                         {3.7, 0.4},
                                                         {8.3, 1.7},
                                                         {2.1, 0.7},
                                                         {5.1, 2.9}}};
    static constexpr size_t WAVE_DIR = 0, WAVE_GUST_A = 1, WAVE_GUST_B = 2, WAVE_X = 3, WAVE_Z = 6,
                            WAVE_Y = 9;
    using Waves = std::array<double, WIND_WAVES.size()>;

    const StepFactors& _step_factors(double h, bool armed);
    void _take_step_params();
    // The full-stick rates and their inverses, worked out again only when the rates change.
    void _take_max_rates();
    double _depletion_share(double used);
    double _throttle_command(double stick);
    // Rotation matrix of rot_q, made again only when the attitude has changed.
    const DMat3& _attitude();
    double _air_density() const;
    StepInput _step_input(const Sticks& sticks, bool armed, Mode mode);
    void _substep(const StepFactors& f, const StepInput& in);
    void _wreck_step(const StepFactors& f);
    void _update_vrs_and_turbulence(const StepFactors& f, double h_agl, double t_cmd, double v_h, double vb_y,
                                    bool armed);
    // The four rotors' air velocity in body axes and its horizontal part, rotor by rotor.
    struct RotorFlow {
        Motors x, y, z, h;
    };
    RotorLoads _run_motors(const StepFactors& f, const DMat3& R, const DVec3& vb, double v_h, double h_agl,
                           double ge, double tf, double rho);
    void _spin_motors(double motor_k);
    RotorFlow _rotor_flow(const DVec3& vb) const;
    Motors _rotor_thrust(const RotorFlow& flow, const DMat3& R, const DVec3& vb, double v_h, double h_agl,
                         double ge, double tf) const;
    void _rotor_ground_effect(const DMat3& R, double h_agl, Motors& air) const;
    // Each rotor's torque (body axes) and edgewise force, before they are summed.
    struct RotorPull {
        Motors tx, ty, tz, fx, fz;
    };
    RotorLoads _rotor_loads(const RotorFlow& flow, const Motors& thrust, double rho) const;
    void _add_edgewise_loads(const RotorFlow& flow, const Motors& thrust, double rho, RotorPull& pull) const;
    void _heat_motors(double h, double v_h);
    void _angular_dynamics(double h, const RotorLoads& loads);
    void _rotate(double h);
    double _linear_dynamics(double h, const DMat3& R, const DVec3& vb, double v_h, const DVec3& rotor_force,
                            double rho);
    // A lost position or attitude puts the drone back 1 m above the spawn point, level and still.
    void _guard_pose();
    // A NaN left anywhere in the state would spread to the rest for good and freeze the drone: every
    // value that is not finite goes back to its reset value. One cheap test, a repair only when needed.
    void _repair_non_finite();
    bool _state_finite() const;
    [[gnu::cold, gnu::noinline]] void _repair_state();

    // Flight controller and mixer.
    void _run_controller(const StepFactors& f, const StepInput& in, const DMat3& R, double ceiling_k,
                         double tf_eff, double vrs_before);
    DVec3 _gyro_reading(const StepFactors& f, double vrs_before);
    DVec3 _rate_setpoint(const StepInput& in, const DMat3& R) const;
    DVec3 _level_rates(const Sticks& sticks, const DMat3& R) const;
    DVec3 _pid(const StepFactors& f, const StepInput& in, const DVec3& sp, const DVec3& gyro);
    void _mix(const DVec3& torque, double t_cmd, double tf_eff, bool armed);
    static Motors _mix_with_gains(const DVec3& torque, double collective, double t_max, double arm_k,
                                  double yaw_k, double lift_cap);

    // Wind and battery.
    DVec3 _wind_mean(double height, const Waves& w) const;
    // Sines at the step's start, then turned on by one substep at a time: no trigonometry per substep.
    void _waves_start(double h);
    void _waves_advance();
    DVec3 _wind_at(double height, double walk_k);
    void _battery(double h, double sag_k, double thrust, double v_induced, bool armed);
    static double _ocv(double soc);

    // Collisions, crashes and damage.
    struct GridBox {
        DVec3 lo, hi;
    };
    // A contact's answer: restitution, friction, and whether the ground rules apply.
    struct Surface {
        double restitution, friction;
        bool ground;
    };
    bool _exact_collision() const { return mesh_collision && space; }
    double _surface_below();
    void _collide(const DMat3& R, bool wreck);
    void _mesh_pass(const DMat3& R, bool wreck);
    void _ground_pass(const DMat3& R, bool wreck);
    void _box_impact(const GridBox& box, const DMat3& R, bool wreck);
    void _tree_test(const TreeObstacle& tree, const DMat3& R, bool wreck);
    DVec3 _support_point(const DMat3& R, const DVec3& n) const;
    void _impact(const DMat3& R, const DVec3& n, const Surface& surface, const DVec3* support, bool wreck);
    int _nearest_motor(const DVec3& rb) const;
    void _prop_strike(double impact, int motor);
    void _damage(double impact, int motor, const DVec3& rb, bool ground);
    void _crash();
    void _rebuild_grids();
    static int64_t _cell_key(double x, double z);

    DVec3 _walk(const DVec3& v, double level, double k);
    double _normal(double sd);
    // The rare draws that fall outside a layer's core: the wedge test or the tail.
    double _normal_edge(int32_t hz, uint32_t iz);
    int _cells() const { return batt_cells > 0 ? batt_cells : 1; }

    // The state that a reset sets to fixed values, and a repair sets back where it is not finite.
    struct ValueReset {
        double QuadPhysics::*member;
        double value;
    };
    struct MotorsReset {
        Motors QuadPhysics::*member;
        double value;
    };

    struct ParamRange {
        double QuadPhysics::*member;
        double lo, hi, fallback;
    };
    static constexpr std::array<ParamRange, 6> GEOMETRY_RANGES = {
        {{&QuadPhysics::mass, 0.005, 100.0, STOCK_DEFAULT.mass},
         {&QuadPhysics::twr, 0.1, 50.0, STOCK_DEFAULT.twr},
         {&QuadPhysics::arm_r, 0.01, 2.0, STOCK_DEFAULT.arm_r},
         {&QuadPhysics::prop_r, 0.005, 1.0, STOCK_DEFAULT.prop_r},
         {&QuadPhysics::rpm_max, 500.0, 2.0e5, STOCK_DEFAULT.rpm_max},
         {&QuadPhysics::kq, 0.0, 1.0, STOCK_DEFAULT.kq}}};

    StepFactors _factors{};
    StepParams _params{};
    DQuat _attitude_q{0.0, 0.0, 0.0, 0.0};  // no attitude: the first look-up makes the matrix
    DMat3 _attitude_R{1.0};
    double _rho_height = 0.0, _rho_base = RHO0;  // the air density at a height within metres of the drone
    // Equal to nothing, itself included: a cache keyed on it is worked out at its first use.
    static constexpr double UNSEEN = std::numeric_limits<double>::quiet_NaN();
    mutable double _throttle_mid_seen = UNSEEN, _throttle_power = 1.0;
    double _count_h = UNSEEN;  // the step length whose substep count is _count_n
    int _count_n = 0;
    double _factors_motor_tau = -1.0, _factors_lpf_hz = -1.0;

    double _arm_a = 0.0;
    Motors _rotor_x{}, _rotor_z{};  // rotor positions in body axes; each sits PROP_H above the origin
    DVec3 _inv_inertia{0.0};
    double _disk_area = 0.0;
    double _prop_inertia = 0.0;
    double _omega_max = 0.0;
    double _tmax_motor = 0.0;
    double _max_torque_rp = 0.0;
    double _max_torque_yaw = 0.0;

    double _t = 0.0;
    DVec3 _turb{0.0};
    bool _had_air = false;
    bool _was_ground = true;

    DVec3 _i_term{0.0};
    DVec3 _d_lpf{0.0};
    DVec3 _gyro_prev{0.0};
    DVec3 _sp_prev{0.0};
    DVec3 _sp_lpf{0.0};
    double _thr_prev = 0.0;
    DVec3 _max_rate{667.0, 667.0, 667.0};
    struct RateParams {
        double rc, sup, expo, rc_yaw, sup_yaw, expo_yaw, level_max;
        bool operator==(const RateParams&) const = default;
    };
    RateParams _rates_seen{UNSEEN, UNSEEN, UNSEEN, UNSEEN, UNSEEN, UNSEEN, UNSEEN};
    DVec3 _inv_max_rate{1.0};
    struct ThrottleKey {
        double stick, mid, expo;
        bool operator==(const ThrottleKey&) const = default;
    };
    ThrottleKey _throttle_seen{UNSEEN, UNSEEN, UNSEEN};
    double _throttle_seen_cmd = 0.0;

    double _wind_dir = 0.0;
    double _wind_dir_cos = 1.0, _wind_dir_sin = 0.0;
    DVec3 _turb_w{0.0};
    Waves _wave_sin{}, _wave_cos{}, _wave_step_sin{}, _wave_step_cos{};
    double _wave_step = -1.0;
    double _waves_t = -1.0;  // the flight time the wave sines belong to

    std::unordered_map<int64_t, std::vector<GridBox>> _grid;        // collider boxes grown by 0.12 m
    std::unordered_map<int64_t, std::vector<TreeObstacle>> _tgrid;  // trees by the cells they touch
    std::unique_ptr<BoxQuery> _box;                                 // the drone's box, made once
    // The last downward ray: the collision pass's ray answers the next substep's at the same spot.
    DVec3 _ray_from{0.0};
    bool _ray_cached = false;  // cleared by every step: the world may change between steps

    double _ir_depletion = 0.0;  // how much an emptier pack adds to the cell resistance
    double _depletion_base = UNSEEN, _depletion_at_base = 0.0;
    Rng _rng;

    // Known at compile time, so the state test and the repair are unrolled into plain loads.
    static constexpr std::array<ValueReset, 12> VALUE_RESETS = {{
        {&QuadPhysics::prop_strike, 0.0},
        {&QuadPhysics::vrs, 0.0},
        {&QuadPhysics::vibe, 0.0},
        {&QuadPhysics::throttle_val, 0.0},
        {&QuadPhysics::motor_mean, 0.0},
        {&QuadPhysics::thrust_n, 0.0},
        {&QuadPhysics::cam_tilt_off, 0.0},
        {&QuadPhysics::mah_used, 0.0},
        {&QuadPhysics::soc, 1.0},
        {&QuadPhysics::cell_temp, 24.0},
        {&QuadPhysics::current_a, 0.0},
        {&QuadPhysics::_thr_prev, 0.0},
    }};
    static constexpr std::array<MotorsReset, 5> MOTORS_RESETS = {{
        {&QuadPhysics::motors, 0.0},
        {&QuadPhysics::motor_cmd, 0.0},
        {&QuadPhysics::prop_damage, 0.0},
        {&QuadPhysics::motor_health, 1.0},
        {&QuadPhysics::motor_temp, 24.0},
    }};
    static constexpr std::array<DVec3 QuadPhysics::*, 9> ZERO_RESETS = {
        &QuadPhysics::vel,        &QuadPhysics::omega,    &QuadPhysics::_turb,
        &QuadPhysics::_turb_w,    &QuadPhysics::_i_term,  &QuadPhysics::_d_lpf,
        &QuadPhysics::_gyro_prev, &QuadPhysics::_sp_prev, &QuadPhysics::_sp_lpf};
};

}  // namespace kestro
