/*
 * Stores uniforms by name; setting one replaces its value, type included, and marks the material
 * changed.
 */
#include "engine/scene/shader_material.h"

namespace kestro {

void ShaderMaterial::set_uniform(const std::string& name, ShaderUniform value) {
    _uniforms[name] = std::move(value);
    mark_changed();
}

const ShaderUniform* ShaderMaterial::uniform(const std::string& name) const {
    auto it = _uniforms.find(name);
    return it == _uniforms.end() ? nullptr : &it->second;
}

}  // namespace kestro
