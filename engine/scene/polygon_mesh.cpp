/*
 * Turns 2D outlines into triangles and prisms. extrude orients the outline counter-clockwise, has
 * triangulate cut it into ears for the two caps, adds two triangles per edge for the sides, and
 * passes them all through tri, which fixes winding and writes the vertices. The counter-clockwise
 * order matters twice: the ear test reads a positive cross product as convex, and the side normals
 * point outward only in that direction.
 */
#include "engine/scene/polygon_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh.h"
#include "engine/scene/mesh_builder.h"

namespace kestro {

namespace {

// Twice the signed area of triangle oab, positive for a left turn: (0,0), (1,0), (0,1) gives 1.
float cross2(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Inside or on the edge of the counter-clockwise triangle abc.
bool in_triangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
    return cross2(a, b, p) >= 0.0f && cross2(b, c, p) >= 0.0f && cross2(c, a, p) >= 0.0f;
}

// The tolerance below which a corner counts as straight, scaled to the polygon's size.
float straight_eps(const PolygonMesh::Polygon& poly) {
    Vec2 lo(1e30f), hi(-1e30f);
    for (const Vec2& p : poly) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    Vec2 span = hi - lo;
    // Squared size matches the area that cross2 returns: a 10 by 10 outline gives 2e-5. The floor
    // keeps the result above zero when all points coincide.
    return 1e-7f * std::max(span.x * span.x + span.y * span.y, 1e-12f);
}

}  // namespace

float PolygonMesh::signed_area2(const Polygon& poly) {
    float sum = 0.0f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec2& a = poly[i];
        const Vec2& b = poly[(i + 1) % poly.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

std::vector<PolygonMesh::Triangle> PolygonMesh::triangulate(const Polygon& poly) {
    std::vector<Triangle> out;
    if (poly.size() < 3) return out;
    Polygon ring = poly;
    if (signed_area2(ring) < 0.0f) std::reverse(ring.begin(), ring.end());
    const float eps = straight_eps(ring);
    std::vector<size_t> idx(ring.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;

    // A corner is an ear when it is convex by more than eps and no other remaining point lies in
    // its triangle. Adding n before subtracting 1 keeps the unsigned index from wrapping at k = 0.
    auto is_ear = [&](size_t k) {
        size_t n = idx.size();
        const Vec2& a = ring[idx[(k + n - 1) % n]];
        const Vec2& b = ring[idx[k]];
        const Vec2& c = ring[idx[(k + 1) % n]];
        if (cross2(a, b, c) <= eps) return false;
        for (size_t j = 0; j < n; ++j) {
            const Vec2& p = ring[idx[j]];
            // Compares by value, so a repeated point lying on a corner does not block the ear.
            if (p == a || p == b || p == c) continue;
            if (in_triangle(p, a, b, c)) return false;
        }
        return true;
    };

    // Both branches below remove one index per pass, so the loop ends after size - 3 passes
    // whatever the input.
    while (idx.size() > 3) {
        size_t n = idx.size();
        bool clipped = false;
        for (size_t k = 0; k < n && !clipped; ++k) {
            if (!is_ear(k)) continue;
            out.push_back({ring[idx[(k + n - 1) % n]], ring[idx[k]], ring[idx[(k + 1) % n]]});
            idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(k));
            clipped = true;
        }
        if (clipped) continue;
        // No proper ear: drop the straightest corner (a collinear or repeated point) without a triangle.
        size_t flat = 0;
        float best = 1e30f;
        for (size_t k = 0; k < n; ++k) {
            float c = std::abs(cross2(ring[idx[(k + n - 1) % n]], ring[idx[k]], ring[idx[(k + 1) % n]]));
            if (c < best) best = c, flat = k;
        }
        idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(flat));
    }
    // The last three corners never went through is_ear and may still be straight.
    if (cross2(ring[idx[0]], ring[idx[1]], ring[idx[2]]) > eps)
        out.push_back({ring[idx[0]], ring[idx[1]], ring[idx[2]]});
    return out;
}

void PolygonMesh::tri(MeshSurface& out, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
    // Front faces wind counter-clockwise: the edge cross product must point along the normal.
    const bool swap = glm::dot(glm::cross(b - a, c - a), n) < 0.0f;
    const Vec3 corners[3] = {a, swap ? c : b, swap ? b : c};
    const Vec3 m = glm::abs(n);
    for (const Vec3& p : corners) {
        // Drops the normal's largest axis; ties go to y, then x. A wall facing +x gets (z, -y).
        Vec2 uv = m.y >= m.x && m.y >= m.z ? Vec2(p.x, p.z) : m.x >= m.z ? Vec2(p.z, -p.y) : Vec2(p.x, -p.y);
        out.indices.push_back(static_cast<uint32_t>(out.vertices.size()));
        out.vertices.push_back(p);
        out.normals.push_back(n);
        out.uvs.push_back(uv);
    }
}

std::shared_ptr<Mesh> PolygonMesh::extrude(const Polygon& poly, float z0, float z1) {
    if (poly.size() < 3) return nullptr;
    Polygon ring = poly;
    if (signed_area2(ring) < 0.0f) std::reverse(ring.begin(), ring.end());
    MeshSurface s;
    for (const Triangle& t : triangulate(ring)) {
        tri(s, Vec3(t[0], z1), Vec3(t[1], z1), Vec3(t[2], z1), Vec3(0, 0, 1));
        tri(s, Vec3(t[0], z0), Vec3(t[1], z0), Vec3(t[2], z0), Vec3(0, 0, -1));
    }
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec2& a = ring[i];
        const Vec2& b = ring[(i + 1) % ring.size()];
        const Vec2 e = b - a;
        // Repeated points give an edge with no direction to normalise.
        if (glm::length(e) < 0.00001f) continue;
        // The edge turned clockwise, which is outward on a counter-clockwise ring: a square's
        // bottom edge (1, 0) gives (0, -1).
        const Vec3 n = glm::normalize(Vec3(e.y, -e.x, 0.0f));
        const Vec3 q[4] = {Vec3(a, z0), Vec3(b, z0), Vec3(b, z1), Vec3(a, z1)};
        tri(s, q[0], q[1], q[2], n);
        tri(s, q[0], q[2], q[3], n);
    }
    return MeshBuilder::from_surface(std::move(s));
}

}  // namespace kestro
