/*
 * Checks the path from a loose choice of parts to a flying drone. fits lists what a frame accepts,
 * fix turns any JSON into a complete build, compute derives mass, thrust and speed from the fixed
 * build, and to_preset turns that into settings for the flight model. The last test copies such
 * presets into QuadPhysics and lets them hover, so a change in a catalogue value or formula can
 * show up at several stages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/rng.h"
#include "scripts/drone_builder.h"
#include "scripts/quad_physics.h"
#include "scripts/settings.h"
#include "scripts/sticks.h"

using namespace kestro;

namespace {

// Compared with compute's warn as whole strings. In the table, HEAVY goes with a twr of 0.73 and
// SLUGGISH with 1.77 to 2.02. A power limit alone does not bring OVERLOADED: the lr7 long-range
// row is limited and has no warning.
const char* const HEAVY = "Слишком тяжёлый — не взлетит толком. Легче батарею или мощнее моторы.";
const char* const SLUGGISH = "Вялый: для фристайла мало тяги.";
const char* const OVERLOADED = "Моторы перегружены этими пропами — упираются в мощность и греются.";

// Leaves cam_angle out, so fix fills it in from the default.
Json parts(const char* frame, const char* motor, const char* prop, const char* battery, bool gopro) {
    return {{"frame", frame}, {"motor", motor}, {"prop", prop}, {"battery", battery}, {"gopro", gopro}};
}

// Joins the ids with single spaces in list order, which lets one string comparison check both
// content and order.
std::string ids(const Json& list) {
    std::string s;
    for (const Json& id : list) s += (s.empty() ? "" : " ") + id.get<std::string>();
    return s;
}

}  // namespace

TEST(DroneBuilder, FitsEachFrameInCatalogueOrder) {
    struct Case {
        const char* frame;
        const char* motors;
        const char* props;
        const char* batteries;
    };
    // The lists follow the catalogue, not size: 5040 comes after 5151. The order matters beyond
    // display, since fix takes the first fitting entry when it has to replace a part.
    const Case cases[] = {
        {"whoop65", "0802", "31mm", "1s300 1s450"},
        {"cine3", "1404 1504", "3045 3016", "4s650 4s850"},
        {"free5", "2207_4s 2207_6s 2306", "3045 3016 5043 5130 5151 5040",
         "4s650 4s850 4s1300 4s1550 6s1100 6s1300"},
        {"race5", "2207_4s 2207_6s 2306", "3045 3016 5043 5130 5151 5040",
         "4s650 4s850 4s1300 4s1550 6s1100 6s1300"},
        {"lr7", "2806", "5043 5130 5151 5040 7035", "6s1100 6s1300 6s3000"},
    };
    for (const Case& c : cases) {
        const Json f = DroneBuilder::fits(c.frame);
        EXPECT_EQ(ids(f["motor"]), c.motors) << c.frame;
        EXPECT_EQ(ids(f["prop"]), c.props) << c.frame;
        EXPECT_EQ(ids(f["battery"]), c.batteries) << c.frame;
    }
}

TEST(DroneBuilder, FixCompletesAndRepairsABuild) {
    struct Case {
        const char* what;
        Json in;
        const char *frame, *motor, *prop, *battery;
        bool gopro;
        double cam_angle;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two rules meet here. A part that is absent takes the default if that fits the frame, so a
    // bare race5 keeps 4s1300. A part that is given but does not fit, or is not a string, takes
    // the first fitting one, so 6s3000 on free5 becomes 4s650 although the default would fit.
    const Case cases[] = {
        {"empty", Json::object(), "free5", "2207_4s", "5043", "4s1300", true, 30.0},
        {"not an object", Json::array({1, 2}), "free5", "2207_4s", "5043", "4s1300", true, 30.0},
        {"unknown frame",
         {{"frame", "x"}, {"prop", "3016"}},
         "free5",
         "2207_4s",
         "3016",
         "4s1300",
         true,
         30.0},
        {"frame of another kind", {{"frame", 5}}, "free5", "2207_4s", "5043", "4s1300", true, 30.0},
        {"motor of another frame",
         {{"frame", "race5"}, {"motor", "2806"}},
         "race5",
         "2207_4s",
         "5043",
         "4s1300",
         true,
         30.0},
        {"whoop from the default", {{"frame", "whoop65"}}, "whoop65", "0802", "31mm", "1s300", true, 30.0},
        {"cine3 from the default", {{"frame", "cine3"}}, "cine3", "1404", "3045", "4s650", true, 30.0},
        {"lr7 keeps the default prop", {{"frame", "lr7"}}, "lr7", "2806", "5043", "6s1100", true, 30.0},
        {"too big a battery", {{"battery", "6s3000"}}, "free5", "2207_4s", "5043", "4s650", true, 30.0},
        {"ids of another kind",
         {{"motor", true}, {"battery", nullptr}},
         "free5",
         "2207_4s",
         "5043",
         "4s650",
         true,
         30.0},
        {"gopro not a bool",
         {{"gopro", "yes"}, {"cam_angle", 12.5}},
         "free5",
         "2207_4s",
         "5043",
         "4s1300",
         true,
         12.5},
        {"cam_angle not a number",
         {{"gopro", false}, {"cam_angle", "10"}},
         "free5",
         "2207_4s",
         "5043",
         "4s1300",
         false,
         30.0},
        {"cam_angle not finite", {{"cam_angle", nan}}, "free5", "2207_4s", "5043", "4s1300", true, 30.0},
    };
    for (const Case& c : cases) {
        const Json f = DroneBuilder::fix(c.in);
        EXPECT_EQ(f["frame"], c.frame) << c.what;
        EXPECT_EQ(f["motor"], c.motor) << c.what;
        EXPECT_EQ(f["prop"], c.prop) << c.what;
        EXPECT_EQ(f["battery"], c.battery) << c.what;
        EXPECT_EQ(f["gopro"], c.gopro) << c.what;
        EXPECT_DOUBLE_EQ(f["cam_angle"].get<double>(), c.cam_angle) << c.what;
    }
    // Keys of its own ride along.
    EXPECT_EQ(DroneBuilder::fix({{"note", "mine"}})["note"], "mine");
    // An empty build has to equal DEFAULT as a whole, so the default build must itself pass the
    // fitting rules unchanged.
    EXPECT_EQ(DroneBuilder::fix(Json::object()), DroneBuilder::DEFAULT);
}

TEST(DroneBuilder, PropellerLimitsAreInclusive) {
    // 3.0 ≥ 0.55 × 5.1 keeps three-inch props on the five-inch frames; 1.22 fits the whoop alone.
    struct Case {
        const char* frame;
        const char* prop;
        bool fits;
    };
    const Case cases[] = {{"free5", "3045", true},  {"free5", "5151", true}, {"free5", "7035", false},
                          {"lr7", "5043", true},    {"lr7", "3045", false},  {"whoop65", "31mm", true},
                          {"cine3", "31mm", false}, {"cine3", "3016", true}, {"cine3", "5043", false}};
    // fix keeps a prop only when it fits the frame, so whether the id survives answers the
    // question without calling fits.
    for (const Case& c : cases)
        EXPECT_EQ(DroneBuilder::fix({{"frame", c.frame}, {"prop", c.prop}})["prop"] == c.prop, c.fits)
            << c.frame << " " << c.prop;
}

TEST(DroneBuilder, ComputeFollowsThePropellerAndBatteryFormulas) {
    struct Case {
        const char* what;
        Json in;
        double mass, thrust_kg, twr, rpm, hover_min, vmax_kmh, volts;
        const char* warn;
        bool power_limited;
    };
    // Rows that are given parts of another frame repeat the numbers of the repaired build: the
    // whoop with five-inch parts equals the lightest whoop, and cine3 with lr7 parts equals its
    // first parts. The lightest row asks for a camera and weighs the same as the one without,
    // because the whoop does not carry one.
    const Case cases[] = {
        {"default", Json::object(), 0.7094, 1.5156, 8.5455, 29733.2, 7.8405, 151.981, 14.8, "", false},
        {"lightest: the whoop, its camera not fitted", parts("whoop65", "0802", "31mm", "1s300", true),
         0.0381, 0.0193, 2.0226, 57646.0, 6.7388, 41.115, 3.7, SLUGGISH, false},
        {"whoop on a big pack", parts("whoop65", "0802", "31mm", "1s450", false), 0.04365, 0.0193, 1.7654,
         57646.0, 8.6466, 41.115, 3.7, SLUGGISH, false},
        {"whoop given five-inch parts", parts("whoop65", "2207_4s", "5043", "4s1300", false), 0.0381, 0.0193,
         2.0226, 57646.0, 6.7388, 41.115, 3.7, SLUGGISH, false},
        {"cine3 first parts, power-limited", parts("cine3", "1404", "3045", "4s650", true), 0.3912, 0.4166,
         4.2594, 38405.52, 5.6988, 117.079, 14.8, OVERLOADED, true},
        {"cine3 quiet props", parts("cine3", "1504", "3016", "4s850", false), 0.3098, 0.5407, 6.981, 47330.4,
         10.4664, 90.020, 14.8, "", false},
        {"cine3 given lr7 parts", parts("cine3", "2806", "7035", "6s3000", true), 0.3912, 0.4166, 4.2594,
         38405.52, 5.6988, 117.079, 14.8, OVERLOADED, true},
        {"free5 too heavy", parts("free5", "2207_6s", "3045", "4s1300", true), 0.6984, 0.1274, 0.7296,
         21238.0, 4.8476, 76.024, 14.8, HEAVY, false},
        {"free5 on 6S", parts("free5", "2306", "5151", "6s1300", false), 0.6746, 1.9218, 11.3954, 31267.94,
         12.9141, 189.561, 22.2, OVERLOADED, true},
        {"race5 on 6S", parts("race5", "2207_6s", "5130", "6s1100", false), 0.5752, 1.6663, 11.5879, 31857.0,
         13.8094, 113.607, 22.2, "", false},
        {"race5 given a whoop pack", parts("race5", "2207_4s", "5040", "1s300", true), 0.5382, 1.2844, 9.5456,
         29733.2, 5.8812, 141.378, 14.8, "", false},
        {"heaviest: lr7 long-range", parts("lr7", "2806", "7035", "6s3000", true), 1.328, 3.1002, 9.3381,
         23568.86, 14.9498, 98.0587, 22.2, "", true},
        {"lr7 given a 4S pack", parts("lr7", "2806", "5043", "4s1300", false), 0.7732, 0.9601, 4.9668,
         23665.2, 8.7635, 120.965, 22.2, "", false},
    };
    for (const Case& c : cases) {
        const Json f = DroneBuilder::compute(c.in);
        // The figures describe the repaired parts, and the result has to say which parts those
        // were.
        EXPECT_EQ(f["parts"], DroneBuilder::fix(c.in)) << c.what;
        EXPECT_NEAR(f["mass"].get<double>(), c.mass, 5e-5) << c.what;
        // Thrust is per motor, so twr is four times thrust over mass: for the default 4 * 1.5156 /
        // 0.7094 = 8.546.
        EXPECT_NEAR(f["thrust_kg"].get<double>(), c.thrust_kg, 5e-5) << c.what;
        EXPECT_NEAR(f["twr"].get<double>(), c.twr, 5e-4) << c.what;
        EXPECT_NEAR(f["rpm"].get<double>(), c.rpm, 0.05) << c.what;
        EXPECT_NEAR(f["hover_min"].get<double>(), c.hover_min, 5e-4) << c.what;
        // For the default build the propeller's pitch speed is 29733.2 / 60 * 4.3 * 0.0254 * 3.6 =
        // 194.85 km/h, and the expected 151.981 is 0.78 of that.
        EXPECT_NEAR(f["vmax_kmh"].get<double>(), c.vmax_kmh, 1e-3) << c.what;
        EXPECT_NEAR(f["volts"].get<double>(), c.volts, 1e-9) << c.what;
        EXPECT_EQ(f["warn"], c.warn) << c.what;
        // ok and warn are separate: the whoop on a big pack, with a twr of 1.77, is ok and still
        // called sluggish.
        EXPECT_EQ(f["ok"], c.twr >= 1.6) << c.what;
        EXPECT_EQ(f["power_limited"], c.power_limited) << c.what;
    }
    // The long-range frame on its default prop and biggest pack, camera on.
    EXPECT_NEAR(DroneBuilder::compute(parts("lr7", "2806", "5043", "6s3000", true))["mass"].get<double>(),
                1.315, 5e-4);
}

TEST(DroneBuilder, PresetIsCalibratedToTheFrameReference) {
    struct Case {
        const char* what;
        Json in;
        double mass, twr, drag2, motor_pitch, motor_tau;
        const char* base;
    };
    // The preset's mass is rounded to grams, 0.7094 to 0.709. Its twr is not the computed one: the
    // default has 8.55 and flies with 5.0, and the too heavy build, at 0.73, is lifted to the
    // limit of 1.3. motor_pitch is rpm / 26000, so the whoop's 57646 would give 2.22 and stops at
    // 1.6.
    const Case cases[] = {
        {"default", Json::object(), 0.709, 5.0, 0.01456, 29733.2 / 26000.0, 0.012, "freestyle5"},
        {"whoop: no camera, limits", {{"frame", "whoop65"}}, 0.038, 2.6, 0.05, 1.6, 0.005, "tinywhoop"},
        {"too heavy: the lower twr limit", parts("free5", "2207_6s", "3045", "4s1300", true), 0.698, 1.3,
         0.01456, 21238.0 / 26000.0, 0.005, "freestyle5"},
        {"cine3 reference",
         {{"frame", "cine3"}, {"gopro", false}},
         0.271,
         3.6,
         0.032,
         38405.52 / 26000.0,
         0.012 * 0.36 * std::pow(900.0 / 140.0, 0.25),
         "tinywhoop"},
    };
    for (const Case& c : cases) {
        const Json p = DroneBuilder::to_preset(c.in, "Тест");
        EXPECT_EQ(p["title"], "Сборка: Тест") << c.what;
        EXPECT_NEAR(p["mass"].get<double>(), c.mass, 1e-9) << c.what;
        EXPECT_NEAR(p["twr"].get<double>(), c.twr, 1e-9) << c.what;
        EXPECT_NEAR(p["drag2"].get<double>(), c.drag2, 1e-9) << c.what;
        EXPECT_NEAR(p["motor_pitch"].get<double>(), c.motor_pitch, 1e-5) << c.what;
        EXPECT_NEAR(p["phys"]["motor_tau"].get<double>(), c.motor_tau, 1e-6) << c.what;
        // The feel of the build comes from a stock preset: response and the listed tuning values
        // have to pass through unchanged, whatever the parts are.
        const Json& base = Settings::stock_preset(c.base);
        EXPECT_EQ(p["response"], base["response"]) << c.what;
        for (const char* kept : {"pid_p", "pid_i_yaw", "rot_damp", "angle_rate", "i_limit"})
            EXPECT_EQ(p["phys"][kept], base["phys"][kept]) << c.what << " " << kept;
    }
    const Json d = DroneBuilder::to_preset(Json::object(), "x");
    EXPECT_EQ(d["cells"], 4);
    // The JSON kind is checked too, because an integer 4 and a float 4.0 compare equal.
    EXPECT_TRUE(d["cells"].is_number_integer());
    EXPECT_TRUE(d["capacity"].is_number_float());
    EXPECT_DOUBLE_EQ(d["capacity"].get<double>(), 1300.0);
    EXPECT_DOUBLE_EQ(d["phys"]["arm_r"].get<double>(), 0.11);
    // Half of a five-inch diameter in metres: 5 * 0.0254 / 2 = 0.0635.
    EXPECT_DOUBLE_EQ(d["phys"]["prop_r"].get<double>(), 0.0635);
    EXPECT_DOUBLE_EQ(d["phys"]["prop_pitch"].get<double>(), 4.3 * 0.0254);
    EXPECT_NEAR(d["phys"]["rpm_max"].get<double>(), 29733.2, 0.05);
    EXPECT_DOUBLE_EQ(d["drag"].get<double>(), 0.03);
    EXPECT_DOUBLE_EQ(d["cam_angle"].get<double>(), 30.0);
    EXPECT_DOUBLE_EQ(d["fov"].get<double>(), 90.0);
    EXPECT_DOUBLE_EQ(d["scale"].get<double>(), 1.0);
    // Every frame's reference build flies with the frame's own ratio.
    for (const DroneBuilder::Frame& f : DroneBuilder::FRAMES) {
        const std::string id = f.id;
        // The camera is part of the reference on free5 and lr7 only. It changes the mass and with
        // it the ratio, so the wrong flag would move twr away from twr_ref.
        const Json ref = {{"frame", id}, {"gopro", id == "free5" || id == "lr7"}};
        EXPECT_NEAR(DroneBuilder::to_preset(ref, "r")["twr"].get<double>(), f.twr_ref, 1e-9) << id;
    }
}

TEST(DroneBuilder, EveryPresetHoversInTheFlightModel) {
    for (const DroneBuilder::Frame& f : DroneBuilder::FRAMES) {
        const Json p = DroneBuilder::to_preset({{"frame", f.id}, {"cam_angle", "broken"}}, "hover");
        const Json& phys = p["phys"];
        // A fixed seed makes the run repeatable for each frame, whatever drew from the global
        // source before.
        global_rng().set_seed(3);
        QuadPhysics q;
        // The model's fields are filled by hand here, without a Drone node, so a new physical
        // parameter in the preset has to be copied here as well to take part in the test.
        q.mass = p["mass"].get<double>();
        q.twr = p["twr"].get<double>();
        q.drag = p["drag"].get<double>();
        q.drag2 = p["drag2"].get<double>();
        q.arm_r = phys["arm_r"].get<double>();
        q.prop_r = phys["prop_r"].get<double>();
        q.prop_pitch = phys["prop_pitch"].get<double>();
        q.kq = phys["kq"].get<double>();
        q.rpm_max = phys["rpm_max"].get<double>();
        q.motor_tau = phys["motor_tau"].get<double>();
        q.rot_damp = phys["rot_damp"].get<double>();
        q.rot_damp2 = phys["rot_damp2"].get<double>();
        // Called once the sizes above are in place. spawn_pos is likewise set before reset, which
        // puts the quad there.
        q.configure_geometry();
        q.spawn_pos = DVec3(0.0, 10.0, 0.0);
        q.reset();
        // Starts the motors at hover speed, so the test does not measure spin-up. Thrust grows
        // with the square of motor speed: a twr of 5 needs a fifth of full thrust, which is a
        // speed of sqrt(0.2) = 0.447.
        q.motors.fill(std::sqrt(1.0 / q.twr));
        // The throttle stick whose curve gives hover thrust.
        double lo = 0.0, hi = 1.0;
        // Bisection: the conditional picks which bound the midpoint overwrites. It needs a curve
        // that rises with the stick, and 60 halvings narrow the range to the precision of a
        // double.
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (q.throttle_curve(mid) < 1.0 / q.twr ? lo : hi) = mid;
        }
        Sticks s;
        s.throttle = 0.5 * (lo + hi);
        // 480 steps of 1/240 s are two seconds with the stick held still. Nothing corrects the
        // height, so the bounds below allow for some drift.
        for (int i = 0; i < 240 * 2; ++i) q.step(1.0 / 240.0, s, true, QuadPhysics::Mode::Acro);
        EXPECT_TRUE(std::isfinite(q.pos.y)) << f.id;
        EXPECT_NEAR(q.pos.y, 10.0, 1.5) << f.id;
        EXPECT_LT(glm::length(q.vel), 2.0) << f.id;
        EXPECT_FALSE(q.is_crashed) << f.id;
        EXPECT_DOUBLE_EQ(p["cam_angle"].get<double>(), 30.0) << "a broken tilt never reaches the drone";
    }
}
