#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/transform.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/node_3d.h"
#include "engine/scene/polygon_mesh.h"
#include "engine/scene/standard_material.h"
#include "tools/assets/asset_generator.h"

namespace kestro::content {

using MaterialRef = std::shared_ptr<StandardMaterial>;

// Builds one model from primitive parts: every part joins the surface of its material, and `build`
// gives one mesh node per material (named "<model>_<material>"), in the order the materials were
// first used, so the first material of a model is the one its first part used.
class ModelKit {
public:
    // Sizes of the surface sets' pictures by use: the grounds and the walls that fill the view, trim and
    // large props, small props.
    static constexpr int BIG_PICTURE = 512, MID_PICTURE = 256, SMALL_PICTURE = 128;

    static MaterialRef material(const std::string& name, const Color& c, float metallic = 0.0f,
                                float roughness = 0.8f);
    static MaterialRef glowing(const std::string& name, const Color& c, float energy);
    // Turned by yaw (about y), then pitch (about x) and roll (about z), as the game's euler order.
    static Mat3 turn(float yaw, float pitch = 0.0f, float roll = 0.0f);

    // A material dressed in the surface set `set` (see SurfacePainter): its base colour, normal and
    // roughness pictures painted at `size` and embedded in the model, tinted by `tint`. Pictures are
    // made once per set and size for the whole run and shared by every model that asks. A set that
    // does not exist leaves the plain tinted material.
    static MaterialRef surface_material(const std::string& name, const std::string& set, int size,
                                        const Color& tint = Color(1, 1, 1), float metallic = 0.0f);
    // The same, with the parts of it added to this kit tiled at the set's real size.
    MaterialRef surface(const std::string& name, const std::string& set, int size,
                        const Color& tint = Color(1, 1, 1), float metallic = 0.0f);

    // Parts of `m` added from now on get texture coordinates in metres (one repeat per `metres`),
    // taken across each face's dominant axis, so a texture keeps its size on walls of any length.
    void tile_uvs(const MaterialRef& m, float metres);
    // Those texture coordinates (and the tangents that follow them) for a surface already in place.
    static void tile_surface(MeshSurface& s, float metres);
    // A picture made in code (embedded in the model), `w` x `h` from a colour per texel; RGBA when
    // `alpha`, else RGB.
    static std::shared_ptr<Texture> picture(int w, int h, const std::function<Color(int, int)>& texel,
                                            bool alpha = false);

    void mesh(const MaterialRef& m, const Mesh& mesh, const Transform3D& xf = Transform3D());
    void box(const MaterialRef& m, const Vec3& centre, const Vec3& size, const Mat3& basis = Mat3(1.0f));
    // Along y through `centre` unless `basis` turns it.
    void cylinder(const MaterialRef& m, const Vec3& centre, float r_top, float r_bot, float h, int sides = 12,
                  const Mat3& basis = Mat3(1.0f));
    // A cylinder from `a` to `b`.
    void rod(const MaterialRef& m, const Vec3& a, const Vec3& b, float r, int sides = 8);
    void sphere(const MaterialRef& m, const Vec3& centre, float r, float h, int sides = 12, int rings = 6);
    void torus(const MaterialRef& m, const Vec3& centre, float r_in, float r_out,
               const Mat3& basis = Mat3(1.0f), int rings = 20, int sides = 8);
    // A surface of revolution about y through the profile points (radius, height), bottom to top.
    void lathe(const MaterialRef& m, const std::vector<Vec2>& profile, int sides,
               const Transform3D& xf = Transform3D());
    // The polygon (x, y) extruded along z from z0 to z1.
    void extrude(const MaterialRef& m, const PolygonMesh::Polygon& poly, float z0, float z1,
                 const Transform3D& xf = Transform3D());

    size_t triangles() const;
    // The mesh nodes under a new root; the kit starts empty again.
    std::unique_ptr<Node3D> build(const std::string& model_name);
    // Everything as one mesh of one surface per material.
    std::shared_ptr<Mesh> build_mesh();

    // A family of models, one file each: `name` is the model's root name, `path` its game path.
    struct Recipe {
        std::string name, path;
        void (*make)(ModelKit&);
    };
    // One generator writing every model of the family.
    static Generator family(const std::string& name, std::vector<Recipe> recipes);

    // Writes the model's nodes to `path` (a game path inside `folder`).
    static bool write(const AssetFolder& folder, const std::string& path, const Node3D& root);

private:
    struct Part {
        MaterialRef material;
        MeshBuilder builder;
        size_t triangles = 0;
        float tile = 0.0f;
    };
    Part& part(const MaterialRef& m);
    std::vector<Part> _parts;
};

}  // namespace kestro::content
