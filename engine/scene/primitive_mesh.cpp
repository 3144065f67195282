/*
 * Builds the primitive shapes as indexed surfaces. Curved sides and flat faces go through
 * add_grid, which samples a callback over u and v and joins the samples; cylinder caps and prism
 * gables add their vertices directly. Winding is settled in add_triangle from the vertex normals,
 * so a shape must supply outward normals but need not order its corners there. Except for
 * triangle_strip, which winds its own indices and has its normals generated, the shapes end in
 * finish, which adds tangents and records the kind and parameters.
 */
#include "engine/scene/primitive_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_builder.h"

namespace kestro {

namespace {
struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

void reserve_more(MeshSurface& s, size_t vertices, size_t triangles) {
    s.vertices.reserve(s.vertices.size() + vertices);
    s.normals.reserve(s.normals.size() + vertices);
    s.uvs.reserve(s.uvs.size() + vertices);
    s.indices.reserve(s.indices.size() + triangles * 3);
}

// Pushes to the three arrays in step, so the returned index is valid in all of them.
uint32_t add_vertex(MeshSurface& s, const Vertex& v) {
    s.vertices.push_back(v.position);
    s.normals.push_back(v.normal);
    s.uvs.push_back(v.uv);
    return static_cast<uint32_t>(s.vertices.size() - 1);
}

// Adds a triangle facing its vertices' normals (counter-clockwise seen from outside); degenerate
// triangles (at a cone's tip or a sphere's pole) are left out.
void add_triangle(MeshSurface& s, uint32_t a, uint32_t b, uint32_t c) {
    const Vec3 n = glm::cross(s.vertices[b] - s.vertices[a], s.vertices[c] - s.vertices[a]);
    if (glm::dot(n, n) < 1e-14f) return;
    // Needs the normals in place before the triangle is added; their sum decides which way it
    // faces.
    if (glm::dot(n, s.normals[a] + s.normals[b] + s.normals[c]) < 0.0f) std::swap(b, c);
    s.indices.insert(s.indices.end(), {a, b, c});
}

// A (cols + 1) x (rows + 1) grid of vertices from `at(u, v)`, u and v in 0..1, joined into quads.
template <class F>
void add_grid(MeshSurface& s, int cols, int rows, const F& at) {
    // Offset of this grid's vertices, so that a surface can hold several grids, such as the six
    // faces of a box.
    const uint32_t first = static_cast<uint32_t>(s.vertices.size());
    reserve_more(s, size_t(cols + 1) * (rows + 1), size_t(cols) * rows * 2);
    // The bounds are inclusive: on a closed shape the last column repeats the first one's
    // positions with u = 1, so the texture does not run backwards across the seam.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) add_vertex(s, at(float(c) / cols, float(r) / rows));
    // Row by row: with 10 columns, column 3 of row 1 is first + 14.
    auto index = [&](int c, int r) { return first + static_cast<uint32_t>(r * (cols + 1) + c); };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            add_triangle(s, index(c, r), index(c + 1, r), index(c + 1, r + 1));
            add_triangle(s, index(c, r), index(c + 1, r + 1), index(c, r + 1));
        }
    }
}

// A flat face from its four corners in order around it.
void add_quad(MeshSurface& s, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    // The corners must run counter-clockwise seen from the front, since the normal, and through it
    // the facing, comes from their order. The edge from a to b gets v = 1, the bottom of the
    // texture.
    const Vec3 n = safe_normalize(glm::cross(b - a, d - a));
    add_grid(s, 1, 1, [&](float u, float v) {
        return Vertex{glm::mix(glm::mix(a, b, u), glm::mix(d, c, u), v), n, Vec2(u, 1.0f - v)};
    });
}

std::shared_ptr<Mesh> finish(MeshSurface s, MeshKind kind, const PrimitiveParams& params) {
    // Tangents are generated before the surface is moved into the mesh.
    MeshBuilder::generate_tangents(s);
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(s));
    mesh->set_primitive(kind, params);
    return mesh;
}

// Angle 0 points along +z and a quarter turn along +x.
Vec3 ring_point(float angle, float radius, float y) {
    return {std::sin(angle) * radius, y, std::cos(angle) * radius};
}
}  // namespace

std::shared_ptr<Mesh> PrimitiveMesh::box(const Vec3& size) {
    static const struct {
        Vec3 normal, u_axis;
    } FACES[] = {{{1, 0, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}},
                 {{0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}},  {{0, 0, -1}, {-1, 0, 0}}};
    const Vec3 h = size * 0.5f;
    MeshSurface s;
    // Six faces of four vertices: neighbours share none, because a corner needs a different normal
    // on each face.
    reserve_more(s, 24, 12);
    for (const auto& f : FACES) {
        // The face's other in-plane axis. Multiplying the unit axes by h picks the matching half
        // size: for size (2, 4, 6) the +x face has centre (1, 0, 0), du (0, 0, -3) and dv (0, 2,
        // 0), so its first corner is (1, -2, 3).
        const Vec3 v_axis = glm::cross(f.normal, f.u_axis);
        const Vec3 c = f.normal * h;
        const Vec3 du = f.u_axis * h, dv = v_axis * h;
        add_quad(s, c - du - dv, c + du - dv, c + du + dv, c - du + dv);
    }
    PrimitiveParams p;
    p.size = size;
    return finish(std::move(s), MeshKind::Box, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::cylinder(float top_radius, float bottom_radius, float height,
                                              int radial_segments, int rings, bool caps) {
    // Fewer than three segments enclose no volume. The raised counts are also what the mesh
    // records as its parameters.
    radial_segments = std::max(radial_segments, 3);
    rings = std::max(rings, 1);
    const float half = height * 0.5f;
    // The side's normal leans up as the radius shrinks toward the top.
    const float lean = height > 0 ? (bottom_radius - top_radius) / height : 0.0f;
    MeshSurface s;
    add_grid(s, radial_segments, rings, [&](float u, float v) {
        const float a = u * TAU;
        const float r = glm::mix(top_radius, bottom_radius, v);
        return Vertex{ring_point(a, r, half - v * height),
                      safe_normalize(Vec3(std::sin(a), lean, std::cos(a))), Vec2(u, v)};
    });
    if (caps) {
        for (int side : {1, -1}) {
            const float r = side > 0 ? top_radius : bottom_radius;
            // The pointed end of a cone has no disc to close.
            if (r <= 0) continue;
            const Vec3 n(0, float(side), 0);
            // Caps have their own vertices, as their normals differ from the side's along the
            // shared rim.
            uint32_t centre = add_vertex(s, {Vec3(0, side * half, 0), n, Vec2(0.5f)});
            uint32_t first = static_cast<uint32_t>(s.vertices.size());
            // One rim vertex more than there are segments, so first + i + 1 below stays in range
            // on the last one.
            for (int i = 0; i <= radial_segments; ++i) {
                const float a = float(i) / radial_segments * TAU;
                add_vertex(s, {ring_point(a, r, side * half), n,
                               Vec2(0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a))});
            }
            // Both caps use the same order; add_triangle turns the lower one over.
            for (int i = 0; i < radial_segments; ++i) add_triangle(s, centre, first + i, first + i + 1);
        }
    }
    PrimitiveParams p;
    p.top_radius = top_radius;
    p.bottom_radius = bottom_radius;
    p.height = height;
    p.radial_segments = radial_segments;
    p.rings = rings;
    return finish(std::move(s), MeshKind::Cylinder, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::sphere(float radius, float height, int radial_segments, int rings) {
    radial_segments = std::max(radial_segments, 3);
    rings = std::max(rings, 1);
    const float half = height * 0.5f;
    MeshSurface s;
    // rings + 1 bands from the top pole (v = 0) to the bottom pole (v = 1).
    add_grid(s, radial_segments, rings + 1, [&](float u, float v) {
        const float a = u * TAU, b = v * PI;
        const Vec3 pos = ring_point(a, radius * std::sin(b), half * std::cos(b));
        // An ellipsoid's normal: the position scaled by the inverse squared semi-axes.
        const Vec3 n = safe_normalize(Vec3(pos.x / (radius * radius), half > 0 ? pos.y / (half * half) : 0.0f,
                                           pos.z / (radius * radius)));
        // A zero normal, as at the top pole of a sphere of height 0, is replaced with straight up.
        return Vertex{pos, n == Vec3(0.0f) ? Vec3(0, 1, 0) : n, Vec2(u, v)};
    });
    PrimitiveParams p;
    p.radius = radius;
    p.height = height;
    p.radial_segments = radial_segments;
    p.rings = rings;
    return finish(std::move(s), MeshKind::Sphere, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::torus(float inner_radius, float outer_radius, int rings,
                                           int ring_segments) {
    rings = std::max(rings, 3);
    ring_segments = std::max(ring_segments, 3);
    // Radii 0.5 and 1 give a tube of radius 0.25 whose centre line runs 0.75 from the axis.
    const float centre = (inner_radius + outer_radius) * 0.5f;
    const float tube = (outer_radius - inner_radius) * 0.5f;
    MeshSurface s;
    add_grid(s, rings, ring_segments, [&](float u, float v) {
        const float a = u * TAU, b = v * TAU;
        // Direction from the tube's centre line to the surface, already of unit length.
        const Vec3 n = ring_point(a, std::cos(b), std::sin(b));
        return Vertex{ring_point(a, centre + tube * std::cos(b), tube * std::sin(b)), n, Vec2(u, v)};
    });
    PrimitiveParams p;
    p.inner_radius = inner_radius;
    p.outer_radius = outer_radius;
    p.rings = rings;
    p.ring_segments = ring_segments;
    return finish(std::move(s), MeshKind::Torus, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::plane(const Vec2& size, int subdivide_width, int subdivide_depth) {
    // Zero subdivisions still make one cell, as the grid gets one more than the count.
    subdivide_width = std::max(subdivide_width, 0);
    subdivide_depth = std::max(subdivide_depth, 0);
    MeshSurface s;
    add_grid(s, subdivide_width + 1, subdivide_depth + 1, [&](float u, float v) {
        return Vertex{Vec3((u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y), Vec3(0, 1, 0), Vec2(u, v)};
    });
    PrimitiveParams p;
    // The depth is kept in z, matching the axis the plane extends along.
    p.size = Vec3(size.x, 0.0f, size.y);
    p.subdivide_width = subdivide_width;
    p.subdivide_depth = subdivide_depth;
    return finish(std::move(s), MeshKind::Plane, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::quad(const Vec2& size) {
    const Vec2 h = size * 0.5f;
    MeshSurface s;
    add_quad(s, Vec3(-h.x, -h.y, 0), Vec3(h.x, -h.y, 0), Vec3(h.x, h.y, 0), Vec3(-h.x, h.y, 0));
    PrimitiveParams p;
    p.size = Vec3(size.x, size.y, 0.0f);
    return finish(std::move(s), MeshKind::Quad, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::prism(const Vec3& size, float left_to_right) {
    const Vec3 h = size * 0.5f;
    // The apex slides from the left edge at 0 to the right edge at 1: for size.x = 2, a value of
    // 0.25 puts it at x = -0.5.
    const float apex_x = -h.x + std::clamp(left_to_right, 0.0f, 1.0f) * size.x;
    const Vec3 l0(-h.x, -h.y, h.z), r0(h.x, -h.y, h.z), t0(apex_x, h.y, h.z);
    const Vec3 l1(-h.x, -h.y, -h.z), r1(h.x, -h.y, -h.z), t1(apex_x, h.y, -h.z);
    MeshSurface s;
    // The back gable starts from the right corner, so its texture runs left to right when seen
    // from behind.
    for (const auto& [a, b, c, n] :
         {std::tuple{l0, r0, t0, Vec3(0, 0, 1)}, std::tuple{r1, l1, t1, Vec3(0, 0, -1)}}) {
        uint32_t ia = add_vertex(s, {a, n, Vec2(0, 1)});
        uint32_t ib = add_vertex(s, {b, n, Vec2(1, 1)});
        uint32_t ic = add_vertex(s, {c, n, Vec2(left_to_right, 0)});
        add_triangle(s, ia, ib, ic);
    }
    // The two slopes, then the base, with corners ordered so that add_quad's normals point
    // outward.
    add_quad(s, l1, l0, t0, t1);
    add_quad(s, r0, r1, t1, t0);
    add_quad(s, l1, r1, r0, l0);
    PrimitiveParams p;
    p.size = size;
    p.left_to_right = left_to_right;
    return finish(std::move(s), MeshKind::Prism, p);
}

std::shared_ptr<Mesh> PrimitiveMesh::triangle_strip(const std::vector<Vec3>& points,
                                                    const std::vector<Color>& colors) {
    MeshSurface s;
    s.vertices = points;
    if (!colors.empty()) {
        s.colors = colors;
        // Matches the colours to the points: five points with two colours repeat the second for
        // the last three, and surplus colours are cut.
        s.colors.resize(points.size(), colors.back());
    }
    // Every other triangle of a strip runs the other way; swapping its first two corners keeps one facing.
    for (size_t i = 0; i + 2 < points.size(); ++i) {
        const uint32_t k = static_cast<uint32_t>(i);
        if (i % 2 == 0) {
            s.indices.insert(s.indices.end(), {k, k + 1, k + 2});
        } else {
            s.indices.insert(s.indices.end(), {k + 1, k, k + 2});
        }
    }
    MeshBuilder::generate_normals(s);
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(s));
    mesh->set_primitive(MeshKind::Strip, PrimitiveParams());
    return mesh;
}

}  // namespace kestro
