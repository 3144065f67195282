#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/mesh.h"
#include "engine/scene/polygon_mesh.h"
#include "tests/mesh_checks.h"

using namespace kestro;

namespace {

using Polygon = PolygonMesh::Polygon;

float area_of(const PolygonMesh::Triangle& t) {
    return 0.5f * ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x));
}

// Even-odd test; points on an edge may fall either way, so callers test interior points.
bool inside(const Polygon& poly, const Vec2& p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2& a = poly[i];
        const Vec2& b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// A comb: a bar along the bottom with `teeth` prongs standing up, clockwise.
Polygon comb(int teeth) {
    Polygon p = {{0, 0}};
    for (int i = 0; i < teeth; ++i) {
        float x = 3.0f * static_cast<float>(i);
        p.insert(p.end(), {{x, 5}, {x + 1, 5}, {x + 1, 1}, {x + 3, 1}});
    }
    p.back() = {3.0f * teeth - 2.0f, 1};
    p.insert(p.end(), {{3.0f * teeth - 2.0f, 0}});
    std::reverse(p.begin(), p.end());
    return p;
}

// A slab over three round-topped openings standing on the bed, with straight runs along the bed: the
// shape of a bridge's cross-section, clockwise as it is written.
Polygon arches() {
    Polygon p = {{-20, 1}, {20, 1}, {20, -6}, {14, -6}};
    for (float a : {6.0f, -4.0f, -14.0f}) {
        const float b = a + 8.0f;
        if (p.back() != Vec2(b, -6)) p.emplace_back(b, -6);
        p.emplace_back(b, -3);
        for (int k = 1; k < 10; ++k) {
            float x = b - 8.0f * static_cast<float>(k) / 10.0f;
            p.emplace_back(x, -3.0f + 2.0f * std::sin(PI * static_cast<float>(k) / 10.0f));
        }
        p.emplace_back(a, -3);
        p.emplace_back(a, -6);
    }
    p.emplace_back(-20, -6);
    return p;
}

struct Fixture {
    const char* what;
    Polygon poly;
    float area;  // the true area
};
const Fixture FIXTURES[] = {
    {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 6.0f},
    {"L, clockwise", {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {3, 1}, {3, 0}}, 6.0f},
    {"square with collinear and repeated points",
     {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}},
     4.0f},
    {"comb of five teeth", comb(5), 5 * 4.0f + (15 - 2) * 1.0f},
    {"star",
     {{0, 3}, {-1, 1}, {-3, 1}, {-1.5f, -0.5f}, {-2, -3}, {0, -1.5f}, {2, -3}, {1.5f, -0.5f}, {3, 1}, {1, 1}},
     0.0f},
    {"three arches over a bed", arches(), 0.0f},
};

// |signed area| by the shoelace sum: the fixtures without a written area use it.
float shoelace(const Polygon& p) {
    return std::abs(PolygonMesh::signed_area2(p)) * 0.5f;
}

}  // namespace

TEST(PolygonMesh, TriangulationCoversConcavePolygonsExactlyWithCounterClockwiseTriangles) {
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.what);
        const float want = f.area > 0.0f ? f.area : shoelace(f.poly);
        EXPECT_NEAR(shoelace(f.poly), want, 1e-4f);
        auto tris = PolygonMesh::triangulate(f.poly);
        ASSERT_FALSE(tris.empty());
        float sum = 0.0f;
        for (const auto& t : tris) {
            const float a = area_of(t);
            EXPECT_GT(a, 0.0f) << "counter-clockwise and never degenerate";
            sum += a;
            // Inside the polygon: its centroid and the points just inside each of its corners.
            const Vec2 c = (t[0] + t[1] + t[2]) / 3.0f;
            EXPECT_TRUE(inside(f.poly, c)) << c.x << ", " << c.y;
            for (const Vec2& v : t) EXPECT_TRUE(inside(f.poly, v + (c - v) * 0.01f)) << v.x << ", " << v.y;
        }
        // Triangles inside that add up to the area cannot overlap either.
        EXPECT_NEAR(sum, want, want * 1e-4f);
    }
    EXPECT_TRUE(PolygonMesh::triangulate({{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(PolygonMesh::triangulate({{0, 0}, {1, 0}, {2, 0}}).empty()) << "no area, no triangle";
}

TEST(PolygonMesh, ATriangleFacesItsNormalWhicheverWayItsCornersCome) {
    struct Case {
        Vec3 n;
        Vec2 uv_of_b;  // the texture coordinates of the corner (1, 2, 3)
    };
    // The dominant axis picks the projection; a tie goes to y, then to x.
    const Case CASES[] = {
        {{0, 1, 0}, {1, 3}},
        {{0, -1, 0}, {1, 3}},
        {{1, 0, 0}, {3, -2}},
        {{0, 0, -1}, {1, -2}},
        {glm::normalize(Vec3(1, 1, 0)), {1, 3}},
        {glm::normalize(Vec3(1, 0, 1)), {3, -2}},
    };
    const Vec3 a(0, 0, 0), b(1, 2, 3), c(-2, 1, 4);
    for (const Case& k : CASES)
        for (bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << k.n.x << " " << k.n.y << " " << k.n.z << (flip ? " flipped" : ""));
            MeshSurface s;
            PolygonMesh::tri(s, a, flip ? c : b, flip ? b : c, k.n);
            ASSERT_EQ(s.vertices.size(), 3u);
            const Vec3& p0 = s.vertices[s.indices[0]];
            const Vec3& p1 = s.vertices[s.indices[1]];
            const Vec3& p2 = s.vertices[s.indices[2]];
            EXPECT_GT(glm::dot(glm::cross(p1 - p0, p2 - p0), k.n), 0.0f) << "front face counter-clockwise";
            for (const Vec3& n : s.normals) EXPECT_EQ(n, k.n);
            for (size_t i = 0; i < 3; ++i)
                if (s.vertices[i] == b) EXPECT_EQ(s.uvs[i], k.uv_of_b);
        }
}

TEST(PolygonMesh, ExtrusionIsAClosedOutwardFacingPrism) {
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.what);
        const float z0 = -1.5f, z1 = 2.5f;
        auto mesh = PolygonMesh::extrude(f.poly, z0, z1);
        ASSERT_TRUE(mesh);
        const MeshSurface& s = mesh->surface(0);
        std::vector<Vec3> v = s.triangle_vertices();
        ASSERT_EQ(v.size() % 3, 0u);
        for (size_t i = 0; i < v.size(); i += 3) {
            // Each triangle faces along the normal its corners carry.
            const Vec3 cross = glm::cross(v[i + 1] - v[i], v[i + 2] - v[i]);
            EXPECT_GT(glm::dot(cross, s.normals[s.indices[i]]), 0.0f);
        }
        EXPECT_EQ(test::open_edges(v), 0);
        // Positive: the faces point out.
        const double want = shoelace(f.poly) * (z1 - z0);
        EXPECT_NEAR(test::enclosed_volume(v), want, want * 1e-3);
        EXPECT_EQ(s.tangents.size(), s.vertices.size()) << "ready for normal maps";
    }
    EXPECT_FALSE(PolygonMesh::extrude({{0, 0}, {1, 0}}, 0.0f, 1.0f));
}
