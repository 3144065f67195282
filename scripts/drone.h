#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/node_3d.h"
#include "scripts/map_meta.h"
#include "scripts/quad_physics.h"
#include "scripts/sticks.h"

namespace kestro {

class Camera3D;
class MeshInstance3D;
class StandardMaterial;

// A quadcopter in the world: its flight model, its first-person camera and its visual model. Flown,
// it reads the arm edge and the sticks every physics tick, steps the model, turns its events into
// sounds and notifications and sets the motor sound. As a puppet (physics tick off) its owner writes
// the state; it still spins its propellers and tilts its camera every frame.
class Drone : public Node3D {
public:
    static constexpr double ARM_THROTTLE_MAX = 0.08;
    static constexpr const char* MODEL_PATH = "assets/models/drone/dji_avata2.glb";

    Drone();
    ~Drone() override;

    void setup(const MapMeta& meta);
    void reset();
    void apply_params();
    void toggle_arm();
    DVec3 wind_vec() const { return phys.wind_vec(); }
    double stick_for_thrust(double t) const;
    double max_rate_dps() const;
    double max_angle_deg() const { return phys.max_angle; }
    void _step(double h);    // also called by the self-tests, which step a drone by hand
    void _sync_transform();  // also called by the owners of puppets and by the root's online respawn

    // Mirrors of the flight model.
    DVec3 pos() const { return phys.pos; }
    DVec3 vel() const { return phys.vel; }
    QuadPhysics::DQuat rot_q() const { return phys.rot_q; }
    DVec3 omega() const { return phys.omega; }
    bool is_crashed() const { return phys.is_crashed; }
    void set_pos(const DVec3& p) { phys.pos = p; }
    void set_vel(const DVec3& v) { phys.vel = v; }
    void set_rot_q(const QuadPhysics::DQuat& q) { phys.rot_q = q; }
    void set_omega(const DVec3& w) { phys.omega = w; }
    void set_crashed(bool c) { phys.is_crashed = c; }
    double throttle_val() const { return phys.throttle_val; }
    double motor_mean() const { return phys.motor_mean; }
    bool on_ground() const { return phys.on_ground; }
    double voltage() const { return phys.voltage; }
    double current_a() const { return phys.current_a; }
    double mah_used() const { return phys.mah_used; }
    bool low_battery() const { return phys.low_battery; }
    double vrs() const { return phys.vrs; }
    double prop_strike() const { return phys.prop_strike; }
    bool in_water() const { return phys.in_water; }
    // The four propellers' bend added up.
    double prop_damage() const;

    Camera3D* cam() const { return _cam; }
    Node3D* visual() const { return _visual; }
    // The drone's own procedural propellers; none when the asset model replaced them.
    const std::vector<MeshInstance3D*>& propellers() const { return _props; }

    Signal<> crashed;
    Signal<std::string> damaged;
    Signal<bool> armed_changed;

    QuadPhysics phys;
    bool armed = false;
    // The flight mode by name ("acro", "angle", "horizon"): the setting, or what a training lesson or
    // a shot flight sets on this drone. Parsed here, so the flight model's step never reads the name.
    void set_mode(const std::string& name);
    const std::string& mode() const { return _mode_name; }
    bool external_sticks = false;
    Sticks sticks;
    double flight_time = 0.0;

    DVec3 spawn_pos{0.0};
    double spawn_yaw = 0.0;
    HeightFunc ground_func;
    std::vector<ColliderBox> colliders;
    std::vector<TreeObstacle> trees;

    // Copies of the settings last applied.
    double mass = STOCK_DEFAULT.mass;
    double twr = STOCK_DEFAULT.twr;
    double drag = STOCK_DEFAULT.drag;
    double drag2 = STOCK_DEFAULT.drag2;
    double response = STOCK_DEFAULT.response;
    bool tilt_limit = false;
    double tilt_limit_deg = 60.0;
    double wind_speed = 0.0;
    bool wind_gusts = true;
    bool realism = true;
    // The map weather's wind in m/s, set by the owner before the drone enters the scene.
    double weather_wind = 0.0;

    double _cam_base_pitch = 0.0;  // camera up-tilt in radians; the trailers overwrite it
    std::array<double, 4> _prop_spin{};
    double _shake = 0.0;

    void enter_tree() override;
    void physics_process(double dt) override;
    void process(double dt) override;
    bool unhandled_input(const InputEvent& ev) override;

private:
    void _build_visual();
    void _build_procedural_model();
    // The scene is paused: no step, no frame work, no keys, wherever the drone stands in the tree.
    bool _paused() const;
    bool _load_asset_model();
    void _spin_propellers(double dt);
    void _shake_camera();
    void _apply_flight_params(const std::string& preset);
    void _apply_controller_params(const std::string& preset);
    void _apply_environment_params();
    void _apply_view_params(const std::string& preset);

    bool _built = false;
    std::string _mode_name = "acro";
    QuadPhysics::Mode _mode = QuadPhysics::Mode::Acro;
    bool _follows_settings = false;
    Node3D* _visual = nullptr;                                       // child, owned by the tree
    Camera3D* _cam = nullptr;                                        // child, owned by the tree
    std::vector<MeshInstance3D*> _props;                             // under _visual
    std::vector<std::shared_ptr<StandardMaterial>> _prop_materials;  // one per propeller: own opacity
    std::vector<Node3D*> _procedural_parts;                          // under _visual
};

}  // namespace kestro
