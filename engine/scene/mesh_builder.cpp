/*
 * Merges surfaces into shared vertex and index arrays, and derives normals and tangents from
 * triangles. append() hands surfaces one at a time to append_surface(), which gathers them in
 * `_surfaces`; build() moves the result into a new mesh. The generators are static and change just
 * the surface passed in; from_surface() runs them in the order they need. Merging does not call
 * them, so gaps in the sources get fill values, not computed ones.
 */
#include "engine/scene/mesh_builder.h"

#include <cmath>

namespace kestro {

namespace {
// The output surface that `surface` joins: same material, same primitive kind.
MeshSurface& target_for(std::vector<MeshSurface>& out, const std::shared_ptr<Material>& material,
                        PrimitiveType primitive) {
    // Materials are compared by pointer, so two equal but separate materials give two surfaces.
    // The returned reference holds only until the next push_back on `out`.
    for (MeshSurface& s : out) {
        if (s.material == material && s.primitive == primitive) return s;
    }
    out.push_back({});
    out.back().primitive = primitive;
    out.back().material = material;
    return out.back();
}

// Pads an attribute array to `n` entries so merged surfaces keep one entry per vertex.
template <class T>
void pad(std::vector<T>& v, size_t n, const T& fill) {
    if (v.size() < n) v.resize(n, fill);
}
}  // namespace

void MeshBuilder::append(const Mesh& mesh, const Transform3D& xform,
                         const std::shared_ptr<Material>& material) {
    for (const MeshSurface& s : mesh.surfaces()) append_surface(s, xform, material);
}

void MeshBuilder::append_surface(const MeshSurface& src, const Transform3D& xform,
                                 const std::shared_ptr<Material>& material) {
    MeshSurface& dst = target_for(_surfaces, src.material ? src.material : material, src.primitive);
    // Taken before the vertices are added, because `base` shifts the source indices: with 100
    // vertices already there, source index 2 becomes 102.
    const size_t base = dst.vertices.size();
    const size_t n = src.vertices.size();
    // The inverse transpose keeps normals perpendicular under uneven scale: with scale (2, 1, 1),
    // normal (1, 1, 0) turns into (0.5, 1, 0) before normalising.
    const Mat3 normal_basis = glm::transpose(glm::inverse(xform.basis));
    const bool mirrored = glm::determinant(xform.basis) < 0.0f;

    // Attributes the destination lacks so far are padded for its earlier vertices, then appended.
    auto merge_attr = [&](auto& out, const auto& in, const auto& fill, auto&& convert) {
        // An attribute that neither side has stays empty. If the destination holds 4 vertices
        // without uvs and 3 arrive with them, the array gets 4 fills and then the 3 values.
        if (in.empty() && out.empty()) return;
        pad(out, base, fill);
        for (size_t i = 0; i < n; ++i) out.push_back(i < in.size() ? convert(in[i]) : fill);
    };
    for (const Vec3& v : src.vertices) dst.vertices.push_back(xform.xform(v));
    merge_attr(dst.normals, src.normals, Vec3(0, 1, 0),
               [&](const Vec3& v) { return safe_normalize(normal_basis * v); });
    merge_attr(dst.tangents, src.tangents, Vec4(1, 0, 0, 1), [&](const Vec4& t) {
        // Tangents lie in the surface, so the plain basis moves them. A mirror reverses the
        // handedness of normal, tangent and bitangent, hence the flipped sign in w.
        return Vec4(safe_normalize(xform.basis * Vec3(t)), mirrored ? -t.w : t.w);
    });
    merge_attr(dst.uvs, src.uvs, Vec2(0.0f), [](const Vec2& v) { return v; });
    merge_attr(dst.colors, src.colors, Color(), [](const Color& c) { return c; });

    const size_t count = src.index_or_vertex_count();
    const size_t per_prim = src.primitive == PrimitiveType::Triangles ? 3
                            : src.primitive == PrimitiveType::Lines   ? 2
                                                                      : 1;
    // A source without indices counts as 0, 1, 2 and so on, which lets it share a surface with
    // indexed ones.
    auto index = [&](size_t i) { return src.indices.empty() ? i : size_t(src.indices[i]); };
    // Corners left over at the end are ignored: 7 triangle indices give two triangles.
    for (size_t i = 0; i + per_prim <= count; i += per_prim) {
        // Corners a line or point does not use stay 0, so they pass the range check below.
        size_t corner[3] = {index(i), per_prim > 1 ? index(i + 1) : 0, per_prim > 2 ? index(i + 2) : 0};
        // A primitive with a stray index is dropped rather than pointed at another surface's vertices.
        if (corner[0] >= n || corner[1] >= n || corner[2] >= n) continue;
        // A mirroring transform turns faces inside out; swapping two corners keeps them facing out.
        if (mirrored && per_prim == 3) std::swap(corner[1], corner[2]);
        for (size_t k = 0; k < per_prim; ++k) dst.indices.push_back(static_cast<uint32_t>(base + corner[k]));
    }
}

std::shared_ptr<Mesh> MeshBuilder::build() {
    auto mesh = std::make_shared<Mesh>();
    for (MeshSurface& s : _surfaces) {
        size_t n = s.vertices.size();
        // Arrays started late were padded on append; arrays that stopped early are padded here.
        if (!s.normals.empty()) pad(s.normals, n, Vec3(0, 1, 0));
        if (!s.tangents.empty()) pad(s.tangents, n, Vec4(1, 0, 0, 1));
        if (!s.uvs.empty()) pad(s.uvs, n, Vec2(0.0f));
        if (!s.colors.empty()) pad(s.colors, n, Color());
        mesh->add_surface(std::move(s));
    }
    _surfaces.clear();
    return mesh;
}

void MeshBuilder::generate_normals(MeshSurface& s) {
    // Existing normals are discarded. Lines and points keep these zero vectors, one per vertex.
    s.normals.assign(s.vertices.size(), Vec3(0.0f));
    if (s.primitive != PrimitiveType::Triangles) return;
    // Rounds down to whole triangles: 8 corners become 6.
    const size_t count = s.index_or_vertex_count() / 3 * 3;
    auto at = [&](size_t i) { return s.indices.empty() ? i : static_cast<size_t>(s.indices[i]); };
    for (size_t i = 0; i < count; i += 3) {
        size_t a = at(i), b = at(i + 1), c = at(i + 2);
        if (a >= s.vertices.size() || b >= s.vertices.size() || c >= s.vertices.size()) continue;
        // The cross product's length is twice the area, so larger faces weigh more.
        Vec3 n = glm::cross(s.vertices[b] - s.vertices[a], s.vertices[c] - s.vertices[a]);
        s.normals[a] += n;
        s.normals[b] += n;
        s.normals[c] += n;
    }
    for (Vec3& n : s.normals) n = safe_normalize(n);
}

void MeshBuilder::generate_tangents(MeshSurface& s) {
    const size_t nv = s.vertices.size();
    // Old tangents are cleared too, so none survive that no longer fit the arrays.
    if (s.primitive != PrimitiveType::Triangles || s.uvs.size() != nv || s.normals.size() != nv) {
        s.tangents.clear();
        return;
    }
    std::vector<Vec3> tan(nv, Vec3(0.0f)), bitan(nv, Vec3(0.0f));
    const size_t count = s.index_or_vertex_count() / 3 * 3;
    auto at = [&](size_t i) { return s.indices.empty() ? i : static_cast<size_t>(s.indices[i]); };
    for (size_t i = 0; i < count; i += 3) {
        size_t a = at(i), b = at(i + 1), c = at(i + 2);
        if (a >= nv || b >= nv || c >= nv) continue;
        Vec3 e1 = s.vertices[b] - s.vertices[a], e2 = s.vertices[c] - s.vertices[a];
        Vec2 d1 = s.uvs[b] - s.uvs[a], d2 = s.uvs[c] - s.uvs[a];
        // Twice the signed uv area of the triangle. Near zero the uvs collapse to a line and the
        // division below would blow up, so the triangle adds nothing.
        float det = d1.x * d2.y - d2.x * d1.y;
        if (std::abs(det) < 1e-12f) continue;
        float r = 1.0f / det;
        // Solves e1 = t * d1.x + bt * d1.y, and likewise e2, for the directions in which u and v
        // grow. Edges (2, 0, 0) and (0, 2, 0) with uv steps (1, 0) and (0, 1) give det 1, t (2, 0,
        // 0) and bt (0, 2, 0).
        Vec3 t = (e1 * d2.y - e2 * d1.y) * r;
        Vec3 bt = (e2 * d1.x - e1 * d2.x) * r;
        for (size_t v : {a, b, c}) {
            tan[v] += t;
            bitan[v] += bt;
        }
    }
    s.tangents.resize(nv);
    for (size_t v = 0; v < nv; ++v) {
        const Vec3& n = s.normals[v];
        // Removes the part along the normal, since the sum over several faces need not be
        // perpendicular to it.
        Vec3 t = safe_normalize(tan[v] - n * glm::dot(n, tan[v]));
        if (t == Vec3(0.0f)) {
            // No uv gradient here: any direction across the normal will do.
            t = safe_normalize(glm::cross(std::abs(n.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), n));
        }
        // -1 where the uvs run mirrored, so that cross(n, t) * w points along the summed
        // bitangent.
        float w = glm::dot(glm::cross(n, t), bitan[v]) < 0.0f ? -1.0f : 1.0f;
        s.tangents[v] = Vec4(t, w);
    }
}

std::shared_ptr<Mesh> MeshBuilder::from_surface(MeshSurface surface) {
    // A wrong length counts as missing, so a partly filled array is replaced. Normals come first
    // because the tangents are built from them.
    if (surface.normals.size() != surface.vertices.size()) generate_normals(surface);
    if (surface.tangents.size() != surface.vertices.size()) generate_tangents(surface);
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(surface));
    return mesh;
}

}  // namespace kestro
