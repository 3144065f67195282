#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/math/math_types.h"
#include "engine/scene/material.h"
#include "engine/scene/texture.h"

namespace kestro {

using ShaderUniform = std::variant<float, int, bool, Vec2, Vec3, Color, std::shared_ptr<Texture>>;

// A custom surface shader: the renderer picks its program by `shader` name and feeds it the named
// uniforms. `writes_alpha` says whether the shader outputs alpha (it then never collides).
class ShaderMaterial : public Material {
public:
    explicit ShaderMaterial(std::string shader = "") : shader(std::move(shader)) {}
    MaterialKind kind() const override { return MaterialKind::Shader; }

    void set_uniform(const std::string& name, ShaderUniform value);
    // Null when the uniform was never set.
    const ShaderUniform* uniform(const std::string& name) const;
    template <class T>
    T uniform_or(const std::string& name, T fallback) const {
        const ShaderUniform* u = uniform(name);
        const T* v = u ? std::get_if<T>(u) : nullptr;
        return v ? *v : fallback;
    }
    const std::map<std::string, ShaderUniform>& uniforms() const { return _uniforms; }

    std::string shader;
    bool writes_alpha = false;
    bool unshaded = false;

private:
    std::map<std::string, ShaderUniform> _uniforms;
};

}  // namespace kestro
