/*
 * Holds the GLSL sources as strings that are joined before compiling. Some strings only declare or
 * define things, such as the frame block, the lighting, the sky and the glow blur, and they have
 * to come before the mains that use them. No string has a #version line, and the surface variants
 * are chosen by defines, so both come from the code that builds a program. Surface and sky shaders
 * write linear colour, the glow shaders blur its bright parts, and the tone map turns both into
 * display values, with luma in alpha when FXAA follows. Names of uniforms, varyings and attributes
 * tie the stages to each other and to the C++ side.
 */
#include "engine/render/render_shaders.h"

namespace kestro::shaders {

// The C++ data copied into this block has to match it byte for byte. Only mat4 and vec4 members
// are used, which std140 packs without gaps: four matrices and the four of u_shadow take 512
// bytes, so u_camera starts at 512, u_ambient_cube at 752, and the whole is 848 bytes. A member
// added in the middle moves everything after it. Switches are stored as 0 or 1 in a float and
// tested against 0.5. The block has no instance name, so its members are global names, and PI is
// defined here too; the lighting and sky strings need both in front of them.
const char* FRAME_BLOCK = R"(
layout(std140) uniform Frame {
    mat4 u_view;
    mat4 u_proj;
    mat4 u_view_proj;
    mat4 u_inv_view_proj;
    mat4 u_shadow[4];
    vec4 u_camera;        // xyz position, w time in seconds
    vec4 u_sun_dir;       // xyz toward the sun, w 1 when it casts shadows
    vec4 u_sun_color;     // rgb colour times energy, w soft edge radius in metres
    vec4 u_fog;           // rgb colour, w density per metre
    vec4 u_fog2;          // x sky affect, y aerial perspective, z 1 when on
    vec4 u_ambient;       // x energy, y sky contribution, z 1 with sky reflections, w sky map top mip
    vec4 u_splits;        // far distance of each cascade
    vec4 u_shadow_texel;  // world size of a texel in each cascade
    vec4 u_cluster;       // x near, y far, z tiles per pixel across, w tiles per pixel down
    vec4 u_screen;        // xy size in pixels, z 1 with ambient occlusion
    vec4 u_sky;           // x yaw, y energy, z 1 for a panorama, w sun disc on
    vec4 u_sky_top;
    vec4 u_sky_horizon;
    vec4 u_sky_ground_bottom;
    vec4 u_sky_ground_horizon;
    vec4 u_ambient_cube[6];  // sky light arriving on faces toward +x, -x, +y, -y, +z, -z
};
const float PI = 3.14159265;
)";

// Needs the frame block in front. omni_lights() finds its cell from the screen tile and a
// logarithmic depth slice: with near 0.1 and far 100, depth 1 falls a third of the way through the
// slices. The cell's head gives first index and count, and each light fills two texels: position
// with range, then colour with falloff exponent. sun_shadow() takes the first cascade whose split
// lies beyond the depth and fades out over the last tenth: with a final split of 100, depth 95 is
// half faded. It skips the divide by w, so the shadow matrices must be orthographic.
const char* LIGHTING = R"(
uniform sampler2D u_sky_map;
uniform sampler2DArrayShadow u_shadow_map;
uniform usamplerBuffer u_cluster_heads;
uniform usamplerBuffer u_light_index;
uniform samplerBuffer u_light_data;
uniform sampler2D u_ssao;

// TILES_X, TILES_Y and SLICES come as defines from LightClusters.

float omni_falloff(float d, float range, float k) {
    float x = d / range;
    return d >= range ? 0.0 : pow(1.0 - x * x, max(k, 0.01)) / max(d * d, 1.0);
}

// Equirectangular lookup: u = 0.5 faces -z, u falls as the direction turns counter-clockwise.
vec2 equirect_uv(vec3 d, float yaw) {
    float az = atan(-d.x, -d.z) - yaw;
    return vec2(fract(0.5 - az / (2.0 * PI)), acos(clamp(d.y, -1.0, 1.0)) / PI);
}

vec3 sky_map(vec3 d, float lod) { return textureLod(u_sky_map, equirect_uv(d, 0.0), lod).rgb; }

// Diffuse sky light on a surface facing n: six colours blended by the squared normal, no texture read.
vec3 ambient_cube(vec3 n) {
    vec3 n2 = n * n;
    return n2.x * u_ambient_cube[n.x >= 0.0 ? 0 : 1].rgb + n2.y * u_ambient_cube[n.y >= 0.0 ? 2 : 3].rgb +
           n2.z * u_ambient_cube[n.z >= 0.0 ? 4 : 5].rgb;
}

vec3 ggx_light(vec3 N, vec3 V, vec3 L, vec3 diffuse, vec3 F0, float rough, float spec) {
    float NdL = dot(N, L);
    if (NdL <= 0.0) return vec3(0.0);
    vec3 H = normalize(V + L);
    float NdV = max(dot(N, V), 1e-4), NdH = max(dot(N, H), 0.0);
    float a = max(rough * rough, 0.002);
    float a2 = a * a;
    float dn = NdH * NdH * (a2 - 1.0) + 1.0;
    float k = (rough + 1.0) * (rough + 1.0) * 0.125;
    // D * G / (4 NdV NdL) with the Schlick-GGX G folded in: one division.
    float dg = a2 / (4.0 * PI * dn * dn * (NdV * (1.0 - k) + k) * (NdL * (1.0 - k) + k));
    float f = 1.0 - max(dot(V, H), 0.0);
    float f2 = f * f;
    vec3 F = F0 + (1.0 - F0) * (f2 * f2 * f);
    // Light energy counts as already multiplied by pi, so a white surface facing a light of 1 shows 1.
    return ((1.0 - F) * diffuse + F * (dg * PI * spec)) * NdL;
}

float sun_shadow(vec3 wpos, vec3 n, float depth) {
    if (u_sun_dir.w < 0.5 || depth > u_splits.w) return 1.0;
    int c = depth < u_splits.x ? 0 : depth < u_splits.y ? 1 : depth < u_splits.z ? 2 : 3;
    float texel = u_shadow_texel[c];
    float ndl = clamp(dot(n, u_sun_dir.xyz), 0.0, 1.0);
    vec3 p = wpos + n * texel * (1.0 + 1.5 * (1.0 - ndl));
    vec4 s = u_shadow[c] * vec4(p, 1.0);
    vec3 q = s.xyz * 0.5 + 0.5;
    float size = float(textureSize(u_shadow_map, 0).x);
    float radius = max(u_sun_color.w / texel, 1.0) / size;
    float ref = q.z - 0.0015;
    // Four taps on a rotated grid, each a filtered 2x2 compare: 16 texels for the price of four.
    float sum = texture(u_shadow_map, vec4(q.xy + vec2(-0.38, -0.92) * radius, c, ref));
    sum += texture(u_shadow_map, vec4(q.xy + vec2(0.92, -0.38) * radius, c, ref));
    sum += texture(u_shadow_map, vec4(q.xy + vec2(0.38, 0.92) * radius, c, ref));
    sum += texture(u_shadow_map, vec4(q.xy + vec2(-0.92, 0.38) * radius, c, ref));
    float lit = sum * 0.25;
    float fade = clamp((u_splits.w - depth) / (0.1 * u_splits.w), 0.0, 1.0);
    return mix(1.0, lit, fade);
}

vec3 omni_lights(vec3 wpos, vec3 N, vec3 V, vec3 diffuse, vec3 F0, float rough, float spec, float depth,
                 vec3 backlight) {
    ivec2 tile = clamp(ivec2(gl_FragCoord.xy * u_cluster.zw), ivec2(0), ivec2(TILES_X - 1, TILES_Y - 1));
    float sl = log(max(depth, u_cluster.x) / u_cluster.x) / log(u_cluster.y / u_cluster.x) * float(SLICES);
    int slice = clamp(int(sl), 0, SLICES - 1);
    uvec2 head = texelFetch(u_cluster_heads, (slice * TILES_Y + tile.y) * TILES_X + tile.x).xy;
    vec3 sum = vec3(0.0);
    for (uint i = 0u; i < head.y; ++i) {
        int li = int(texelFetch(u_light_index, int(head.x + i)).r);
        vec4 a = texelFetch(u_light_data, li * 2);
        vec4 b = texelFetch(u_light_data, li * 2 + 1);
        vec3 L = a.xyz - wpos;
        float d = length(L);
        if (d >= a.w) continue;
        L /= max(d, 1e-4);
        vec3 radiance = b.rgb * omni_falloff(d, a.w, b.w);
        sum += ggx_light(N, V, L, diffuse, F0, rough, spec) * radiance;
        sum += backlight * max(-dot(N, L), 0.0) * radiance;
    }
    return sum;
}

vec3 apply_fog(vec3 c, vec3 wpos) {
    if (u_fog2.z < 0.5) return c;
    vec3 to = wpos - u_camera.xyz;
    float dist = length(to);
    float f = 1.0 - exp(-u_fog.w * dist);
    vec3 fc = mix(u_fog.rgb, ambient_cube(to / max(dist, 1e-4)), u_fog2.y * f);
    return mix(c, fc, f);
}
)";

// The model matrix arrives as four instance attributes under a shared parent. Dividing the normal
// by the squared column lengths before applying the matrix equals the inverse transpose for
// rotation with scale: a scale of 2 in x gives x / 4 * 2, a half. Billboards keep only the
// matrix's centre and scale and ignore a_pos.z; the upright kind adds 1e-5 so a camera straight
// above does not yield a zero cross product. A custom vertex() works in world space, before
// projection. The invariant qualifier lets variants with different defines reach the same depth,
// which a depth pass followed by a colour pass relies on.
const char* SURFACE_VS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec4 a_model0;
layout(location = 6) in vec4 a_model1;
layout(location = 7) in vec4 a_model2;
layout(location = 8) in vec4 a_model3;
layout(location = 9) in vec4 a_inst_color;

uniform vec3 u_uv_scale;
uniform vec3 u_uv_offset;
uniform mat4 u_light_vp;
uniform mat4 u_parent;

out vec3 v_world;
out vec3 v_normal;
out vec4 v_tangent;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_inst;
invariant gl_Position;

//@CUSTOM

void main() {
    mat4 model = u_parent * mat4(a_model0, a_model1, a_model2, a_model3);
    vec3 s2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz),
                   dot(model[2].xyz, model[2].xyz));
#if defined(BILLBOARD) || defined(BILLBOARD_Y)
    vec3 centre = model[3].xyz;
    vec3 scale = sqrt(s2);
    vec3 right = vec3(u_view[0][0], u_view[1][0], u_view[2][0]);
#ifdef BILLBOARD_Y
    vec3 up = vec3(0.0, 1.0, 0.0);
    vec3 to_cam = u_camera.xyz - centre;
    right = normalize(cross(up, vec3(to_cam.x, 0.0, to_cam.z) + vec3(1e-5, 0.0, 0.0)));
#else
    vec3 up = vec3(u_view[0][1], u_view[1][1], u_view[2][1]);
#endif
    vec3 wpos = centre + right * a_pos.x * scale.x + up * a_pos.y * scale.y;
    vec3 wn = normalize(cross(right, up));
    vec3 wt = right;
#else
    vec3 wpos = (model * vec4(a_pos, 1.0)).xyz;
    vec3 wn = normalize(mat3(model) * (a_normal / max(s2, vec3(1e-12))));
    vec3 wt = mat3(model) * a_tangent.xyz;
#endif
#ifdef CUSTOM_VERTEX
    vertex(wpos, wn);
#endif
    v_world = wpos;
    v_normal = wn;
    v_tangent = vec4(wt, a_tangent.w);
    v_uv = a_uv * u_uv_scale.xy + u_uv_offset.xy;
    v_color = a_color;
    v_inst = a_inst_color;
#ifdef SHADOW_PASS
    gl_Position = u_light_vp * vec4(wpos, 1.0);
#else
    gl_Position = u_view_proj * vec4(wpos, 1.0);
#endif
}
)";

// Order matters in main(). The custom surface() runs before the alpha tests, and these run before
// the DEPTH_ONLY exit, so depth and colour passes cut the same holes. Normal, roughness and
// occlusion pictures come after surface(): they multiply its roughness, metalness and occlusion,
// while a normal map replaces its normal unless the tangent is degenerate. The alpha hash depends
// on world position, so its pattern stays on the surface when the camera moves. Specular 0.5 gives
// non-metals a reflectance of 0.04, and metals take theirs from albedo. Ambient occlusion dims sky
// light and sky reflection, never the sun or the lamps.
const char* SURFACE_FS = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_tangent;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_inst;

uniform vec4 u_albedo;
uniform float u_metallic;
uniform float u_roughness;
uniform float u_specular;
uniform float u_normal_strength;
uniform vec3 u_emission;
uniform vec3 u_backlight;
uniform float u_alpha_scissor;
uniform vec3 u_uv_scale;
uniform vec3 u_uv_offset;
uniform sampler2D u_albedo_tex;
uniform sampler2D u_normal_tex;
uniform sampler2D u_rough_tex;
uniform sampler2D u_ao_tex;
// The channel each single-value picture is read from; metalness comes from the roughness picture
// (glTF packs both in one) with u_metal_keep 0, else u_metal_keep 1 and a zero mask leave the factor.
uniform vec4 u_rough_mask;
uniform vec4 u_metal_mask;
uniform float u_metal_keep;
uniform vec4 u_ao_mask;

out vec4 o_color;

struct Surface {
    vec3 albedo;
    float alpha;
    vec3 normal;
    float metallic;
    float roughness;
    float specular;
    vec3 emission;
    float ao;
    vec3 world_pos;
    vec3 view_dir;
    vec2 uv;
};

//@CUSTOM

vec4 sample_tex(sampler2D t, vec3 n) {
#ifdef TRIPLANAR
    vec3 w = pow(abs(n), vec3(4.0));
    w /= (w.x + w.y + w.z);
    vec3 p = v_world * u_uv_scale + u_uv_offset;
    return texture(t, p.zy) * w.x + texture(t, p.xz) * w.y + texture(t, p.xy) * w.z;
#else
    return texture(t, v_uv);
#endif
}

float alpha_hash(vec3 p) {
    return fract(sin(dot(floor(p * 317.0), vec3(12.9898, 78.233, 37.719))) * 43758.5453);
}

void main() {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    Surface s;
    s.albedo = u_albedo.rgb;
    s.alpha = u_albedo.a;
#ifdef VERTEX_COLOR
    s.albedo *= v_color.rgb;
    s.alpha *= v_color.a;
#endif
#ifdef INST_COLOR
    s.albedo *= v_inst.rgb;
    s.alpha *= v_inst.a;
#endif
#ifdef ALBEDO_TEX
    vec4 at = sample_tex(u_albedo_tex, n);
    s.albedo *= at.rgb;
    s.alpha *= at.a;
#endif
    s.normal = n;
    s.metallic = u_metallic;
    s.roughness = u_roughness;
    s.specular = u_specular;
    s.emission = u_emission;
    s.ao = 1.0;
    s.world_pos = v_world;
    s.view_dir = normalize(u_camera.xyz - v_world);
    s.uv = v_uv;
#ifdef CUSTOM
    surface(s);
#endif
#ifdef ALPHA_SCISSOR
    if (s.alpha < u_alpha_scissor) discard;
#endif
#ifdef ALPHA_HASH
    if (s.alpha < alpha_hash(v_world)) discard;
#endif
#ifdef DEPTH_ONLY
    o_color = vec4(0.0);
#else
#ifdef NORMAL_MAP
    vec3 tn = sample_tex(u_normal_tex, n).xyz * 2.0 - 1.0;
    tn.xy *= u_normal_strength;
    vec3 t = v_tangent.xyz - n * dot(n, v_tangent.xyz);
    if (dot(t, t) > 1e-8) {
        t = normalize(t);
        vec3 b = cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
        s.normal = normalize(t * tn.x + b * tn.y + n * max(tn.z, 1e-3));
    }
#endif
#ifdef ROUGH_TEX
    vec4 mr = sample_tex(u_rough_tex, n);
    s.roughness *= dot(mr, u_rough_mask);
    s.metallic *= dot(mr, u_metal_mask) + u_metal_keep;
#endif
#ifdef AO_TEX
    s.ao *= dot(sample_tex(u_ao_tex, n), u_ao_mask);
#endif
    vec3 c;
#ifdef UNSHADED
    c = s.albedo + s.emission;
#else
    vec3 N = s.normal;
    vec3 V = s.view_dir;
    float depth = -(u_view * vec4(v_world, 1.0)).z;
    float rough = clamp(s.roughness, 0.03, 1.0);
    vec3 diffuse = s.albedo * (1.0 - s.metallic);
    vec3 F0 = mix(vec3(0.08 * s.specular), s.albedo, s.metallic);
#ifdef NO_SPECULAR
    float spec = 0.0;
#else
    float spec = 1.0;
#endif
    vec3 back = vec3(0.0);
#ifdef BACKLIGHT
    back = u_backlight * s.albedo;
#endif
    float ao = s.ao;
    // Read at the corner of the half-size texels nearest the pixel: the filter averages the four
    // around it, a blur of the per-pixel noise for free.
    if (u_screen.z > 0.5)
        ao *= texture(u_ssao, gl_FragCoord.xy / u_screen.xy).r;
    vec3 L = u_sun_dir.xyz;
    // Faces turned from the sun get nothing from it: no shadow lookups there.
    float shadow = dot(N, L) > 0.0 || back != vec3(0.0) ? sun_shadow(v_world, n, depth) : 0.0;
    c = ggx_light(N, V, L, diffuse, F0, rough, spec) * u_sun_color.rgb * shadow;
    c += back * max(-dot(N, L), 0.0) * u_sun_color.rgb * shadow;
    c += omni_lights(v_world, N, V, diffuse, F0, rough, spec, depth, back);
    float ambient = u_ambient.x * u_ambient.y;
    c += diffuse * ambient_cube(N) * ambient * ao;
    if (u_ambient.z > 0.5) {
        float NdV = max(dot(N, V), 0.0);
        vec3 F = F0 + (max(vec3(1.0 - rough), F0) - F0) * pow(1.0 - NdV, 5.0);
        vec3 R = reflect(-V, N);
        // Rough surfaces reflect the blurred sky, which the ambient cube already holds.
        vec3 sky = rough > 0.75 ? ambient_cube(R) : sky_map(R, rough * u_ambient.w);
        c += sky * F * ambient * ao * spec;
    }
    c += s.emission;
#endif
#ifndef NO_FOG
    c = apply_fog(c, v_world);
#endif
#ifdef ALPHA_BLEND
    o_color = vec4(c, clamp(s.alpha, 0.0, 1.0));
#else
    o_color = vec4(c, 1.0);
#endif
#endif
}
)";

// Uses u_view_proj, so the frame block goes in front. The fragment stage compares a_rect directly
// with a_uv, so both are in the same texture coordinates, smallest corner in xy and largest in zw.
// All vertices of one glyph need the same rectangle, since v_rect is interpolated. Coverage
// outside it counts as zero, so a glyph's quad may reach past it, and has to by the outline's
// width for the outline to show whole. The world position is handed on only for the fog.
const char* LABEL_VS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_rect;
uniform mat4 u_model;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_rect;
void main() {
    v_world = (u_model * vec4(a_pos, 1.0)).xyz;
    v_uv = a_uv;
    v_rect = a_rect;
    gl_Position = u_view_proj * vec4(v_world, 1.0);
}
)";

// Glyph coverage with an outline grown by sampling a ring around each texel; reads stay inside the
// glyph's own atlas rectangle, so packed neighbours never bleed in.
const char* LABEL_FS = R"(
in vec3 v_world;
in vec2 v_uv;
in vec4 v_rect;
out vec4 o_color;
uniform sampler2D u_atlas;
uniform vec4 u_color;
uniform vec4 u_outline_color;
uniform float u_outline;  // texels
uniform int u_fog_on;
float coverage(vec2 t) {
    if (t.x < v_rect.x || t.y < v_rect.y || t.x > v_rect.z || t.y > v_rect.w) return 0.0;
    return texture(u_atlas, t).r;
}
void main() {
    float c = coverage(v_uv);
    float o = c;
    if (u_outline > 0.0) {
        vec2 px = u_outline / vec2(textureSize(u_atlas, 0));
        for (int i = 0; i < 12; ++i) {
            float a = float(i) * 0.5236;
            o = max(o, coverage(v_uv + vec2(cos(a), sin(a)) * px));
            o = max(o, coverage(v_uv + vec2(cos(a), sin(a)) * px * 0.5));
        }
    }
    vec4 col = mix(vec4(u_outline_color.rgb, u_outline_color.a * o), u_color, c);
    if (col.a < 0.01) discard;
    if (u_fog_on == 1) col.rgb = apply_fog(col.rgb, v_world);
    o_color = col;
}
)";

// Makes one triangle from gl_VertexID 0, 1 and 2 without any attributes: uv comes out as (0,0),
// (2,0) and (0,2), and the corners land on (-1,-1), (3,-1) and (-1,3). The part inside the screen
// has uv from 0 to 1, and there is no diagonal seam as with two triangles. Depth is the far plane,
// 1.0, so a pass that keeps the depth test on has to allow for that.
const char* FULLSCREEN_VS = R"(
out vec2 uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Needs the frame block in front. sky_color() is the bare sky and sky_pixel() adds sun and fog, so
// a caller chooses whether the sun is in the picture. The gradients change fastest near the
// horizon: at d.y 0.5 the upper one is already 0.875 of the way to the top colour, and at -0.1 the
// ground one is about 0.65 of the way down. The halo is worked out only above a cosine of 0.99,
// where cs^512 is still below 0.006, so the cut hardly shows. view_ray() undoes the projection,
// then turns the ray by the transposed view rotation, which is its inverse.
const char* SKY_FUNCTION = R"(
uniform sampler2D u_panorama;
vec3 sky_color(vec3 d) {
    vec3 c;
#ifdef PANORAMA
    float az = atan(-d.x, -d.z) - u_sky.x;
    vec2 uv = vec2(fract(0.5 - az / (2.0 * PI)), acos(clamp(d.y, -1.0, 1.0)) / PI);
    c = textureLod(u_panorama, uv, 0.0).rgb;
#else
    if (d.y >= 0.0) {
        float k = 1.0 - d.y;
        c = mix(u_sky_horizon.rgb, u_sky_top.rgb, 1.0 - k * k * k);
    } else {
        float k = 1.0 + d.y;
        k *= k;
        c = mix(u_sky_ground_horizon.rgb, u_sky_ground_bottom.rgb, 1.0 - k * k * k * k * k);
    }
#endif
    return c * u_sky.y;
}
// What the camera sees of the sky along d: the sky, the sun's disc and halo, the fog.
vec3 sky_pixel(vec3 d) {
    vec3 c = sky_color(d);
    float cs = dot(d, u_sun_dir.xyz);
    if (u_sky.w > 0.5 && cs > 0.99) {
        float halo = cs * cs;
        halo *= halo;
        halo *= halo;
        halo *= halo;  // cs^16 ...
        halo *= halo;
        halo *= halo;
        halo *= halo;
        halo *= halo;
        halo *= halo;  // ... cs^512
        c += u_sun_color.rgb * (smoothstep(0.99990, 0.99995, cs) * 40.0 + halo * 0.6);
    }
    if (u_fog2.z > 0.5) c = mix(c, u_fog.rgb, u_fog2.x);
    return c;
}
// The world direction through a point of the screen (0..1 across): linear across the screen.
vec3 view_ray(vec2 screen) {
    vec2 p = screen * 2.0 - 1.0;
    return transpose(mat3(u_view)) * vec3(p.x / u_proj[0][0], p.y / u_proj[1][1], -1.0);
}
)";

// The view ray is linear across the screen, so the vertices hand it over and each pixel only normalises.
const char* SKY_VS = R"(
out vec2 uv;
out vec3 v_ray;
void main() {
    uv = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_ray = view_ray(uv);
    gl_Position = vec4(uv * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Interpolating between the corners does not keep a ray's length, and sky_pixel() treats d.y and
// the dot product with the sun as values of a unit vector, so each pixel normalises first. The
// frame block and the sky functions have to come before this string.
const char* SKY_FS = R"(
in vec3 v_ray;
out vec4 o_color;
void main() { o_color = vec4(sky_pixel(normalize(v_ray)), 1.0); }
)";

const char* SKY_MAP_FS = R"(
in vec2 uv;
out vec4 o_color;
void main() {
    float az = (0.5 - uv.x) * 2.0 * PI;
    float polar = uv.y * PI;
    vec3 d = vec3(-sin(az) * sin(polar), cos(polar), -cos(az) * sin(polar));
    o_color = vec4(sky_color(d), 1.0);
}
)";

// Rebuilds the view position from depth and the normal from its screen derivatives, then tests
// eight points on a spiral above the surface. A point counts as hidden when the scene there is at
// least 0.05 nearer the camera. The range term weakens hits on distant things: a depth gap of four
// radii counts only about 0.16. Half the points hidden with intensity 2 gives 0.5 squared, 0.25.
// Pixels at depth 1 are sky and stay fully lit. Each pixel turns the spiral by its own angle, and
// the noise this leaves is smoothed when the surface shader reads the result filtered.
const char* SSAO_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform sampler2D u_depth;
uniform float u_radius;
uniform float u_intensity;
vec3 view_pos(vec2 t) {
    float z = texture(u_depth, t).r * 2.0 - 1.0;
    vec4 p = inverse(u_proj) * vec4(t * 2.0 - 1.0, z, 1.0);
    return p.xyz / p.w;
}
void main() {
    mat4 ip = inverse(u_proj);
    float z = texture(u_depth, uv).r;
    if (z >= 1.0) { o_color = vec4(1.0); return; }
    vec4 pp = ip * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);
    vec3 p = pp.xyz / pp.w;
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    float a = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831;
    float occ = 0.0;
    for (int i = 0; i < 8; ++i) {
        float f = float(i) / 8.0;
        float ang = a + f * 6.2831 * 2.618;
        vec3 dir = vec3(cos(ang), sin(ang), 0.6 + 0.4 * f);
        vec3 t = normalize(cross(n, abs(n.y) < 0.9 ? vec3(0, 1, 0) : vec3(1, 0, 0)));
        vec3 b = cross(n, t);
        vec3 sp = p + (t * dir.x + b * dir.y + n * dir.z) * u_radius * mix(0.2, 1.0, f * f);
        vec4 sc = u_proj * vec4(sp, 1.0);
        vec2 suv = sc.xy / sc.w * 0.5 + 0.5;
        float sz = view_pos(suv).z;
        float range = smoothstep(0.0, 1.0, u_radius / max(abs(p.z - sz), 1e-3));
        occ += (sz >= sp.z + 0.05 ? 1.0 : 0.0) * range;
    }
    o_color = vec4(pow(clamp(1.0 - occ / 8.0, 0.0, 1.0), u_intensity));
}
)";

// Drawn at quarter size: four filtered taps a full-size texel off the centre cover the 4x4 texels
// below each pixel, each 2x2 block thresholded on its own so a small bright spot still glows.
const char* GLOW_BRIGHT_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform sampler2D u_hdr;
uniform float u_bloom;
uniform vec2 u_texel;  // one texel of the full-size image
vec3 bright(vec2 t) {
    vec3 c = texture(u_hdr, t).rgb;
    return max(c - vec3(1.0), vec3(0.0)) + c * u_bloom;
}
void main() {
    vec3 c = bright(uv + vec2(-u_texel.x, -u_texel.y)) + bright(uv + vec2(u_texel.x, -u_texel.y)) +
             bright(uv + vec2(-u_texel.x, u_texel.y)) + bright(uv + vec2(u_texel.x, u_texel.y));
    o_color = vec4(c * 0.25, 1.0);
}
)";

// One glow level from the level above it: its centre and four diagonal neighbours, filtered.
const char* GLOW_DOWN_FUNCTION = R"(
uniform sampler2D u_src;
uniform float u_level;
vec3 glow_down(vec2 t, vec2 texel) {
    vec3 c = textureLod(u_src, t, u_level).rgb * 4.0;
    c += textureLod(u_src, t + vec2(-texel.x, -texel.y), u_level).rgb;
    c += textureLod(u_src, t + vec2(texel.x, -texel.y), u_level).rgb;
    c += textureLod(u_src, t + vec2(-texel.x, texel.y), u_level).rgb;
    c += textureLod(u_src, t + vec2(texel.x, texel.y), u_level).rgb;
    return c / 8.0;
}
)";

// Goes after the shared blur function. When the source level is exactly twice as large, a pixel's
// centre falls on the corner of four source texels, so a single filtered read averages them. The
// weights, 4 for the centre and 1 for each diagonal, are divided by 8, so brightness carries over
// from level to level.
const char* GLOW_DOWN_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform vec2 u_texel;
void main() { o_color = vec4(glow_down(uv, u_texel), 1.0); }
)";

// The two smallest glow levels in one pass, side by side: the first from the chain's last level, the
// second from the first's texels worked out on the spot. Levels of a few hundred pixels each cost a
// whole pass apiece on a software rasteriser.
const char* GLOW_TAIL_FS = R"(
out vec4 o_color;
uniform vec2 u_src_size;
uniform vec2 u_mid_size;
uniform vec2 u_last_size;
vec3 mid_texel(ivec2 i) {
    i = clamp(i, ivec2(0), ivec2(u_mid_size) - 1);
    return glow_down((vec2(i) + 0.5) / u_mid_size, 1.0 / u_src_size);
}
vec3 mid_filtered(vec2 t) {
    vec2 p = t * u_mid_size - 0.5;
    ivec2 i = ivec2(floor(p));
    vec2 f = p - floor(p);
    return mix(mix(mid_texel(i), mid_texel(i + ivec2(1, 0)), f.x),
               mix(mid_texel(i + ivec2(0, 1)), mid_texel(i + ivec2(1, 1)), f.x), f.y);
}
void main() {
    ivec2 px = ivec2(gl_FragCoord.xy);
    if (px.x < int(u_mid_size.x)) {
        o_color = vec4(mid_texel(px), 1.0);
        return;
    }
    vec2 t = (vec2(px.x - int(u_mid_size.x), px.y) + 0.5) / u_last_size;
    vec2 d = 1.0 / u_mid_size;
    vec3 c = mid_filtered(t) * 4.0 + mid_filtered(t + vec2(-d.x, -d.y)) + mid_filtered(t + vec2(d.x, -d.y)) +
             mid_filtered(t + vec2(-d.x, d.y)) + mid_filtered(t + vec2(d.x, d.y));
    o_color = vec4(c / 8.0, 1.0);
}
)";

// Sums the blurred levels into one small picture, wider levels weighing more with strength.
const char* GLOW_COMBINE_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform sampler2D u_glow;       // the chain's levels as mips
uniform sampler2D u_glow_tail;  // the two smallest levels side by side
uniform vec4 u_glow_weights;    // levels 0 to 3, summing to 1 with the last
uniform float u_glow_weight4;
uniform vec4 u_tail_sizes;      // the two smallest levels' sizes in texels
void main() {
    vec3 g = textureLod(u_glow, uv, 0.0).rgb * u_glow_weights.x + textureLod(u_glow, uv, 1.0).rgb * u_glow_weights.y +
             textureLod(u_glow, uv, 2.0).rgb * u_glow_weights.z;
    // Each small level is clamped to its own part of the tail, as a texture of its own is at its edge.
    vec2 tail = vec2(u_tail_sizes.x + u_tail_sizes.z, u_tail_sizes.y);
    vec2 a = clamp(uv * u_tail_sizes.xy, vec2(0.5), u_tail_sizes.xy - 0.5);
    vec2 b = clamp(uv * u_tail_sizes.zw, vec2(0.5), u_tail_sizes.zw - 0.5) + vec2(u_tail_sizes.x, 0.0);
    g += textureLod(u_glow_tail, a / tail, 0.0).rgb * u_glow_weights.w +
         textureLod(u_glow_tail, b / tail, 0.0).rgb * u_glow_weight4;
    o_color = vec4(g, 1.0);
}
)";

// The order of steps is part of the look: glow and exposure act on linear light, then the curve,
// brightness and saturation, then gamma, and contrast on the encoded result. A largest channel
// equal to u_white comes out as 1 with either curve, since the filmic one is divided by its own
// value there. Below 1e-6 the filmic branch gives black, which avoids dividing by zero. Contrast
// 1.2 moves 0.75 to 0.8 and leaves 0.5 in place. The luma is taken from the encoded colour, so the
// FXAA thresholds work on display values.
const char* TONEMAP_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform sampler2D u_hdr;
uniform sampler2D u_glow;
uniform int u_glow_on;
uniform float u_glow_intensity;
uniform float u_glow_strength;
uniform float u_exposure;
uniform float u_white;
uniform int u_aces;
uniform vec3 u_adjust;  // brightness, contrast, saturation
uniform int u_dither;
uniform int u_luma_alpha;  // 1 when FXAA reads the luma from alpha; the finished frame is opaque
float aces(float x) { return (x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14); }
float noise(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }
void main() {
    // The image is as large as the screen: a texel fetch, no filtering.
    vec3 c = texelFetch(u_hdr, ivec2(gl_FragCoord.xy), 0).rgb;
    if (u_glow_on == 1) c += texture(u_glow, uv).rgb * u_glow_intensity * 4.0 * u_glow_strength;
    c *= u_exposure;
    // The filmic curve bends the colour's largest channel and scales the others with it: a bright
    // orange stays orange instead of its red stopping at white while its green climbs to yellow.
    float m = max(max(c.r, c.g), c.b);
    if (u_aces == 1) c *= m > 1e-6 ? aces(m) / (aces(u_white) * m) : 0.0;
    else c /= u_white;
    c = clamp(c, 0.0, 1.0);
    c *= u_adjust.x;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = clamp(mix(vec3(luma), c, u_adjust.z), 0.0, 1.0);
    c = pow(c, vec3(1.0 / 2.2));
    // Contrast pivots on the grey the eye sees as middle: about linear 0.5, a light grey, it sent
    // every tone darker than display 62 of 255 to black.
    c = clamp((c - 0.5) * u_adjust.y + 0.5, 0.0, 1.0);
    if (u_dither == 1) c += (noise(gl_FragCoord.xy) + noise(gl_FragCoord.xy + 17.0) - 1.0) / 255.0;
    o_color = vec4(c, u_luma_alpha == 1 ? dot(c, vec3(0.299, 0.587, 0.114)) : 1.0);
}
)";

// Expects luma in alpha, as the tone map writes it with u_luma_alpha 1. A pixel is smoothed only
// if its neighbourhood's contrast passes an eighth of the brightest luma, or 0.0312 in dark areas.
// The direction runs along the edge: dark left and bright right give (0, -2), which is scaled up
// and clamped to 8 texels. Two reads a sixth of that span from the centre make a, and two at its
// ends widen it to b. If the luma of b leaves the local range, the wide reads crossed something
// else, and a is used. The reads fall between texels, so the source needs linear filtering.
const char* FXAA_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform sampler2D u_ldr;
uniform vec2 u_texel;
uniform int u_dither;
float noise(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }
void main() {
    vec4 m = texture(u_ldr, uv);
    float lm = m.a;
    float ln = textureOffset(u_ldr, uv, ivec2(0, 1)).a;
    float ls = textureOffset(u_ldr, uv, ivec2(0, -1)).a;
    float le = textureOffset(u_ldr, uv, ivec2(1, 0)).a;
    float lw = textureOffset(u_ldr, uv, ivec2(-1, 0)).a;
    float lo = min(lm, min(min(ln, ls), min(le, lw)));
    float hi = max(lm, max(max(ln, ls), max(le, lw)));
    vec3 c = m.rgb;
    if (hi - lo > max(0.0312, hi * 0.125)) {
        float lne = textureOffset(u_ldr, uv, ivec2(1, 1)).a;
        float lnw = textureOffset(u_ldr, uv, ivec2(-1, 1)).a;
        float lse = textureOffset(u_ldr, uv, ivec2(1, -1)).a;
        float lsw = textureOffset(u_ldr, uv, ivec2(-1, -1)).a;
        vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
        float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
        float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
        dir = clamp(dir * rcp, vec2(-8.0), vec2(8.0)) * u_texel;
        vec3 a = 0.5 * (texture(u_ldr, uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                        texture(u_ldr, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
        vec3 b = a * 0.5 + 0.25 * (texture(u_ldr, uv - dir * 0.5).rgb + texture(u_ldr, uv + dir * 0.5).rgb);
        float lb = dot(b, vec3(0.299, 0.587, 0.114));
        c = (lb < lo || lb > hi) ? a : b;
    }
    if (u_dither == 1) c += (noise(gl_FragCoord.xy) + noise(gl_FragCoord.xy + 17.0) - 1.0) / 255.0;
    o_color = vec4(c, 1.0);
}
)";

// Stretches the source over the whole viewport and writes alpha 1, so whatever the source keeps in
// its alpha, such as a luma, does not travel along.
const char* COPY_FS = R"(
in vec2 uv;
out vec4 o_color;
uniform sampler2D u_src;
void main() { o_color = vec4(texture(u_src, uv).rgb, 1.0); }
)";

// Positions are pixels from the top left with y downward, so y is flipped on the way to clip
// space: on an 800x600 screen (0, 0) goes to (-1, 1) and (400, 150) to (0, 0.5). The raw pixel
// position is passed on because the rounded box measures its distance to u_rect in the same units.
// u_screen is a vec2 here, while the frame block has a global vec4 of that name, so the two
// strings cannot be joined in one shader.
const char* CANVAS_VS = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_px;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_px = a_pos;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// Modes: 0 solid, 1 rounded box, 2 picture, 3 glyph coverage, 4 anti-aliased line (uv.x across -1..1,
// uv.y the half width in pixels).
const char* CANVAS_FS = R"(
in vec2 v_uv;
in vec4 v_color;
in vec2 v_px;
out vec4 o_color;
uniform int u_mode;
uniform sampler2D u_tex;
uniform vec4 u_rect;      // box: x, y, w, h in pixels
uniform float u_radius;
uniform vec4 u_border;    // left, top, right, bottom widths
uniform vec4 u_fill;
uniform vec4 u_border_color;
uniform float u_feather;  // shadow: fade width in pixels
float box_sdf(vec2 p, vec2 half_size, float r) {
    vec2 q = abs(p) - half_size + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    if (u_mode == 0) {
        o_color = v_color;
    } else if (u_mode == 1) {
        vec2 half_size = u_rect.zw * 0.5;
        vec2 p = v_px - (u_rect.xy + half_size);
        float r = min(u_radius, min(half_size.x, half_size.y));
        float d = box_sdf(p, half_size, r);
        if (u_feather > 0.0) {
            float a = 1.0 - smoothstep(0.0, u_feather, d);
            o_color = vec4(u_fill.rgb, u_fill.a * a * a);
            return;
        }
        float outside = clamp(d + 0.5, 0.0, 1.0);
        // The border of the nearer side: a left bar stays on the left, an underline at the bottom.
        float dx = half_size.x - abs(p.x), dy = half_size.y - abs(p.y);
        float bw = dx < dy ? (p.x < 0.0 ? u_border.x : u_border.z) : (p.y < 0.0 ? u_border.y : u_border.w);
        float inner = clamp(-(d + bw) + 0.5, 0.0, 1.0);
        vec4 c = bw > 0.0 ? mix(u_border_color, u_fill, inner) : u_fill;
        o_color = vec4(c.rgb, c.a * (1.0 - outside));
    } else if (u_mode == 2) {
        o_color = texture(u_tex, v_uv) * v_color;
    } else if (u_mode == 3) {
        o_color = vec4(v_color.rgb, v_color.a * texture(u_tex, v_uv).r);
    } else {
        float a = clamp((1.0 - abs(v_uv.x)) * v_uv.y, 0.0, 1.0);
        o_color = vec4(v_color.rgb, v_color.a * a);
    }
}
)";

// Goes in front of a screen effect's own source, which supplies main() and writes COLOR. The input
// uv has to keep the name that FULLSCREEN_VS gives its output. UV is a macro for it, so an effect
// can read but not assign it and has to copy it to a variable before shifting coordinates.
const char* SCREEN_EFFECT_PRELUDE = R"(
in vec2 uv;
out vec4 COLOR;
uniform sampler2D SCREEN_TEXTURE;
uniform vec2 SCREEN_SIZE;
uniform float TIME;
#define UV uv
)";

}  // namespace kestro::shaders
