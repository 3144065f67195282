/*
 * Builds small maps in memory, lets a WorldFx apply a time of day and a weather to them, and
 * compares the environment, sun, rain, lens and lamps with expected numbers. The time gives base
 * values and the weather scales or replaces some of them, so several expectations are written as
 * products. The choices must be set on the node before setup() is called, since setup() is what
 * changes the map. Panoramas are read from files, so a test that writes none checks the fallback.
 * Only the last test runs frames, because the rain's place and the lens follow the current camera.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/render/screen_effect.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/particles_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "map_fixtures.h"
#include "scripts/maps/maps.h"
#include "scripts/world_fx.h"

using namespace kestro;
using kestro::fixtures::DataRoot;

namespace {

constexpr float MAP_SUN_YAW = 0.62f;
// The density a map starts from when FxMap passes 520 to Maps::_env; the tests scale it by the
// factors of time and weather.
constexpr float MAP_FOG = 0.9f / 520.0f;

// A map root with the hangar's environment and sun, and a WorldFx under it, set up.
struct FxMap {
    // The environment is copied into `before` after the map is built and ahead of setup(), so a
    // test can tell what WorldFx changed from what the map brought.
    FxMap(const std::string& time, const std::string& weather, const std::string& map_sky = "day") {
        Maps::_env(&root, map_sky, Vec3(-0.9f, MAP_SUN_YAW, 0.0f), 0.5f, Color(0.72f, 0.79f, 0.88f), 520.0f,
                   1.0f, 0.0f, Color(1.0f, 0.96f, 0.9f), 0.05f);
        before = env();
        fx = root.emplace_child<WorldFx>();
        fx->time_of_day = time;
        fx->weather = weather;
        fx->setup(&root);
    }
    Environment& env() { return WorldEnvironment::find_first(&root)->environment(); }
    // Relies on Maps::_env adding the sun as the root's second child; in another order the cast
    // would give null.
    DirectionalLight3D* sun() { return dynamic_cast<DirectionalLight3D*>(root.child(1)); }
    Node3D root;
    Environment before;
    WorldFx* fx = nullptr;
};

// Turns a horizontal panorama position u, with 0.5 in the middle, into the yaw that fits the map's
// sun. For u = 0.5996, 0.0996 * TAU is 0.626, and less PI - 0.62 = 2.522 that gives about -1.896.
float sky_turn(float u) {
    return (u - 0.5f) * TAU - (PI - MAP_SUN_YAW);
}

}  // namespace

TEST(WorldFx, WeatherWind) {
    // An unknown weather such as "hail" counts as windless instead of failing.
    static const struct {
        const char* weather;
        float wind;
    } CASES[] = {{"clear", 0.0f}, {"cloudy", 0.0f}, {"fog", 0.0f},
                 {"rain", 4.0f},  {"storm", 9.0f},  {"hail", 0.0f}};
    for (const auto& c : CASES) EXPECT_EQ(WorldFx::weather_wind(c.weather), c.wind) << c.weather;
}

TEST(WorldFx, TimeOfDayAndWeatherCombinations) {
    DataRoot data;
    // The panoramas must exist before a map is built, or the sky stays procedural, as the next
    // test shows.
    for (const char* key : {"day", "sunset", "night", "misty"})
        fixtures::write_hdr(data.file(std::string("assets/sky/") + key + ".hdr"));
    struct Case {
        const char* time;
        const char* weather;
        float fog_factor;
        float sun_energy;
        float elevation_deg;  // 0: the map's own sun angle
        const char* sky;      // the panorama the sky shows
        float sky_yaw;
        int drops;
        float lens;
    };
    // The pitch FxMap gives the sun, there negative because the light points down.
    const float MAP_ELEVATION = 0.9f;
    // Factors of time and weather multiply: night with storm gives fog 1.5 * 6.3 = 9.45 and a sun
    // of 0.16 * 0.14 = 0.0224. The cloudy, fog and rain rows show the misty panorama in place of
    // the map's or the time's, and the yaw goes with the panorama shown. "noon" and "drizzle" are
    // unknown and act like "map" and "clear".
    const Case CASES[] = {
        {"map", "clear", 1.0f, 0.5f, 0.0f, "day", 0.0f, 0, 0.0f},
        {"day", "clear", 1.0f, 1.35f, 52.0f, "day", sky_turn(0.5996f), 0, 0.0f},
        {"sunset", "cloudy", 1.8f, 1.35f * 0.32f, 9.0f, "misty", sky_turn(0.4697f), 0, 0.0f},
        {"map", "fog", 12.6f, 0.5f * 0.5f, 0.0f, "misty", sky_turn(0.4697f), 0, 0.0f},
        {"day", "rain", 4.5f, 1.35f * 0.25f, 52.0f, "misty", sky_turn(0.4697f), 5000, 0.5f},
        {"night", "clear", 1.5f, 0.16f, 40.0f, "night", 0.0f, 0, 0.0f},
        // Night stays night under a storm: its own panorama, never misty, and the factors compound.
        {"night", "storm", 1.5f * 6.3f, 0.16f * 0.14f, 40.0f, "night", 0.0f, 9000, 0.9f},
        {"noon", "drizzle", 1.0f, 0.5f, 0.0f, "day", 0.0f, 0, 0.0f},
    };
    for (const Case& c : CASES) {
        // A fresh map for each row keeps one row's factors out of the next.
        FxMap map(c.time, c.weather);
        std::string what = std::string(c.time) + "/" + c.weather;
        EXPECT_NEAR(map.env().fog.density, MAP_FOG * c.fog_factor, 1e-7f) << what;
        EXPECT_NEAR(map.sun()->energy, c.sun_energy, 1e-6f) << what;
        Vec3 rot = map.sun()->rotation();
        // Height above the horizon is a downward pitch, so 52 degrees becomes -0.908 rad.
        EXPECT_NEAR(rot.x, c.elevation_deg > 0 ? -deg_to_rad(c.elevation_deg) : -MAP_ELEVATION, 1e-5f)
            << what;
        EXPECT_NEAR(rot.y, MAP_SUN_YAW, 1e-5f) << what << ": the sun keeps its azimuth";
        // ASSERT ends the test on null, since the next line dereferences the panorama.
        ASSERT_NE(map.env().sky.panorama, nullptr) << what;
        EXPECT_EQ(map.env().sky.panorama->path(), std::string("assets/sky/") + c.sky + ".hdr") << what;
        EXPECT_NEAR(map.env().sky.yaw, c.sky_yaw, 1e-5f) << what;
        EXPECT_EQ(map.fx->rain() != nullptr, c.drops > 0) << what;
        if (map.fx->rain()) {
            EXPECT_EQ(map.fx->rain()->amount, c.drops) << what;
        }
        EXPECT_EQ(map.fx->lens() != nullptr, c.lens > 0) << what;
        if (map.fx->lens()) {
            EXPECT_EQ(map.fx->lens()->uniforms.at("amount").x, c.lens) << what;
            EXPECT_EQ(map.fx->lens()->order, 5);
        }
    }

    FxMap storm("night", "storm");
    // Exposure and ambient light compound as the fog does: 1.05 * 0.85 = 0.8925 and 0.22 * 0.9 =
    // 0.198.
    EXPECT_NEAR(storm.env().tone.exposure, 1.05f * 0.85f, 1e-6f);
    EXPECT_NEAR(storm.env().ambient.energy, 0.22f * 0.9f, 1e-6f);
    EXPECT_NEAR(storm.env().sky.energy, 0.28f, 1e-6f);
    EXPECT_EQ(storm.sun()->angular_size_deg, 4.0f);
    EXPECT_EQ(storm.env().fog.light_color, Color(0.04f, 0.06f, 0.09f)) << "night keeps its own fog colour";
    EXPECT_EQ(storm.env().glow.intensity, 0.3f);

    FxMap fog("map", "fog");
    // On a day map at its own time the weather sets the fog colour, where the night storm above
    // kept night's.
    EXPECT_EQ(fog.env().fog.light_color, Color(0.62f, 0.65f, 0.68f));
    EXPECT_EQ(fog.env().fog.sky_affect, 0.6f);
    EXPECT_TRUE(fog.env().volumetric_fog.enabled);
    EXPECT_EQ(fog.env().adjustment.saturation, 0.82f);

    // A night map (the forest) at its own time stays night under rain: its panorama and fog colour.
    FxMap night_map("map", "rain", "night");
    EXPECT_EQ(night_map.env().sky.panorama->path(), "assets/sky/night.hdr");
    EXPECT_EQ(night_map.env().fog.light_color, night_map.before.fog.light_color);
    EXPECT_NEAR(night_map.env().fog.density, MAP_FOG * 4.5f, 1e-7f) << "the rain's fog still thickens";
    // Same map and same weather as above; only the time differs, so a chosen time outranks the
    // map's own night sky.
    FxMap day_at_night_map("day", "rain", "night");
    EXPECT_EQ(day_at_night_map.env().sky.panorama->path(), "assets/sky/misty.hdr") << "by day it clouds over";

    // "map" with "clear" leaves the map exactly as built.
    FxMap plain("map", "clear");
    EXPECT_EQ(plain.env().fog.light_color, plain.before.fog.light_color);
    EXPECT_EQ(plain.env().tone.exposure, plain.before.tone.exposure);
    EXPECT_EQ(plain.env().adjustment.saturation, plain.before.adjustment.saturation);
    // With nothing to add, WorldFx makes no child nodes at all.
    EXPECT_EQ(plain.fx->child_count(), 0u);
}

TEST(WorldFx, MissingPanoramasKeepTheMapsSky) {
    DataRoot data;
    FxMap map("sunset", "rain");
    // Neither the map's "day" panorama nor the misty one for rain was written, so the sky stays
    // procedural, and its yaw stays 0 because there is no picture to turn.
    EXPECT_EQ(map.env().sky.kind, SkyKind::Procedural);
    EXPECT_EQ(map.env().sky.yaw, 0.0f);
    // 4.5 is the rain's factor alone: sunset adds none to the fog.
    EXPECT_NEAR(map.env().fog.density, MAP_FOG * 4.5f, 1e-7f) << "the weather still applies";
    EXPECT_NE(map.fx->rain(), nullptr);
}

TEST(WorldFx, AMapWithoutEnvironmentOrSunGetsNoEffects) {
    DataRoot data;
    Node3D root;
    // There is a sun here but no environment. Its energy must stay at 0.7, which shows that
    // setup() does not apply half of a night storm.
    auto* sun = root.emplace_child<DirectionalLight3D>();
    sun->energy = 0.7f;
    auto* fx = root.emplace_child<WorldFx>();
    fx->time_of_day = "night";
    fx->weather = "storm";
    fx->setup(&root);
    EXPECT_EQ(sun->energy, 0.7f);
    EXPECT_EQ(fx->rain(), nullptr);
    EXPECT_EQ(fx->lens(), nullptr);
}

TEST(WorldFx, NightLightsTheStreetLampsNearestTheSpawn) {
    DataRoot data;
    Node3D root;
    Maps::_env(&root, "none", Vec3(-0.9f, 0.0f, 0.0f), 0.5f, Color(0.5f, 0.5f, 0.5f), 500.0f);
    // 70 lamps along x, each a pole and a glass head; the spawn sits at x = 100, so lamps 36..99 win.
    auto glass = std::make_shared<StandardMaterial>();
    glass->set_resource_name("street_lamp_01_glass");
    auto pole = std::make_shared<StandardMaterial>();
    pole->set_resource_name("street_lamp_01_metal");
    // The lamps and the bench share this one mesh, so glowing glass has to be an override on the
    // instance, not a change to the mesh.
    auto head = PrimitiveMesh::box(Vec3(0.4f, 0.4f, 0.4f));
    head->set_surface_material(0, glass);
    auto post = PrimitiveMesh::box(Vec3(0.2f, 4.0f, 0.2f));
    post->set_surface_material(0, pole);
    std::vector<MeshInstance3D*> heads;
    for (int i = 0; i < 70; ++i) {
        auto* lamp = root.emplace_child<Node3D>(i % 2 ? "street_lamp_a" : "Lamp");
        // Odd lamps are known by their node name, even ones by the model path in their tag; either
        // must be enough.
        if (i % 2 == 0) lamp->set_tag("model", "assets/models/real/street_lamp_01/street_lamp_01_1k.gltf");
        lamp->set_position(Vec3(static_cast<float>(i) * 2.0f, 0.0f, 0.0f));
        lamp->emplace_child<MeshInstance3D>("Post", post)->set_position(Vec3(0, 2, 0));
        auto* h = lamp->emplace_child<MeshInstance3D>("Head", head);
        h->set_position(Vec3(0, 4.2f, 0));
        heads.push_back(h);
    }
    // Not a lamp: no tag, no lamp name, and a lamp without meshes counts for nothing.
    root.emplace_child<MeshInstance3D>("Bench", head)->set_position(Vec3(200, 0, 0));
    // It stands right at the spawn, so if it counted it would take the light of lamp 6, and the
    // smallest lit x below would be 14.
    root.emplace_child<Node3D>("street_lamp_empty")->set_position(Vec3(140, 0, 0));

    auto* fx = root.emplace_child<WorldFx>();
    fx->time_of_day = "night";
    // The lamps stand at x = 0 to 138 in steps of 2. Seen from 140 the nearest 64 are lamps 6 to
    // 69, so the smallest lit x is 6 * 2 = 12.
    fx->spawn = Vec3(140.0f, 0.0f, 0.0f);
    fx->setup(&root);
    auto lights = std::vector<OmniLight3D*>();
    for (const auto& c : fx->children())
        if (auto* l = dynamic_cast<OmniLight3D*>(c.get())) lights.push_back(l);
    ASSERT_EQ(lights.size(), 64u);
    float nearest_x = 1e9f;
    for (OmniLight3D* l : lights) {
        Vec3 at = l->global_position();
        // The head is centred at 4.2 and is 0.4 tall, so the top is at 4.4 and the light hangs at
        // 3.95.
        EXPECT_NEAR(at.y, 4.4f - 0.45f, 1e-4f) << "0.45 m below the lamp's top";
        nearest_x = std::min(nearest_x, at.x);
        EXPECT_EQ(l->range, 16.0f);
        EXPECT_FALSE(l->shadow_enabled);
    }
    EXPECT_NEAR(nearest_x, 12.0f, 1e-4f) << "the 6 lamps farthest from the spawn get none";
    // Runs over all 70 heads, including the six whose lamps have no light.
    for (MeshInstance3D* h : heads) {
        auto glow = std::dynamic_pointer_cast<StandardMaterial>(h->surface_override_material(0));
        ASSERT_NE(glow, nullptr) << "every lamp's glass glows, lit or not";
        EXPECT_EQ(glow->emission_energy, 3.0f);
    }
    EXPECT_EQ(head->surface_material(0), glass) << "the shared mesh keeps its own material";
    // The environment and the sun are the root's children 0 and 1, so child 2 is the first lamp,
    // and its child 0 is the post.
    auto* post0 = dynamic_cast<MeshInstance3D*>(root.child(2)->child(0));
    EXPECT_EQ(post0->surface_override_material(0), nullptr) << "the pole is not glass";
}

TEST(WorldFx, RainFollowsTheCameraAndTheLensShowsOnlyThroughTheDrone) {
    DataRoot data;
    SceneTree tree;
    auto* map = tree.root()->emplace_child<Node3D>("Map");
    Maps::_env(map, "none", Vec3(-0.9f, 0.0f, 0.0f), 0.5f, Color(0.5f, 0.5f, 0.5f), 500.0f);
    auto* drone_cam = map->emplace_child<Camera3D>("DroneCam");
    auto* chase = map->emplace_child<Camera3D>("Chase");
    chase->set_position(Vec3(5, 2, 5));
    bool has_drone = true;
    auto* fx = map->emplace_child<WorldFx>();
    fx->weather = "rain";
    // has_drone is captured by reference, so a case can take the drone away without a new setup().
    fx->drone_camera = [&]() { return has_drone ? drone_cam : nullptr; };
    fx->setup(map);
    ASSERT_NE(fx->rain(), nullptr);

    static const struct {
        bool drone_view;
        bool has_drone;
        bool lens;
    } CASES[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : CASES) {
        (c.drone_view ? drone_cam : chase)->make_current();
        has_drone = c.has_drone;
        tree.frame(1.0 / 60.0);
        // In the third case the drone's camera is current but the callback gives null, and the
        // lens must stay hidden.
        EXPECT_EQ(fx->lens()->visible, c.lens) << c.drone_view << c.has_drone;
        Vec3 cam = (c.drone_view ? drone_cam : chase)->global_position();
        // The rain moves with whichever camera is current: for the chase camera at (5, 2, 5) it
        // sits at (5, 14, 5).
        EXPECT_EQ(fx->rain()->global_position(), cam + Vec3(0, 12, 0));
    }
}
