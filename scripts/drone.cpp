/*
 * Runs a quadcopter around its flight model: phys holds the motion state, and the node's transform
 * is only a copy of it made after a step or a reset. Entering the tree builds the visuals and
 * loads the settings; setup() then supplies the map and resets the flight. Each unpaused physics
 * tick takes the arm edge, then the sticks, steps the model, turns its event flags into sounds and
 * signals, and copies the pose. The frame callback only animates the propellers and the camera
 * from what the last step left in phys.
 */
#include "scripts/drone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/assets/model_cache.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/settings.h"

namespace kestro {

namespace {

constexpr double DEG_TO_RAD = PI / 180.0;
constexpr double RESPONSE_REF = STOCK_DEFAULT.response;
constexpr float MODEL_SCALE = 0.185f / 0.212f;
const Vec3 CAM_OFFSET{0.0f, 0.045f, -0.1f};

const Color FRAME_COLOR{0.12f, 0.12f, 0.14f, 1.0f};
const Color MOTOR_COLOR{0.25f, 0.25f, 0.28f, 1.0f};
const Color CAMERA_COLOR{1.0f, 0.55f, 0.05f, 1.0f};
const Color PROP_COLOR{0.1f, 0.1f, 0.1f, 0.35f};

std::shared_ptr<StandardMaterial> material(const Color& c) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    m->roughness = 0.8f;
    // Blending is chosen by alpha alone; of the colours above, only PROP_COLOR with 0.35 gets it.
    if (c.a < 1.0f) m->transparency = Transparency::AlphaBlend;
    return m;
}

// Diagonal i runs at pi/4 + i * pi/2 from body +x toward body -z: front-right, front-left, rear-left,
// rear-right, the motor numbering of the flight model.
float diagonal_angle(int i) {
    return static_cast<float>(PI / 4.0 + i * PI / 2.0);
}
Vec3 diagonal(int i, float out, float up) {
    const float a = diagonal_angle(i);
    // The minus sign turns the angle toward -z, the drone's front: motor 0 at out = 0.165 lands
    // near x = 0.117, z = -0.117.
    return {std::cos(a) * out, up, -std::sin(a) * out};
}

Settings* settings() {
    return Settings::instance();
}

// A number of the preset's "phys" group; a missing group or a broken entry gives the fallback.
struct PhysGroup {
    Json group;
    double operator()(const char* key, double fallback) const {
        if (!group.is_object()) return fallback;
        auto it = group.find(key);
        if (it == group.end() || !it->is_number()) return fallback;
        const double v = it->get<double>();
        return std::isfinite(v) ? v : fallback;
    }
};

PhysGroup phys_group(const std::string& preset) {
    // Without a settings service the group is an empty object, so each lookup gives its stock
    // fallback.
    return {settings() ? settings()->preset_get(preset, "phys", Json::object()) : Json::object()};
}

}  // namespace

Drone::Drone() : Node3D("Drone") {
    set_physics_process(true);
    set_process(true);
    set_process_unhandled_input(true);
}

Drone::~Drone() = default;

void Drone::enter_tree() {
    // Entering the tree again must not build a second set of children. The visuals come before
    // apply_params(), which scales _visual and places _cam.
    if (_built) return;
    _built = true;
    _build_visual();
    apply_params();
}

// ---- visual model ----

void Drone::_build_visual() {
    _visual = emplace_child<Node3D>("Visual");
    auto cam = std::make_unique<Camera3D>("Camera");
    cam->near = 0.04f;
    cam->far = 2000.0f;
    _cam = add_child(std::move(cam));
    _build_procedural_model();
    if (_load_asset_model()) {
        for (Node3D* part : _procedural_parts) part->set_visible(false);
        // The procedural parts stay in the tree, only hidden. An empty _props makes
        // _spin_propellers() do nothing, since its loop runs over that list.
        _props.clear();
    }
}

void Drone::_build_procedural_model() {
    auto frame_mat = material(FRAME_COLOR);
    auto part = [&](const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                    const Vec3& at, const Vec3& euler) {
        auto* node = _visual->emplace_child<MeshInstance3D>(name, std::move(mesh));
        node->set_material_override(std::move(mat));
        node->set_position(at);
        node->set_rotation(euler);
        _procedural_parts.push_back(node);
        return node;
    };
    part("Frame", PrimitiveMesh::box({0.15f, 0.03f, 0.15f}), frame_mat, Vec3(0.0f), Vec3(0.0f));
    auto arm_mesh = PrimitiveMesh::box({0.16f, 0.015f, 0.03f});
    auto motor_mesh = PrimitiveMesh::cylinder(0.014f, 0.014f, 0.022f, 16);
    auto prop_mesh = PrimitiveMesh::cylinder(0.065f, 0.065f, 0.002f, 24);
    auto motor_mat = material(MOTOR_COLOR);
    for (int i = 0; i < 4; ++i) {
        part("Arm", arm_mesh, frame_mat, diagonal(i, 0.09f, 0.0f), {0.0f, diagonal_angle(i), 0.0f});
        part("Motor", motor_mesh, motor_mat, diagonal(i, 0.165f, 0.02f), Vec3(0.0f));
        _prop_materials.push_back(material(PROP_COLOR));
        _props.push_back(
            part("Propeller", prop_mesh, _prop_materials.back(), diagonal(i, 0.165f, 0.038f), Vec3(0.0f)));
    }
    part("CameraBlock", PrimitiveMesh::box({0.05f, 0.04f, 0.04f}), material(CAMERA_COLOR),
         {0.0f, 0.03f, -0.1f}, Vec3(0.0f));
    part("Antenna", PrimitiveMesh::cylinder(0.002f, 0.002f, 0.08f, 6), frame_mat, {0.0f, 0.05f, 0.08f},
         {0.4f, 0.0f, 0.0f});
}

bool Drone::_load_asset_model() {
    std::unique_ptr<Node3D> model = ModelCache::instance(MODEL_PATH);
    // A model that cannot be had is no error: false leaves the procedural parts visible and their
    // propellers turning.
    if (!model) return false;
    Transform3D t;
    t.basis = Transform3D::basis_from_euler_yxz({0.0f, static_cast<float>(PI), 0.0f}) * MODEL_SCALE;
    model->set_transform(t);
    if (std::optional<AABB> bounds = model->subtree_bounds()) model->set_position(-bounds->center());
    _visual->add_child(std::move(model));
    return true;
}

// ---- parameters ----

void Drone::apply_params() {
    const std::string preset = Settings::read<std::string>("drone.preset");
    // The flight values must be read first: the controller step uses response, the tilt limit and
    // realism, and the environment step uses wind_speed, all from the members set here.
    _apply_flight_params(preset);
    _apply_controller_params(preset);
    _apply_environment_params();
    _apply_view_params(preset);
}

void Drone::_apply_flight_params(const std::string& preset) {
    mass = Settings::read<double>("drone.mass");
    twr = Settings::read<double>("drone.twr");
    drag = Settings::read<double>("drone.drag");
    drag2 = Settings::read<double>("drone.drag2");
    response = Settings::read<double>("drone.response");
    // A mode set from outside lasts until the next apply_params(), which puts the setting back.
    // For a drone that follows the settings, any change signal does this.
    set_mode(Settings::read<std::string>("drone.mode"));
    tilt_limit = Settings::read<bool>("drone.tilt_limit");
    tilt_limit_deg = Settings::read<double>("drone.tilt_limit_deg");
    wind_speed = Settings::read<double>("drone.wind");
    wind_gusts = Settings::read<bool>("drone.gusts");
    realism = Settings::read<bool>("drone.realism");

    phys.mass = mass;
    phys.twr = twr;
    phys.drag = drag;
    phys.drag2 = drag2;
    const PhysGroup p = phys_group(preset);
    phys.arm_r = p("arm_r", STOCK_DEFAULT.arm_r);
    phys.prop_r = p("prop_r", STOCK_DEFAULT.prop_r);
    // Without a preset value the pitch is 0.86 of the propeller's diameter: a radius of 0.06 m
    // gives 0.1032 m.
    phys.prop_pitch = p("prop_pitch", phys.prop_r * 2.0 * 0.86);
    phys.kq = p("kq", STOCK_DEFAULT.kq);
    phys.rpm_max = p("rpm_max", STOCK_DEFAULT.rpm_max);
    phys.rot_damp = p("rot_damp", STOCK_DEFAULT.rot_damp);
    phys.rot_damp2 = p("rot_damp2", STOCK_DEFAULT.rot_damp2);
    phys.configure_geometry();
}

void Drone::_apply_controller_params(const std::string& preset) {
    const PhysGroup p = phys_group(preset);
    // A response quicker than the reference makes the whole drone quicker: motors and loop gains.
    const double rs = std::clamp(RESPONSE_REF / std::max(response, 0.008), 0.3, 2.8);
    // Half the reference response gives a factor of 2 and so half the motor lag. The 0.008 floor
    // above prevents a division by zero, and both clamps bound what an extreme setting can do.
    phys.motor_tau = std::clamp(p("motor_tau", STOCK_DEFAULT.motor_tau) / rs, 0.004, 0.09);
    const double pid_p = p("pid_p", STOCK_DEFAULT.pid_p), pid_i = p("pid_i", STOCK_DEFAULT.pid_i),
                 pid_d = p("pid_d", STOCK_DEFAULT.pid_d), pid_ff = p("pid_ff", STOCK_DEFAULT.pid_ff);
    phys.pid_p = DVec3(pid_p, p("pid_p_yaw", STOCK_DEFAULT.pid_p_yaw), pid_p) * rs;
    phys.pid_i = DVec3(pid_i, p("pid_i_yaw", STOCK_DEFAULT.pid_i_yaw), pid_i) * rs;
    phys.pid_d = DVec3(pid_d, p("pid_d_yaw", STOCK_DEFAULT.pid_d_yaw), pid_d);
    phys.pid_ff = DVec3(pid_ff, p("pid_ff_yaw", STOCK_DEFAULT.pid_ff_yaw), pid_ff);
    phys.i_limit = p("i_limit", STOCK_DEFAULT.i_limit);

    phys.kp_level = Settings::read<double>("drone.level_strength");
    phys.kd_level = p("kd_level", STOCK_DEFAULT.kd_level);
    phys.max_angle = Settings::read<double>("drone.max_angle");
    phys.angle_max_rate = p("angle_rate", STOCK_DEFAULT.angle_rate);
    phys.throttle_mid = Settings::read<double>("drone.throttle_mid");
    phys.throttle_expo = Settings::read<double>("drone.throttle_expo");
    phys.tilt_limit = tilt_limit;
    phys.tilt_limit_deg = tilt_limit_deg;
    phys.realism = realism;

    phys.rate_rc = Settings::read<double>("rates.rc");
    phys.rate_super = Settings::read<double>("rates.super");
    phys.rate_expo = Settings::read<double>("rates.expo");
    phys.rate_rc_yaw = Settings::read<double>("rates.rc_yaw");
    phys.rate_super_yaw = Settings::read<double>("rates.super_yaw");
    phys.rate_expo_yaw = Settings::read<double>("rates.expo_yaw");
}

void Drone::_apply_environment_params() {
    // The stronger wind wins and the two are not added: a setting of 3 with weather of 8 gives 8.
    phys.wind_speed = std::max(wind_speed, weather_wind);
    phys.wind_gusts = wind_gusts;
    phys.batt_realistic = Settings::read<bool>("battery.realistic");
    phys.batt_cells = Settings::read<int>("battery.cells");
    phys.batt_capacity = Settings::read<double>("battery.capacity");
    // Resistance falls as capacity grows: 1300 gives 0.014 and 650 gives 0.028. The floor of 50
    // keeps a zero capacity from dividing by zero, and the clamp then limits the result to 0.1.
    phys.cell_ir = std::clamp(0.014 * 1300.0 / std::max(phys.batt_capacity, 50.0), 0.005, 0.1);
}

void Drone::_apply_view_params(const std::string& preset) {
    const double scale = settings() ? settings()->preset_param(preset, "scale", 1.0) : 1.0;
    const float s = static_cast<float>(scale);
    // Both pointers are null until enter_tree() has built the visuals, and apply_params() is
    // public, so it may run earlier; enter_tree() applies the values again.
    if (_visual) _visual->set_scale(Vec3(s));
    _cam_base_pitch = Settings::read<double>("camera.angle") * DEG_TO_RAD;
    if (_cam) {
        _cam->fov_deg = static_cast<float>(Settings::read<double>("camera.fov"));
        _cam->set_position(CAM_OFFSET * s);
    }
}

void Drone::set_mode(const std::string& name) {
    _mode_name = name;
    _mode = QuadPhysics::parse_mode(name);
}

// ---- flight ----

void Drone::setup(const MapMeta& meta) {
    // Only a flown drone gets setup; puppets keep the parameters of their creation.
    if (Settings* s = settings(); s && !_follows_settings) {
        // The flag keeps a second setup() on another map from connecting twice, which would apply
        // the parameters twice for each change.
        _follows_settings = true;
        s->changed.connect(this, [this]() { apply_params(); });
    }
    spawn_pos = DVec3(meta.spawn);
    spawn_yaw = meta.spawn_yaw;
    ground_func = meta.ground_func;
    colliders = meta.colliders;
    trees = meta.trees;
    phys.water_func = meta.water_func;
    phys.mesh_collision = meta.mesh_collision;
    phys.set_env(spawn_pos, spawn_yaw, ground_func, colliders, trees);
    reset();
}

void Drone::reset() {
    armed = false;
    flight_time = 0.0;
    phys.reset();
    // The keyboard throttle lives in the shared Controls service, so it has to be cleared here or
    // the last flight's value would carry over into the new one.
    if (Controls* c = Controls::instance()) c->kb_throttle = 0.0;
    _prop_spin.fill(0.0);
    _sync_transform();
}

void Drone::toggle_arm() {
    // A crashed drone ignores the request completely, without a beep or a signal.
    if (phys.is_crashed) return;
    AudioSys* audio = AudioSys::instance();
    if (armed) {
        armed = false;
        if (audio) audio->beep_disarm();
    } else if (sticks.throttle < ARM_THROTTLE_MAX) {
        armed = true;
        if (audio) audio->beep_arm();
    } else if (audio) {
        audio->beep(1, 900.0);
    }
    // This also fires after a refused attempt, with armed still false, so listeners must not take
    // it as proof of a change.
    armed_changed.emit(armed);
}

double Drone::stick_for_thrust(double t) const {
    // Inverts the throttle curve by bisection, which needs a curve that rises with the stick.
    // Forty halvings shrink the interval to about 1e-12. A thrust beyond the curve's range ends at
    // the nearer end, close to 0 or 1.
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (phys.throttle_curve(mid) < t)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

double Drone::max_rate_dps() const {
    // This is the rate at full stick from the shared curve; the yaw curve has its own three values
    // and is not considered.
    return std::abs(QuadPhysics::apply_rates_curve(1.0, phys.rate_rc, phys.rate_super, phys.rate_expo));
}

double Drone::prop_damage() const {
    double sum = 0.0;
    for (double d : phys.prop_damage) sum += d;
    return sum;
}

void Drone::_step(double h) {
    if (armed) flight_time += h;
    // Looked up again on each step, so the model sees the current tree's collision world, or null
    // when the map does not use mesh collision.
    phys.space = phys.mesh_collision ? CollisionWorld::of(tree()) : nullptr;
    phys.step(h, sticks, armed, _mode);
    AudioSys* audio = AudioSys::instance();
    // One step gives at most one of these sounds, the gravest first. The drone is disarmed before
    // the signal, so listeners already see armed as false. Damage is tested separately because it
    // can accompany any of the three.
    if (phys.ev_crash) {
        armed = false;
        if (audio) audio->crash();
        crashed.emit();
    } else if (phys.ev_strike) {
        if (audio) audio->strike(0.3);
    } else if (phys.ev_land) {
        if (audio) audio->strike(0.18);
    }
    if (!phys.ev_damage.empty()) damaged.emit(phys.ev_damage);
}

void Drone::_sync_transform() {
    set_transform(Transform3D::from_quat(Quat(phys.rot_q), Vec3(phys.pos)));
}

bool Drone::_paused() const {
    // A drone outside a tree counts as running.
    return tree() && tree()->paused();
}

void Drone::physics_process(double dt) {
    if (_paused()) return;
    Controls* controls = Controls::instance();
    // The arm edge is read even with external sticks, which replace only the stick input. It comes
    // before the new sticks, so toggle_arm() tests the throttle already held.
    if (controls && controls->arm_button_edge()) toggle_arm();
    if (controls && !external_sticks) sticks = controls->get_sticks(dt);
    _step(dt);
    _sync_transform();
    // The tone follows the blade-passing frequency of a two-blade propeller.
    if (AudioSys* audio = AudioSys::instance())
        audio->set_motor(phys.motor_mean, armed && !phys.is_crashed, phys.motor_mean * phys.rpm_max / 30.0,
                         phys.vibe);
}

// ---- every frame ----

void Drone::_spin_propellers(double dt) {
    for (size_t i = 0; i < _props.size(); ++i) {
        const double m = phys.motors[i];
        // The speed runs from 1.5 rad/s at rest to 56.5 at full motor, with the sign from
        // MOTOR_DIR. Wrapping to within half a turn either way keeps the angle small, so its
        // conversion to float stays precise.
        _prop_spin[i] += (1.5 + 55.0 * m) * dt * QuadPhysics::MOTOR_DIR[i];
        _prop_spin[i] = std::remainder(_prop_spin[i], 2.0 * PI);
        _props[i]->set_rotation({0.0f, static_cast<float>(_prop_spin[i]), 0.0f});
        // Opacity rises from 0.14 at rest to 0.44 at full motor, which is why each propeller needs
        // its own material.
        _prop_materials[i]->albedo.a = static_cast<float>(0.14 + 0.3 * m);
        _prop_materials[i]->mark_changed();
    }
}

void Drone::_shake_camera() {
    // The number is drawn even with shaking off, so the setting does not alter the sequence other
    // users of the global generator get.
    const double draw = global_rng().randf();
    const double target =
        Settings::read<bool>("camera.shake") ? (draw - 0.5) * 0.0055 * (0.2 + phys.vibe) : 0.0;
    // Each frame closes 16 percent of the gap, whatever its length. With shaking off the target is
    // zero, so the offset fades out instead of jumping.
    _shake += (target - _shake) * 0.16;
    if (_cam)
        _cam->set_rotation({static_cast<float>(_cam_base_pitch + phys.cam_tilt_off + _shake), 0.0f,
                            static_cast<float>(0.7 * _shake)});
}

void Drone::process(double dt) {
    if (_paused()) return;
    _spin_propellers(dt);
    _shake_camera();
}

bool Drone::unhandled_input(const InputEvent& ev) {
    // Under the offline pause menu the flight keys are not the drone's: it neither disarms nor resets.
    if (_paused()) return false;
    if (ev.is_key_press(Key::Space)) {
        toggle_arm();
        return true;
    }
    if (ev.is_key_press(Key::R)) {
        reset();
        return true;
    }
    return false;
}

}  // namespace kestro
