/*
 * Dresses a loaded map in the chosen time of day and weather, then keeps the rain and lens drops
 * tied to the camera. `setup` finds the map's environment and sun, applies the time row, lights
 * the lamps at night and applies the weather last. Time sets most values outright while weather
 * multiplies them, so that order matters, and a second `setup` on the same environment would
 * thicken the fog again. `time_of_day`, `weather` and `spawn` must be set before it. `process`
 * afterwards handles just what follows the view.
 */
#include "scripts/world_fx.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/screen_effect.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/particles_3d.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "scripts/maps/maps.h"

namespace kestro {

namespace {

// One time of day. A key without a row leaves the map's own light and sky as they are.
struct TimeRow {
    const char* key;  // also the sky panorama
    float elevation_deg;
    Color sun_color;
    float sun_energy;
    float ambient;
    float exposure;
    Color fog_color;
    bool night;  // denser fog, dim glow, lamp lights
};
const TimeRow TIMES[] = {
    {"day", 52.0f, {1.0f, 0.96f, 0.9f}, 1.35f, 0.6f, 1.0f, {0.74f, 0.8f, 0.88f}, false},
    {"sunset", 9.0f, {1.0f, 0.74f, 0.5f}, 1.35f, 0.55f, 1.05f, {0.86f, 0.7f, 0.56f}, false},
    {"night", 40.0f, {0.62f, 0.72f, 1.0f}, 0.16f, 0.22f, 1.05f, {0.04f, 0.06f, 0.09f}, true},
};

// One kind of weather. With `sun_factor` 0 `_apply_weather` returns before using the other fields;
// `wind_mps` is still read by `weather_wind`.
struct WeatherRow {
    const char* key;
    float sun_factor;  // 0: not overcast
    float fog_extra;   // on top of the overcast factor
    bool fog_bank;     // sky-tinted fog and volumetric fog
    float exposure_factor;
    int drops;  // rain particles, 0 for none
    float lens;
    float wind_mps;
};
const WeatherRow WEATHERS[] = {
    {"clear", 0.0f, 1.0f, false, 1.0f, 0, 0.0f, 0.0f},
    {"cloudy", 0.32f, 1.0f, false, 1.0f, 0, 0.0f, 0.0f},
    {"fog", 0.5f, 7.0f, true, 1.0f, 0, 0.0f, 0.0f},
    {"rain", 0.25f, 2.5f, false, 1.0f, 5000, 0.5f, 4.0f},
    {"storm", 0.14f, 3.5f, false, 0.85f, 9000, 0.9f, 9.0f},
};

constexpr float OVERCAST_FOG = 1.8f;
constexpr float NIGHT_FOG = 1.5f;
const Color OVERCAST_FOG_COLOR{0.62f, 0.65f, 0.68f};
// Matched as substrings of material names, so a name such as "lamp_glass_01" counts.
const char* const LAMP_GLOW_NAMES[] = {"glass", "bulb", "lamp_light"};

const TimeRow* time_row(const std::string& key) {
    for (const TimeRow& row : TIMES)
        if (key == row.key) return &row;
    return nullptr;
}

const WeatherRow* weather_row(const std::string& key) {
    for (const WeatherRow& row : WEATHERS)
        if (key == row.key) return &row;
    return nullptr;
}

// Looks at direct children, not deeper, and returns the first match or nullptr.
template <class T>
T* first_child_of(Node* parent) {
    for (const auto& c : parent->children())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

// A node counts as a lamp by its model tag or by its name. `rfind` with position 0 tests just the
// start of the name.
bool is_lamp(const Node3D& node) {
    const Json* model = node.tag("model");
    if (model && model->is_string() && model->get<std::string>().find("street_lamp") != std::string::npos)
        return true;
    return node.name().rfind("street_lamp", 0) == 0;
}

// Does not descend into a lamp it has found, so parts that also match do not become lamps of their
// own.
void collect_lamps(Node* node, std::vector<Node3D*>& out) {
    auto* n3 = dynamic_cast<Node3D*>(node);
    if (n3 && is_lamp(*n3)) {
        out.push_back(n3);
        return;
    }
    for (const auto& c : node->children()) collect_lamps(c.get(), out);
}

// Nodes without a mesh are left out, which lets the caller use `mesh()` unchecked.
void collect_meshes(Node* node, std::vector<MeshInstance3D*>& out) {
    if (auto* m = dynamic_cast<MeshInstance3D*>(node); m && m->mesh()) out.push_back(m);
    for (const auto& c : node->children()) collect_meshes(c.get(), out);
}

// A night map flown at its own time shows the night panorama: clouds leave it night too.
bool shows_night_sky(const Environment& env) {
    return env.sky.kind == SkyKind::Panorama && env.sky.panorama &&
           env.sky.panorama->path() == std::string(Maps::SKY) + "night.hdr";
}

bool glows_at_night(const Material* m) {
    if (!m) return false;
    for (const char* part : LAMP_GLOW_NAMES)
        if (m->resource_name().find(part) != std::string::npos) return true;
    return false;
}

// `dist2` is the squared distance from the spawn; sorting needs no square root.
struct Lamp {
    Vec3 top;
    float dist2;
};

}  // namespace

// Horizontal place of the sun in each panorama, as a fraction of its width. "night" has no entry,
// so `sun_u` returns -1 and the sky's yaw stays unchanged.
const WorldFx::SunU WorldFx::SUN_U[] = {{"day", 0.5996f}, {"sunset", 0.6011f}, {"misty", 0.4697f}};

float WorldFx::sun_u(const std::string& key) {
    for (const SunU& s : SUN_U)
        if (key == s.key) return s.u;
    return -1.0f;
}

WorldFx::WorldFx() : Node3D("WorldFx") {
    set_process(true);
}

float WorldFx::weather_wind(const std::string& w) {
    const WeatherRow* row = weather_row(w);
    return row ? row->wind_mps : 0.0f;
}

// Does nothing unless both the environment and the sun are direct children of `map_root`; the
// later steps use both without checking.
void WorldFx::setup(Node3D* map_root) {
    _world_env = first_child_of<WorldEnvironment>(map_root);
    _sun = first_child_of<DirectionalLight3D>(map_root);
    if (!_world_env || !_sun) return;
    Environment& env = _world_env->environment();
    // Time first, so overcast never turns the night sky misty and the fog factors compound.
    _apply_time(env);
    if (const TimeRow* t = time_row(time_of_day); t && t->night) _light_lamps(map_root);
    _apply_weather(env);
}

void WorldFx::_apply_time(Environment& env) {
    const TimeRow* t = time_row(time_of_day);
    if (!t) return;
    float yaw = _sun->rotation().y;
    // Replaces the sun's height but keeps the heading the map gave it; the minus sign tilts the
    // light downwards.
    _sun->set_rotation(Vec3(-deg_to_rad(t->elevation_deg), yaw, 0.0f));
    _change_sky(env, t->key);
    _sun->color = t->sun_color;
    _sun->energy = t->sun_energy;
    env.ambient.energy = t->ambient;
    env.tone.exposure = t->exposure;
    env.fog.light_color = t->fog_color;
    if (t->night) {
        // Scales the map's own fog instead of replacing it, so a hazy map stays hazier than a
        // clear one.
        env.fog.density *= NIGHT_FOG;
        env.glow.intensity = 0.3f;
    }
}

void WorldFx::_change_sky(Environment& env, const std::string& key) {
    auto pano = Maps::_tex(std::string(Maps::SKY) + key + ".hdr");
    // Without the panorama the old sky stays whole, including its energy and yaw.
    if (!pano) return;
    env.sky.kind = SkyKind::Panorama;
    env.sky.panorama = pano;
    env.sky.energy = key == "night" ? 0.28f : 0.6f;
    // Turns the panorama so that its painted sun lines up with the light that casts the shadows.
    // For "day" and a sun yaw of 0 this gives 0.0996 * TAU - PI, about -2.52 rad.
    if (const float u = sun_u(key); u >= 0.0f) env.sky.yaw = (u - 0.5f) * TAU - (PI - _sun->rotation().y);
}

void WorldFx::_apply_weather(Environment& env) {
    const WeatherRow* w = weather_row(weather);
    // Clear weather and unknown keys end here and keep the look of the time of day.
    if (!w || w->sun_factor <= 0.0f) return;
    const TimeRow* t = time_row(time_of_day);
    // The misty panorama is a daylight sky, so it is kept away from night flights and from maps
    // that already show the night panorama.
    if (!(t && t->night) && !shows_night_sky(env)) {
        _change_sky(env, "misty");
        env.fog.light_color = OVERCAST_FOG_COLOR;
    }
    // Multiplies what `_apply_time` has set: rain by day gives 1.35 * 0.25 = 0.3375. Run the other
    // way round, the time row would overwrite the weather.
    _sun->energy *= w->sun_factor;
    _sun->angular_size_deg = 4.0f;
    // The factors compound: rain makes the fog 1.8 * 2.5 = 4.5 times as dense, and 6.75 times at
    // night with NIGHT_FOG.
    env.fog.density *= OVERCAST_FOG * w->fog_extra;
    env.adjustment.saturation = 0.82f;
    env.ambient.energy *= 0.9f;
    env.tone.exposure *= w->exposure_factor;
    if (w->fog_bank) {
        env.fog.sky_affect = 0.6f;
        env.volumetric_fog.enabled = true;
        env.volumetric_fog.density = 0.025f;
        env.volumetric_fog.albedo = {0.85f, 0.87f, 0.9f};
    }
    if (w->drops > 0) _make_rain(w->drops, w->lens);
}

// Gives the glow material to all lamps found, but real lights just to the ones nearest the spawn,
// which limits the lighting cost.
void WorldFx::_light_lamps(Node3D* map_root) {
    std::vector<Node3D*> found;
    collect_lamps(map_root, found);
    // One glow material per flight, put on the lamps' own nodes so other maps keep theirs.
    auto glow = std::make_shared<StandardMaterial>();
    glow->albedo = {1.0f, 0.8f, 0.55f};
    glow->emission_enabled = true;
    glow->emission = {1.0f, 0.72f, 0.42f};
    glow->emission_energy = 3.0f;

    std::vector<Lamp> lamps;
    for (Node3D* lamp : found) {
        std::vector<MeshInstance3D*> meshes;
        collect_meshes(lamp, meshes);
        // A lamp without meshes has no bounds to hang a light on.
        if (meshes.empty()) continue;
        // The mesh that reaches highest decides where the light goes. Taking the box of the whole
        // lamp would centre the light between pole and head when the head sits out on an arm.
        std::optional<AABB> highest;
        for (MeshInstance3D* m : meshes) {
            for (size_t i = 0; i < m->mesh()->surface_count(); ++i)
                if (glows_at_night(m->mesh()->surface_material(i).get()))
                    m->set_surface_override_material(i, glow);
            // Mesh bounds are local, so they are moved into world space before heights are
            // compared; the map must already be in place.
            AABB box = m->mesh()->bounds().transformed(m->global_transform());
            if (!highest || box.end().y > highest->end().y) highest = box;
        }
        Vec3 top(highest->center().x, highest->end().y, highest->center().z);
        Vec3 d = top - spawn;
        lamps.push_back({top, glm::dot(d, d)});
    }
    // Stable, so lamps at equal distance keep their tree order and the same map lights the same
    // lamps each time.
    std::stable_sort(lamps.begin(), lamps.end(),
                     [](const Lamp& a, const Lamp& b) { return a.dist2 < b.dist2; });
    // Lamps beyond the limit still glow, but light nothing around them.
    if (lamps.size() > MAX_LAMP_LIGHTS) lamps.resize(MAX_LAMP_LIGHTS);
    for (const Lamp& lamp : lamps) {
        auto* light = emplace_child<OmniLight3D>("LampLight");
        // Hangs the light 0.45 below the lamp's top. The position is set globally because the
        // light is a child of this node, not of the lamp.
        light->set_global_transform(Transform3D::translated(lamp.top - Vec3(0.0f, 0.45f, 0.0f)));
        light->color = {1.0f, 0.76f, 0.48f};
        light->energy = 2.4f;
        light->range = 16.0f;
        light->attenuation = 1.4f;
        light->shadow_enabled = false;
    }
}

void WorldFx::_make_rain(int drops, float lens) {
    _rain = emplace_child<Particles3D>("Rain");
    // Drops already falling stay in the world when the emitter moves with the camera; otherwise
    // the rain would be dragged along in flight.
    _rain->world_space = true;
    _rain->amount = drops;
    // Long enough to pass the view: the slowest drops fall about 16 * 1.1 + 4.9 * 1.21 = 23.5,
    // from 12 above the camera to about 11 below it.
    _rain->lifetime = 1.1f;
    _rain->emission_box_extents = Vec3(22.0f, 1.0f, 22.0f);
    _rain->direction = Vec3(0.12f, -1.0f, 0.05f);
    _rain->spread_deg = 3.0f;
    _rain->initial_velocity_min = 16.0f;
    _rain->initial_velocity_max = 21.0f;
    _rain->gravity = Vec3(0.0f, -9.8f, 0.0f);
    _rain->cast_shadow = false;
    _rain->visibility_box = AABB(Vec3(-30.0f), Vec3(60.0f));
    _rain->quad_size = Vec2(0.018f, 0.55f);
    auto drop = std::make_shared<StandardMaterial>();
    drop->unshaded = true;
    drop->albedo = {0.82f, 0.86f, 0.92f, 0.32f};
    drop->transparency = Transparency::AlphaBlend;
    drop->billboard = BillboardMode::FixedY;
    drop->cast_shadow = false;
    _rain->material = drop;

    _lens = add_child(std::make_unique<ScreenEffect>("LensDrops"));
    _lens->order = LENS_LAYER;
    // The lens shader reads the picture at mip levels up to 2.5 for its blur, so the levels have
    // to exist.
    _lens->mipmaps = true;
    _lens->code = LENS_SHADER;
    _lens->set_uniform("amount", lens);
    // Stays hidden until `process` finds the drone's camera in use.
    _lens->visible = false;
}

Camera3D* WorldFx::_active_camera() const {
    // Outside a tree there is no root to search, so the result is nullptr.
    return tree() ? Camera3D::find_current(tree()->root()) : nullptr;
}

void WorldFx::process(double /*dt*/) {
    Camera3D* cam = _active_camera();
    // Follows whichever camera is current, not just the drone's, so a few thousand drops around
    // the viewer pass for rain over the whole map.
    if (_rain && cam)
        _rain->set_global_transform(
            Transform3D::translated(cam->global_position() + Vec3(0.0f, 12.0f, 0.0f)));
    // The callback may be unset, which counts as having no drone camera.
    Camera3D* own = drone_camera ? drone_camera() : nullptr;
    // Lens drops belong to the drone's lens, so other cameras do not show them. The null test on
    // `own` matters: with neither camera present, the comparison alone would be true.
    if (_lens) _lens->visible = own && own == cam;
}

// Two layers of square cells (7 and 15 across); about `amount` of the cells hold a drop that slides
// down, fades, and bends and brightens a blurred read of the picture behind it.
const char* const WorldFx::LENS_SHADER = R"(
uniform float amount;

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

// One layer of square cells `cells` across the width; `layer` offsets its first hash.
void drops(vec2 pos, float cells, float layer, inout vec2 bend, inout float weight) {
    float cell_px = SCREEN_SIZE.x / cells;
    vec2 grid = pos / cell_px;
    vec2 cell = floor(grid);
    float first = hash(cell + vec2(7.3 * layer));
    if (first < 1.0 - amount) return;
    vec2 jitter = vec2(hash(cell + vec2(1.7)), hash(cell + vec2(3.1))) - 0.5;
    float radius = mix(0.10, 0.24, hash(cell + vec2(5.9)));
    float life = fract(TIME * 0.18 + first);
    vec2 centre = cell + 0.5 + jitter * 0.5 + vec2(0.0, 0.3 * life);
    vec2 off = grid - centre;
    float w = (1.0 - smoothstep(0.55 * radius, radius, length(off))) * (1.0 - life * life);
    bend += 0.05 * w * off * cell_px;
    weight = max(weight, w);
}

void main() {
    vec2 pos = vec2(uv.x, 1.0 - uv.y) * SCREEN_SIZE;  // pixels, y down the screen
    vec2 bend = vec2(0.0);
    float weight = 0.0;
    drops(pos, 7.0, 0.0, bend, weight);
    drops(pos, 15.0, 1.0, bend, weight);
    if (weight <= 0.0) discard;
    vec2 at = (pos - bend) / SCREEN_SIZE;
    vec3 c = textureLod(SCREEN_TEXTURE, vec2(at.x, 1.0 - at.y), 2.5 * weight).rgb * (1.0 + 0.12 * weight);
    COLOR = vec4(c, 0.95 * weight);
}
)";

}  // namespace kestro
