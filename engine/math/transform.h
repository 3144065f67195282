/*
 * Declares an affine transform and an axis-aligned box, both plain values whose methods return new
 * objects instead of changing their own. Points go through xform as basis times point plus origin,
 * and composition keeps to that column-vector order. A box is stored as a corner and a size, so
 * its far corner is computed on each use.
 */
#pragma once

#include "engine/math/math_types.h"

namespace kestro {

// Rotation and scale (columns are the local x, y, z axes) plus an origin.
struct Transform3D {
    Mat3 basis{1.0f};
    Vec3 origin{0.0f};

    Transform3D() = default;
    Transform3D(const Mat3& b, const Vec3& o) : basis(b), origin(o) {}

    static Transform3D translated(const Vec3& offset) { return {Mat3(1.0f), offset}; }
    static Transform3D from_quat(const Quat& q, const Vec3& origin = Vec3(0.0f));
    // Euler angles in the YXZ order (yaw, then pitch, then roll), radians.
    static Mat3 basis_from_euler_yxz(const Vec3& euler);
    // Undoes basis_from_euler_yxz; the basis must be free of scale.
    static Vec3 euler_yxz_from_basis(const Mat3& basis);
    static Mat3 basis_looking_at(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

    Vec3 xform(const Vec3& p) const { return basis * p + origin; }
    // Directions leave out the origin, so moving the transform does not change them.
    Vec3 xform_dir(const Vec3& d) const { return basis * d; }
    // o acts first: (t * o).xform(p) equals t.xform(o.xform(p)), up to rounding.
    Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
    Transform3D inverse() const;
    Transform3D scaled_local(const Vec3& s) const;
    Transform3D rotated_local(const Vec3& axis, float angle) const;
    Transform3D looking_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0)) const;
    Vec3 scale() const;
    Quat rotation() const;  // the basis with scale removed
    Mat4 to_mat4() const;
};

// A default box is the single point at the origin, not an empty set, so merging into one pulls the
// origin in.
struct AABB {
    Vec3 position{0.0f};  // minimum corner
    Vec3 size{0.0f};

    AABB() = default;
    AABB(const Vec3& pos, const Vec3& sz) : position(pos), size(sz) {}
    // Needs lo <= hi on each axis, or size turns negative.
    static AABB from_min_max(const Vec3& lo, const Vec3& hi) { return {lo, hi - lo}; }

    Vec3 end() const { return position + size; }
    Vec3 center() const { return position + size * 0.5f; }
    bool has_volume() const { return size.x > 0 && size.y > 0 && size.z > 0; }
    bool contains(const Vec3& p) const;
    bool intersects(const AABB& o) const;
    AABB merged(const AABB& o) const;
    AABB expanded_to(const Vec3& p) const;
    AABB grown(float by) const;
    AABB transformed(const Transform3D& t) const;
};

}  // namespace kestro
