/*
 * Builds small PNG, JPEG, HDR and glTF files in memory, writes them to a temporary folder and
 * checks what the loaders and caches make of them. The byte helpers feed png_file() and
 * glb_bytes(), which tiny_model() combines into one reference scene; expect_tiny_model() holds the
 * expected result for both its binary and its text form. Tests of malformed input start from a
 * valid file and change one detail, or write a small bad one. The cache tests go through DataRoot,
 * which redirects asset paths by environment variable and has to reload Paths after each change.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/assets/gltf_loader.h"
#include "engine/assets/image_loader.h"
#include "engine/assets/model_cache.h"
#include "engine/assets/texture_cache.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/io/zlib_codec.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"

using namespace kestro;

namespace {

// PNG stores its numbers with the high byte first: 16000 is written as 00 00 3E 80.
void put_u32be(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
// The GLB container stores its numbers with the low byte first: 2 is written as 02 00 00 00.
void put_u32le(Bytes& out, uint32_t v) {
    for (int s = 0; s <= 24; s += 8) out.push_back(uint8_t(v >> s));
}
// Appends the value's bytes as they lie in memory. glTF buffers are little-endian, so the result
// is right on a little-endian machine; T has to be a plain number type.
template <class T>
void put(Bytes& out, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// A real PNG of the given colour type and depth, its rows unfiltered; `extra` chunks go before the
// data (a palette, a transparency table).
Bytes png_file(int w, int h, uint8_t colour_type, uint8_t depth, const Bytes& pixels,
               const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    // The row length comes from the data, so the same code serves every depth: a row of 37 grey
    // pixels at 16 bits is 74 bytes. The pixels must make up h rows of equal length.
    const size_t row = pixels.size() / size_t(h);
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        // Each PNG row begins with a byte naming its filter, so the decoder would misread every
        // row without it.
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pixels.begin() + long(y * row), pixels.begin() + long((y + 1) * row));
    }
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        // The length counts the data alone, without the four type bytes, while the checksum below
        // covers type and data but not the length.
        put_u32be(png, uint32_t(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        put_u32be(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    Bytes ihdr;
    put_u32be(ihdr, uint32_t(w));
    put_u32be(ihdr, uint32_t(h));
    // After depth and colour type come compression, filter method and interlacing, each with its
    // standard value 0.
    ihdr.insert(ihdr.end(), {depth, colour_type, 0, 0, 0});
    chunk("IHDR", ihdr);
    for (const auto& [type, data] : extra) chunk(type, data);
    // All rows form one zlib stream, placed here in a single chunk.
    chunk("IDAT", ZlibCodec::deflate(raw));
    chunk("IEND", {});
    return png;
}

// A real PNG of 8-bit RGBA pixels: the picture used by the loaders below.
Bytes png_bytes(int w, int h, const std::vector<uint8_t>& rgba) {
    // Colour type 6 is RGBA. The other types used in these tests are 0 for grey, 2 for RGB and 3
    // for a palette.
    return png_file(w, h, 6, 8, rgba);
}

// Takes the binary part by value, because it is padded here and the caller's copy has to stay as
// it was. The JSON is padded with spaces, which a parser skips, and the binary part with zeros,
// since GLB chunks must be multiples of four bytes long.
Bytes glb_bytes(const Json& gltf, Bytes bin) {
    std::string text = gltf.dump();
    while (text.size() % 4) text += ' ';
    while (bin.size() % 4) bin.push_back(0);
    Bytes out;
    put_u32le(out, 0x46546C67);  // "glTF"
    put_u32le(out, 2);
    // The total covers the 12-byte header and, for each of the two chunks, 8 bytes of chunk header
    // and the padded content. Padding therefore has to be finished before this line.
    put_u32le(out, uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    put_u32le(out, uint32_t(text.size()));
    put_u32le(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    put_u32le(out, uint32_t(bin.size()));
    put_u32le(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

// A model like the asset props: a body moved up 1 m holding a scaled wheel, a second node sharing
// the wheel's mesh, and an empty marker. The mesh is one right triangle (uvs, indexed) with a
// textured cut-out material. The picture sits in the binary buffer.
struct TinyModel {
    Json gltf;
    Bytes bin;
    // The picture that also lies inside bin, kept separately so that the text form can write it as
    // a file of its own.
    Bytes png;
};

TinyModel tiny_model() {
    Bytes bin;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) put(bin, f);  // 0..36 positions
    for (float f : {0.f, 1.f, 1.f, 1.f, 0.f, 0.f}) put(bin, f);                 // 36..60 uvs
    for (uint16_t i : {uint16_t(0), uint16_t(1), uint16_t(2)}) put(bin, i);     // 60..66 indices
    // Indices end at byte 66; two zero bytes let the picture start at a multiple of four.
    bin.resize(68, 0);
    Bytes png = png_bytes(2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
    // Noted before the picture is appended, as the offset for its buffer view.
    const size_t png_at = bin.size();
    bin.insert(bin.end(), png.begin(), png.end());
    bin.resize((bin.size() + 3) / 4 * 4, 0);
    // The scene lists nodes 0 and 3, so Body and Marker become the roots, with both wheels under
    // Body. Accessor component types are glTF's codes: 5126 for float, 5123 for 16-bit unsigned.
    // Two textures name the same image, which lets a test check that the picture is shared.
    Json g = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0, 3}}}}},
        {"nodes",
         {{{"name", "Body"}, {"translation", {0, 1, 0}}, {"children", {1, 2}}},
          {{"name", "Wheel"}, {"mesh", 0}, {"scale", {2, 2, 2}}, {"translation", {1, 0, 0}}},
          {{"name", "WheelCopy"}, {"mesh", 0}, {"translation", {-3, 0, 0}}},
          {{"name", "Marker"}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}}},
        {"meshes",
         {{{"name", "WheelMesh"},
           {"primitives",
            {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
        {"materials",
         {{{"name", "Rubber"},
           {"pbrMetallicRoughness",
            {{"baseColorFactor", {0.5, 0.25, 1.0, 1.0}},
             {"metallicFactor", 0.0},
             {"roughnessFactor", 0.7},
             {"baseColorTexture", {{"index", 0}}}}},
           {"alphaMode", "MASK"},
           {"alphaCutoff", 0.42},
           {"doubleSided", true}}}},
        {"textures", {{{"source", 0}}, {{"source", 0}}}},
        {"images", {{{"name", "tread"}, {"bufferView", 3}, {"mimeType", "image/png"}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 3},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {1, 1, 0}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}},
          {{"bufferView", 2}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 24}},
          {{"buffer", 0}, {"byteOffset", 60}, {"byteLength", 6}},
          {{"buffer", 0}, {"byteOffset", png_at}, {"byteLength", png.size()}}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
    };
    return {g, bin, png};
}

Bytes tiny_model_glb() {
    TinyModel m = tiny_model();
    return glb_bytes(m.gltf, m.bin);
}

// A folder of its own for each test, removed afterwards.
struct TempDir {
    // Process id, suite and test name keep tests that run at the same time apart. The object has
    // to be made inside a running test, because there is no current test info outside one.
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() / ("kestro_scene_" + std::to_string(::getpid()) + "_" +
                                                         info->test_suite_name() + "_" + info->name());
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // The name may contain subfolders such as prop/prop.bin. The constructor makes just the top
    // folder, so callers count on the write to create the rest.
    std::string write(const std::string& name, const Bytes& data) const {
        std::string at = (path / name).string();
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(Files::write_atomic(at, data));
        return at;
    }
    // Gives the full path without creating anything, which also serves for files that must be
    // missing.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// The same model as a .gltf text file beside its .bin and .png, the layout of the scanned props.
std::string write_tiny_model_gltf(const TempDir& dir) {
    TinyModel m = tiny_model();
    m.gltf["buffers"][0]["uri"] = "prop.bin";
    // An image refers either to a buffer view or to a uri, so the first has to go when the second
    // is set. The view itself stays in the list and is still valid, since prop.bin keeps the
    // picture's bytes.
    m.gltf["images"][0].erase("bufferView");
    m.gltf["images"][0].erase("mimeType");
    m.gltf["images"][0]["uri"] = "tread.png";
    dir.write("prop/prop.bin", m.bin);
    dir.write("prop/tread.png", m.png);
    const std::string text = m.gltf.dump();
    return dir.write("prop/prop_1k.gltf", Bytes(text.begin(), text.end()));
}

// Points the data root at a temporary folder for one test; the caches key on the asset path, and each
// test runs in a process of its own.
struct DataRoot {
    DataRoot() {
        // An empty saved value stands for a variable that was not set, and the destructor then
        // removes it again.
        if (const char* old = std::getenv("KESTRO_DATA")) saved = old;
        setenv("KESTRO_DATA", dir.path.string().c_str(), 1);
        // Paths has to read the variable again after each change; without this, asset paths would
        // still resolve to the earlier root.
        Paths::reload();
    }
    ~DataRoot() {
        if (saved.empty()) {
            unsetenv("KESTRO_DATA");
        } else {
            setenv("KESTRO_DATA", saved.c_str(), 1);
        }
        Paths::reload();
    }
    // Members are destroyed after the destructor's body, so the folder is deleted once Paths has
    // been pointed back.
    TempDir dir;
    std::string saved;
};

void expect_vec_near(const Vec3& a, const Vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// What both file forms of the tiny model must load as.
void expect_tiny_model(Node3D* root) {
    // The loaded root is a holder at the origin, and the scene's two top nodes are its children.
    // An ASSERT that fails in this helper ends the helper but not the test that called it.
    EXPECT_EQ(root->transform().origin, Vec3(0.0f));
    ASSERT_EQ(root->child_count(), 2u);

    auto* wheel = dynamic_cast<MeshInstance3D*>(root->find_by_name("Wheel"));
    auto* copy = dynamic_cast<MeshInstance3D*>(root->find_by_name("WheelCopy"));
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(wheel->parent(), root->find_by_name("Body"));
    EXPECT_EQ(wheel->mesh(), copy->mesh()) << "one glTF mesh, one shared Mesh";
    // Taken through the parent: Body moves up by 1 and Wheel right by 1, which gives (1, 1, 0).
    expect_vec_near(wheel->transform_relative_to(root).origin, {1, 1, 0});
    expect_vec_near(wheel->transform_relative_to(root).scale(), {2, 2, 2});
    auto* marker = root->find_by_name("Marker");
    ASSERT_NE(marker, nullptr);
    // The quaternion (0, 0.7071, 0, 0.7071) has sin and cos of 45 degrees, so it turns by 90
    // degrees about y.
    expect_vec_near(marker->rotation(), {0, PI / 2, 0});

    const Mesh& mesh = *wheel->mesh();
    EXPECT_EQ(mesh.resource_name(), "WheelMesh");
    ASSERT_EQ(mesh.surface_count(), 1u);
    const MeshSurface& s = mesh.surface(0);
    EXPECT_EQ(s.triangle_count(), 1u);
    EXPECT_EQ(s.normals.size(), 3u);  // generated: the file has none
    // The corners (0,0,0), (1,0,0) and (0,1,0) run counter-clockwise seen from +z, so the
    // generated normal points there.
    expect_vec_near(s.normals[0], {0, 0, 1});

    auto mat = std::dynamic_pointer_cast<StandardMaterial>(s.material);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->resource_name(), "Rubber");
    EXPECT_EQ(mat->albedo, Color(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(mat->roughness, 0.7f);
    EXPECT_EQ(mat->transparency, Transparency::AlphaScissor);
    EXPECT_FLOAT_EQ(mat->alpha_scissor_threshold, 0.42f);
    EXPECT_EQ(mat->cull, CullMode::Disabled);
    ASSERT_NE(mat->albedo_texture, nullptr);
    EXPECT_EQ(mat->albedo_texture->width(), 2);
    // The second of the two pixels, blue with alpha 128, which shows that the picture was decoded
    // with its alpha and in the right order.
    EXPECT_EQ(mat->albedo_texture->image().pixel(1, 0), Color(0, 0, 1, 128 / 255.0f));

    // Model bounds through the node chain: the wheel doubled at (1, 1, 0), the copy at (-3, 1, 0).
    auto bounds = root->subtree_bounds();
    ASSERT_TRUE(bounds);
    // The doubled wheel spans (1, 1, 0) to (3, 3, 0) and the copy (-3, 1, 0) to (-2, 2, 0); the
    // box around both is what is expected.
    expect_vec_near(bounds->position, {-3, 1, 0});
    expect_vec_near(bounds->end(), {3, 3, 0});
}

}  // namespace

TEST(GltfLoader, BuildsNamedNodesMeshesAndMaterials) {
    TempDir dir;
    auto root = GltfLoader::load(dir.write("prop.glb", tiny_model_glb()));
    ASSERT_NE(root, nullptr);
    // The root is named after the file, without folder or extension.
    EXPECT_EQ(root->name(), "prop");
    expect_tiny_model(root.get());
}

TEST(GltfLoader, ReadsTextFilesWithTheirBufferAndPictureBeside) {
    TempDir dir;
    auto root = GltfLoader::load(write_tiny_model_gltf(dir));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "prop_1k");
    expect_tiny_model(root.get());
}

TEST(GltfLoader, MaterialFieldsMapOntoTheStandardMaterial) {
    using Check = std::function<void(const StandardMaterial&)>;
    const struct {
        const char* name;
        Json material;
        // The cases give a whole new material, not a change to the tiny model's, so fields they
        // leave out must come from the loader's defaults.
        Check check;
    } CASES[] = {
        {"opaque by default", Json::object(),
         [](const StandardMaterial& m) {
             EXPECT_EQ(m.transparency, Transparency::Disabled);
             EXPECT_EQ(m.cull, CullMode::Back);
             EXPECT_FALSE(m.emission_enabled);
             EXPECT_FLOAT_EQ(m.metallic, 1.0f);  // glTF's default factors
             EXPECT_FLOAT_EQ(m.roughness, 1.0f);
         }},
        {"blend",
         {{"alphaMode", "BLEND"}},
         [](const StandardMaterial& m) { EXPECT_EQ(m.transparency, Transparency::AlphaBlend); }},
        {"emission with strength",
         {{"emissiveFactor", {1.0, 0.5, 0.0}},
          {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 6.0}}}}}},
         [](const StandardMaterial& m) {
             EXPECT_TRUE(m.emission_enabled);
             EXPECT_EQ(m.emission, Color(1.0f, 0.5f, 0.0f));
             EXPECT_FLOAT_EQ(m.emission_energy, 6.0f);
         }},
        {"metal/rough texture",
         {{"pbrMetallicRoughness", {{"metallicRoughnessTexture", {{"index", 0}}}}}},
         [](const StandardMaterial& m) {
             ASSERT_NE(m.roughness_texture, nullptr);
             // glTF packs roughness into green and metalness into blue of one picture, so both
             // slots hold the same texture and differ in the channel read.
             EXPECT_EQ(m.roughness_texture_channel, TextureChannel::Green);
             EXPECT_EQ(m.metallic_texture, m.roughness_texture);
             EXPECT_EQ(m.metallic_texture_channel, TextureChannel::Blue);
         }},
        {"normal and occlusion maps",
         {{"normalTexture", {{"index", 0}, {"scale", 0.5}}}, {"occlusionTexture", {{"index", 0}}}},
         [](const StandardMaterial& m) {
             EXPECT_TRUE(m.normal_enabled);
             EXPECT_FLOAT_EQ(m.normal_strength, 0.5f);
             EXPECT_TRUE(m.ao_enabled);
             EXPECT_NE(m.ao_texture, nullptr);
         }},
        {"two textures of one embedded picture",
         {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
          {"normalTexture", {{"index", 1}}}},
         [](const StandardMaterial& m) {
             ASSERT_TRUE(m.albedo_texture && m.normal_texture);
             EXPECT_EQ(m.albedo_texture->width(), 2);
             // Textures 0 and 1 are separate entries with one source image. The shared pointer
             // shows that the picture is held once and not decoded for each.
             EXPECT_EQ(m.normal_texture->image_ptr(), m.albedo_texture->image_ptr());
         }},
        {"missing texture index",
         {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 7}}}}}},
         [](const StandardMaterial& m) { EXPECT_EQ(m.albedo_texture, nullptr); }},
    };
    TempDir dir;
    for (const auto& c : CASES) {
        TinyModel model = tiny_model();
        model.gltf["materials"][0] = c.material;
        // Each case overwrites the same file, which works because GltfLoader reads it afresh on
        // each call and does not go through the model cache.
        auto root = GltfLoader::load(dir.write("m.glb", glb_bytes(model.gltf, model.bin)));
        ASSERT_NE(root, nullptr) << c.name;
        auto* wheel = dynamic_cast<MeshInstance3D*>(root->find_by_name("Wheel"));
        ASSERT_NE(wheel, nullptr) << c.name;
        auto mat = std::dynamic_pointer_cast<StandardMaterial>(wheel->mesh()->surface_material(0));
        ASSERT_NE(mat, nullptr) << c.name;
        SCOPED_TRACE(c.name);
        c.check(*mat);
    }
}

TEST(GltfLoader, BrokenOrMissingFilesGiveNothing) {
    TempDir dir;
    Bytes good = tiny_model_glb();
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes garbage(300, 0xAB);
    // Valid JSON in a valid container, but the node list is a string where an array belongs.
    Bytes bad_json = glb_bytes(Json::parse(R"({"asset":{"version":"2.0"},"nodes":"oops"})"), {});
    // A well-formed file whose accessor points past the end of its buffer.
    Json overrun = {
        {"asset", {{"version", "2.0"}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
        {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 1000}, {"type", "VEC3"}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteLength", 12}}}},
        {"buffers", {{{"byteLength", 12}}}}};
    // Twelve bytes hold one position of three floats, while the accessor asks for 1000 of them,
    // which is 12000 bytes.
    Bytes twelve(12, 0);
    const struct {
        const char* name;
        Bytes data;
    } BROKEN[] = {{"truncated.glb", truncated},
                  {"garbage.glb", garbage},
                  {"empty.glb", {}},
                  {"bad_json.glb", bad_json},
                  {"text.gltf", Bytes{'{', 'n', 'o'}}};
    for (const auto& c : BROKEN) EXPECT_EQ(GltfLoader::load(dir.write(c.name, c.data)), nullptr) << c.name;

    // The overrun loads, but its unreadable mesh is left out instead of read past the buffer.
    auto root = GltfLoader::load(dir.write("overrun.glb", glb_bytes(overrun, twelve)));
    ASSERT_NE(root, nullptr);
    // The node is still there as a plain child, so the rest of a scene keeps its structure when
    // one mesh cannot be read.
    ASSERT_EQ(root->child_count(), 1u);
    EXPECT_EQ(dynamic_cast<MeshInstance3D*>(root->child(0)), nullptr);

    // A buffer outside the model's folder is not read, even when it exists.
    TinyModel climbing = tiny_model();
    climbing.gltf["buffers"][0]["uri"] = "../outside.bin";
    // The file outside really exists and holds a complete buffer, so a null result cannot come
    // from a file that was not found.
    dir.write("outside.bin", climbing.bin);
    const std::string text = climbing.gltf.dump();
    EXPECT_EQ(GltfLoader::load(dir.write("inner/climb.gltf", Bytes(text.begin(), text.end()))), nullptr);

    EXPECT_EQ(GltfLoader::load(dir / "nothing_here.glb"), nullptr);
    EXPECT_FALSE(GltfLoader::exists(dir / "nothing_here.glb"));
    EXPECT_FALSE(GltfLoader::exists(dir.path.string())) << "a folder is no model";
}

// One triangle whose indices the case writes as it likes (kind, count, bytes).
Bytes triangle_glb(int index_type, uint64_t index_count, const Bytes& index_bytes) {
    // Positions fill bytes 0 to 36 and the index bytes follow. The count goes into the accessor as
    // given and is not matched to the bytes, so a case can claim more indices than it supplies.
    Bytes bin;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) put(bin, f);
    bin.insert(bin.end(), index_bytes.begin(), index_bytes.end());
    Json g = {
        {"asset", {{"version", "2.0"}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
          {{"bufferView", 1}, {"componentType", index_type}, {"count", index_count}, {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", index_bytes.size()}}}},
        {"buffers", {{{"byteLength", bin.size()}}}}};
    return glb_bytes(g, bin);
}

bool has_mesh(const Node3D* root) {
    // A null root counts as no mesh, so a refused file and a file loaded without its mesh give the
    // same answer.
    return root && root->child_count() == 1 && dynamic_cast<const MeshInstance3D*>(root->child(0));
}

TEST(GltfLoader, HostileFilesGiveNothingFastAndWithinBounds) {
    TempDir dir;
    // The tiny model with its picture's view moved past the end of the buffer.
    TinyModel past = tiny_model();
    // An offset of 1 GiB into a buffer of a few hundred bytes; geometry and nodes are left as they
    // were.
    past.gltf["bufferViews"][3]["byteOffset"] = 1u << 30;
    auto root = GltfLoader::load(dir.write("view_past.glb", glb_bytes(past.gltf, past.bin)));
    ASSERT_NE(root, nullptr) << "the model still loads, without its picture";
    auto* wheel = dynamic_cast<MeshInstance3D*>(root->find_child("Wheel", true));
    ASSERT_NE(wheel, nullptr);
    auto mat = std::dynamic_pointer_cast<StandardMaterial>(wheel->mesh()->surface(0).material);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->albedo_texture, nullptr);

    // Node lists that loop or expand without end.
    Json self = {
        {"asset", {{"version", "2.0"}}}, {"scenes", {{{"nodes", {0}}}}}, {"nodes", {{{"children", {0, 0}}}}}};
    Json doubling = {
        {"asset", {{"version", "2.0"}}}, {"scenes", {{{"nodes", {0}}}}}, {"nodes", Json::array()}};
    // Each node lists the next one twice, so node k would appear 2^k times and the last, node 39,
    // about 5.5e11 times. Nothing here loops, so looking for cycles alone would not stop it.
    for (int i = 0; i < 40; ++i)
        doubling["nodes"].push_back(i + 1 < 40 ? Json{{"children", {i + 1, i + 1}}} : Json::object());
    for (const auto& [name, g] : {std::pair{"self.glb", self}, std::pair{"doubling.glb", doubling}})
        EXPECT_EQ(GltfLoader::load(dir.write(name, glb_bytes(g, {}))), nullptr) << name;

    // Indices: read as whole numbers; floats, a wrapping count and too few bytes refuse the mesh.
    Bytes u32;
    for (uint32_t i : {0u, 1u, 2u}) put(u32, i);
    Bytes f32;
    // 1e20 lies far outside the range of a 32-bit index, so it has no meaningful whole-number
    // form.
    for (float f : {0.f, 1.f, 1e20f}) put(f32, f);
    // The well-formed version has to load first. It shows that the refusals below come from the
    // indices and not from the rest of the file.
    EXPECT_TRUE(has_mesh(GltfLoader::load(dir.write("u32.glb", triangle_glb(5125, 3, u32))).get()));
    const struct {
        const char* name;
        int type;
        uint64_t count;
        Bytes bytes;
    } BAD[] = {
        {"float.glb", 5126, 3, f32}, {"wrap.glb", 5125, uint64_t(1) << 62, u32}, {"short.glb", 5125, 4, u32}};
    for (const auto& c : BAD)
        EXPECT_FALSE(
            has_mesh(GltfLoader::load(dir.write(c.name, triangle_glb(c.type, c.count, c.bytes))).get()))
            << c.name;

    // A buffer whose uri names a folder is not read as a file.
    TinyModel folder = tiny_model();
    folder.gltf["buffers"][0]["uri"] = "sub";
    std::filesystem::create_directories(dir.path / "sub");
    const std::string text = folder.gltf.dump();
    EXPECT_EQ(GltfLoader::load(dir.write("folder.gltf", Bytes(text.begin(), text.end()))), nullptr);
}

TEST(ImageLoader, HostilePicturesAreRefusedBeforeDecoding) {
    // A PNG header claiming 16000 x 16000 pixels, with next to no data.
    Bytes huge = png_bytes(1, 1, {1, 2, 3, 4});
    const uint8_t wide[] = {0x00, 0x00, 0x3E, 0x80};  // 16000, big-endian, at IHDR's width and height
    // The width starts at byte 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type
    // come before it. The height follows at 20. At four channels the claimed picture would need
    // 1,024,000,000 bytes.
    std::memcpy(huge.data() + 16, wide, 4);
    std::memcpy(huge.data() + 20, wide, 4);
    EXPECT_FALSE(ImageLoader::decode(huge.data(), huge.size()));

    // A JPEG whose Huffman table claims more than 256 codes.
    Bytes jpeg;
    std::vector<uint8_t> pixels(8 * 8 * 3, 128);
    stbi_write_jpg_to_func(
        [](void* out, void* data, int n) {
            auto* bytes = static_cast<uint8_t*>(data);
            static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + n);
        },
        &jpeg, 8, 8, 3, pixels.data(), 90);
    // The untouched picture decodes, so the failure below is due to the altered table.
    ASSERT_TRUE(ImageLoader::decode(jpeg.data(), jpeg.size()));
    // Starts behind the two-byte start marker and looks for FF C4, which opens a Huffman table.
    size_t dht = 2;
    while (dht + 1 < jpeg.size() && !(jpeg[dht] == 0xFF && jpeg[dht + 1] == 0xC4)) ++dht;
    ASSERT_LT(dht + 21, jpeg.size());
    // After the marker come two length bytes and one table id byte, so the 16 counts of codes per
    // length lie at dht + 5 to dht + 20. Set to 255 each, they add up to 4080.
    for (int k = 1; k <= 16; ++k) jpeg[dht + 4 + k] = 0xFF;  // 16 x 255 codes
    EXPECT_FALSE(ImageLoader::decode(jpeg.data(), jpeg.size()));
}

TEST(ImageLoader, ReadsPngAndJpegAndRejectsJunk) {
    TempDir dir;
    std::string png =
        dir.write("a.png", png_bytes(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0}));
    auto img = ImageLoader::load(png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 2);
    EXPECT_EQ(img->channels, 4);
    EXPECT_FALSE(img->is_hdr());
    // pixel() takes x first and then y: (1, 0) is the second pixel of the file and (0, 1) the
    // third.
    EXPECT_EQ(img->pixel(1, 0), Color(0, 1, 0, 1));
    EXPECT_EQ(img->pixel(0, 1), Color(0, 0, 1, 1));
    EXPECT_TRUE(ImageLoader::probe(png));

    // A JPEG of one flat orange comes back as three channels, within the codec's rounding.
    Bytes jpeg;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), {240, 140, 20});
    stbi_write_jpg_to_func(
        [](void* out, void* data, int n) {
            auto* bytes = static_cast<uint8_t*>(data);
            static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + n);
        },
        &jpeg, 8, 8, 3, pixels.data(), 95);
    auto photo = ImageLoader::load(dir.write("a.jpg", jpeg));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width, 8);
    EXPECT_FALSE(photo->is_hdr());
    const Color c = photo->pixel(3, 4);
    // JPEG is lossy even for a flat colour. 0.03 allows between 7 and 8 of 255 levels.
    EXPECT_NEAR(c.r, 240 / 255.0f, 0.03f);
    EXPECT_NEAR(c.g, 140 / 255.0f, 0.03f);
    EXPECT_NEAR(c.b, 20 / 255.0f, 0.03f);

    std::string junk = dir.write("junk.png", Bytes(64, 7));
    EXPECT_FALSE(ImageLoader::load(junk));
    EXPECT_FALSE(ImageLoader::probe(junk));
    EXPECT_FALSE(ImageLoader::load(dir / "missing.png"));
}

TEST(ImageLoader, ReadsHdrAsLinearFloats) {
    TempDir dir;
    // Radiance RGBE, flat (no run-length) scanline of 1 pixel: (128, 64, 32) with exponent 129 -> 1, 0.5,
    // 0.25.
    std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n";
    Bytes data(header.begin(), header.end());
    // A channel is its mantissa times 2 to the power of exponent - 136. For 129 that is 1 / 128,
    // so 128, 64 and 32 give 1, 0.5 and 0.25.
    data.insert(data.end(), {128, 64, 32, 129});
    auto img = ImageLoader::load(dir.write("sky.hdr", data));
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->is_hdr());
    EXPECT_NEAR(img->pixel(0, 0).r, 1.0f, 1e-5f);
    EXPECT_NEAR(img->pixel(0, 0).g, 0.5f, 1e-5f);
    EXPECT_NEAR(img->pixel(0, 0).b, 0.25f, 1e-5f);
}

TEST(ImageLoader, EveryKindOfPictureDecodesToItsPixels) {
    // The decoder writes straight into the picture's buffer where it can and copies where the result
    // outgrows what the header promised (a transparency table, a palette, 16 bits): each path must
    // come out with the same pixels.
    auto sink = [](void* out, void* data, int n) {
        auto* bytes = static_cast<uint8_t*>(data);
        static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + n);
    };
    const int W = 37, H = 23;  // odd sizes, so rows are not a multiple of any block
    auto ramp = [&](int channels) {
        Bytes px;
        // The i / 5 term shifts the pattern along the picture, so a swapped channel or a slipped
        // row changes the bytes.
        for (int i = 0; i < W * H * channels; ++i) px.push_back(uint8_t((i * 7 + i / 5) & 0xFF));
        return px;
    };
    struct Case {
        const char* name;
        Bytes file;
        int channels;
        Bytes expect;
        // Largest allowed difference per byte: 0 where the format is lossless, more for JPEG and
        // for the reduction from 16 to 8 bits.
        int tolerance;
    };
    std::vector<Case> cases;
    for (int ch = 1; ch <= 4; ++ch) {
        Case c{"png", {}, ch, ramp(ch), 0};
        stbi_write_png_to_func(sink, &c.file, W, H, ch, c.expect.data(), W * ch);
        cases.push_back(std::move(c));
    }
    {
        Case c{"png 1x1", {}, 3, {10, 20, 30}, 0};
        stbi_write_png_to_func(sink, &c.file, 1, 1, 3, c.expect.data(), 3);
        c.expect.resize(3);
        cases.push_back(std::move(c));
    }
    {
        // RGB with a transparency colour: four channels come out of a three-channel header.
        Bytes rgb = ramp(3);
        // The transparent colour is stored as three 16-bit values, here (0, 7, 14). That is the
        // first pixel of the ramp, so at least one pixel comes out with alpha 0.
        Case c{"png tRNS", png_file(W, H, 2, 8, rgb, {{"tRNS", {0, 0, 0, 7, 0, 14}}}), 4, {}, 0};
        for (size_t i = 0; i < rgb.size(); i += 3) {
            c.expect.insert(c.expect.end(), {rgb[i], rgb[i + 1], rgb[i + 2]});
            c.expect.push_back(rgb[i] == 0 && rgb[i + 1] == 7 && rgb[i + 2] == 14 ? 0 : 255);
        }
        cases.push_back(std::move(c));
    }
    {
        // A palette of four colours, the last one half transparent.
        Bytes index;
        for (int i = 0; i < W * H; ++i) index.push_back(uint8_t(i % 4));
        const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
        // The transparency table holds one alpha for each palette entry, in the same order, so
        // index 3 gets 128.
        Case c{"png palette",
               png_file(W, H, 3, 8, index, {{"PLTE", palette}, {"tRNS", {255, 255, 255, 128}}}),
               4,
               {},
               0};
        for (uint8_t k : index) {
            c.expect.insert(c.expect.end(), palette.begin() + k * 3, palette.begin() + k * 3 + 3);
            c.expect.push_back(k == 3 ? 128 : 255);
        }
        cases.push_back(std::move(c));
    }
    {
        // 16-bit grey comes back as its high bytes.
        Bytes wide, high;
        for (int i = 0; i < W * H; ++i) {
            high.push_back(uint8_t(i * 3));
            // High byte first, with a low byte that varies, so reading the wrong half of a sample
            // would show.
            wide.insert(wide.end(), {uint8_t(i * 3), uint8_t(i)});
        }
        cases.push_back({"png 16-bit", png_file(W, H, 0, 16, wide), 1, high, 1});
    }
    {
        Bytes flat;
        for (int i = 0; i < W * H; ++i) flat.insert(flat.end(), {60, 110, 160});
        Case c{"jpeg", {}, 3, flat, 3};
        stbi_write_jpg_to_func(sink, &c.file, W, H, 3, flat.data(), 95);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.channels));
        auto img = ImageLoader::decode(c.file.data(), c.file.size());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->channels, c.channels);
        // The sizes must agree before the loop compares byte by byte.
        ASSERT_EQ(img->pixels.size(), c.expect.size());
        int worst = 0;
        for (size_t i = 0; i < c.expect.size(); ++i)
            worst = std::max(worst, std::abs(img->pixels[i] - c.expect[i]));
        EXPECT_LE(worst, c.tolerance);
    }

    // An HDR picture of many pixels, through the float path.
    std::vector<float> sky;
    // Values run from 0.25 to 10.25 in steps of 1, which includes values above 1 that an 8-bit
    // path would clip.
    for (int i = 0; i < W * H * 3; ++i) sky.push_back(0.25f + float(i % 11));
    Bytes hdr;
    stbi_write_hdr_to_func(sink, &hdr, W, H, 3, sky.data());
    auto img = ImageLoader::decode(hdr.data(), hdr.size());
    ASSERT_TRUE(img);
    ASSERT_EQ(img->hdr_pixels.size(), sky.size());
    // The three channels of an HDR pixel share one exponent, so the error is judged relative to
    // the value. With 10.25 as the largest channel the step is 1/16, and 0.25 is still a whole
    // number of steps.
    for (size_t i = 0; i < sky.size(); ++i) ASSERT_NEAR(img->hdr_pixels[i], sky[i], sky[i] / 64.0f) << i;
}

TEST(TextureCache, LoadsOnceAndRemembersMissingFiles) {
    DataRoot data;
    const std::string path = "assets/t.png";
    data.dir.write(path, png_bytes(1, 1, {1, 2, 3, 4}));
    auto tex = TextureCache::get(path);
    ASSERT_NE(tex, nullptr);
    // The texture reports the asset path it was asked for, not the full path on disk.
    EXPECT_EQ(tex->path(), path);
    // Gone from disk: the cache still serves what it read once.
    std::filesystem::remove_all(data.dir.path / "assets");
    // The same pointer, so a second request neither reads the file nor makes a second texture.
    EXPECT_EQ(TextureCache::get(path), tex);

    // A missing file is remembered as none, and stays none even if it appears later.
    const std::string late = "assets/late.png";
    EXPECT_EQ(TextureCache::get(late), nullptr);
    // contains() is also true for a remembered miss, so it tells that the path was looked up and
    // not that a texture exists.
    EXPECT_TRUE(TextureCache::contains(late));
    data.dir.write(late, png_bytes(1, 1, {1, 2, 3, 4}));
    EXPECT_EQ(TextureCache::get(late), nullptr);

    // Another data root's file under the same asset path is another texture.
    const std::filesystem::path second = data.dir.path / "second";
    data.dir.write("second/" + late, png_bytes(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
    // The variable is changed directly; the DataRoot object still restores the value from before
    // the test when it goes out of scope.
    setenv("KESTRO_DATA", second.c_str(), 1);
    Paths::reload();
    auto other_tex = TextureCache::get(late);
    ASSERT_NE(other_tex, nullptr);
    // Two pixels wide, where the file of that name under the first root is one, so the width tells
    // which file was read.
    EXPECT_EQ(other_tex->width(), 2);
}

TEST(ModelCache, InstancesAreFreshNodesSharingTheCachedMeshes) {
    DataRoot data;
    const std::string path = "assets/models/m.glb";
    data.dir.write(path, tiny_model_glb());
    // A plain pointer to the cache's own scene. Tests read from it and make changes on instances.
    const Node3D* model = ModelCache::get(path);
    ASSERT_NE(model, nullptr);
    auto a = ModelCache::instance(path), b = ModelCache::instance(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    a->find_by_name("Body")->set_position({50, 0, 0});
    EXPECT_EQ(dynamic_cast<const Node3D*>(model->find_child("Body"))->position(), Vec3(0, 1, 0))
        << "moving an instance leaves the cached model alone";
    auto* wa = dynamic_cast<MeshInstance3D*>(a->find_by_name("Wheel"));
    auto* wb = dynamic_cast<MeshInstance3D*>(b->find_by_name("Wheel"));
    ASSERT_TRUE(wa && wb);
    EXPECT_EQ(wa->mesh(), wb->mesh());
    // Nodes are copied for each instance, but the geometry is not: both instances and the cached
    // model point to one mesh.
    EXPECT_EQ(wa->mesh(), dynamic_cast<const MeshInstance3D*>(model->find_child("Wheel"))->mesh());

    std::filesystem::remove_all(data.dir.path / "assets");
    // With the file gone, the cache has to answer from memory with the very same scene.
    EXPECT_EQ(ModelCache::get(path), model);
    EXPECT_EQ(ModelCache::instance("assets/none.glb"), nullptr);
    // As with textures, a model that was not found is remembered as such.
    EXPECT_TRUE(ModelCache::contains("assets/none.glb"));

    // Bounds are measured on the cached scene, so a moved instance does not change them.
    const std::optional<AABB> box = ModelCache::bounds(path);
    ASSERT_TRUE(box);
    // Instance a still has its Body at x = 50, yet the box remains that of the cached scene, from
    // (-3, 1, 0) with size (6, 2, 0).
    EXPECT_EQ(box->position, model->subtree_bounds()->position);
    EXPECT_EQ(box->size, model->subtree_bounds()->size);
    // A missing model gives an empty optional and not a box of zero size, so callers can tell the
    // two apart.
    EXPECT_FALSE(ModelCache::bounds("assets/none.glb"));
}
