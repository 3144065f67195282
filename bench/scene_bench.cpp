/*
 * Times CPU-side scene and asset work with no window or renderer: building and freeing a
 * 10,000-box tree, walking its bounds, generating a torus and decoding pictures. The build and
 * bounds benchmarks share one box builder, so both see the same grid. Inputs that are not under
 * test are prepared before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/assets/image_loader.h"
#include "engine/io/files.h"

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "tools/assets/image_writer.h"

using namespace kestro;

namespace {
constexpr int BOX_COUNT = 10000;

// Columns run along x, 100 to a row, and rows along z, both 2 m apart; height cycles through seven
// steps. Box 9999 lands at (198, 1.5, 198).
Vec3 grid_position(int i) {
    return Vec3(float(i % 100) * 2.0f, float(i % 7) * 0.5f, float(i / 100) * 2.0f);
}

// The map kit's way: every box gets a primitive mesh of its own size and a shared material.
std::unique_ptr<Node3D> build_boxes(bool shared_mesh) {
    auto root = std::make_unique<Node3D>("root");
    auto material = std::make_shared<StandardMaterial>();
    auto shared = PrimitiveMesh::box({1, 1, 1});
    for (int i = 0; i < BOX_COUNT; ++i) {
        // Without sharing, widths cycle through five values, 1.0 to 1.4, so box 7 is 1.2 wide.
        auto mesh = shared_mesh ? shared : PrimitiveMesh::box({1.0f + (i % 5) * 0.1f, 1, 1});
        auto* node = root->emplace_child<MeshInstance3D>("box", mesh);
        node->set_position(grid_position(i));
        node->set_material_override(material);
    }
    return root;
}
}  // namespace

static void BM_SceneBuild10kBoxNodes(benchmark::State& state) {
    // The returned tree dies at the end of the statement, so each iteration also pays for freeing
    // all its nodes.
    for (auto _ : state) benchmark::DoNotOptimize(build_boxes(state.range(0) != 0));
    state.SetLabel(state.range(0) ? "one shared mesh" : "a mesh per box");
}
BENCHMARK(BM_SceneBuild10kBoxNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// World bounds of a whole 10,000-node map: one walk with the accumulated transform.
static void BM_SceneWorldBounds10k(benchmark::State& state) {
    auto root = build_boxes(false);
    for (auto _ : state) benchmark::DoNotOptimize(root->world_bounds());
}
BENCHMARK(BM_SceneWorldBounds10k)->Unit(benchmark::kMicrosecond);

// The gate ring: 28 rings of 10 segments.
static void BM_SceneTorusMesh(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PrimitiveMesh::torus(2.48f, 2.72f, 28, 10));
}
BENCHMARK(BM_SceneTorusMesh)->Unit(benchmark::kMicrosecond);

// A 2048-square picture (a surface set's size on disk) decoded from memory: 0 PNG, 1 JPEG, 2 HDR.
static void BM_ImageDecode(benchmark::State& state) {
    const int kind = int(state.range(0));
    constexpr int SIZE = 2048;
    Image img;
    img.width = img.height = SIZE;
    img.channels = 3;
    if (kind == 2) {
        for (int i = 0; i < SIZE * SIZE * 3; ++i) img.hdr_pixels.push_back(float(i % 1531) / 97.0f);
    } else {
        // The i / 4099 term shifts the byte ramp by one every 4099 values, so the pattern does not
        // simply repeat every 256.
        for (int i = 0; i < SIZE * SIZE * 3; ++i) img.pixels.push_back(uint8_t((i * 7 + i / 4099) & 0xFF));
    }
    const auto path =
        (std::filesystem::temp_directory_path() / ("kestro_bench_decode." + std::to_string(kind))).string();
    const bool written = kind == 0   ? content::ImageWriter::png(path, img)
                         : kind == 1 ? content::ImageWriter::jpg(path, img)
                                     : content::ImageWriter::hdr(path, img);
    // The file is read back and removed before the check, so the skip path leaves nothing behind
    // and the loop touches no disk.
    const auto bytes = Files::read_bytes(path);
    std::filesystem::remove(path);
    if (!written || !bytes) {
        state.SkipWithError("no picture written");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ImageLoader::decode(bytes->data(), bytes->size()));
}
BENCHMARK(BM_ImageDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
