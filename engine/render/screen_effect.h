#pragma once

#include <map>
#include <string>

#include "engine/core/node.h"
#include "engine/math/math_types.h"

namespace kestro {

// A full-screen overlay layer drawn with its own fragment shader over everything of lower order (the
// 3-D image and the canvas layers below it), which it reads as SCREEN_TEXTURE; layers above it are
// drawn later and stay untouched. The code is the body of a GLSL 330 fragment program after this
// prelude: `in vec2 uv; out vec4 COLOR; uniform sampler2D SCREEN_TEXTURE; uniform vec2 SCREEN_SIZE;
// uniform float TIME;` plus the uniforms it declares, fed from `uniforms` by name. With `mipmaps`
// the screen copy has mip levels (for blurred reads with textureLod). COLOR is blended over the image.
class ScreenEffect : public Node {
public:
    explicit ScreenEffect(std::string name = "ScreenEffect") : Node(std::move(name)) {}

    int order = 0;
    bool visible = true;
    bool mipmaps = false;
    std::string code;
    std::map<std::string, Vec4> uniforms;  // a float uniform reads .x

    void set_uniform(const std::string& uniform, float v) { uniforms[uniform] = Vec4(v, 0, 0, 0); }
    void set_uniform(const std::string& uniform, const Vec4& v) { uniforms[uniform] = v; }
};

}  // namespace kestro
