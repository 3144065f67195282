/*
 * Runs a whole Drone node inside a SceneTree, with real Settings, Controls and AudioSys but no
 * window except in the last test. setup places the drone on a map and makes it a flown one;
 * physics ticks then move its QuadPhysics, and frames animate propellers and camera. Tests steer
 * it through key events, the touch arm flag or external_sticks, and read back the flight state,
 * the signals and the queued beeps. Drones that are not set up act as puppets and keep their own
 * parameters.
 */
#include "scripts/drone.h"

#include <SDL_scancode.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/map_collision.h"
#include "scripts/settings.h"
#include "tests/map_fixtures.h"
#include "tests/render_gl_context.h"

using kestro::AudioSys;
using kestro::Camera3D;
using kestro::DVec3;
using kestro::InputEvent;
using kestro::Json;
using kestro::MapMeta;
using kestro::Paths;
using kestro::QuadPhysics;
using kestro::SceneTree;
using kestro::Settings;
using kestro::StandardMaterial;
using kestro::Vec3;
namespace fs = std::filesystem;

namespace {

// The three services in an empty user and data folder, a tree, and one drone in it.
class Drone : public ::testing::Test {
protected:
    Drone() {
        dir = fs::temp_directory_path() / ("kestro_drone_" + std::to_string(::getpid()));
        // The data folder is made but left empty of models, so the fixture's drone gets its
        // procedural body.
        fs::create_directories(dir / "data" / "assets");
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        setenv("KESTRO_DATA", (dir / "data").c_str(), 1);
        Paths::reload();
        kestro::global_rng().set_seed(11);
        kestro::Input::clear();
        settings = std::make_unique<Settings>();
        controls = std::make_unique<kestro::Controls>();
        audio = std::make_unique<AudioSys>();
        // Built last, because a drone looks for its model in the data root while it is being
        // constructed and reads the services after that. The tree owns it; the member is a plain
        // pointer.
        drone = tree.root()->emplace_child<kestro::Drone>();
    }
    ~Drone() override {
        // The drone leaves the tree while the services still exist, since a flown drone reacts to
        // changes in Settings. Then the services go in reverse order of creation.
        tree.root()->remove_child(drone);
        audio.reset();
        controls.reset();
        settings.reset();
        fs::remove_all(dir);
        unsetenv("KESTRO_USER_DIR");
        unsetenv("KESTRO_DATA");
        Paths::reload();
    }
    // No colliders and no mesh collision, so the ground is the only thing to land on. The yaw is
    // in radians.
    static MapMeta flat_map(Vec3 spawn, float yaw = 0.0f) {
        MapMeta m;
        m.spawn = spawn;
        m.spawn_yaw = yaw;
        return m;
    }
    void ticks(double seconds) {
        // Rounds instead of truncating, so a product that comes out just under a whole number does
        // not lose a tick.
        const int n = static_cast<int>(std::lround(seconds * tree.physics_ticks_per_second()));
        for (int i = 0; i < n; ++i) tree.physics_tick();
    }
    // Sends the key down only, with no release. Each call still counts as a new press, because
    // only events marked echo are taken as repeats.
    bool press(int scancode) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.scancode = scancode;
        ev.pressed = true;
        return tree.push_input(ev);
    }
    // World height of the drone's own up axis: 1 when level, 0 on its side, -1 upside down. A
    // limit of 0.99 allows a tilt of about 8 degrees.
    double up_y() const { return (glm::mat3_cast(drone->rot_q()) * DVec3(0, 1, 0)).y; }

    fs::path dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<kestro::Controls> controls;
    std::unique_ptr<AudioSys> audio;
    SceneTree tree;
    kestro::Drone* drone = nullptr;
};

}  // namespace

TEST_F(Drone, ArmedOnAFlatMapHoversWithTheHoverStick) {
    drone->setup(flat_map({0.0f, 3.0f, 0.0f}));
    drone->set_mode("angle");
    drone->external_sticks = true;
    // Arming comes before the hover throttle is set, because it is refused with the stick at 0.08
    // or higher.
    drone->toggle_arm();
    ASSERT_TRUE(drone->armed);
    // Hover needs 1 / twr of full thrust. stick_for_thrust inverts the throttle curve, which the
    // next check confirms by going back through the curve.
    drone->sticks.throttle = drone->stick_for_thrust(1.0 / drone->twr);
    EXPECT_NEAR(drone->phys.throttle_curve(drone->sticks.throttle), 1.0 / drone->twr, 1e-9);
    ticks(1.0);  // motors spin up and settle
    const DVec3 start = drone->pos();
    ticks(2.0);
    EXPECT_FALSE(drone->is_crashed());
    EXPECT_NEAR(drone->pos().y, start.y, 0.4) << "neither climbs away nor drops";
    EXPECT_LT(std::abs(drone->vel().y), 0.3);
    EXPECT_LT(glm::length(DVec3(drone->pos().x, 0, drone->pos().z)), 0.5);
    EXPECT_GT(up_y(), 0.99) << "angle mode keeps it level";
    // One second of settling and two of hovering both count, since the drone is armed throughout.
    EXPECT_NEAR(drone->flight_time, 3.0, 1e-9);
    EXPECT_NEAR(drone->position().y, drone->pos().y, 1e-4) << "the node follows the flight model";
}

TEST_F(Drone, RKeyPutsItBackOnTheSpawnWhateverHappened) {
    drone->setup(flat_map({4.0f, 0.12f, -2.0f}, 1.0f));
    drone->external_sticks = true;
    drone->toggle_arm();
    // Order is roll, pitch, yaw, throttle: a tilted, turning climb, so that position, speed and
    // attitude all have something to be reset from.
    drone->sticks = {0.4, -0.3, 0.2, 0.9};
    ticks(1.5);
    ASSERT_GT(drone->pos().y, 2.0);
    // Damage that a plain move back to the spawn would leave behind: the remembered keyboard
    // throttle, the crash flag and a dead motor.
    controls->kb_throttle = 0.7;
    drone->set_crashed(true);
    drone->phys.motor_health[2] = 0.0;

    EXPECT_TRUE(press(SDL_SCANCODE_R));
    // The expected position goes through float first, because the map's spawn is float and 0.12f
    // is not exactly the double 0.12.
    EXPECT_EQ(drone->pos(), DVec3(Vec3(4.0f, 0.12f, -2.0f)));
    EXPECT_EQ(drone->vel(), DVec3(0.0));
    EXPECT_FALSE(drone->is_crashed());
    EXPECT_FALSE(drone->armed);
    EXPECT_EQ(drone->flight_time, 0.0);
    EXPECT_EQ(drone->mah_used(), 0.0);
    EXPECT_EQ(drone->phys.motor_health[2], 1.0);
    EXPECT_EQ(controls->kb_throttle, 0.0);
    EXPECT_GT(up_y(), 0.999999) << "upright, facing the spawn yaw";
    EXPECT_NEAR(drone->rotation().y, 1.0f, 1e-5);
    EXPECT_NEAR(drone->position().x, 4.0f, 1e-6);
}

TEST_F(Drone, ArmingNeedsLowThrottleAndSaysSoInBeeps) {
    drone->setup(flat_map({0.0f, 0.12f, 0.0f}));
    std::vector<bool> said;
    drone->armed_changed.connect([&](bool a) { said.push_back(a); });
    struct Case {
        const char* what;
        double throttle;
        bool crashed, armed_before, armed_after;
        size_t beeps;
        std::vector<bool> said;
    };
    // The limit is strict: 0.079 arms, 0.08 does not. A refusal still sends armed_changed(false)
    // with a single beep, although the state stays the same, while a crashed drone gives neither.
    const Case cases[] = {
        {"arms below 0.08", 0.079, false, false, true, 2, {true}},
        {"disarms at any throttle", 0.9, false, true, false, 2, {false}},
        {"refuses at exactly 0.08", 0.08, false, false, false, 1, {false}},
        {"crashed: nothing at all", 0.0, true, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        // reset comes first because it clears the armed and crashed states that the next lines set
        // up for the row.
        drone->reset();
        drone->armed = c.armed_before;
        drone->set_crashed(c.crashed);
        drone->sticks.throttle = c.throttle;
        audio->process(0.0);  // earlier beeps are played out
        const size_t before = audio->beeps_queued();
        // Cleared right before the toggle, so signals sent while preparing the row are not
        // counted.
        said.clear();
        drone->toggle_arm();
        EXPECT_EQ(drone->armed, c.armed_after) << c.what;
        EXPECT_EQ(audio->beeps_queued() - before, c.beeps) << c.what;
        EXPECT_EQ(said, c.said) << c.what;
    }
}

TEST_F(Drone, SpaceArmsAndTheArmEdgeWorksWithOwnerSticks) {
    drone->setup(flat_map({0.0f, 0.12f, 0.0f}));
    InputEvent repeat;
    repeat.kind = InputEvent::Kind::Key;
    repeat.scancode = SDL_SCANCODE_SPACE;
    repeat.pressed = true;
    repeat.echo = true;
    tree.push_input(repeat);
    EXPECT_FALSE(drone->armed) << "a key repeat does not toggle";
    press(SDL_SCANCODE_SPACE);
    EXPECT_TRUE(drone->armed);

    drone->external_sticks = true;
    drone->sticks = {0.1, 0.2, 0.3, 0.05};
    // The owner supplies the sticks here, but the tick still asks Controls for the arm edge. The
    // drone is armed at this point, so the request disarms it.
    controls->touch_arm = true;
    tree.physics_tick();
    EXPECT_FALSE(drone->armed) << "the touch arm request still toggles";
    EXPECT_EQ(drone->sticks.roll, 0.1);
    EXPECT_EQ(drone->sticks.throttle, 0.05) << "the owner's sticks stay";
}

TEST_F(Drone, FlightTimeRunsOnlyWhileArmed) {
    drone->setup(flat_map({0.0f, 0.12f, 0.0f}));
    ticks(0.5);
    EXPECT_EQ(drone->flight_time, 0.0);
    drone->toggle_arm();
    ticks(0.5);
    // The second toggle disarms, so of the three half seconds only the middle one is counted.
    drone->toggle_arm();
    ticks(0.5);
    EXPECT_NEAR(drone->flight_time, 0.5, 1e-9);
    drone->reset();
    EXPECT_EQ(drone->flight_time, 0.0);
}

TEST_F(Drone, NothingStepsWhileTheTreeIsPaused) {
    drone->setup(flat_map({0.0f, 5.0f, 0.0f}));
    // Frames keep coming and the node is set to process in a pause, so only the physics step
    // itself can hold the fall back.
    tree.set_paused(true);
    drone->set_process_mode(kestro::ProcessMode::Always);  // as under the root controller
    for (int i = 0; i < 30; ++i) tree.frame(1.0 / 60.0);
    EXPECT_EQ(drone->pos().y, 5.0) << "no fall while paused";
}

TEST_F(Drone, PuppetNeverStepsButSpinsPropellersAndTiltsItsCamera) {
    // Turning off physics processing is what makes a puppet: its state is written from outside, as
    // the next lines do.
    drone->set_physics_process(false);
    bool any_signal = false;
    drone->crashed.connect([&]() { any_signal = true; });
    drone->armed_changed.connect([&](bool) { any_signal = true; });
    controls->touch_arm = true;
    drone->phys.pos = DVec3(1.0, 20.0, 3.0);
    // With no physics step to do it, the node has to be moved to phys.pos by hand.
    drone->_sync_transform();
    drone->phys.motors = {1.0, 0.5, 0.0, 1.0};
    drone->phys.cam_tilt_off = 0.2;
    // Camera shake would add to the rotation that is checked at the end.
    settings->data["camera"]["shake"] = false;

    ASSERT_EQ(drone->propellers().size(), 4u);
    for (int i = 0; i < 60; ++i) tree.frame(1.0 / 60.0);
    EXPECT_EQ(drone->pos(), DVec3(1.0, 20.0, 3.0)) << "no gravity: it never steps";
    EXPECT_EQ(drone->flight_time, 0.0);
    EXPECT_TRUE(controls->touch_arm) << "it never asks Controls";
    EXPECT_FALSE(any_signal);

    for (int i = 0; i < 4; ++i) {
        const double m = drone->phys.motors[i];
        // After 60 frames, one second, a propeller has turned by 1.5 + 55 * m radians in its
        // motor's direction: 56.5 at full speed and 1.5 when the motor stands still.
        const double expect = std::remainder((1.5 + 55.0 * m) * QuadPhysics::MOTOR_DIR[i], 2.0 * M_PI);
        // The difference is wrapped as well, so that angles a whole turn apart, or on either side
        // of half a turn, compare as equal.
        EXPECT_NEAR(std::remainder(drone->propellers()[i]->rotation().y - expect, 2.0 * M_PI), 0.0, 1e-3)
            << i;
        auto mat = std::static_pointer_cast<StandardMaterial>(drone->propellers()[i]->material_override());
        EXPECT_NEAR(mat->albedo.a, 0.14 + 0.3 * m, 1e-6) << i;
    }
    // 30 degrees of mounting tilt plus the 0.2 rad offset, about 0.724 rad.
    EXPECT_NEAR(drone->cam()->rotation().x, 30.0 * M_PI / 180.0 + 0.2, 1e-5);
}

TEST_F(Drone, AssetModelReplacesTheBodyScaledTurnedAndCentred) {
    // An off-centre box, 0.4 wide and 0.8 long, stands in for the asset model, in a data root of its own
    // (the fixture's drone already found none in the first one).
    const fs::path model = dir / "with_model" / kestro::Drone::MODEL_PATH;
    fs::create_directories(model.parent_path());
    // The corners give a box centred at (0.1, 0.05, 0.6), so a body placed without centring would
    // fail the check on the origin.
    kestro::fixtures::write_box_glb(model.string(), Vec3(-0.1f, 0.0f, 0.2f), Vec3(0.3f, 0.1f, 1.0f));
    // The new root has to be in force before the second drone is built, since the model is picked
    // at construction.
    setenv("KESTRO_DATA", (dir / "with_model").c_str(), 1);
    Paths::reload();
    auto* with_model = tree.root()->emplace_child<kestro::Drone>();

    EXPECT_TRUE(with_model->propellers().empty()) << "no procedural propellers spin";
    std::vector<const kestro::Node3D*> shown;
    for (const auto& child : with_model->visual()->children()) {
        // The cast relies on the children of visual() being Node3D nodes. Hidden procedural parts
        // are still among them, which is why visibility is tested.
        auto* part = static_cast<const kestro::Node3D*>(child.get());
        if (part->is_visible()) shown.push_back(part);
    }
    ASSERT_EQ(shown.size(), 1u) << "every procedural part hidden, the model shown";
    const kestro::Node3D* asset = shown[0];
    const std::optional<kestro::AABB> box = asset->subtree_bounds();
    ASSERT_TRUE(box.has_value());
    // The model shrinks by 0.185 / 0.212 = 0.873, so the 0.4 wide box ends up 0.349 wide and the
    // 0.8 long one 0.698.
    const float scale = 0.185f / 0.212f;
    EXPECT_NEAR(glm::length(box->center()), 0.0f, 1e-5f) << "centred on the drone's origin";
    EXPECT_NEAR(box->size.x, 0.4f * scale, 1e-5f);
    EXPECT_NEAR(box->size.z, 0.8f * scale, 1e-5f);
    EXPECT_NEAR(asset->transform().basis[2].z, -scale, 1e-5f) << "half a turn about the vertical";
    // One frame with the propeller list empty shows that the animation copes without procedural
    // parts.
    tree.frame(1.0 / 60.0);
    tree.root()->remove_child(with_model);
}

TEST_F(Drone, ProceduralBodyFollowsTheMotorNumbering) {
    auto* visual = drone->visual();
    ASSERT_NE(visual, nullptr);
    const struct {
        float x, z;
    } corner[] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};  // front-right, front-left, rear-left, rear-right
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = drone->propellers()[i]->position();
        // Motors sit 0.165 from the centre on the diagonals, so each coordinate is 0.165 * 0.7071
        // = 0.117. The positions are local to the body and do not include the preset's scale.
        EXPECT_NEAR(p.x, corner[i].x * 0.165f * 0.70710678f, 1e-5) << i;
        EXPECT_NEAR(p.z, corner[i].z * 0.165f * 0.70710678f, 1e-5) << i;
        EXPECT_NEAR(p.y, 0.038f, 1e-6) << i;
    }
    EXPECT_EQ(drone->cam()->parent(), drone) << "the camera is the drone's, not the scaled visual's";
    EXPECT_NEAR(drone->cam()->near, 0.04f, 1e-7);
    EXPECT_EQ(drone->cam()->far, 2000.0f);
}

TEST_F(Drone, ParametersComeFromSettingsAndPreset) {
    struct Case {
        const char* preset;
        double response, rs;
    };
    // rs is 0.055 / response, held within 0.3 to 2.8: a response of 0.11 gives 0.5, 0.0196 would
    // give 2.81 and stops at 2.8, and 0.184 would give 0.299 and stops at 0.3.
    const Case cases[] = {
        {"tinywhoop", 0.11, 0.5},           {"freestyle5", 0.055, 1.0},  {"racer5", 0.045, 0.055 / 0.045},
        {"cinelifter", 0.09, 0.055 / 0.09}, {"freestyle5", 0.0196, 2.8}, {"freestyle5", 0.184, 0.3},
    };
    for (const Case& c : cases) {
        settings->apply_preset(c.preset);
        // Written after apply_preset, which would otherwise put the preset's own response back.
        settings->data["drone"]["response"] = c.response;
        drone->apply_params();
        const Json phys = settings->preset_get(c.preset, "phys", Json::object());
        EXPECT_NEAR(drone->phys.pid_p.x, phys.value("pid_p", 70.0) * c.rs, 1e-9) << c.preset << c.response;
        EXPECT_NEAR(drone->phys.pid_i.y, phys.value("pid_i_yaw", 190.0) * c.rs, 1e-9) << c.preset;
        EXPECT_NEAR(drone->phys.pid_d.x, phys.value("pid_d", 0.42), 1e-12) << "unscaled";
        // A quicker response also means quicker motors: with a motor_tau of 0.012, an rs of 2.8
        // gives 0.0043 and an rs of 0.3 gives 0.04.
        const double tau = std::clamp(phys.value("motor_tau", 0.012) / c.rs, 0.004, 0.09);
        EXPECT_NEAR(drone->phys.motor_tau, tau, 1e-12) << c.preset << c.response;
        if (!phys.contains("prop_pitch")) {
            EXPECT_NEAR(drone->phys.prop_pitch, 1.72 * drone->phys.prop_r, 1e-12) << c.preset;
        }
        const float scale = static_cast<float>(settings->preset_param(c.preset, "scale", 1.0));
        EXPECT_NEAR(drone->visual()->scale().x, scale, 1e-5) << c.preset;
        // The camera hangs on the drone and not on the scaled body, so its offset has to be scaled
        // separately to stay at the nose.
        EXPECT_NEAR(drone->cam()->position().z, -0.1f * scale, 1e-5) << c.preset;
    }
    EXPECT_NEAR(kestro::Drone().max_rate_dps(), std::abs(QuadPhysics::apply_rates_curve(1.0, 1.0, 0.7, 0.3)),
                1e-9);
}

TEST_F(Drone, FlownDroneFollowsSettingsChangesButPuppetsDoNot) {
    // It gets no setup call, and that is what keeps it from following the settings below.
    auto* puppet = tree.root()->emplace_child<kestro::Drone>();
    drone->setup(flat_map({0.0f, 0.12f, 0.0f}));
    // A plain field: it reaches the flight model when a settings change makes the drone apply its
    // parameters again.
    drone->weather_wind = 6.0;
    settings->setv("drone.mass", 1.1);
    settings->setv("camera.fov", 120.0);
    EXPECT_EQ(drone->phys.mass, 1.1);
    EXPECT_EQ(drone->cam()->fov_deg, 120.0f);
    EXPECT_EQ(drone->phys.wind_speed, 6.0) << "the weather's wind when it is stronger";
    EXPECT_EQ(puppet->phys.mass, 0.72);
    tree.root()->remove_child(puppet);
}

TEST_F(Drone, LandsOnTheMapBodyOrOnColliderBoxesWithoutOne) {
    // A 2 m block under the spawn: in the map's collision body, or only as a collider box.
    auto map = std::make_unique<kestro::Node3D>("map");
    auto* block = map->emplace_child<kestro::MeshInstance3D>("block", kestro::PrimitiveMesh::box({4, 2, 4}));
    // The box is 2 high and centred at y = 1, so it stands on the ground with its top at y = 2.
    block->set_position({0, 1, 0});
    const bool exact = kestro::MapCollision::build(map.get()) > 0;
    ASSERT_TRUE(exact);
    tree.root()->add_child(std::move(map));
    MapMeta with_body = flat_map({0.0f, 3.0f, 0.0f});
    with_body.mesh_collision = true;
    MapMeta boxes_only = flat_map({0.0f, 3.0f, 0.0f});
    // Position and size, not two corners: it spans -2 to 2 in x and z and 0 to 2 in y, the same
    // space as the block.
    boxes_only.colliders = {kestro::ColliderBox(Vec3(-2, 0, -2), Vec3(4, 2, 4))};
    struct Case {
        const char* what;
        const MapMeta& meta;
        double rest_y;
    };
    for (const Case& c :
         {Case{"exact", with_body, 2.0 + drone->phys._half.y}, Case{"boxes", boxes_only, 2.12}}) {
        drone->setup(c.meta);
        // The drone is unarmed and falls less than a metre from y = 3, slowly enough to land
        // without a crash.
        ticks(2.0);
        // The two ways rest at different heights: on the body the drone lies on its own half
        // height, on a box 0.12 above the top.
        EXPECT_NEAR(drone->phys.pos.y, c.rest_y, 0.01) << c.what;
        EXPECT_FALSE(drone->phys.is_crashed) << c.what;
    }
}

TEST_F(Drone, ACrashDisarmsQuietlyAndStaysUntilReset) {
    drone->setup(flat_map({0.0f, 12.0f, 0.0f}));
    int crashes = 0;
    std::vector<bool> said;
    drone->crashed.connect([&]() { ++crashes; });
    drone->armed_changed.connect([&](bool a) { said.push_back(a); });
    drone->external_sticks = true;
    drone->toggle_arm();
    // Forget the signal sent by arming, so that whatever is in the list later came from the crash.
    said.clear();
    audio->process(0.0);  // the arm beeps play out
    ASSERT_EQ(audio->beeps_queued(), 0u);

    ticks(3.0);  // idle throttle: it drops onto the ground far faster than a landing
    ASSERT_TRUE(drone->is_crashed());
    // The ticks go on after the impact, so this also shows that the signal is sent once and not on
    // each step.
    EXPECT_EQ(crashes, 1);
    EXPECT_FALSE(drone->armed);
    EXPECT_TRUE(said.empty()) << "no armed_changed for a crash";
    EXPECT_EQ(audio->beeps_queued(), 0u) << "no disarm beeps";

    press(SDL_SCANCODE_SPACE);
    EXPECT_FALSE(drone->armed) << "Space does nothing while crashed";
    EXPECT_TRUE(said.empty());
    press(SDL_SCANCODE_R);
    EXPECT_FALSE(drone->is_crashed());
    drone->toggle_arm();
    EXPECT_TRUE(drone->armed);
}

// The procedural body from above and in front over a light floor: a dark frame, the orange camera
// block at the nose, translucent discs over the motors.
TEST_F(Drone, ProceduralBodyRenders) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
    constexpr int W = 192, H = 144;
    kestro::Renderer renderer;
    ASSERT_TRUE(renderer.init()) << renderer.error();
    kestro::RenderTarget target;
    ASSERT_TRUE(target.create(W, H, GL_RGBA8, true));

    kestro::Node* root = tree.root();
    kestro::Environment& env = root->emplace_child<kestro::WorldEnvironment>()->environment();
    // One colour for the whole sky makes a corner pixel a valid background sample for every point
    // compared below.
    env.sky.top = env.sky.horizon = env.sky.ground_horizon = env.sky.ground_bottom =
        kestro::Color(0.85f, 0.87f, 0.9f);
    root->emplace_child<kestro::DirectionalLight3D>("sun")->set_rotation(Vec3(-1.1f, 0.3f, 0.0f));
    auto* view = root->emplace_child<Camera3D>("view");
    view->fov_deg = 40.0f;
    view->set_transform(kestro::Transform3D::translated({0.0f, 0.45f, -0.35f}).looking_at(Vec3(0.0f)));
    view->make_current();

    renderer.render(root, W, H, 1.0 / 60.0, target.framebuffer());
    // read_pixels gets only a size, so the target to read from has to be bound first.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    const std::vector<uint8_t> pixels = kestro::FrameCapture::read_pixels(W, H);
    // Set this variable to a folder to keep the picture for a look by eye; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("KESTRO_RENDER_SHOTS"))
        kestro::FrameCapture::save_png(std::string(dir) + "/drone_body.png", W, H, pixels);
    // Uses the same camera and aspect ratio as the render, so points in the world can be found in
    // the picture.
    const kestro::Mat4 view_proj = view->projection(float(W) / H) * view->view();
    struct Rgb {
        int r, g, b;
        int sum() const { return r + g + b; }
    };
    auto pixel = [&](int x, int y) {
        // Four bytes per pixel, row after row: pixel (2, 2) starts at byte (2 * 192 + 2) * 4 =
        // 1544.
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * W + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    };
    auto at = [&](const Vec3& world) {
        const kestro::Vec4 c = view_proj * kestro::Vec4(world, 1.0f);
        // Dividing by w gives -1..1, which is mapped to pixels with y flipped, as rows count down
        // from the top. The view centre lands on (96, 72).
        return pixel(static_cast<int>((c.x / c.w * 0.5f + 0.5f) * W),
                     static_cast<int>((0.5f - c.y / c.w * 0.5f) * H));
    };

    const Rgb back = pixel(2, 2);
    const Rgb plate = at(Vec3(0.0f, 0.015f, 0.03f));
    const Rgb block = at(Vec3(0.0f, 0.05f, -0.115f));
    EXPECT_GT(back.sum(), 450) << "light background";
    EXPECT_LT(plate.sum() * 2, back.sum()) << "dark frame plate";
    EXPECT_GT(block.r, block.b + 80) << "orange camera block at the nose";
    EXPECT_GT(block.g, block.b + 20);
    for (int i = 0; i < 4; ++i) {
        // Half-way out on a disc, square to its arm: the background shows through, darkened.
        const float a = static_cast<float>(M_PI / 4 + i * M_PI / 2);
        // The arm runs along the diagonal beneath the disc, so the sample steps off at a right
        // angle to it: for motor 0, at +x and -z, the step is (0.032, 0, 0.032). On the arm
        // itself, the dark frame would hide the background.
        const Vec3 across(std::sin(a) * 0.045f, 0.0f, std::cos(a) * 0.045f);
        const Rgb c = at(drone->propellers()[i]->global_position() + across);
        EXPECT_LT(c.sum(), back.sum() - 40) << "disc " << i << " tints what lies behind it";
        EXPECT_GT(c.sum(), plate.sum() + 40) << "disc " << i << " is translucent";
    }
}
