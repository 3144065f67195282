#pragma once

#include <memory>

#include "engine/math/math_types.h"
#include "engine/scene/material.h"
#include "engine/scene/texture.h"

namespace kestro {

enum class Transparency { Disabled, AlphaBlend, AlphaScissor, AlphaHash };
enum class BlendMode { Mix, Add };
enum class TextureFilter { Nearest, Linear, LinearMipmap, LinearMipmapAnisotropic };
enum class TextureChannel { Red, Green, Blue, Alpha };

// The physically based material: albedo, metal/rough, normal map, emission and the drawing flags the
// maps use. Single-value textures (roughness, metallic, AO) are read from one channel: the red one of
// a grey picture by default, the green and blue of a glTF metal/rough picture.
class StandardMaterial : public Material {
public:
    MaterialKind kind() const override { return MaterialKind::Standard; }
    std::shared_ptr<StandardMaterial> copy() const { return std::make_shared<StandardMaterial>(*this); }

    Color albedo{1, 1, 1, 1};
    std::shared_ptr<Texture> albedo_texture;
    float metallic = 0.0f;
    std::shared_ptr<Texture> metallic_texture;
    TextureChannel metallic_texture_channel = TextureChannel::Red;
    float roughness = 1.0f;
    std::shared_ptr<Texture> roughness_texture;
    TextureChannel roughness_texture_channel = TextureChannel::Red;
    // Specular amount for dielectrics; specular_highlights false removes the highlight altogether.
    float specular = 0.5f;
    bool specular_highlights = true;

    bool normal_enabled = false;
    std::shared_ptr<Texture> normal_texture;
    float normal_strength = 1.0f;

    bool ao_enabled = false;
    std::shared_ptr<Texture> ao_texture;
    TextureChannel ao_texture_channel = TextureChannel::Red;

    bool emission_enabled = false;
    Color emission{0, 0, 0, 1};
    float emission_energy = 1.0f;
    std::shared_ptr<Texture> emission_texture;

    bool backlight_enabled = false;
    Color backlight{0, 0, 0, 1};

    Vec3 uv_scale{1.0f};
    Vec3 uv_offset{0.0f};
    // Texture coordinates from the world position, blended over the three axes.
    bool world_triplanar = false;
    TextureFilter texture_filter = TextureFilter::LinearMipmap;

    Transparency transparency = Transparency::Disabled;
    float alpha_scissor_threshold = 0.5f;
    BlendMode blend = BlendMode::Mix;

    bool unshaded = false;
    bool fog_disabled = false;
    bool no_depth_test = false;
    bool vertex_color_as_albedo = false;
    // Multiplies albedo by the per-instance colour of an instanced mesh.
    bool instance_color_as_albedo = false;
    BillboardMode billboard = BillboardMode::Disabled;
    bool cast_shadow = true;
};

}  // namespace kestro
