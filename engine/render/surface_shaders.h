#pragma once

#include <string>

namespace kestro {

// Custom surface shaders, found by the name a ShaderMaterial carries. The code is GLSL 330 inserted
// into the renderer's surface program, which then calls it:
// - fragment: `void surface(inout Surface s)` may change any field of
//   struct Surface { vec3 albedo; float alpha; vec3 normal; float metallic; float roughness;
//                    float specular; vec3 emission; float ao; vec3 world_pos; vec3 view_dir; vec2 uv; }
//   before lighting; `u_camera.w` is the time in seconds.
// - vertex (optional): `void vertex(inout vec3 world_pos, inout vec3 world_normal)`.
// Uniforms the code declares are fed from the material's uniforms of the same name (floats, ints,
// bools, vectors, colours as vec4, textures as sampler2D). Unknown names draw as a plain white surface.
struct SurfaceShaderCode {
    std::string vertex;
    std::string fragment;
};

class SurfaceShaders {
public:
    static void add(const std::string& name, SurfaceShaderCode code);
    // Null when no shader of that name was added.
    static const SurfaceShaderCode* find(const std::string& name);
};

}  // namespace kestro
