#pragma once

#include <memory>
#include <vector>

#include "engine/scene/mesh.h"

namespace kestro {

// Merges meshes into one: each appended surface is moved by its transform and joins the output
// surface of the same material and primitive kind. Output surfaces are always indexed.
class MeshBuilder {
public:
    // A surface without a material of its own takes `material` (which may be null).
    void append(const Mesh& mesh, const Transform3D& xform = Transform3D(),
                const std::shared_ptr<Material>& material = nullptr);
    void append_surface(const MeshSurface& surface, const Transform3D& xform = Transform3D(),
                        const std::shared_ptr<Material>& material = nullptr);
    bool empty() const { return _surfaces.empty(); }
    // The merged mesh; the builder starts empty again.
    std::shared_ptr<Mesh> build();

    // Area-weighted vertex normals from the triangles (vertices shared by index share a normal).
    static void generate_normals(MeshSurface& surface);
    // Per-vertex tangents from the uvs; needs normals and uvs, else leaves the tangents empty.
    static void generate_tangents(MeshSurface& surface);
    // A one-surface mesh from arrays; fills missing normals (and tangents where uvs exist).
    static std::shared_ptr<Mesh> from_surface(MeshSurface surface);

private:
    std::vector<MeshSurface> _surfaces;
};

}  // namespace kestro
