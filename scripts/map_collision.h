#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/transform.h"

namespace kestro {

class CollisionShape;
class Material;
class Mesh;
class Node;
class Node3D;
class StaticBody3D;

// Turns a finished map tree into its one static collision body: exact boxes for box primitives,
// two-sided triangle soups for every other solid mesh.
class MapCollision {
public:
    // The collision layer of the map body; the flight model's queries use it as their mask.
    static constexpr uint32_t LAYER = 1;

    // Walks `root` and everything below it, adds the body "MapCollision" under `root` (also when it
    // holds nothing) and gives the number of shapes made.
    static int build(Node3D* root);

    // Whether a surface drawn with this material collides: foliage, billboards, unshaded see-through
    // quads and shaders that write alpha do not.
    static bool is_solid(const Material* material);

private:
    using MaterialOf = std::function<std::shared_ptr<Material>(size_t)>;
    using CacheKey = std::pair<uint64_t, std::string>;

    static void _walk(Node* node, const Transform3D& parent_xform, StaticBody3D* body);
    static void _mesh_node_shapes(Node* node, const Transform3D& xform, StaticBody3D* body);
    static void _add_mesh_shapes(const Mesh& mesh, const MaterialOf& material_of, const Transform3D& xform,
                                 StaticBody3D* body);
    static std::shared_ptr<CollisionShape> _shared_soup(const Mesh& mesh, const std::string& mask);
    static std::vector<Vec3> _solid_triangles(const Mesh& mesh, const std::string& mask);
    static void _add_shape(StaticBody3D* body, const Mesh& mesh, std::shared_ptr<CollisionShape> shape,
                           const Transform3D& placement);

    // Triangle soups by (mesh id, surface mask), none for meshes without solid triangles; lives for
    // one build only.
    static std::map<CacheKey, std::shared_ptr<CollisionShape>> _cache;
};

}  // namespace kestro
