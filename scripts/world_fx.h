#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/node_3d.h"

namespace kestro {

class Camera3D;
class DirectionalLight3D;
class Particles3D;
class ScreenEffect;
class StandardMaterial;
class WorldEnvironment;
struct Environment;

// The per-flight world effects: a time of day in place of the map's own, weather (overcast sky, fog,
// rain and drops on the lens) and street-lamp lights at night. Made for every flight under the map
// root, set up once, freed with the map; it never undoes its changes.
class WorldFx : public Node3D {
public:
    // Where the painted sun sits across each panorama that is turned to match the sun light.
    struct SunU {
        const char* key;
        float u;
    };
    static const SunU SUN_U[];
    // The painted sun's horizontal coordinate in the panorama `key`; below 0 for a sky never turned.
    static float sun_u(const std::string& key);
    static constexpr int MAX_LAMP_LIGHTS = 64;
    // Above the 3-D view, below the video-link effect (6) and the on-screen display (10).
    static constexpr int LENS_LAYER = 5;
    // The full-screen effect of drops running down the lens; strength in the uniform `amount`.
    static const char* const LENS_SHADER;

    WorldFx();

    // "map", "day", "sunset" or "night".
    std::string time_of_day = "map";
    // "clear", "cloudy", "fog", "rain" or "storm".
    std::string weather = "clear";
    // Spawn of the map being flown: night lamps nearest to it get lights first.
    Vec3 spawn{0.0f, 0.12f, 8.0f};
    // The flown drone's own camera, or null when there is no drone; the lens drops show only through it.
    std::function<Camera3D*()> drone_camera;

    // Call once, after this node is under the map root.
    void setup(Node3D* map_root);
    void process(double dt) override;

    // The weather's wind for the drone, m/s.
    static float weather_wind(const std::string& w);

    // What setup made, for the owner and the tests.
    Particles3D* rain() const { return _rain; }
    // The rain-lens overlay, null without rain; its `visible` follows the view every frame.
    ScreenEffect* lens() const { return _lens; }

private:
    void _apply_time(Environment& env);
    void _apply_weather(Environment& env);
    // Panorama of `key` for the sky, turned to the sun when the key has a painted sun.
    void _change_sky(Environment& env, const std::string& key);
    void _light_lamps(Node3D* map_root);
    void _make_rain(int drops, float lens);
    Camera3D* _active_camera() const;

    WorldEnvironment* _world_env = nullptr;  // not owned: a child of the map root
    DirectionalLight3D* _sun = nullptr;      // not owned: a child of the map root
    Particles3D* _rain = nullptr;            // owned through the children
    ScreenEffect* _lens = nullptr;           // owned through the children
};

}  // namespace kestro
