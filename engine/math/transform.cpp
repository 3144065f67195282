/*
 * Does the colour, vector, transform and box maths on glm, whose matrices are indexed column
 * first. merged, expanded_to and transformed work on minimum and maximum corners and go back to
 * corner plus size through from_min_max. Nothing here keeps state between calls.
 */
#include "engine/math/transform.h"

#include <algorithm>
#include <cmath>

namespace kestro {

// 0xFF800040 gives r 1, g 128/255 (about 0.502), b 0 and a 64/255 (about 0.251).
Color Color::hex(uint32_t rgba) {
    return {((rgba >> 24) & 255) / 255.0f, ((rgba >> 16) & 255) / 255.0f, ((rgba >> 8) & 255) / 255.0f,
            (rgba & 255) / 255.0f};
}

Color Color::lerp(const Color& to, float t) const {
    return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
}

Color Color::to_linear() const {
    // A plain 2.2 power approximates the sRGB curve: 0.5 becomes about 0.218.
    return {std::pow(r, 2.2f), std::pow(g, 2.2f), std::pow(b, 2.2f), a};
}

Vec3 safe_normalize(const Vec3& v) {
    float len = glm::length(v);
    return len > 1e-12f ? v / len : Vec3(0.0f);
}

Transform3D Transform3D::from_quat(const Quat& q, const Vec3& origin) {
    return {glm::mat3_cast(q), origin};
}

Mat3 Transform3D::basis_from_euler_yxz(const Vec3& e) {
    Mat3 ry = glm::mat3_cast(glm::angleAxis(e.y, Vec3(0, 1, 0)));
    Mat3 rx = glm::mat3_cast(glm::angleAxis(e.x, Vec3(1, 0, 0)));
    Mat3 rz = glm::mat3_cast(glm::angleAxis(e.z, Vec3(0, 0, 1)));
    return ry * rx * rz;
}

Vec3 Transform3D::euler_yxz_from_basis(const Mat3& m) {
    // m = Ry * Rx * Rz; element m[col][row].
    float m12 = m[2][1];
    // Rounding can push the element just past 1, where asin would return NaN.
    float x = std::asin(std::clamp(-m12, -1.0f, 1.0f));
    float y, z;
    // Near 90 degrees of pitch, yaw and roll turn about the same axis, so the other branch gives
    // the whole turn to yaw and sets roll to 0.
    if (std::abs(m12) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {x, y, z};
}

Mat3 Transform3D::basis_looking_at(const Vec3& forward, const Vec3& up) {
    Vec3 z = -safe_normalize(forward);
    // Local -z looks along forward. z now has length 1 or 0, and 0 means there was no direction to
    // look in.
    if (glm::length(z) < 0.5f) return Mat3(1.0f);
    Vec3 x = glm::cross(up, z);
    // An up parallel to the view gives no side axis, so world x is used in its place.
    if (glm::length(x) < 1e-6f) x = glm::cross(Vec3(1, 0, 0), z);
    x = glm::normalize(x);
    Vec3 y = glm::cross(z, x);
    return Mat3(x, y, z);
}

Transform3D Transform3D::inverse() const {
    Mat3 inv = glm::inverse(basis);
    // Undoing p = B*q + o gives q = inv*p - inv*o. A basis with a zero scale has no inverse.
    return {inv, -(inv * origin)};
}

Transform3D Transform3D::scaled_local(const Vec3& s) const {
    Mat3 b = basis;
    b[0] *= s.x;
    b[1] *= s.y;
    b[2] *= s.z;
    return {b, origin};
}

Transform3D Transform3D::rotated_local(const Vec3& axis, float angle) const {
    // Multiplying on the right turns about the local axis. The axis must not be zero, as normalize
    // divides by its length.
    return {basis * glm::mat3_cast(glm::angleAxis(angle, glm::normalize(axis))), origin};
}

Transform3D Transform3D::looking_at(const Vec3& target, const Vec3& up) const {
    return {basis_looking_at(target - origin, up), origin};
}

Vec3 Transform3D::scale() const {
    return {glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2])};
}

Quat Transform3D::rotation() const {
    Vec3 s = scale();
    Mat3 b = basis;
    // quat_cast expects unit columns; a zero column is left alone to avoid dividing by zero.
    for (int i = 0; i < 3; ++i)
        if (s[i] > 1e-12f) b[i] /= s[i];
    return glm::normalize(glm::quat_cast(b));
}

Mat4 Transform3D::to_mat4() const {
    Mat4 m(basis);
    m[3] = Vec4(origin, 1.0f);
    return m;
}

bool AABB::contains(const Vec3& p) const {
    Vec3 e = end();
    return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x && p.y <= e.y &&
           p.z <= e.z;
}

bool AABB::intersects(const AABB& o) const {
    Vec3 a = end(), b = o.end();
    return position.x <= b.x && o.position.x <= a.x && position.y <= b.y && o.position.y <= a.y &&
           position.z <= b.z && o.position.z <= a.z;
}

AABB AABB::merged(const AABB& o) const {
    return from_min_max(glm::min(position, o.position), glm::max(end(), o.end()));
}

AABB AABB::expanded_to(const Vec3& p) const {
    return from_min_max(glm::min(position, p), glm::max(end(), p));
}

AABB AABB::grown(float by) const {
    return {position - Vec3(by), size + Vec3(2 * by)};
}

AABB AABB::transformed(const Transform3D& t) const {
    // Arvo's method: the box of the eight transformed corners without making them.
    Vec3 lo = t.origin, hi = t.origin;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // With x scaled by -2, a box from 1 to 3 gives a = -2 and b = -6, so lo gets -6 and hi
            // gets -2.
            float a = t.basis[j][i] * position[j];
            float b = t.basis[j][i] * end()[j];
            lo[i] += std::min(a, b);
            hi[i] += std::max(a, b);
        }
    return from_min_max(lo, hi);
}

}  // namespace kestro
