/*
 * Groups the look settings into small records with usable defaults, held by value in one
 * Environment. The optional effects each carry an enabled flag that starts false, while sky,
 * ambient and tone have none.
 */
#pragma once

#include <memory>

#include "engine/math/math_types.h"
#include "engine/scene/texture.h"

namespace kestro {

enum class SkyKind { Procedural, Panorama };
enum class ToneMap { Linear, Aces };

// Everything about the look of a map that is not an object: sky, ambient light, tone mapping, post
// effects and fog. A plain record; WorldEnvironment puts one in the tree.
struct Environment {
    struct Sky {
        SkyKind kind = SkyKind::Procedural;
        // Null by default, matching the Procedural kind. Copies of an Environment share this
        // texture, while every other setting is copied by value.
        std::shared_ptr<Texture> panorama;  // equirectangular, HDR
        float energy = 1.0f;
        bool filtered = true;
        int radiance_size = 256;
        Color top{0.3f, 0.5f, 0.85f, 1};
        Color horizon{0.65f, 0.67f, 0.7f, 1};
        Color ground_bottom{0.2f, 0.17f, 0.13f, 1};
        // Starts equal to horizon, so the default sky and ground colours agree where they meet;
        // change both to keep that.
        Color ground_horizon{0.65f, 0.67f, 0.7f, 1};
        // In radians, unlike the camera's field of view, which is in degrees.
        float yaw = 0.0f;  // turn of the sky about the vertical, radians
    };
    struct Ambient {
        float energy = 1.0f;
        float sky_contribution = 1.0f;
        bool reflections_from_sky = true;
    };
    struct Tone {
        ToneMap mode = ToneMap::Linear;
        float exposure = 1.0f;
        float white = 1.0f;
    };
    struct Glow {
        bool enabled = false;
        float intensity = 0.8f;
        float strength = 1.0f;
        float bloom = 0.0f;
    };
    struct Ssao {
        bool enabled = false;
        float radius = 1.0f;
        float intensity = 2.0f;
    };
    // Carries its own energy, separate from those of Sky and Ambient, so changing one leaves the
    // others as they are.
    struct Gi {
        bool enabled = false;
        bool use_occlusion = false;
        bool read_sky_light = true;
        float max_distance = 200.0f;
        int cascades = 4;
        float min_cell_size = 0.2f;
        float bounce_feedback = 0.5f;
        float energy = 1.0f;
    };
    // Its radius and intensity are independent of those in Ssao: the radius starts at 5 here and
    // at 1 there.
    struct Ssil {
        bool enabled = false;
        float radius = 5.0f;
        float intensity = 1.0f;
        float sharpness = 0.98f;
        float normal_rejection = 1.0f;
    };
    struct Ssr {
        bool enabled = false;
        int max_steps = 64;
        float fade_in = 0.15f;
        float fade_out = 2.0f;
        float depth_tolerance = 0.2f;
    };
    struct Fog {
        bool enabled = false;
        Color light_color{0.52f, 0.55f, 0.6f, 1};
        float density = 0.01f;
        float sky_affect = 1.0f;
        float aerial_perspective = 0.0f;
    };
    // Has its own switch and density apart from Fog, so either can be on without the other; the
    // densities start at 0.05 and 0.01.
    struct VolumetricFog {
        bool enabled = false;
        float density = 0.05f;
        Color albedo{1, 1, 1, 1};
        float length = 64.0f;
        float ambient_inject = 0.0f;
    };
    struct Adjustment {
        bool enabled = false;
        float brightness = 1.0f;
        float contrast = 1.0f;
        float saturation = 1.0f;
    };

    Sky sky;
    Ambient ambient;
    Tone tone;
    Glow glow;
    Ssao ssao;
    Gi gi;
    Ssil ssil;
    Ssr ssr;
    Fog fog;
    VolumetricFog volumetric_fog;
    Adjustment adjustment;
};

}  // namespace kestro
