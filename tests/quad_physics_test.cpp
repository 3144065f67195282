#include "scripts/quad_physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace kestro;
using DMat3 = QuadPhysics::DMat3;

namespace {

constexpr double TICK_60 = 1.0 / 60.0;
constexpr double TICK_240 = 1.0 / 240.0;

// The throttle stick that gives a wanted command (the curve rises monotonically).
double stick_for(const QuadPhysics& q, double cmd) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        double mid = 0.5 * (lo + hi);
        (q.throttle_curve(mid) < cmd ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// A drone hovering level at the given height with its motors already at hover speed.
QuadPhysics hovering(double height = 10.0, bool realism = true, uint64_t seed = 7) {
    global_rng().set_seed(seed);
    QuadPhysics q;
    q.realism = realism;
    q.spawn_pos = DVec3(0.0, height, 0.0);
    q.reset();
    q.motors.fill(std::sqrt(1.0 / q.twr));
    return q;
}

Sticks hover_sticks(const QuadPhysics& q) {
    Sticks s;
    s.throttle = stick_for(q, 1.0 / q.twr);
    return s;
}

void fly(QuadPhysics& q, double seconds, const Sticks& s, const std::string& mode = "acro",
         double tick = TICK_240) {
    int n = static_cast<int>(std::lround(seconds / tick));
    for (int i = 0; i < n; ++i) q.step(tick, s, true, mode);
}

double pitch_deg(const QuadPhysics& q) {
    return std::asin(-glm::mat3_cast(q.rot_q)[2].y) * QuadPhysics::DEG;
}
double roll_deg(const QuadPhysics& q) {
    return std::asin(-glm::mat3_cast(q.rot_q)[0].y) * QuadPhysics::DEG;
}
double up_y(const QuadPhysics& q) {
    return glm::mat3_cast(q.rot_q)[1].y;
}

}  // namespace

TEST(QuadPhysics, StepIsCappedAndSplitIntoEqualSubsteps) {
    struct Case {
        double h;
        int substeps;
    } cases[] = {{1.0 / 60.0, 10}, {1.0 / 240.0, 3}, {1.0 / 600.0, 1},
                 {1.0 / 30.0, 20}, {0.1, 60},        {0.5, 60},
                 {0.0, 0},         {-1.0, 0},        {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(QuadPhysics::substep_count(c.h), c.substeps) << c.h;
    // 1/60 held as a float is a little more than 10 substeps long.
    EXPECT_EQ(QuadPhysics::substep_count(static_cast<float>(1.0 / 60.0)), 11);

    // A stalled frame falls for 0.1 s only.
    global_rng().set_seed(1);
    QuadPhysics q;
    q.realism = false;
    q.drag = q.drag2 = 0.0;
    q.spawn_pos = DVec3(0.0, 50.0, 0.0);
    q.reset();
    q.step(0.5, Sticks{}, false, "acro");
    EXPECT_NEAR(q.vel.y, -0.981, 1e-9);
    EXPECT_NEAR(q.pos.y, 50.0 - 0.5 * 9.81 * 0.01, 1e-3);
    q.ev_land = true;
    q.step(0.0, Sticks{}, false, "acro");
    EXPECT_FALSE(q.ev_land) << "a zero step still clears the events";
    EXPECT_NEAR(q.vel.y, -0.981, 1e-9);
}

TEST(QuadPhysics, RatesCurveAtSamplePoints) {
    struct Case {
        double stick, rc, sup, expo, rate;
    } cases[] = {
        {1.0, 1.0, 0.7, 0.3, 666.67},   {0.5, 1.0, 0.7, 0.3, 99.39},   {-1.0, 1.0, 0.7, 0.3, -666.67},
        {1.0, 1.0, 0.65, 0.3, 571.43},  {0.0, 1.0, 0.7, 0.3, 0.0},     {1.0, 2.5, 0.7, 0.3, 6513.3},
        {1.0, 1.0, 0.99, 0.0, 20000.0}, {1.0, 1.0, 1.5, 0.0, 20000.0}, {0.5, 1.0, 0.0, 0.0, 100.0},
        {1.0, 1.0, 0.0, 2.0, 200.0},  // expo beyond 0.95 is held there
    };
    for (const Case& c : cases)
        EXPECT_NEAR(QuadPhysics::apply_rates_curve(c.stick, c.rc, c.sup, c.expo), c.rate, 0.05)
            << c.stick << " rc " << c.rc << " super " << c.sup << " expo " << c.expo;
}

TEST(QuadPhysics, ThrottleCurveAtSamplePoints) {
    QuadPhysics q;
    struct Case {
        double mid, expo, stick, cmd, tol;
    } cases[] = {
        {0.3, 0.25, 0.25, 0.0732, 5e-4}, {0.3, 0.25, 0.5, 0.279, 5e-4},  {0.3, 0.25, 0.75, 0.619, 5e-4},
        {0.3, 0.25, 1.0, 1.0, 1e-12},    {0.3, 0.25, 0.0, 8.5e-8, 1e-8}, {0.5, 0.0, 0.37, 0.37, 1e-12},
        {0.1, 0.0, 0.5, 0.2, 1e-12},  // mid is held within 0.2..0.8
    };
    for (const Case& c : cases) {
        q.throttle_mid = c.mid;
        q.throttle_expo = c.expo;
        EXPECT_NEAR(q.throttle_curve(c.stick), c.cmd, c.tol) << "mid " << c.mid << " stick " << c.stick;
    }
}

TEST(QuadPhysics, MixerKeepsTorqueDifferencesWhenDesaturating) {
    const double arm_a = 0.25, kq = 0.01, cap = 0.3 * 0.72 * 9.81;
    // Roll torque r lifts the right motors (0, 3) by r and lowers the left ones by r.
    auto want_roll = [&](double r) { return DVec3(0.0, 0.0, r * 4.0 * arm_a); };
    struct Case {
        const char* what;
        DVec3 torque;
        double collective, t_max;
        QuadPhysics::Motors thrust;  // expected thrust per motor after desaturation
    } cases[] = {
        {"zero torque", DVec3(0.0), 4.0, 2.0, {1.0, 1.0, 1.0, 1.0}},
        {"roll inside the range", want_roll(0.3), 4.0, 2.0, {1.3, 0.7, 0.7, 1.3}},
        {"pitch up lifts the front", DVec3(0.3 * 4.0 * arm_a, 0.0, 0.0), 4.0, 2.0, {1.3, 1.3, 0.7, 0.7}},
        {"yaw speeds up the +1 spinners", DVec3(0.0, 0.2 * 4.0 * kq, 0.0), 4.0, 2.0, {1.2, 0.8, 1.2, 0.8}},
        {"every motor above the ceiling", DVec3(0.0), 10.0, 2.0, {2.0, 2.0, 2.0, 2.0}},
        {"top excess comes off all", want_roll(0.5), 8.0, 2.0, {2.0, 1.0, 1.0, 2.0}},
        {"bottom lifts the collective", want_roll(0.6), 0.8, 2.0, {1.2, 0.0, 0.0, 1.2}},
        {"lift is capped at 30 % of weight",
         want_roll(4.0),
         0.0,
         10.0,
         {4.0 + cap, cap - 4.0, cap - 4.0, 4.0 + cap}},
    };
    for (const Case& c : cases) {
        QuadPhysics::Motors cmd = QuadPhysics::mix(c.torque, c.collective, c.t_max, arm_a, kq, cap);
        for (int i = 0; i < 4; ++i) {
            double expected = std::clamp(c.thrust[i], c.t_max * QuadPhysics::IDLE_CMD, c.t_max);
            EXPECT_NEAR(cmd[i] * cmd[i] * c.t_max, expected, 1e-9) << c.what << ", motor " << i;
            EXPECT_GE(cmd[i], QuadPhysics::MOTOR_IDLE - 1e-12) << "armed motors never stop";
        }
    }
}

TEST(QuadPhysics, ArmingAndDisarmingSetTheMotorFloor) {
    QuadPhysics q = hovering(20.0);
    q.step(TICK_60, Sticks{}, true, "acro");
    EXPECT_DOUBLE_EQ(q.throttle_val, QuadPhysics::IDLE_CMD);
    for (double c : q.motor_cmd) EXPECT_GE(c, QuadPhysics::MOTOR_IDLE - 1e-12);

    q.motors.fill(0.5);
    Sticks full;
    full.throttle = 1.0;
    for (int i = 0; i < 17; ++i) q.step(TICK_60, full, false, "acro");  // 0.2833 s
    EXPECT_EQ(q.throttle_val, 0.0);
    for (double m : q.motors) EXPECT_NEAR(m, 0.5 * std::exp(-(17.0 / 60.0) / 0.28), 1e-9);
}

// A parameter changed between steps counts from the next step on: nothing the model keeps from the last
// step may stand in for it.
TEST(QuadPhysics, ThrottleParametersChangedBetweenStepsCountAtOnce) {
    struct Case {
        const char* what;
        double stick, mid, expo;
    } cases[] = {{"same stick, new mid", 0.5, 0.45, 0.25},
                 {"same stick, new expo", 0.5, 0.3, 0.0},
                 {"new stick", 0.7, 0.3, 0.25},
                 {"back to the first", 0.5, 0.3, 0.25}};
    QuadPhysics q = hovering(50.0);
    Sticks s;
    s.throttle = 0.5;
    q.step(TICK_240, s, true, "acro");
    for (const Case& c : cases) {
        q.throttle_mid = c.mid;
        q.throttle_expo = c.expo;
        s.throttle = c.stick;
        q.step(TICK_240, s, true, "acro");
        EXPECT_EQ(q.throttle_val, std::max(q.throttle_curve(c.stick), QuadPhysics::IDLE_CMD)) << c.what;
    }
}

// Sticks moved while disarmed must not leave the integrator wound up for the moment of arming.
TEST(QuadPhysics, DisarmedSticksDoNotKickOnArming) {
    QuadPhysics q = hovering(100.0);
    Sticks wild;
    wild.roll = 1.0;
    wild.pitch = -1.0;
    wild.yaw = 1.0;
    for (int i = 0; i < 120; ++i) q.step(TICK_60, wild, false, "acro");
    q.motors.fill(std::sqrt(1.0 / q.twr));
    Sticks hover = hover_sticks(q);
    double peak = 0.0;
    for (int i = 0; i < 24; ++i) {
        q.step(TICK_240, hover, true, "acro");
        peak = std::max(peak, glm::length(q.omega) * QuadPhysics::DEG);
    }
    EXPECT_LT(peak, 20.0) << "deg/s right after arming";
}

TEST(QuadPhysics, HoverStickHoldsHeight) {
    struct Case {
        bool realism;
        const char* mode;
        double tolerance;  // gyro noise through the derivative costs a little mean thrust
    } cases[] = {{false, "acro", 0.02}, {false, "angle", 0.02}, {true, "angle", 0.25}};
    for (const Case& c : cases) {
        QuadPhysics q = hovering(10.0, c.realism);
        Sticks s = hover_sticks(q);
        double lo = q.pos.y, hi = q.pos.y;
        for (int i = 0; i < 2400; ++i) {
            q.step(TICK_240, s, true, c.mode);
            lo = std::min(lo, q.pos.y);
            hi = std::max(hi, q.pos.y);
        }
        EXPECT_LT(10.0 - lo, c.tolerance) << c.mode << " realism " << c.realism;
        EXPECT_LT(hi - 10.0, c.tolerance) << c.mode << " realism " << c.realism;
        EXPECT_GT(up_y(q), 0.999);
    }
}

// After a long full-throttle climb the drone climbs at the speed where thrust, weight and drag balance,
// and its thrust is the sagged pack's full thrust less the inflow loss of the climb.
TEST(QuadPhysics, FullThrottleClimbReachesItsTerminalSpeed) {
    struct Case {
        bool realism;
        double thrust_lo, thrust_hi;  // measured over analytic thrust: with realism, noise and turbulence
                                      // corrections cost some thrust once the motors saturate
    } cases[] = {{false, 0.995, 1.005}, {true, 0.9, 1.0}};
    for (const Case& c : cases) {
        QuadPhysics q = hovering(10.0, c.realism);
        Sticks s;
        s.throttle = 1.0;
        fly(q, 5.5, s);
        double thrust = 0.0;
        for (int i = 0; i < 120; ++i) {
            q.step(TICK_240, s, true, "acro");
            thrust += q.thrust_n / 120.0;
        }
        double tf = std::exp(-q.pos.y / 8500.0) * std::pow(q.voltage / (4 * QuadPhysics::CELL_FULL), 2.0);
        double v_pitch = q.rpm_max / 60.0 * q.prop_pitch;
        double inflow = c.realism ? 1.0 - 0.85 * q.vel.y / v_pitch : 1.0;
        double analytic = q.mass * 9.81 * q.twr * tf * inflow;
        EXPECT_GT(thrust / analytic, c.thrust_lo) << "realism " << c.realism;
        EXPECT_LT(thrust / analytic, c.thrust_hi) << "realism " << c.realism;
        auto net = [&](double v) { return thrust / q.mass - 9.81 - v * (1.15 * q.drag + 1.9 * q.drag2 * v); };
        double lo = 0.0, hi = 160.0;
        for (int i = 0; i < 80; ++i) (net(0.5 * (lo + hi)) > 0 ? lo : hi) = 0.5 * (lo + hi);
        EXPECT_NEAR(q.vel.y, lo, 0.01 * lo) << "realism " << c.realism;
        EXPECT_GT(q.vel.y, 15.0);
        EXPECT_NEAR(q.vel.x, 0.0, 0.2);
        EXPECT_GT(up_y(q), 0.99);
    }
}

TEST(QuadPhysics, FullStickFlipTurnsAtTheCurveRateAndStops) {
    QuadPhysics q = hovering(50.0);
    Sticks s = hover_sticks(q);
    s.roll = 1.0;
    double turned = 0.0, rate_sum = 0.0;
    int held = 0;
    while (turned < 330.0 && held < 500) {
        q.step(TICK_240, s, true, "acro");
        turned += -q.omega.z * QuadPhysics::DEG * TICK_240;
        if (++held > 36) rate_sum += -q.omega.z * QuadPhysics::DEG;  // after the 0.15 s spin-up
    }
    // The relaxed integrator keeps what it gathered on the way up, a few per cent above the curve.
    EXPECT_NEAR(rate_sum / (held - 36), 666.67, 0.05 * 666.67);
    EXPECT_LT(held * TICK_240, 0.7) << "330 degrees take about half a second";
    s.roll = 0.0;
    for (int i = 0; i < 120; ++i) {
        q.step(TICK_240, s, true, "acro");
        turned += -q.omega.z * QuadPhysics::DEG * TICK_240;
    }
    EXPECT_GT(turned, 345.0);
    EXPECT_LT(turned, 380.0);
    EXPECT_GT(up_y(q), 0.9) << "upright again after a full roll";
    EXPECT_LT(std::abs(q.omega.z) * QuadPhysics::DEG, 10.0);
}

TEST(QuadPhysics, SelfLevellingModesHoldTheirTargets) {
    struct Case {
        const char* what;
        const char* mode;
        bool tilt_limit;
        double tilt_limit_deg, roll, pitch;
        double roll_deg, pitch_deg;
    } cases[] = {
        {"half forward tilts 27.5 nose down", "angle", false, 60.0, 0.0, 0.5, 0.0, -27.5},
        {"full left", "angle", false, 60.0, -1.0, 0.0, -55.0, 0.0},
        {"the tilt limit caps the angle", "angle", true, 40.0, 1.0, 0.0, 40.0, 0.0},
        {"horizon levels at centre", "horizon", false, 60.0, 0.0, 0.0, 0.0, 0.0},
        {"acro with a limit holds it at full stick", "acro", true, 60.0, 0.0, -1.0, -17.19, 55.0},
        {"acro keeps the attitude it has", "acro", false, 60.0, 0.0, 0.0, -17.19, 0.0},
        // A hand-edited mode is no acro: anything but the three names flies the levelling set-point.
        {"an unknown mode levels", "foo", false, 60.0, 0.0, 0.5, 0.0, -27.5},
        {"an empty mode levels", "", false, 60.0, -1.0, 0.0, -55.0, 0.0},
        {"names are exact", "ACRO", false, 60.0, 0.0, 0.0, 0.0, 0.0},
        {"an unknown mode obeys the tilt limit", "foo", true, 40.0, 1.0, 0.0, 40.0, 0.0},
    };
    for (const Case& c : cases) {
        QuadPhysics q = hovering(200.0, false);
        q.tilt_limit = c.tilt_limit;
        q.tilt_limit_deg = c.tilt_limit_deg;
        q.rot_q = glm::angleAxis(0.3, DVec3(0.0, 0.0, 1.0));  // start rolled 17 degrees left
        Sticks s = hover_sticks(q);
        s.roll = c.roll;
        s.pitch = c.pitch;
        fly(q, 3.0, s, c.mode);
        EXPECT_NEAR(roll_deg(q), c.roll_deg, 0.3) << c.what;
        EXPECT_NEAR(pitch_deg(q), c.pitch_deg, 0.3) << c.what;
    }
    // Past half stick horizon flies the pure acro rate: it keeps rolling.
    QuadPhysics q = hovering(200.0, false);
    Sticks s = hover_sticks(q);
    s.roll = 0.6;
    double turned = 0.0;
    for (int i = 0; i < 240; ++i) {
        q.step(TICK_240, s, true, "horizon");
        turned += -q.omega.z * QuadPhysics::DEG * TICK_240;
    }
    EXPECT_NEAR(turned, QuadPhysics::apply_rates_curve(0.6, 1.0, 0.7, 0.3), 30.0);
}

// Roll and pitch level the same way with the same gains: same rise time, no overshoot on either.
TEST(QuadPhysics, AngleModeRollAndPitchRespondAlike) {
    auto response = [](bool roll_axis) {
        QuadPhysics q = hovering(200.0);
        q.mass = 2.1;  // the heavy lifter, where a sign slip on one axis overshoots first
        q.arm_r = 0.19;
        q.prop_r = 0.1016;
        q.twr = 3.4;
        q.kd_level = 0.4;
        q.angle_max_rate = 260.0;
        q.pid_p = DVec3(46.0, 38.0, 46.0);
        q.pid_d = DVec3(0.55, 0.4, 0.55);
        q.configure_geometry();
        q.motors.fill(std::sqrt(1.0 / q.twr));
        Sticks s = hover_sticks(q);
        (roll_axis ? s.roll : s.pitch) = roll_axis ? 0.6 : -0.6;
        double peak = 0.0, rise = 0.0;
        for (int i = 0; i < 720; ++i) {
            q.step(TICK_240, s, true, "angle");
            double angle = roll_axis ? roll_deg(q) : pitch_deg(q);
            peak = std::max(peak, angle);
            if (rise == 0.0 && angle > 0.9 * 33.0) rise = (i + 1) * TICK_240;
        }
        return std::pair(peak, rise);
    };
    auto [roll_peak, roll_rise] = response(true);
    auto [pitch_peak, pitch_rise] = response(false);
    EXPECT_LT(roll_peak, 33.0 * 1.01);
    EXPECT_LT(pitch_peak, 33.0 * 1.01);
    EXPECT_NEAR(roll_rise, pitch_rise, 0.05 * pitch_rise);
}

TEST(QuadPhysics, SameFlightAtSixtyAndTwoHundredFortyTicks) {
    // A climb, a banked turn and a stop, flown without noise at both tick rates.
    struct Leg {
        double seconds, throttle, roll, pitch, yaw;
    } legs[] = {{1.0, 0.6, 0.0, 0.0, 0.0}, {1.5, 0.4, 0.5, 0.3, 0.4}, {1.5, 0.35, -0.3, -0.4, 0.0}};
    auto flight = [&](double tick) {
        QuadPhysics q = hovering(5.0, true);
        q.realism = false;
        for (const Leg& leg : legs) {
            Sticks s{leg.roll, leg.pitch, leg.yaw, leg.throttle};
            fly(q, leg.seconds, s, "angle", tick);
        }
        return q;
    };
    QuadPhysics a = flight(TICK_60), b = flight(TICK_240);
    EXPECT_LT(glm::length(a.pos - b.pos), 0.05) << "m apart after 4 s";
    EXPECT_LT(glm::length(a.vel - b.vel), 0.05);
    EXPECT_GT(std::abs(glm::dot(a.rot_q, b.rot_q)), std::cos(0.5 / QuadPhysics::DEG));
    EXPECT_GT(glm::length(a.pos - DVec3(0.0, 5.0, 0.0)), 5.0) << "the flight went somewhere";
}

TEST(QuadPhysics, NonFiniteStateIsRepaired) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    enum Field { Vel, Omega, Pos, Attitude };
    for (Field f : {Vel, Omega, Pos, Attitude}) {
        QuadPhysics q = hovering(30.0);
        q.spawn_pos = DVec3(4.0, 30.0, -2.0);
        if (f == Vel) q.vel.x = NaN;
        if (f == Omega) q.omega.y = std::numeric_limits<double>::infinity();
        if (f == Pos) q.pos.z = NaN;
        if (f == Attitude) q.rot_q.w = NaN;
        q.step(TICK_60, hover_sticks(q), true, "acro");
        SCOPED_TRACE(f);
        EXPECT_TRUE(std::isfinite(q.pos.x + q.pos.y + q.pos.z));
        EXPECT_TRUE(std::isfinite(q.vel.x + q.vel.y + q.vel.z));
        EXPECT_TRUE(std::isfinite(q.omega.x + q.omega.y + q.omega.z));
        EXPECT_TRUE(std::isfinite(q.rot_q.w + q.rot_q.x));
        if (f == Pos || f == Attitude) {
            EXPECT_NEAR(q.pos.y, 1.0, 0.01) << "back 1 m above the spawn";
        }
    }
    // Parameters from a broken preset still give a body that flies.
    QuadPhysics broken = hovering(30.0);
    broken.mass = 0.0;
    broken.arm_r = NaN;
    broken.prop_r = -1.0;
    broken.rpm_max = std::numeric_limits<double>::infinity();
    broken.configure_geometry();
    Sticks climb;
    climb.throttle = 0.6;
    climb.roll = 0.5;
    fly(broken, 1.0, climb);
    EXPECT_TRUE(std::isfinite(broken.pos.x + broken.pos.y + broken.pos.z + broken.rot_q.w));
    EXPECT_GT(broken.pos.y, 30.0) << "it still climbs";

    QuadPhysics q = hovering(30.0);
    q.omega = DVec3(500.0, -500.0, 0.0);
    q.vel = DVec3(0.0, 400.0, 0.0);
    q.step(1.0 / 600.0, Sticks{}, true, "acro");
    EXPECT_LE(std::abs(q.omega.x), QuadPhysics::OMEGA_LIMIT);
    EXPECT_LE(std::abs(q.omega.y), QuadPhysics::OMEGA_LIMIT);
    EXPECT_LE(q.vel.y, QuadPhysics::SPEED_LIMIT);
}

// A NaN anywhere in the state must not spread through the rest and freeze the drone in mid-air: the
// value is put back to a finite one and the drone flies on; a lost position or attitude puts it 1 m above
// the spawn's x and z, level. Each case spoils one value of a levelled hover in gusty wind.
TEST(QuadPhysics, NonFiniteValueAnywhereInTheStateIsRepaired) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*spoil)(QuadPhysics&, double);
        bool to_spawn;
    };
    const Case cases[] = {
        {"vel.x", [](QuadPhysics& q, double v) { q.vel.x = v; }, false},
        {"omega.z (and through it the controller)", [](QuadPhysics& q, double v) { q.omega.z = v; }, false},
        {"pos.y", [](QuadPhysics& q, double v) { q.pos.y = v; }, true},
        {"pos.x", [](QuadPhysics& q, double v) { q.pos.x = v; }, true},
        {"rot_q.w", [](QuadPhysics& q, double v) { q.rot_q.w = v; }, true},
        {"motors[2]", [](QuadPhysics& q, double v) { q.motors[2] = v; }, false},
        {"motor_cmd[0]", [](QuadPhysics& q, double v) { q.motor_cmd[0] = v; }, false},
        {"motor_temp[1]", [](QuadPhysics& q, double v) { q.motor_temp[1] = v; }, false},
        {"prop_damage[3]", [](QuadPhysics& q, double v) { q.prop_damage[3] = v; }, false},
        {"motor_health[0]", [](QuadPhysics& q, double v) { q.motor_health[0] = v; }, false},
        {"voltage", [](QuadPhysics& q, double v) { q.voltage = v; }, false},
        {"current_a", [](QuadPhysics& q, double v) { q.current_a = v; }, false},
        {"mah_used", [](QuadPhysics& q, double v) { q.mah_used = v; }, false},
        {"soc", [](QuadPhysics& q, double v) { q.soc = v; }, false},
        {"cell_temp", [](QuadPhysics& q, double v) { q.cell_temp = v; }, false},
        {"vrs", [](QuadPhysics& q, double v) { q.vrs = v; }, false},
        {"thrust_n (and through it the turbulence)", [](QuadPhysics& q, double v) { q.thrust_n = v; }, false},
        {"motor_mean", [](QuadPhysics& q, double v) { q.motor_mean = v; }, false},
        {"prop_strike", [](QuadPhysics& q, double v) { q.prop_strike = v; }, false},
        {"cam_tilt_off", [](QuadPhysics& q, double v) { q.cam_tilt_off = v; }, false},
    };
    const DVec3 spawn(4.0, 30.0, -2.0);
    for (const Case& c : cases) {
        for (double bad : {NaN, inf}) {
            SCOPED_TRACE(std::string(c.what) + (bad == inf ? " = inf" : " = NaN"));
            QuadPhysics q = hovering(30.0);
            q.spawn_pos = spawn;
            q.reset();
            q.wind_speed = 3.0;
            q.motors.fill(std::sqrt(1.0 / q.twr));
            const Sticks s = hover_sticks(q);
            fly(q, 0.5, s, "angle");
            c.spoil(q, bad);
            // The spoilt value is met inside a step, between two substeps, as well as at its start.
            q.step(TICK_240, s, true, "angle");
            c.spoil(q, bad);
            fly(q, 1.0, s, "angle");
            const double state[] = {
                q.pos.x,         q.pos.y,       q.pos.z,          q.vel.x,           q.vel.y,
                q.vel.z,         q.omega.x,     q.omega.y,        q.omega.z,         q.rot_q.w,
                q.rot_q.x,       q.rot_q.y,     q.rot_q.z,        q.motors[0],       q.motors[1],
                q.motors[2],     q.motors[3],   q.motor_temp[0],  q.motor_temp[1],   q.motor_temp[2],
                q.motor_temp[3], q.voltage,     q.current_a,      q.mah_used,        q.soc,
                q.cell_temp,     q.vrs,         q.thrust_n,       q.motor_mean,      q.vibe,
                q.throttle_val,  q.prop_strike, q.prop_damage[3], q.motor_health[0], q.cam_tilt_off};
            for (double v : state) ASSERT_TRUE(std::isfinite(v));
            const double height = c.to_spawn ? 1.0 : 30.0;
            EXPECT_NEAR(q.pos.y, height, 1.0) << "it hovers on";
            EXPECT_GT(glm::length(q.vel), 0.0) << "not frozen";
            EXPECT_GT(q.motor_mean, 0.3);
            EXPECT_GT(q.voltage, 4 * 3.0);
            EXPECT_LE(q.voltage, 4 * QuadPhysics::CELL_FULL);
            EXPECT_GT(q.current_a, 5.0) << "hovering draws current";
            if (c.to_spawn) {
                EXPECT_NEAR(q.pos.x, spawn.x, 1.0);
                EXPECT_NEAR(q.pos.z, spawn.z, 1.0);
            }
        }
    }
    // A disarmed drone with a spoilt velocity falls as it should.
    QuadPhysics q = hovering(30.0);
    q.vel.y = NaN;
    q.motors.fill(0.0);
    for (int i = 0; i < 240; ++i) q.step(TICK_240, Sticks{}, false, "acro");
    EXPECT_NEAR(q.pos.y, 30.0 - 0.5 * 9.81, 0.3);
}

TEST(QuadPhysics, VortexRingBuildsOnlyInASlowPoweredDescent) {
    struct Case {
        bool realism, armed;
        double throttle_cmd, sink, forward;
        bool builds;
    } cases[] = {
        {true, true, 0.06, 3.35, 0.0, true},   {true, true, 0.06, 3.35, 6.0, false},
        {true, true, 0.5, 3.35, 0.0, false},   {true, true, 0.06, 8.0, 0.0, false},
        {false, true, 0.06, 3.35, 0.0, false}, {true, false, 0.06, 3.35, 0.0, false},
    };
    for (const Case& c : cases) {
        QuadPhysics q = hovering(50.0, c.realism);
        Sticks s;
        s.throttle = stick_for(q, c.throttle_cmd);
        q.vel = DVec3(0.0, -c.sink, -c.forward);
        q.step(TICK_60, s, c.armed, "acro");
        double full = 1.0 - std::exp(-TICK_60 / 0.35);
        if (c.builds)
            EXPECT_NEAR(q.vrs, full, 0.1 * full) << "sink " << c.sink;
        else
            EXPECT_LT(q.vrs, 0.1 * full) << "sink " << c.sink << " forward " << c.forward;
    }
}

TEST(QuadPhysics, WreckFallsAndSpinsDown) {
    QuadPhysics q = hovering(40.0);
    q.is_crashed = true;
    q.motors.fill(0.8);
    q.omega = DVec3(5.0, 0.0, 0.0);
    q.step(0.1, Sticks{0.0, 0.0, 0.0, 1.0}, true, "acro");
    for (double m : q.motors) EXPECT_NEAR(m, 0.8 * std::exp(-0.1 / 0.2), 1e-9);
    EXPECT_EQ(q.thrust_n, 0.0);
    EXPECT_EQ(q.throttle_val, 0.0);
    EXPECT_NEAR(q.vel.y, -0.981, 0.01);
    EXPECT_NEAR(q.omega.x, 5.0 * std::exp(-0.1 / 0.45), 1e-9);

    // Under water it sinks slowly.
    q.water_func = [](double, double) { return 100.0; };
    q.vel = DVec3(0.0);
    q.step(0.1, Sticks{}, false, "acro");
    EXPECT_NEAR(q.vel.y, -0.12 * 9.81 / 4.0 * (1.0 - std::exp(-0.4)), 2e-3);
}

TEST(QuadPhysics, ResetReturnsToTheSpawnWithAFullPack) {
    QuadPhysics q = hovering(10.0);
    Sticks s;
    s.throttle = 1.0;
    s.roll = 0.4;
    fly(q, 2.0, s);
    q.is_crashed = true;
    q.prop_damage[2] = 0.5;
    q.motor_health[1] = 0.0;
    q.spawn_pos = DVec3(3.0, 0.12, -7.0);
    q.spawn_yaw = 1.0;
    q.reset();
    EXPECT_EQ(q.pos, q.spawn_pos);
    EXPECT_EQ(q.vel, DVec3(0.0));
    EXPECT_NEAR(glm::angle(q.rot_q), 1.0, 1e-12);
    EXPECT_NEAR(glm::axis(q.rot_q).y, 1.0, 1e-12);
    EXPECT_FALSE(q.is_crashed);
    EXPECT_TRUE(q.on_ground);
    EXPECT_EQ(q.prop_damage[2], 0.0);
    EXPECT_EQ(q.motor_health[1], 1.0);
    EXPECT_EQ(q.motors[0], 0.0);
    EXPECT_EQ(q.mah_used, 0.0);
    EXPECT_EQ(q.voltage, 4 * 4.2);
    EXPECT_EQ(q.motor_temp[3], 24.0);
}

TEST(QuadPhysics, LandingEventFiresOncePerTouchdown) {
    // Dropped from 1 m it hits at 4.4 m/s, hops 4 cm on the bounce and touches down again; resting
    // afterwards raises nothing.
    QuadPhysics q = hovering(1.0, false);
    int lands = 0, late_lands = 0;
    for (int i = 0; i < 90; ++i) {
        q.step(TICK_60, Sticks{}, false, "acro");
        lands += q.ev_land;
        if (i >= 60) late_lands += q.ev_land;
    }
    EXPECT_EQ(lands, 2);
    EXPECT_EQ(late_lands, 0);
    EXPECT_TRUE(q.on_ground);
}

TEST(QuadPhysics, PackRestsAtTheOpenCircuitVoltageOfItsCharge) {
    struct Case {
        double used_share, cell_volts;
        bool low;
    } cases[] = {{0.0, 4.2, false},  {0.5, 3.83, false}, {0.525, 3.815, false},
                 {0.9, 3.61, false}, {1.0, 3.27, true},  {1.5, 3.27, true}};
    for (const Case& c : cases) {
        QuadPhysics q = hovering(500.0);
        q.mah_used = c.used_share * q.batt_capacity;
        for (int i = 0; i < 30; ++i) q.step(TICK_60, Sticks{}, false, "acro");  // disarmed: no load
        EXPECT_NEAR(q.voltage / q.batt_cells, c.cell_volts, 1e-6) << "used " << c.used_share;
        EXPECT_EQ(q.current_a, 0.0);
        EXPECT_EQ(q.low_battery, c.low) << "used " << c.used_share;
    }
    // A fresh pack reads full before the first substep, and with the model off 4.0 V a cell always.
    QuadPhysics q = hovering(500.0);
    EXPECT_EQ(q.voltage, 4 * QuadPhysics::CELL_FULL);
    q.batt_realistic = false;
    Sticks full;
    full.throttle = 1.0;
    fly(q, 1.0, full);
    EXPECT_EQ(q.voltage, 16.0);
    EXPECT_EQ(q.current_a, 0.0);
    EXPECT_EQ(q.mah_used, 0.0);
}

namespace {

// The battery step worked out by hand, substep by substep (a step of 1/600 s is one substep), from the
// state the model shows before and after it. Returns the loaded pack voltage the step gives, and checks
// the current, charge, heat and warning the step says.
struct PackStep {
    double cell_volts, pack_volts;
};
double ocv(double soc) {
    if (soc <= 0.0) return QuadPhysics::OCV_V.front();
    if (soc > 1.0) return QuadPhysics::OCV_V.back();
    size_t i = 1;
    while (QuadPhysics::OCV_SOC[i] < soc) ++i;
    const double k =
        (soc - QuadPhysics::OCV_SOC[i - 1]) / (QuadPhysics::OCV_SOC[i] - QuadPhysics::OCV_SOC[i - 1]);
    return QuadPhysics::OCV_V[i - 1] + (QuadPhysics::OCV_V[i] - QuadPhysics::OCV_V[i - 1]) * k;
}
// What the battery step starts from.
struct PackBefore {
    double voltage, mah_used, cell_temp, height;
    explicit PackBefore(const QuadPhysics& q)
        : voltage(q.voltage), mah_used(q.mah_used), cell_temp(q.cell_temp), height(q.pos.y) {}
};
PackStep battery_step_by_hand(const PackBefore& before, const QuadPhysics& after, double h) {
    const double cells = after.batt_cells;
    const double rho = QuadPhysics::RHO0 * std::exp(-std::max(before.height, 0.0) / 8500.0);
    const double disk = 4.0 * M_PI * after.prop_r * after.prop_r * 0.85;
    const double T = after.thrust_n;
    const double v_i = std::sqrt(std::max(T, 0.0) / std::max(2.0 * rho * disk, 1e-6));
    const double m = after.motor_mean;
    const double power = T * (v_i + std::max(0.0, after.vel.y)) / 0.55 + 48.0 * after.mass * m * m * m + 4.0;
    const double current = power / std::max(before.voltage, cells * 3.0);
    EXPECT_NEAR(after.current_a, current, 1e-9 * current);
    const double used = before.mah_used + current * 1000.0 / 3600.0 * h;
    EXPECT_NEAR(after.mah_used, used, 1e-9);
    const double soc = std::clamp(1.0 - used / after.batt_capacity, 0.0, 1.0);
    EXPECT_NEAR(after.soc, soc, 1e-12);
    double temp = before.cell_temp +
                  (current * current * after.cell_ir * 0.01 / cells - 0.006 * (before.cell_temp - 24.0)) * h;
    temp = std::clamp(temp, -10.0, 90.0);
    EXPECT_NEAR(after.cell_temp, temp, 1e-12);
    double r = after.cell_ir * (1.0 + 0.85 * std::pow(1.0 - soc, 2.2));
    r *= 1.0 - std::clamp((temp - 24.0) / 90.0, 0.0, 0.28);
    const double v_c = ocv(soc) - current * r;
    EXPECT_EQ(after.low_battery, v_c < 3.45) << "the warning reads the loaded cell voltage";
    return {v_c, std::max(v_c * cells, cells * 2.6)};
}

// A freestyle frame on a small 4S pack (600 mAh, so 0.03 ohm a cell) at 60 % charge, full throttle, no
// noise: a loop of current, sag and thrust with a gain past -1.
QuadPhysics small_pack_punch() {
    QuadPhysics q = hovering(50.0, false);
    q.batt_capacity = 600.0;
    q.cell_ir = 0.014 * 1300.0 / 600.0;
    q.mah_used = 0.4 * q.batt_capacity;
    Sticks hover = hover_sticks(q);
    for (int i = 0; i < 300; ++i) q.step(1.0 / 600.0, hover, true, "angle");
    return q;
}

}  // namespace

// Dropped at once to its loaded value, as the battery step has it, the pack voltage feeds the next
// substep's current and thrust; on a pack with much resistance that loop swings from one substep to the
// next and keeps swinging. The model settles the sag over SAG_TAU instead: same steady voltage, no swing,
// and a punch climbs within centimetres of the instant sag's.
TEST(QuadPhysics, PackVoltageFollowsTheBatteryStepWithoutSwinging) {
    Sticks full;
    full.throttle = 1.0;
    struct Run {
        double swing_late = 0.0;  // largest substep zigzag in the second half second
        double mean_late = 0.0;
        double climb = 0.0;
    };
    auto punch = [&](QuadPhysics&& q, bool instant) {
        std::vector<double> v;
        const double y0 = q.pos.y;
        for (int i = 0; i < 600; ++i) {
            const PackBefore before(q);
            q.step(1.0 / 600.0, full, true, "angle");
            const PackStep part = battery_step_by_hand(before, q, 1.0 / 600.0);
            const double k = 1.0 - std::exp(-(1.0 / 600.0) / QuadPhysics::SAG_TAU);
            // The charge's share of the resistance is taken at the start of each step: 1e-4 V at most.
            EXPECT_NEAR(q.voltage, before.voltage + (part.pack_volts - before.voltage) * k, 1e-4);
            if (instant) q.voltage = part.pack_volts;
            v.push_back(q.voltage);
        }
        Run r;
        r.climb = q.pos.y - y0;
        for (size_t i = 300; i + 1 < v.size(); ++i) {
            r.swing_late = std::max(r.swing_late, std::abs(v[i] - 0.5 * (v[i - 1] + v[i + 1])));
            r.mean_late += v[i] / (v.size() - 301);
        }
        return r;
    };
    const Run instant = punch(small_pack_punch(), true), settled = punch(small_pack_punch(), false);
    EXPECT_GT(instant.swing_late, 0.1) << "the instant sag keeps swinging, volts";
    EXPECT_LT(settled.swing_late, 0.01);
    EXPECT_NEAR(settled.mean_late, instant.mean_late, 0.1) << "the same steady sag";
    EXPECT_NEAR(settled.climb, instant.climb, 0.05);

    // The stock freestyle pack swings no more than a hundredth of a volt either way, and the settled sag
    // costs a punch from a hover at most a few centimetres of climb against the instant one.
    auto stock_hover = [] {
        QuadPhysics q = hovering(50.0, false);
        const Sticks hover = hover_sticks(q);
        for (int i = 0; i < 300; ++i) q.step(1.0 / 600.0, hover, true, "angle");
        return q;
    };
    const Run stock_instant = punch(stock_hover(), true), stock_settled = punch(stock_hover(), false);
    EXPECT_LT(stock_instant.swing_late, 0.01);
    EXPECT_NEAR(stock_settled.climb, stock_instant.climb, 0.04);
}

// A long full-throttle run drains the pack: the voltage sags under load as the motors spool up, never
// swings back and forth from tick to tick, never reads below 2.6 V a cell, and the climb slows as the
// thrust fades.
TEST(QuadPhysics, PackSagsOverALongFullThrottleRun) {
    QuadPhysics q = hovering(10.0);
    q.batt_capacity = 600.0;  // a small pack runs flat within the run
    Sticks full;
    full.throttle = 1.0;
    double charge = 0.0, volts_prev = q.voltage, worst_swing = 0.0, lowest = q.voltage, climb_at_5s = 0.0;
    double change_prev = 0.0;
    const int ticks = 100 * 240;
    for (int i = 0; i < ticks; ++i) {
        q.step(TICK_240, full, true, "acro");
        charge += q.current_a * TICK_240 * 1000.0 / 3600.0;
        const double change = q.voltage - volts_prev;
        if (change * change_prev < 0.0)
            worst_swing = std::max(worst_swing, std::min(std::abs(change), std::abs(change_prev)));
        change_prev = change;
        volts_prev = q.voltage;
        lowest = std::min(lowest, q.voltage);
        if (i == 5 * 240) {
            climb_at_5s = q.vel.y;
            double loaded = q.voltage;
            for (int k = 0; k < 72; ++k) q.step(TICK_240, full, false, "acro");  // 0.3 s without load
            EXPECT_GT(q.voltage - loaded, 1.0) << "the load sags the pack by more than a volt";
            volts_prev = q.voltage;
            change_prev = 0.0;
        }
    }
    EXPECT_NEAR(q.mah_used, charge, 0.01 * charge);
    EXPECT_EQ(q.soc, 0.0);
    EXPECT_TRUE(q.low_battery);
    EXPECT_GE(lowest, 4 * 2.6 - 1e-9);
    EXPECT_LT(worst_swing, 0.05) << "volts back and forth between ticks";
    EXPECT_LT(q.vel.y, 0.8 * climb_at_5s);
    EXPECT_GT(q.cell_temp, 26.0);
}

TEST(QuadPhysics, WindFollowsTheHeightProfile) {
    struct Case {
        double speed, height, ground, expected;
    } cases[] = {
        {5.0, 10.0, 0.0, 5.0},   {5.0, 60.0, 0.0, 6.75}, {5.0, 0.1, 0.0, 0.25},
        {5.0, 1.0, 0.0, 2.3969}, {5.0, 10.0, 20.0, 5.0}, {0.005, 10.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        QuadPhysics q = hovering(c.height + c.ground);
        q.wind_speed = c.speed;
        q.wind_gusts = false;
        q.ground_func = [&](double, double) { return c.ground; };
        DVec3 w = q.wind_vec();
        EXPECT_NEAR(glm::length(w), c.expected, 1e-4) << "height " << c.height << " over ground " << c.ground;
        EXPECT_EQ(w.y, 0.0);
    }
    // Gusts scale the wind between 0.65 and 1 of its mean.
    QuadPhysics q = hovering(10.0);
    q.wind_speed = 5.0;
    double lo = 1e9, hi = 0.0;
    for (int i = 0; i < 60 * 60; ++i) {
        q.pos = DVec3(0.0, 10.0, 0.0);
        q.vel = DVec3(0.0);
        q.step(TICK_60, Sticks{}, false, "acro");
        lo = std::min(lo, glm::length(q.wind_vec()));
        hi = std::max(hi, glm::length(q.wind_vec()));
    }
    EXPECT_GE(lo, 0.65 * 5.0 - 1e-9);
    EXPECT_LT(lo, 0.7 * 5.0);
    EXPECT_LE(hi, 5.0 + 1e-9);
    EXPECT_GT(hi, 0.97 * 5.0);
}

TEST(QuadPhysics, WindCarriesAHoveringDroneDownwind) {
    QuadPhysics q = hovering(10.0);
    q.wind_speed = 6.0;
    q.wind_gusts = false;
    DVec3 wind = q.wind_vec();
    Sticks s = hover_sticks(q);
    fly(q, 4.0, s, "angle");
    DVec3 drift = q.pos - DVec3(0.0, 10.0, 0.0);
    drift.y = 0.0;
    EXPECT_GT(glm::dot(drift, glm::normalize(wind)), 5.0) << "m downwind";
    EXPECT_LT(glm::length(drift - glm::dot(drift, glm::normalize(wind)) * glm::normalize(wind)), 3.0);
    // A reset draws a new direction from the global source.
    DVec3 before = glm::normalize(q.wind_vec());
    q.reset();
    EXPECT_LT(glm::dot(before, glm::normalize(q.wind_vec())), 0.9999);
}

// The model's own generator is seeded from the global source: a seeded flight repeats exactly.
TEST(QuadPhysics, SeededFlightsRepeat) {
    auto flight = [](uint64_t seed) {
        QuadPhysics q = hovering(20.0, true, seed);
        q.wind_speed = 5.0;
        Sticks s = hover_sticks(q);
        s.roll = 0.3;
        fly(q, 2.0, s, "angle");
        return q.pos;
    };
    EXPECT_EQ(flight(11), flight(11));
    EXPECT_NE(flight(11), flight(12));
}
