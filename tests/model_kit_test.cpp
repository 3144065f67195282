// The content tool's model kit: materials dressed in surface sets, read back as the game reads models.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/gltf_loader.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "tools/assets/model_kit.h"
#include "tools/assets/surface_painter.h"

using namespace kestro;
using namespace kestro::content;
using kestro::fixtures::all_of;
using kestro::fixtures::DataRoot;

namespace {

// Mean difference per byte of channel `c` of `got` from channel `want_c` of `want` (same size).
float mean_difference(const Image& got, int c, const Image& want, int want_c) {
    double sum = 0.0;
    const size_t n = static_cast<size_t>(got.width) * got.height;
    for (size_t i = 0; i < n; ++i)
        sum += std::abs(int(got.pixels[i * got.channels + c]) - int(want.pixels[i * want.channels + want_c]));
    return static_cast<float>(sum / n);
}

float mean_difference(const Image& got, const Image& want) {
    float sum = 0.0f;
    for (int c = 0; c < want.channels; ++c) sum += mean_difference(got, c, want, c);
    return sum / want.channels;
}

// JPEG's loss on these noisy pictures stays well under this; another set's picture is far above it.
constexpr float JPEG_LOSS = 6.0f;

struct Loaded {
    std::unique_ptr<Node3D> root;
    std::vector<const MeshSurface*> surfaces;
    const MeshSurface* named(const std::string& material) const {
        for (const MeshSurface* s : surfaces)
            if (s->material && s->material->resource_name() == material) return s;
        return nullptr;
    }
};

Loaded write_and_load(ModelKit& kit, const DataRoot& data) {
    const std::string path = data.file("assets/models/kit/kit.glb");
    EXPECT_TRUE(ModelKit::write(AssetFolder{(data.dir / "assets").string()}, "assets/models/kit/kit.glb",
                                *kit.build("kit")));
    Loaded out{GltfLoader::load(path), {}};
    if (out.root)
        for (MeshInstance3D* mi : all_of<MeshInstance3D>(out.root.get()))
            for (const MeshSurface& s : mi->mesh()->surfaces()) out.surfaces.push_back(&s);
    return out;
}

}  // namespace

// A material made from a surface set carries the set's base colour, normal and roughness pictures in
// the model, and the loader maps them as the renderer reads them; its parts repeat at the set's size.
TEST(ModelKit, SurfaceMaterialEmbedsTheSetsPicturesAsTheLoaderReadsThem) {
    const struct {
        const char* set;
        int size;
    } CASES[] = {{"Bricks076A", 128}, {"CorrugatedSteel009", 64}, {"Planks037A", 32}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.set);
        DataRoot data;
        ModelKit kit;
        const Color tint(0.8f, 0.7f, 0.6f);
        const float metres = SurfacePainter::metres(c.set);
        ASSERT_GT(metres, 0.0f);
        // A slab whose front face is exactly one repeat of the set across.
        kit.box(kit.surface("wall", c.set, c.size, tint, 0.25f), Vec3(0, metres / 2, 0),
                Vec3(metres, metres, 0.1f));
        const Loaded model = write_and_load(kit, data);
        ASSERT_TRUE(model.root);
        const MeshSurface* s = model.named("wall");
        ASSERT_NE(s, nullptr);
        const auto* m = dynamic_cast<const StandardMaterial*>(s->material.get());
        ASSERT_NE(m, nullptr);
        const SurfacePictures* want = SurfacePainter::painted(c.set, c.size);
        ASSERT_NE(want, nullptr);

        EXPECT_NEAR(m->albedo.g, tint.g, 1e-4f);
        EXPECT_NEAR(m->metallic, 0.25f, 1e-4f);
        EXPECT_NEAR(m->roughness, 1.0f, 1e-4f);
        ASSERT_TRUE(m->albedo_texture);
        ASSERT_EQ(m->albedo_texture->width(), c.size);
        EXPECT_LT(mean_difference(m->albedo_texture->image(), want->color), JPEG_LOSS);
        ASSERT_TRUE(m->normal_enabled && m->normal_texture);
        EXPECT_LT(mean_difference(m->normal_texture->image(), want->normal), JPEG_LOSS);
        ASSERT_TRUE(m->roughness_texture);
        ASSERT_EQ(m->roughness_texture_channel, TextureChannel::Green);
        const Image& rough = m->roughness_texture->image();
        ASSERT_EQ(rough.channels, 3);
        // glTF's packing, and red the same for a reader of a grey picture.
        EXPECT_LT(mean_difference(rough, 1, want->rough, 0), JPEG_LOSS);
        EXPECT_LT(mean_difference(rough, 0, want->rough, 0), JPEG_LOSS);
        EXPECT_GT(rough.pixel(0, 0).b, 0.97f) << "metalness is the material's factor";
        // Another set's picture is far from this one: the comparisons above see the set.
        EXPECT_GT(
            mean_difference(m->albedo_texture->image(), SurfacePainter::painted("Grass001", c.size)->color),
            3 * JPEG_LOSS);

        // The front face (+z) runs over one repeat each way; the normal map has a tangent frame to follow.
        float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
        for (size_t i = 0; i < s->vertices.size(); ++i)
            if (s->normals[i].z > 0.9f) {
                u0 = std::min(u0, s->uvs[i].x), u1 = std::max(u1, s->uvs[i].x);
                v0 = std::min(v0, s->uvs[i].y), v1 = std::max(v1, s->uvs[i].y);
            }
        EXPECT_NEAR(u1 - u0, 1.0f, 1e-3f);
        EXPECT_NEAR(v1 - v0, 1.0f, 1e-3f);
        ASSERT_EQ(s->tangents.size(), s->vertices.size());
        for (size_t i = 0; i < s->vertices.size(); ++i)
            EXPECT_NEAR(std::abs(glm::dot(Vec3(s->tangents[i]), s->normals[i])), 0.0f, 1e-3f);
    }
}

// Materials of one set share its pictures in the file; a name that is no set stays a plain colour.
TEST(ModelKit, SurfaceMaterialsShareTheirPicturesAndUnknownSetsStayPlain) {
    DataRoot data;
    ModelKit kit;
    kit.box(kit.surface("a", "Metal032", 64), Vec3(0), Vec3(1));
    kit.box(kit.surface("b", "Metal032", 64, Color(0.3f, 0.3f, 0.3f)), Vec3(2, 0, 0), Vec3(1));
    kit.box(kit.surface("c", "NoSuchSet", 64, Color(0.2f, 0.4f, 0.6f)), Vec3(4, 0, 0), Vec3(1));
    const Loaded model = write_and_load(kit, data);
    ASSERT_TRUE(model.root);
    auto material = [&](const char* name) {
        const MeshSurface* s = model.named(name);
        return s ? dynamic_cast<const StandardMaterial*>(s->material.get()) : nullptr;
    };
    ASSERT_TRUE(material("a") && material("b") && material("c"));
    ASSERT_TRUE(material("a")->albedo_texture);
    EXPECT_EQ(material("a")->albedo_texture, material("b")->albedo_texture);
    EXPECT_EQ(material("a")->roughness_texture, material("b")->roughness_texture);
    EXPECT_FALSE(material("c")->albedo_texture);
    EXPECT_FALSE(material("c")->normal_enabled);
    EXPECT_FALSE(material("c")->roughness_texture);
    EXPECT_NEAR(material("c")->albedo.b, 0.6f, 1e-4f);
}
