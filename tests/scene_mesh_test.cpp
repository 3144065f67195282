/*
 * Builds procedural meshes and compares them with hand-computed geometry. A table of shapes drives
 * the count, bounds and winding tests, while the tests after it check one shape or property at a
 * time. The MeshBuilder tests append surfaces, some through transforms, then call build and read
 * the merged arrays back. The closing tests cover what a copied or edited Mesh keeps and which
 * triangles a MeshSurface reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/scene/mesh_builder.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"

using namespace kestro;

namespace {

// The tolerance applies to each axis separately, and eps 0 demands equal floats. The label is
// printed on failure, so a loop over many shapes tells which one went wrong.
void expect_vec_near(const Vec3& a, const Vec3& b, float eps, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// One expected shape. The mesh is made by a function, so each test gets a fresh one. The bounds
// hold the minimum corner and the size, not two corners: a 2 x 4 x 6 box about the origin is {-1,
// -2, -3} with {2, 4, 6}.
struct PrimitiveCase {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    MeshKind kind;
    size_t vertices;
    size_t triangles;
    AABB bounds;
    bool closed;  // convex and closed: every face must look away from the centre
};

const PrimitiveCase PRIMITIVES[] = {
    {"box",
     [] {
         // Each of the 6 faces has its own 4 vertices, giving 24, because a shared corner could
         // not hold three different normals.
         return PrimitiveMesh::box({2, 4, 6});
     },
     MeshKind::Box, 24, 12, AABB({-1, -2, -3}, {2, 4, 6}), true},
    // 12 sides, 1 ring: side grid 13 x 2, two caps of 1 + 13.
    {"cylinder", [] { return PrimitiveMesh::cylinder(0.5f, 0.5f, 2.0f, 12); }, MeshKind::Cylinder, 26 + 28,
     24 + 24, AABB({-0.5f, -1, -0.5f}, {1, 2, 1}), true},
    // A cone has no top cap.
    {"cone", [] { return PrimitiveMesh::cylinder(0.0f, 1.0f, 1.0f, 8); }, MeshKind::Cylinder, 18 + 10, 8 + 8,
     AABB({-1, -0.5f, -1}, {2, 1, 2}), true},
    // 32 segments, 11 rings: 13 rows of 33; the pole bands lose their degenerate halves.
    {"sphere", [] { return PrimitiveMesh::sphere(1.0f, 0.8f, 32, 11); }, MeshKind::Sphere, 13 * 33,
     2 * 32 * 11, AABB({-1, -0.4f, -1}, {2, 0.8f, 2}), true},
    {"torus", [] { return PrimitiveMesh::torus(2.48f, 2.72f, 28, 12); }, MeshKind::Torus, 29 * 13,
     2 * 28 * 12, AABB({-2.72f, -0.12f, -2.72f}, {5.44f, 0.24f, 5.44f}), false},
    {"plane",
     [] {
         // The 3 and 1 are extra cuts: 3 cuts make 4 cells and 5 vertex columns, 1 cut makes 2
         // cells and 3 rows. That is 15 vertices and 4 x 2 x 2 = 16 triangles.
         return PrimitiveMesh::plane({4, 6}, 3, 1);
     },
     MeshKind::Plane, 5 * 3, 2 * 4 * 2, AABB({-2, 0, -3}, {4, 0, 6}), false},
    {"quad",
     [] {
         return PrimitiveMesh::quad({2, 3});
     },
     MeshKind::Quad, 4, 2, AABB({-1, -1.5f, 0}, {2, 3, 0}), false},
    {"prism",
     [] {
         // Two triangular ends of 3 vertices and three rectangular sides of 4 make 6 + 12 = 18
         // vertices, and 2 + 6 = 8 triangles.
         return PrimitiveMesh::prism({2, 1, 4});
     },
     MeshKind::Prism, 18, 8, AABB({-1, -0.5f, -2}, {2, 1, 4}), true},
};

}  // namespace

TEST(PrimitiveMesh, CountsBoundsAndKinds) {
    for (const auto& c : PRIMITIVES) {
        auto mesh = c.make();
        // Surface 0 is read right after this, so a wrong count must end the test here.
        ASSERT_EQ(mesh->surface_count(), 1u) << c.name;
        const MeshSurface& s = mesh->surface(0);
        EXPECT_EQ(mesh->kind(), c.kind) << c.name;
        EXPECT_EQ(s.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(mesh->triangle_count(), c.triangles) << c.name;
        // Normals, uvs and tangents run parallel to the vertices: one index addresses all four
        // arrays, so their lengths must match.
        EXPECT_EQ(s.normals.size(), s.vertices.size()) << c.name;
        EXPECT_EQ(s.uvs.size(), s.vertices.size()) << c.name;
        EXPECT_EQ(s.tangents.size(), s.vertices.size()) << c.name;
        expect_vec_near(mesh->bounds().position, c.bounds.position, 1e-4f, c.name);
        expect_vec_near(mesh->bounds().size, c.bounds.size, 1e-4f, c.name);
    }
}

TEST(PrimitiveMesh, FacesAndNormalsPointOutward) {
    for (const auto& c : PRIMITIVES) {
        auto mesh = c.make();
        const MeshSurface& s = mesh->surface(0);
        const Vec3 centre = mesh->bounds().center();
        for (const Vec3& n : s.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f) << c.name;
        for (size_t i = 0; i < s.indices.size(); i += 3) {
            const Vec3 a = s.vertices[s.indices[i]], b = s.vertices[s.indices[i + 1]],
                       d = s.vertices[s.indices[i + 2]];
            // The cross product has twice the triangle's area as its length. A triangle with no
            // area gives zero and fails the strict comparisons below, so a degenerate one cannot
            // slip through.
            const Vec3 face = glm::cross(b - a, d - a);
            // Counter-clockwise seen from where the normals point.
            EXPECT_GT(glm::dot(face, s.normals[s.indices[i]]), 0.0f) << c.name << " triangle " << i / 3;
            // The direction from the centre to the triangle's middle is outward only on a convex
            // solid. The inner wall of a torus faces its centre, and a flat plane contains its
            // centre, which would give zero.
            if (c.closed) {
                EXPECT_GT(glm::dot(face, (a + b + d) / 3.0f - centre), 0.0f)
                    << c.name << " triangle " << i / 3;
            }
        }
    }
}

TEST(PrimitiveMesh, KeepsItsParameters) {
    auto box = PrimitiveMesh::box({1.5f, 0.2f, 3});
    expect_vec_near(box->params().size, {1.5f, 0.2f, 3}, 0, "box size");
    EXPECT_STREQ(box->kind_name(), "BoxMesh");
    auto torus = PrimitiveMesh::torus(2.48f, 2.72f, 28, 10);
    EXPECT_FLOAT_EQ(torus->params().inner_radius, 2.48f);
    EXPECT_FLOAT_EQ(torus->params().outer_radius, 2.72f);
    EXPECT_EQ(torus->params().rings, 28);
    EXPECT_EQ(torus->params().ring_segments, 10);
    auto cyl = PrimitiveMesh::cylinder(0.3f, 0.5f, 2, 12);
    EXPECT_EQ(cyl->params().radial_segments, 12);
    EXPECT_FLOAT_EQ(cyl->params().top_radius, 0.3f);
}

TEST(PrimitiveMesh, TorusTubeSpansInnerToOuterRadius) {
    // Ten segments step 36 degrees round the tube, so a vertex on the outermost circle has a
    // partner 5 steps on at the innermost one. An odd count would have no such opposite pair and
    // could not reach both radii exactly.
    auto torus = PrimitiveMesh::torus(2.48f, 2.72f, 28, 10);
    float lo = 1e9f, hi = 0;
    for (const Vec3& v : torus->surface(0).vertices) {
        // Distance from the y axis, which the ring runs around. Height plays no part in it.
        float r = std::hypot(v.x, v.z);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_NEAR(lo, 2.48f, 1e-4f);
    EXPECT_NEAR(hi, 2.72f, 1e-4f);
}

TEST(PrimitiveMesh, TriangleStripKeepsColoursAndOneFacing) {
    const std::vector<Vec3> pts = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    const std::vector<Color> cols = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    auto strip = PrimitiveMesh::triangle_strip(pts, cols);
    const MeshSurface& s = strip->surface(0);
    EXPECT_EQ(strip->kind(), MeshKind::Strip);
    // Each point after the second adds a triangle: 6 points give 4.
    EXPECT_EQ(strip->triangle_count(), 4u);
    EXPECT_EQ(s.colors, cols);
    for (size_t i = 0; i < s.indices.size(); i += 3) {
        Vec3 n = glm::cross(s.vertices[s.indices[i + 1]] - s.vertices[s.indices[i]],
                            s.vertices[s.indices[i + 2]] - s.vertices[s.indices[i]]);
        // Read straight from a strip, every second triangle winds the other way: points 0, 1, 2
        // give a z of -1, points 1, 2, 3 give +1. The product with the first triangle's z is
        // positive only if the stored indices undo that flip.
        EXPECT_GT(n.z * glm::cross(pts[1] - pts[0], pts[2] - pts[0]).z, 0.0f) << "triangle " << i / 3;
    }
    // Two points are too few for a triangle. The result is still a mesh, with zero triangles, and
    // the colour list may be empty.
    EXPECT_EQ(PrimitiveMesh::triangle_strip({{0, 0, 0}, {1, 0, 0}}, {})->triangle_count(), 0u);
}

TEST(MeshBuilder, MergesByMaterialThroughTransforms) {
    auto leaf = std::make_shared<StandardMaterial>();
    auto bark = std::make_shared<StandardMaterial>();
    MeshBuilder b;
    auto quad = PrimitiveMesh::quad({1, 2});
    b.append(*quad, Transform3D::translated({10, 1, 0}), leaf);
    // A quarter turn about y takes the quad's +z normal to +x and lays its width along z, so it
    // occupies just x = -10 and z from -0.5 to 0.5.
    b.append(*quad, Transform3D::from_quat(glm::angleAxis(PI / 2, Vec3(0, 1, 0)), {-10, 1, 0}), leaf);
    b.append(*PrimitiveMesh::box({1, 1, 1}), Transform3D::translated({0, 5, 0}), bark);
    auto mesh = b.build();
    // Three appends with two materials make two surfaces, in the order the materials first came
    // in.
    ASSERT_EQ(mesh->surface_count(), 2u);
    EXPECT_EQ(mesh->surface(0).material, leaf);
    EXPECT_EQ(mesh->surface(1).material, bark);
    EXPECT_EQ(mesh->surface(0).triangle_count(), 4u);
    EXPECT_EQ(mesh->surface(1).triangle_count(), 12u);
    // The turned quad sets the low x and both quads the low y, 1 - 2 / 2 = 0. The high x is the
    // first quad's 10 + 0.5, the high y the box's 5 + 0.5.
    expect_vec_near(mesh->bounds().position, {-10, 0, -0.5f}, 1e-4f, "merged min");
    expect_vec_near(mesh->bounds().end(), {10.5f, 5.5f, 0.5f}, 1e-4f, "merged max");
    // The turned quad's normal turns with it.
    const MeshSurface& s = mesh->surface(0);
    // The first quad fills vertices 0 to 3, so index 4 is the first vertex of the turned one.
    expect_vec_near(s.normals[4], {1, 0, 0}, 1e-4f, "turned normal");
    // Building empties the builder.
    EXPECT_TRUE(b.empty());
}

TEST(MeshBuilder, MirroringKeepsFacesOutward) {
    MeshBuilder b;
    Transform3D mirror;
    // Negating one axis makes the determinant negative, which reverses the winding. The builder
    // has to swap corners to keep the faces outward.
    mirror.basis[0].x = -1;
    b.append(*PrimitiveMesh::box({1, 2, 3}), mirror);
    auto mesh = b.build();
    const MeshSurface& s = mesh->surface(0);
    for (size_t i = 0; i < s.indices.size(); i += 3) {
        Vec3 a = s.vertices[s.indices[i]], c = s.vertices[s.indices[i + 1]], d = s.vertices[s.indices[i + 2]];
        // The box is centred on the origin, so a triangle's middle is itself the outward
        // direction.
        EXPECT_GT(glm::dot(glm::cross(c - a, d - a), (a + c + d) / 3.0f), 0.0f) << "triangle " << i / 3;
        EXPECT_GT(glm::dot(glm::cross(c - a, d - a), s.normals[s.indices[i]]), 0.0f) << "triangle " << i / 3;
    }
}

TEST(MeshBuilder, PadsMissingAttributesAndDropsBrokenTriangles) {
    MeshSurface bare;
    // No indices are given, so the vertices are taken in order, three to a triangle.
    bare.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    MeshSurface coloured = bare;
    coloured.colors = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    MeshBuilder b;
    b.append_surface(bare);
    b.append_surface(coloured);
    MeshSurface stray = bare;
    stray.indices = {0, 1, 2, 2, 1, 7};  // the second triangle is broken and left out
    b.append_surface(stray);
    auto mesh = b.build();
    const MeshSurface& s = mesh->surface(0);
    // All three surfaces lack a material and merge into one of 3 x 3 vertices. Only the middle one
    // brings colours, so vertices 0 to 2 and 6 to 8 are filled with the default colour to keep the
    // arrays parallel.
    ASSERT_EQ(s.vertices.size(), 9u);
    ASSERT_EQ(s.colors.size(), 9u);
    EXPECT_EQ(s.colors[0], Color());
    EXPECT_EQ(s.colors[3], Color(1, 0, 0));
    EXPECT_EQ(s.colors[8], Color());
    // Indices are shifted by the vertices already present: the last surface's 0, 1, 2 become 6, 7,
    // 8.
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s.triangle_vertices().size(), 9u);
}

TEST(MeshBuilder, GeneratesNormalsAndTangents) {
    MeshSurface s;
    // The first edge runs along +z and the second along +x. Their cross product is +y, the normal
    // expected below.
    s.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    s.uvs = {{0, 0}, {0, 1}, {1, 0}};
    auto mesh = MeshBuilder::from_surface(s);
    const MeshSurface& out = mesh->surface(0);
    for (const Vec3& n : out.normals) expect_vec_near(n, {0, 1, 0}, 1e-5f, "normal");
    // Without this check an empty tangent list would let the loop below pass without testing
    // anything.
    ASSERT_EQ(out.tangents.size(), 3u);
    // The tangent follows +u, which runs along +x here.
    for (const Vec4& t : out.tangents) expect_vec_near(Vec3(t), {1, 0, 0}, 1e-5f, "tangent");
}

TEST(Mesh, CopiesAreNewResourcesAndEditsBumpTheVersion) {
    auto box = PrimitiveMesh::box({1, 1, 1});
    box->set_resource_name("crate");
    Mesh copy = *box;
    EXPECT_NE(copy.id(), box->id()) << "caches keyed on the id must not mix a copy up with its source";
    EXPECT_EQ(copy.resource_name(), "crate");
    EXPECT_EQ(copy.kind(), MeshKind::Box);

    const uint64_t before = copy.version();
    // The vertices change after edit_surface has returned, so the bounds cannot be settled inside
    // that call. They have to be worked out from the edited arrays when asked for.
    for (Vec3& v : copy.edit_surface(0).vertices) v *= 4.0f;
    EXPECT_GT(copy.version(), before);
    EXPECT_FLOAT_EQ(copy.bounds().size.x, 4.0f) << "bounds follow the edit";
    EXPECT_FLOAT_EQ(box->bounds().size.x, 1.0f) << "the source keeps its own arrays";
}

TEST(MeshSurface, TrianglesSkipLinesAndStrayIndices) {
    MeshSurface s;
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    s.indices = {0, 9, 2, 1, 3, 2};  // the first triangle points past the vertices
    // Index 9 is past the 4 vertices, so its whole triangle goes. What remains is 1, 3, 2 in
    // stored order.
    EXPECT_EQ(s.triangle_vertices(), (std::vector<Vec3>{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    s.primitive = PrimitiveType::Lines;
    EXPECT_EQ(s.triangle_count(), 0u);
    EXPECT_TRUE(s.triangle_vertices().empty());
    // A mesh without surfaces reports a box of zero size.
    Mesh empty;
    EXPECT_EQ(empty.bounds().size, Vec3(0.0f));
}
