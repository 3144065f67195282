/*
 * Sets up sky, sun, fog and post effects for a map, and supplies the animated water that is laid
 * as flat planes. _env adds one WorldEnvironment and one sun under the given parent and switches
 * effects by the graphics settings as they stand when it runs. _water_plane takes its material
 * from _water_material, which registers the shader on first use and caches materials by key.
 */
#include "scripts/maps/maps.h"

#include <algorithm>

#include "engine/render/surface_shaders.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/world_environment.h"
#include "scripts/maps/map_detail.h"

namespace kestro {

using namespace map_detail;

// ---- environment and water ----

float Maps::fog_density(float vis_m, float fog_setting) {
    // A setting of 600 leaves vis_m as it is: 700 gives 0.9 / 700, about 0.0013. The floor of 40
    // caps the density at 0.0225 and keeps a zero setting from dividing by zero.
    return 0.9f / std::max(vis_m * fog_setting / 600.0f, 40.0f);
}

void Maps::_env(Node3D* parent, const std::string& sky_key, const Vec3& sun_rot, float sun_energy,
                const Color& fog_color, float vis_m, float exposure, float vol, const Color& sun_color,
                float ambient, float sky_energy, float sky_yaw) {
    auto* world = parent->emplace_child<WorldEnvironment>("Env");
    Environment& env = world->environment();
    // Without a panorama the sky is mixed from fog_color, so horizon and fog still match.
    // sky_energy has no effect in that case, while sky_yaw is applied to both kinds.
    if (auto pano = _tex(std::string(SKY) + sky_key + ".hdr")) {
        env.sky.kind = SkyKind::Panorama;
        env.sky.panorama = pano;
        env.sky.energy = sky_energy;
        env.sky.filtered = true;
        env.sky.radiance_size = 256;
    } else {
        env.sky.kind = SkyKind::Procedural;
        env.sky.top = {0.3f, 0.5f, 0.85f};
        env.sky.horizon = lightened(fog_color, 0.35f);
        env.sky.ground_bottom = darkened(fog_color, 0.4f);
        env.sky.ground_horizon = fog_color;
    }
    env.sky.yaw = sky_yaw;
    env.ambient = {ambient, 1.0f, true};
    env.tone = {ToneMap::Aces, exposure, 1.15f};
    env.glow = {graphics_on("graphics.glow"), 0.14f, 0.85f, 0.03f};
    env.ssao = {graphics_on("graphics.ssao"), 1.2f, 1.8f};
    env.gi = {graphics_on("graphics.gi"), true, true, 260.0f, 4, 0.22f, 0.55f, 1.05f};
    env.ssil = {graphics_on("graphics.ssil"), 3.0f, 1.15f, 0.97f, 1.0f};
    env.ssr = {graphics_on("graphics.ssr"), 64, 0.15f, 2.0f, 0.5f};
    env.fog = {true, fog_color, fog_density(vis_m, fog_setting()), 0.05f, 0.25f};
    if (vol > 0.0f) env.volumetric_fog = {true, vol, {0.82f, 0.86f, 0.9f}, 90.0f, 0.4f};
    env.adjustment = {true, 1.0f, 1.1f, 1.12f};

    auto* sun = parent->emplace_child<DirectionalLight3D>("Sun");
    sun->color = sun_color;
    sun->energy = sun_energy;
    sun->set_rotation(sun_rot);
    sun->shadow_enabled = graphics_on("graphics.shadows");
    sun->shadow_split_count = 4;
    sun->shadow_max_distance = 260.0f;
    sun->angular_size_deg = 0.9f;
    sun->shadow_blur = 1.0f;
}

namespace {

// Four travelling sines; the swell lifts each vertex by at most about 2.4 cm.
const char* const WATER_WAVES = R"(
uniform float time_rate;
uniform float normal_strength;
float water_h(vec2 p, float t) {
    return 0.5 * sin(0.85 * p.x + 1.25 * t) + 0.38 * sin(1.15 * p.y - 1.05 * t) +
           0.22 * sin(2.05 * (p.x + p.y) + 2.1 * t) + 0.10 * sin(4.3 * (p.x - 0.7 * p.y) - 2.9 * t);
}
vec3 water_normal(vec2 p, float t) {
    float dx = water_h(p - vec2(0.4, 0.0), t) - water_h(p + vec2(0.4, 0.0), t);
    float dz = water_h(p - vec2(0.0, 0.4), t) - water_h(p + vec2(0.0, 0.4), t);
    return normalize(vec3(dx * normal_strength, 1.0, dz * normal_strength));
}
)";

// The lift changes only y, so the normal taken from xz afterwards belongs to the same point of the
// wave. World coordinates also let neighbouring planes continue one pattern.
const char* const WATER_VERTEX = R"(
void vertex(inout vec3 world_pos, inout vec3 world_normal) {
    float t = u_camera.w * time_rate;
    world_pos.y += 0.02 * water_h(world_pos.xz, t);
    world_normal = water_normal(world_pos.xz, t);
}
)";

// The normal is worked out again per pixel, giving finer ripples than the vertices can carry. Seen
// from straight above f is 0 and the base colour shows; towards grazing angles the sky colour
// takes over, but never beyond fresnel_limit.
const char* const WATER_FRAGMENT = R"(
uniform vec4 sky_col;
uniform vec4 deep;
uniform vec4 shallow;
uniform float fresnel_limit;
uniform float roughness;
void surface(inout Surface s) {
    s.normal = water_normal(s.world_pos.xz, u_camera.w * time_rate);
    vec3 base = mix(deep.rgb, shallow.rgb, 0.35);
    float f = pow(1.0 - clamp(dot(s.normal, s.view_dir), 0.0, 1.0), 5.0);
    s.albedo = mix(base, sky_col.rgb, min(1.1 * f, fresnel_limit));
    s.roughness = roughness;
    s.metallic = 0.0;
    s.specular = 0.25;
}
)";

}  // namespace

std::shared_ptr<ShaderMaterial> Maps::_water_material(const std::string& key, const Color& sky_col,
                                                      const Color& deep, const Color& shallow) {
    // Only the key is compared. A second call with the same key and other colours gets the first
    // call's material, so different colours need different keys. The cast is unchecked and relies
    // on the "water:" prefix being used for ShaderMaterial entries alone.
    auto it = _materials.find("water:" + key);
    if (it != _materials.end()) return std::static_pointer_cast<ShaderMaterial>(it->second);
    if (!SurfaceShaders::find("water"))
        SurfaceShaders::add(
            "water", {std::string(WATER_WAVES) + WATER_VERTEX, std::string(WATER_WAVES) + WATER_FRAGMENT});
    auto m = std::make_shared<ShaderMaterial>("water");
    m->set_uniform("sky_col", sky_col);
    m->set_uniform("deep", deep);
    m->set_uniform("shallow", shallow);
    m->set_uniform("time_rate", 1.0f);
    m->set_uniform("fresnel_limit", 0.55f);
    m->set_uniform("roughness", 0.12f);
    // The height difference is taken over 0.8 m and the lift is 0.02, so the true slope would need
    // 0.02 / 0.8 = 0.025. At 0.045 the shading looks about 1.8 times steeper than the surface is.
    m->set_uniform("normal_strength", 0.045f);
    _materials["water:" + key] = m;
    return m;
}

MeshInstance3D* Maps::_water_plane(Node3D* root, const Vec3& pos, const Vec2& size, const std::string& key,
                                   const Color& sky_col, const Color& deep, const Color& shallow) {
    // The plane is subdivided because the swell moves vertices; with corners alone there would be
    // nothing in between to lift.
    auto* node = root->emplace_child<MeshInstance3D>("Water", PrimitiveMesh::plane(size, 39, 39));
    node->set_material_override(_water_material(key, sky_col, deep, shallow));
    node->set_position(pos);
    node->set_tag("no_collide", true);
    return node;
}

}  // namespace kestro
