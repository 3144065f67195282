#pragma once

#include <string>

#include "engine/io/json_io.h"

namespace kestro {

// The arithmetic of the drone builder: the parts catalogue, which parts fit which frame, the figures of
// a build from propeller and battery formulas, and the drone preset a build flies as. Never instanced.
// A build ("parts") is a record of catalogue ids "frame", "motor", "prop", "battery" with "gopro" (an
// action camera on top) and "cam_angle" (FPV camera tilt, degrees); other keys ride along untouched.
class DroneBuilder {
public:
    static constexpr double RHO = 1.225;  // air density, kg/m³
    static constexpr double G = 9.81;
    static constexpr double REFERENCE_TWR = 5.0;  // the default build flies with it
    static constexpr double MIN_OK_TWR = 1.6;
    static constexpr double GOPRO_MASS = 0.12;
    static constexpr double GOPRO_DRAG = 1.12;  // drag2 factor of a fitted action camera

    // Masses and electronics in kg, arm in m, largest propeller in inches, field of view in degrees.
    // The battery rule: cells_min..cells_max cells of at most mah_max.
    struct Frame {
        const char* id;
        const char* title;
        double mass, arm, max_prop, drag, drag2, scale;
        const char* base;  // the stock preset whose controller constants the build inherits
        double elec, kq, fov, twr_ref;
        int cells_min, cells_max;
        double mah_max;
    };
    struct Motor {
        const char* id;
        const char* title;
        double mass, kv, pmax;  // one motor: kg, rpm per volt, watts
        const char* fits[2];    // frame ids, nullptr for none
    };
    struct Prop {
        const char* id;
        const char* title;
        double d, p;  // diameter and pitch, inches
        int b;        // blades
        double mass;  // of the whole set
    };
    struct Battery {
        const char* id;
        const char* title;
        int cells;
        double mah;
    };

    static const Frame FRAMES[5];
    static const Motor MOTORS[7];
    static const Prop PROPS[8];
    static const Battery BATTERIES[9];
    static const Json DEFAULT;

    // {"motor": ids, "prop": ids, "battery": ids} that fit the frame, in catalogue order.
    static Json fits(const std::string& frame_id);
    // DEFAULT overlaid by the record and made to fit. A record that is not an object counts as empty,
    // and a "gopro" or "cam_angle" of the wrong kind (or not finite) takes its default.
    static Json fix(const Json& parts);
    // The figures of fix(parts): "parts", "mass", "thrust_kg", "twr", "rpm", "hover_min", "vmax_kmh",
    // "volts", "ok", "warn", "power_limited".
    static Json compute(const Json& parts);
    // The drone preset record of the build, flown as preset "build".
    static Json to_preset(const Json& parts, const std::string& name);

    static const Frame& frame(const std::string& id);  // "free5" for an unknown id
    static const Motor& motor(const std::string& id);
    static const Prop& prop(const std::string& id);
    static const Battery& battery(const std::string& id);
    // Whether the action camera is on the build (the tiny whoop carries none).
    static bool camera_fitted(const Json& fixed_parts);
};

}  // namespace kestro
