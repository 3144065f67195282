#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace kestro {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using DVec3 = glm::dvec3;

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static Color hex(uint32_t rgba);  // 0xRRGGBBAA
    Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    Color lerp(const Color& to, float t) const;
    // Colours are given as seen on screen (sRGB); light is added up linearly. Alpha is kept.
    Color to_linear() const;
    bool operator==(const Color&) const = default;
};

constexpr float PI = 3.14159265358979323846f;
constexpr float TAU = 2.0f * PI;
inline float deg_to_rad(float d) {
    return d * (PI / 180.0f);
}
inline float rad_to_deg(float r) {
    return r * (180.0f / PI);
}

// Normalising a zero vector gives zero, never NaN.
Vec3 safe_normalize(const Vec3& v);

}  // namespace kestro
