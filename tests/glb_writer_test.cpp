/*
 * Builds small scenes in memory, has GlbWriter turn them into a GLB and reads them back with
 * GltfLoader to compare the result with the source nodes. The first test writes straight to a path
 * and checks transforms, geometry, vertex colours and materials. The second encodes to bytes, so
 * that it can compare sizes before saving them itself, then checks that the loaded nodes share a
 * mesh again. Both take their path from a fixtures::DataRoot declared first, so it is destroyed
 * after everything that was loaded.
 */
#include "tools/assets/glb_writer.h"

#include <gtest/gtest.h>

#include "engine/assets/gltf_loader.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "map_fixtures.h"
#include "tools/assets/image_writer.h"

using namespace kestro;
using namespace kestro::content;

namespace {

std::shared_ptr<Mesh> triangle_mesh(std::shared_ptr<Material> m, bool colours) {
    MeshSurface s;
    // The third vertex has different y and z values, so swapped axes or a flipped z would show
    // when it is compared after loading.
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 2}};
    s.uvs = {{0, 0}, {1, 0}, {0, 1}};
    if (colours) s.colors = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
    s.indices = {0, 1, 2};
    s.material = std::move(m);
    return MeshBuilder::from_surface(std::move(s));
}

// Returns the first mesh node with that name, or nullptr. The const_cast only serves all_of; the
// result is const again.
const MeshInstance3D* mesh_node(const Node3D& root, const std::string& name) {
    for (auto* n : fixtures::all_of<MeshInstance3D>(const_cast<Node3D*>(&root)))
        if (n->name() == name) return n;
    return nullptr;
}

}  // namespace

// What the maps rely on from a model: names, the chain of transforms, the geometry and the materials
// survive the trip through the file and the game's own loader.
TEST(GlbWriter, ScenesReadBackThroughTheGltfLoader) {
    fixtures::DataRoot data;
    auto rock = std::make_shared<StandardMaterial>();
    rock->set_resource_name("Granite005A");
    rock->albedo = Color(0.5f, 0.45f, 0.4f);
    rock->roughness = 0.8f;
    auto lamp = std::make_shared<StandardMaterial>();
    lamp->set_resource_name("lamp_glass");
    lamp->emission_enabled = true;
    lamp->emission = Color(1.0f, 0.7f, 0.4f);
    lamp->emission_energy = 3.0f;
    lamp->transparency = Transparency::AlphaScissor;
    lamp->alpha_scissor_threshold = 0.4f;
    lamp->cull = CullMode::Disabled;
    auto painted = std::make_shared<StandardMaterial>();
    painted->set_resource_name("painted");
    auto pixels = std::make_shared<Image>();
    pixels->width = pixels->height = 2;
    pixels->channels = 4;
    // 2 x 2 pixels of 4 channels make the 16 bytes; alpha is 200 like the colours.
    pixels->pixels.assign(16, 200);
    painted->albedo_texture = std::make_shared<Texture>(pixels);

    Node3D root("scene");
    auto* parent = root.emplace_child<Node3D>("Parent");
    // Turned 0.5 rad about y, scaled by 2 and moved. The turn leaves the child's offset (0, 3, 0)
    // upright and the scale doubles it, so Rocky's global origin is (10, 6, -5); losing the parent
    // would leave it at (0, 3, 0).
    parent->set_transform(
        Transform3D(Transform3D::basis_from_euler_yxz(Vec3(0, 0.5f, 0)) * 2.0f, Vec3(10, 0, -5)));
    auto* rocky = parent->emplace_child<MeshInstance3D>("Rocky", triangle_mesh(rock, true));
    rocky->set_position(Vec3(0, 3, 0));
    root.emplace_child<MeshInstance3D>("Lamp", triangle_mesh(lamp, false));
    root.emplace_child<MeshInstance3D>("Painted", triangle_mesh(painted, false));

    const std::string path = data.file("assets/models/t/t.glb");
    ASSERT_TRUE(GlbWriter::write(path, root));
    std::unique_ptr<Node3D> back = GltfLoader::load(path);
    ASSERT_TRUE(back);

    const MeshInstance3D* r = mesh_node(*back, "Rocky");
    ASSERT_TRUE(r && r->mesh());
    // Global transforms are compared, so the check covers the whole chain of parents and not just
    // the node's own position.
    const Transform3D want = rocky->global_transform();
    const Transform3D got = r->global_transform();
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.basis[c][k], want.basis[c][k], 1e-5f);
    EXPECT_NEAR(glm::distance(got.origin, want.origin), 0.0f, 1e-5f);
    const MeshSurface& s = r->mesh()->surface(0);
    ASSERT_EQ(s.vertices.size(), 3u);
    EXPECT_EQ(s.vertices[2], Vec3(0, 1, 2));
    EXPECT_EQ(s.uvs[1], Vec2(1, 0));
    ASSERT_EQ(s.colors.size(), 3u);
    // Green on the second vertex shows both that the colours kept their vertex order and that the
    // channels were not swapped.
    EXPECT_FLOAT_EQ(s.colors[1].g, 1.0f);
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2}));
    auto* rm = dynamic_cast<StandardMaterial*>(s.material.get());
    ASSERT_TRUE(rm);
    EXPECT_EQ(rm->resource_name(), "Granite005A");
    EXPECT_FLOAT_EQ(rm->albedo.g, 0.45f);
    EXPECT_FLOAT_EQ(rm->roughness, 0.8f);

    auto* lm = dynamic_cast<StandardMaterial*>(mesh_node(*back, "Lamp")->mesh()->surface(0).material.get());
    ASSERT_TRUE(lm);
    EXPECT_TRUE(lm->emission_enabled);
    // A glTF emissive factor stops at 1, so a red emission of 1.0 with energy 3 needs the energy
    // carried separately.
    EXPECT_FLOAT_EQ(lm->emission_energy, 3.0f);
    EXPECT_EQ(lm->transparency, Transparency::AlphaScissor);
    EXPECT_FLOAT_EQ(lm->alpha_scissor_threshold, 0.4f);
    EXPECT_EQ(lm->cull, CullMode::Disabled);

    auto* pm =
        dynamic_cast<StandardMaterial*>(mesh_node(*back, "Painted")->mesh()->surface(0).material.get());
    ASSERT_TRUE(pm && pm->albedo_texture);
    EXPECT_EQ(pm->albedo_texture->width(), 2);
    EXPECT_EQ(pm->albedo_texture->image().pixels[0], 200);
}

// A mesh placed many times is stored once, as the loader shares it again.
TEST(GlbWriter, RepeatedMeshesAreStoredOnce) {
    fixtures::DataRoot data;
    auto mesh = triangle_mesh(std::make_shared<StandardMaterial>(), false);
    Node3D root("scene");
    // The same shared mesh goes under 50 nodes that differ only in x, from 0 to 49.
    for (int i = 0; i < 50; ++i) root.emplace_child<MeshInstance3D>("T", mesh)->set_position(Vec3(i, 0, 0));
    Bytes one, many;
    {
        Node3D single("scene");
        single.emplace_child<MeshInstance3D>("T", mesh);
        one = GlbWriter::encode(single);
    }
    many = GlbWriter::encode(root);
    // Allows 200 bytes for each placement, 10 000 in all, on top of the file with a single one.
    EXPECT_LT(many.size(), one.size() + 50 * 200);
    const std::string path = data.file("assets/m.glb");
    ASSERT_TRUE(Files::write_atomic(path, many));
    auto back = GltfLoader::load(path);
    ASSERT_TRUE(back);
    auto nodes = fixtures::all_of<MeshInstance3D>(back.get());
    ASSERT_EQ(nodes.size(), 50u);
    // Compares pointers, not contents: the first and last node must hold the very same mesh
    // object.
    EXPECT_EQ(nodes[0]->mesh(), nodes[49]->mesh());
    // The last node still stands at x = 49, so the children also kept their order.
    EXPECT_FLOAT_EQ(nodes[49]->position().x, 49.0f);
}
