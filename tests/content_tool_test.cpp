/*
 * Checks how the content tool decides what to run and what it reports, then whether the real
 * generators' output can be read and repeated. The first tests use small counting generators that
 * write one-byte files, so runs can be counted exactly. The later ones go through the registry and
 * read each listed output back with the loader that suits its extension. Every run writes under a
 * DataRoot, whose assets folder is also where the game's path lookup finds the files.
 */
#include "tools/assets/content_tool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "engine/assets/gltf_loader.h"
#include "engine/assets/image_loader.h"
#include "engine/scene/mesh_instance_3d.h"
#include "map_fixtures.h"
#include "scripts/height_grid.h"
#include "terrain_content.h"

using namespace kestro;
using namespace kestro::content;

namespace {

// A generator writing `files` (game paths) and counting its runs.
Generator counting(const std::string& name, std::vector<std::string> files, std::atomic<int>& runs,
                   bool ok = true) {
    // The file list is copied into the closure but the counter is held by reference, so it must
    // outlive the generator. It is atomic so that the count stays right if generators run on
    // several threads. The files are written even when `ok` is false.
    return {name, files, [files, &runs, ok](const AssetFolder& folder) {
                ++runs;
                for (const std::string& f : files) Files::write_atomic(folder.path(f), std::string("x"));
                return ok;
            }};
}

}  // namespace

TEST(ContentTool, RunsOnlyGeneratorsWithAMissingFileUnlessForced) {
    fixtures::DataRoot data;
    AssetFolder folder{(data.dir / "assets").string()};
    std::atomic<int> a = 0, b = 0;
    std::vector<Generator> gens = {counting("a", {"assets/x/a1.bin", "assets/x/a2.bin"}, a),
                                   counting("b", {"assets/y/b.bin"}, b)};
    ContentTool::Report first = ContentTool::run(folder, false, 4, gens);
    // Comparing vectors checks the order too: the report lists generators in the order they were
    // passed in.
    EXPECT_EQ(first.written, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Files::exists(data.dir / "assets/x/a2.bin"));

    // One of a's two files gone: a runs again, b does not.
    Files::remove((data.dir / "assets/x/a1.bin").string());
    ContentTool::Report second = ContentTool::run(folder, false, 4, gens);
    EXPECT_EQ(second.written, (std::vector<std::string>{"a"}));
    EXPECT_EQ(second.skipped, (std::vector<std::string>{"b"}));
    // Generator a ran in both calls, b only in the first. The forced run below then raises b to 2
    // although none of its files is missing.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    ContentTool::Report forced = ContentTool::run(folder, true, 4, gens);
    EXPECT_EQ(forced.written.size(), 2u);
    EXPECT_EQ(b, 2);
}

TEST(ContentTool, AFailingGeneratorIsReportedAndTheOthersStillRun) {
    fixtures::DataRoot data;
    AssetFolder folder{(data.dir / "assets").string()};
    std::atomic<int> runs = 0;
    std::vector<Generator> gens;
    // Only g5 returns false, after writing its file like the rest. The return value therefore
    // decides: all 12 run, 11 count as written and one as failed.
    for (int i = 0; i < 12; ++i)
        gens.push_back(counting("g" + std::to_string(i), {"assets/g/" + std::to_string(i)}, runs, i != 5));
    ContentTool::Report r = ContentTool::run(folder, false, 3, gens);
    EXPECT_EQ(runs, 12);
    EXPECT_EQ(r.failed, (std::vector<std::string>{"g5"}));
    EXPECT_EQ(r.written.size(), 11u);
}

TEST(ContentTool, GamePathsLandInTheChosenFolder) {
    AssetFolder folder{"/tmp/out"};
    // The leading "assets/" of a game path is dropped, since the folder itself stands for assets;
    // a path without it lands in the same place.
    EXPECT_EQ(folder.path("assets/sky/day.hdr"), "/tmp/out/sky/day.hdr");
    EXPECT_EQ(folder.path("sky/day.hdr"), "/tmp/out/sky/day.hdr");
}

TEST(ContentTool, RegisteredGeneratorsHaveUniqueNamesAndFiles) {
    std::set<std::string> names, files;
    for (const Generator& g : GeneratorRegistry::all()) {
        // insert().second is false for a duplicate. The file set spans all generators, so two of
        // them can't claim the same output and overwrite each other.
        EXPECT_TRUE(names.insert(g.name).second) << g.name;
        EXPECT_FALSE(g.outputs.empty()) << g.name;
        for (const std::string& f : g.outputs) EXPECT_TRUE(files.insert(f).second) << f;
    }
}

namespace {

std::string extension(const std::string& path) {
    // Takes the last dot and keeps it: "a/b.gltf" gives ".gltf", and a path without a dot gives an
    // empty string, which ends in the failure branch of the test below.
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(dot);
}

}  // namespace

// Everything the tool writes, read back by the reader the game reads it with: height grids by the
// height grid reader, models by the glTF loader, pictures by the image loader, JSON by the JSON reader.
TEST(ContentTool, EveryGeneratedFileReadsBackThroughTheGamesReaders) {
    fixtures::DataRoot data;
    AssetFolder folder{(data.dir / "assets").string()};
    ContentTool::Report r = ContentTool::run(folder, false, 4, GeneratorRegistry::all());
    EXPECT_TRUE(r.failed.empty());
    for (const Generator& g : GeneratorRegistry::all())
        for (const std::string& out : g.outputs) {
            // Existence is checked through the tool's folder, while the readers below start from
            // the game path, so a file has to be found both ways.
            ASSERT_TRUE(Files::exists(folder.path(out))) << out;
            const std::string ext = extension(out);
            if (ext == ".bin") {
                EXPECT_FALSE(HeightGrid::load(out).empty()) << out;
            } else if (ext == ".glb" || ext == ".gltf") {
                auto model = GltfLoader::load(Paths::resolve(out));
                ASSERT_TRUE(model) << out;
                EXPECT_FALSE(fixtures::all_of<MeshInstance3D>(model.get()).empty()) << out;
            } else if (ext == ".png" || ext == ".jpg" || ext == ".hdr") {
                auto img = ImageLoader::load(Paths::resolve(out));
                ASSERT_TRUE(img) << out;
                EXPECT_FALSE(img->empty()) << out;
            } else if (ext == ".json") {
                EXPECT_TRUE(JsonIO::read_file(Paths::resolve(out))) << out;
            } else {
                // An output with a new extension fails here until a branch with its reader is
                // added.
                ADD_FAILURE() << "no reader test for " << out;
            }
        }
}

// Fixed seeds: a second run writes the same bytes.
TEST(ContentTool, TerrainGeneratorsWriteTheSameBytesEveryRun) {
    fixtures::DataRoot a, b;
    fixtures::write_terrain_content(a);
    fixtures::write_terrain_content(b);
    for (const Generator& g : fixtures::terrain_generators())
        for (const std::string& out : g.outputs) {
            // Two roots are alive at once, so the paths are built from each root's own folder and
            // not through the game's lookup.
            AssetFolder fa{(a.dir / "assets").string()}, fb{(b.dir / "assets").string()};
            EXPECT_EQ(Files::read_bytes(fa.path(out)), Files::read_bytes(fb.path(out))) << out;
        }
}
