/*
 * Gathers simple shapes into one mesh builder per material and turns the result into model nodes,
 * a single mesh or files. The shape helpers each make a mesh and hand it to `mesh`, which looks up
 * the material's part, optionally lays metre-based texture coordinates, and appends. `build` and
 * `build_mesh` then consume the parts and leave the kit empty, while `family` runs a fresh kit per
 * recipe and writes what it builds. Parts belong to one kit, but the surface sets' textures sit in
 * a cache shared by the whole process. Tiling has to be set on a material before its shapes are
 * added.
 */
#include "tools/assets/model_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "tools/assets/glb_writer.h"
#include "tools/assets/once_cache.h"
#include "tools/assets/surface_painter.h"

namespace kestro::content {

// Each call makes a new object, and parts are matched by pointer, so two calls with the same name
// give two parts. Keep the returned reference and reuse it to join shapes into one surface.
MaterialRef ModelKit::material(const std::string& name, const Color& c, float metallic, float roughness) {
    auto m = std::make_shared<StandardMaterial>();
    m->set_resource_name(name);
    m->albedo = c;
    m->metallic = metallic;
    m->roughness = roughness;
    return m;
}

MaterialRef ModelKit::glowing(const std::string& name, const Color& c, float energy) {
    MaterialRef m = material(name, c, 0.0f, 0.4f);
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = energy;
    return m;
}

// The arguments come yaw first, but the vector is indexed by axis, hence the reordering. For a
// cylinder, which runs along y, turn(0, PI / 2) lays it along z and turn(0, 0, PI / 2) lays it
// along x.
Mat3 ModelKit::turn(float yaw, float pitch, float roll) {
    return Transform3D::basis_from_euler_yxz(Vec3(pitch, yaw, roll));
}

// The reference points into the vector, so a later call with a new material may move the parts and
// leave it dangling. Use it before asking for another part.
ModelKit::Part& ModelKit::part(const MaterialRef& m) {
    for (Part& p : _parts)
        if (p.material == m) return p;
    // A tile of 0 means the shapes keep the texture coordinates they arrive with.
    _parts.push_back({m, MeshBuilder(), 0, 0.0f});
    return _parts.back();
}

namespace {

// Three null pointers stand for a set that does not exist; `surface_material` tests only the
// colour.
struct SetTextures {
    std::shared_ptr<Texture> color, normal, rough;
};

// Roughness as glTF packs it: green, with red the same so a reader of one grey channel agrees, and
// full metalness in blue for the material's factor to scale.
std::shared_ptr<Image> metal_rough(const Image& rough) {
    // Each input byte becomes one texel, so `rough` must have a single channel: a value of 128 is
    // written as 128, 128, 255.
    auto img = std::make_shared<Image>();
    img->width = rough.width;
    img->height = rough.height;
    img->channels = 3;
    img->pixels.reserve(rough.pixels.size() * 3);
    for (uint8_t r : rough.pixels) img->pixels.insert(img->pixels.end(), {r, r, 255});
    return img;
}

// One texture object a picture, so a model whose materials share a set embeds its pictures once.
const SetTextures& set_textures(const std::string& set, int size) {
    // The key joins set and size, as in "Metal032@128", so one set at two sizes is held twice. An
    // unknown set is remembered too, as empty textures.
    static OnceCache<SetTextures> cache;
    return cache.get(set + "@" + std::to_string(size), [&] {
        const SurfacePictures* p = SurfacePainter::painted(set, size);
        if (!p) return SetTextures{};
        auto wrap = [](const Image& img) { return std::make_shared<Texture>(std::make_shared<Image>(img)); };
        return SetTextures{wrap(p->color), wrap(p->normal), std::make_shared<Texture>(metal_rough(p->rough))};
    });
}

}  // namespace

MaterialRef ModelKit::surface_material(const std::string& name, const std::string& set, int size,
                                       const Color& tint, float metallic) {
    // Roughness is 1 so that the factor leaves the picture's own values unscaled. It is also what
    // the plain material keeps when the set is unknown.
    MaterialRef m = material(name, tint, metallic, 1.0f);
    const SetTextures& t = set_textures(set, size);
    if (!t.color) return m;
    m->albedo_texture = t.color;
    m->normal_enabled = true;
    m->normal_texture = t.normal;
    m->roughness_texture = t.rough;
    // Must match the channel that `metal_rough` packs the roughness into.
    m->roughness_texture_channel = TextureChannel::Green;
    return m;
}

MaterialRef ModelKit::surface(const std::string& name, const std::string& set, int size, const Color& tint,
                              float metallic) {
    MaterialRef m = surface_material(name, set, size, tint, metallic);
    // Tiling creates the part at once, so a textured material takes its place in the build order
    // here, before any shape uses it. Without textures the part is left to the first shape.
    if (m->albedo_texture) tile_uvs(m, SurfacePainter::metres(set));
    return m;
}

void ModelKit::tile_uvs(const MaterialRef& m, float metres) {
    part(m).tile = metres;
}

// Needs a normal for each vertex and a non-zero `metres`. The largest component of the normal
// picks the plane to project on, with ties going to x, then y. With metres 2, a vertex at (3, 1.5,
// 0) facing z gets (1.5, -0.75); height is negated because v runs down the picture.
void ModelKit::tile_surface(MeshSurface& s, float metres) {
    s.uvs.resize(s.vertices.size());
    for (size_t v = 0; v < s.vertices.size(); ++v) {
        const Vec3 a = glm::abs(s.normals[v]), q = s.vertices[v] / metres;
        s.uvs[v] = a.x >= a.y && a.x >= a.z ? Vec2(q.z, -q.y) : a.y >= a.z ? Vec2(q.x, q.z) : Vec2(q.x, -q.y);
    }
    // Tangents follow the direction of the texture coordinates, so they come after the loop.
    MeshBuilder::generate_tangents(s);
}

std::shared_ptr<Texture> ModelKit::picture(int w, int h, const std::function<Color(int, int)>& texel,
                                           bool alpha) {
    auto img = std::make_shared<Image>();
    img->width = w;
    img->height = h;
    img->channels = alpha ? 4 : 3;
    // Widening `w` first makes the whole product size_t, so a large picture does not overflow int.
    img->pixels.reserve(static_cast<size_t>(w) * h * img->channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = texel(x, y);
            const float channels[] = {c.r, c.g, c.b, c.a};
            // Stops at three channels when there is no alpha. Values are clamped before rounding,
            // so 1.2 gives 255 instead of wrapping, and 0.5 gives 128.
            for (int k = 0; k < img->channels; ++k)
                img->pixels.push_back(
                    static_cast<uint8_t>(std::lround(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f)));
        }
    return std::make_shared<Texture>(img);
}

void ModelKit::mesh(const MaterialRef& m, const Mesh& mesh, const Transform3D& xf) {
    Part& p = part(m);
    // Counted before the branch so that tiled and untiled shapes both add to the total.
    for (size_t i = 0; i < mesh.surface_count(); ++i) p.triangles += mesh.surface(i).indices.size() / 3;
    if (p.tile <= 0.0f) {
        p.builder.append(mesh, xf, m);
        return;
    }
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling; the
    // basis must be invertible.
    const Mat3 normal_basis = glm::transpose(glm::inverse(xf.basis));
    for (size_t i = 0; i < mesh.surface_count(); ++i) {
        // Works on a copy, since the source mesh is const.
        MeshSurface s = mesh.surface(i);
        for (size_t v = 0; v < s.vertices.size(); ++v) {
            // Vertices move before tiling, so the texture is measured in the model's space and
            // runs on evenly from one shape to its neighbour.
            s.vertices[v] = xf.xform(s.vertices[v]);
            s.normals[v] = glm::normalize(normal_basis * s.normals[v]);
        }
        tile_surface(s, p.tile);
        // The vertices are already placed, so an identity transform goes in here; passing `xf`
        // again would move them twice.
        p.builder.append_surface(s, Transform3D(), m);
    }
}

void ModelKit::box(const MaterialRef& m, const Vec3& centre, const Vec3& size, const Mat3& basis) {
    mesh(m, *PrimitiveMesh::box(size), Transform3D(basis, centre));
}

void ModelKit::cylinder(const MaterialRef& m, const Vec3& centre, float r_top, float r_bot, float h,
                        int sides, const Mat3& basis) {
    mesh(m, *PrimitiveMesh::cylinder(r_top, r_bot, h, sides), Transform3D(basis, centre));
}

void ModelKit::rod(const MaterialRef& m, const Vec3& a, const Vec3& b, float r, int sides) {
    const Vec3 d = b - a;
    const float len = glm::length(d);
    // Ends that coincide give no direction to divide out, so nothing is added.
    if (len < 1e-5f) return;
    const Vec3 axis = d / len;
    // Takes unit vectors and gives the shortest turn from the cylinder's y axis to the rod's. The
    // cylinder is then centred on the midpoint of the ends.
    Quat q = glm::rotation(Vec3(0, 1, 0), axis);
    mesh(m, *PrimitiveMesh::cylinder(r, r, len, sides), Transform3D::from_quat(q, (a + b) * 0.5f));
}

void ModelKit::sphere(const MaterialRef& m, const Vec3& centre, float r, float h, int sides, int rings) {
    mesh(m, *PrimitiveMesh::sphere(r, h, sides, rings), Transform3D::translated(centre));
}

void ModelKit::torus(const MaterialRef& m, const Vec3& centre, float r_in, float r_out, const Mat3& basis,
                     int rings, int sides) {
    mesh(m, *PrimitiveMesh::torus(r_in, r_out, rings, sides), Transform3D(basis, centre));
}

void ModelKit::lathe(const MaterialRef& m, const std::vector<Vec2>& profile, int sides,
                     const Transform3D& xf) {
    // One point would divide by zero in v below, and fewer than three sides enclose nothing.
    if (profile.size() < 2 || sides < 3) return;
    MeshSurface s;
    const int rows = static_cast<int>(profile.size());
    for (int j = 0; j < rows; ++j) {
        // One column more than `sides`: the last repeats the first position with u = 1, so the
        // texture does not run backwards across the seam.
        for (int i = 0; i <= sides; ++i) {
            const float a = 2.0f * PI * static_cast<float>(i) / static_cast<float>(sides);
            s.vertices.emplace_back(std::sin(a) * profile[j].x, profile[j].y, std::cos(a) * profile[j].x);
            s.uvs.emplace_back(static_cast<float>(i) / sides, static_cast<float>(j) / (rows - 1));
        }
    }
    const uint32_t stride = static_cast<uint32_t>(sides + 1);
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i < sides; ++i) {
            // With 16 sides the stride is 17, so row 1, side 2 joins vertices 19, 20, 36 and 37.
            // The winding faces outwards for a profile running bottom to top; a reversed one turns
            // inside out.
            const uint32_t a = j * stride + i, b = a + 1, c = a + stride, d = c + 1;
            s.indices.insert(s.indices.end(), {a, b, d, a, d, c});
        }
    MeshBuilder::generate_normals(s);
    mesh(m, *MeshBuilder::from_surface(std::move(s)), xf);
}

void ModelKit::extrude(const MaterialRef& m, const PolygonMesh::Polygon& poly, float z0, float z1,
                       const Transform3D& xf) {
    // A polygon that yields no prism adds nothing.
    if (auto prism = PolygonMesh::extrude(poly, z0, z1)) mesh(m, *prism, xf);
}

// Reads the parts, so it gives 0 after `build` or `build_mesh`; ask before building.
size_t ModelKit::triangles() const {
    size_t n = 0;
    for (const Part& p : _parts) n += p.triangles;
    return n;
}

std::unique_ptr<Node3D> ModelKit::build(const std::string& model_name) {
    auto root = std::make_unique<Node3D>(model_name);
    for (Part& p : _parts)
        root->emplace_child<MeshInstance3D>(model_name + "_" + p.material->resource_name(),
                                            p.builder.build());
    _parts.clear();
    return root;
}

std::shared_ptr<Mesh> ModelKit::build_mesh() {
    MeshBuilder all;
    for (Part& p : _parts) all.append(*p.builder.build());
    _parts.clear();
    return all.build();
}

Generator ModelKit::family(const std::string& name, std::vector<Recipe> recipes) {
    std::vector<std::string> paths;
    for (const Recipe& r : recipes) paths.push_back(r.path);
    // The recipes are captured by value because the generator outlives this call.
    return {name, paths, [recipes](const AssetFolder& folder) {
                bool ok = true;
                for (const Recipe& r : recipes) {
                    ModelKit kit;
                    r.make(kit);
                    // The write stands left of `&&`, so one failure is remembered but the
                    // remaining models are still written.
                    ok = write(folder, r.path, *kit.build(r.name)) && ok;
                }
                return ok;
            }};
}

bool ModelKit::write(const AssetFolder& folder, const std::string& path, const Node3D& root) {
    return GlbWriter::write(folder.path(path), root);
}

}  // namespace kestro::content
