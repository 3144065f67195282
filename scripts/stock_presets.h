#pragma once

#include <iterator>

namespace kestro {

// The four stock drones, the one table of their numbers: the settings' presets and drone defaults,
// the drone's fallbacks and the flight model's initial parameters all come from here.
struct StockPreset {
    const char* id;
    const char* title;
    double mass, twr, drag, drag2, response, capacity;
    int cells;
    double scale, cam_angle, fov, motor_pitch;
    double arm_r, prop_r, prop_pitch;  // prop_pitch 0: the preset has none
    double motor_tau, kq, rpm_max, rot_damp, rot_damp2;
    double pid_p, pid_p_yaw, pid_i, pid_i_yaw, pid_d, pid_d_yaw, pid_ff, pid_ff_yaw;
    double i_limit, kd_level, angle_rate;
};

// clang-format off
inline constexpr StockPreset STOCK_PRESETS[] = {
    // id, title,
    //   mass, twr, drag, drag2, response, capacity, cells, scale, cam_angle, fov, motor_pitch,
    //   arm_r, prop_r, prop_pitch, motor_tau, kq, rpm_max, rot_damp, rot_damp2,
    //   pid_p, pid_p_yaw, pid_i, pid_i_yaw, pid_d, pid_d_yaw, pid_ff, pid_ff_yaw, i_limit, kd_level, angle_rate
    {"tinywhoop", "Тинивуп 65 мм",
     0.026, 2.6, 0.08, 0.05, 0.11, 300.0, 1, 0.35, 15.0, 80.0, 1.45,
     0.0325, 0.0165, 0.045, 0.007, 0.0065, 22000.0, 1.7, 0.03,
     115.0, 90.0, 380.0, 300.0, 0.3, 0.22, 0.2, 0.15, 14000.0, 0.22, 430.0},
    {"freestyle5", "5\" фристайл",
     0.72, 5.0, 0.03, 0.013, 0.055, 1300.0, 4, 1.0, 30.0, 90.0, 1.0,
     0.11, 0.0635, 0.0, 0.012, 0.011, 23000.0, 1.2, 0.022,
     70.0, 55.0, 230.0, 190.0, 0.42, 0.3, 0.16, 0.12, 9000.0, 0.3, 400.0},
    {"racer5", "Гоночный 5\"",
     0.58, 7.0, 0.025, 0.01, 0.045, 1100.0, 6, 0.95, 35.0, 95.0, 1.1,
     0.105, 0.0635, 0.0, 0.009, 0.01, 28000.0, 1.05, 0.02,
     88.0, 70.0, 290.0, 230.0, 0.36, 0.26, 0.2, 0.15, 11000.0, 0.26, 460.0},
    {"cinelifter", "Синелифтер 8\"",
     2.1, 3.4, 0.045, 0.022, 0.09, 3000.0, 6, 1.8, 20.0, 85.0, 0.7,
     0.19, 0.1016, 0.0, 0.022, 0.014, 14000.0, 0.95, 0.018,
     46.0, 38.0, 150.0, 120.0, 0.55, 0.4, 0.12, 0.1, 7000.0, 0.4, 260.0},
};
// clang-format on

// "freestyle5": the drone defaults of the settings tree and the fallback of every unknown preset id.
inline constexpr const StockPreset& STOCK_DEFAULT = STOCK_PRESETS[1];
static_assert(std::size(STOCK_PRESETS) == 4);

}  // namespace kestro
