/*
 * Keeps surface shader code in one process-wide map, which add fills and find reads.
 */
#include "engine/render/surface_shaders.h"

#include <map>

namespace kestro {

// Built on first call, so shaders can be added even during static initialisation.
static std::map<std::string, SurfaceShaderCode>& registry() {
    static std::map<std::string, SurfaceShaderCode> shaders;
    return shaders;
}

// Adding a name again replaces its code in place; a pointer from find then sees the new code.
void SurfaceShaders::add(const std::string& name, SurfaceShaderCode code) {
    registry()[name] = std::move(code);
}

const SurfaceShaderCode* SurfaceShaders::find(const std::string& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

}  // namespace kestro
