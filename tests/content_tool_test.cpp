#include "tools/assets/content_tool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "map_fixtures.h"

using namespace kestro;
using namespace kestro::content;

namespace {

// A generator writing `files` (game paths) and counting its runs.
Generator counting(const std::string& name, std::vector<std::string> files, std::atomic<int>& runs,
                   bool ok = true) {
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
    EXPECT_EQ(first.written, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Files::exists(data.dir / "assets/x/a2.bin"));

    // One of a's two files gone: a runs again, b does not.
    Files::remove((data.dir / "assets/x/a1.bin").string());
    ContentTool::Report second = ContentTool::run(folder, false, 4, gens);
    EXPECT_EQ(second.written, (std::vector<std::string>{"a"}));
    EXPECT_EQ(second.skipped, (std::vector<std::string>{"b"}));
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
    for (int i = 0; i < 12; ++i)
        gens.push_back(counting("g" + std::to_string(i), {"assets/g/" + std::to_string(i)}, runs, i != 5));
    ContentTool::Report r = ContentTool::run(folder, false, 3, gens);
    EXPECT_EQ(runs, 12);
    EXPECT_EQ(r.failed, (std::vector<std::string>{"g5"}));
    EXPECT_EQ(r.written.size(), 11u);
}

TEST(ContentTool, GamePathsLandInTheChosenFolder) {
    AssetFolder folder{"/tmp/out"};
    EXPECT_EQ(folder.path("assets/sky/day.hdr"), "/tmp/out/sky/day.hdr");
    EXPECT_EQ(folder.path("sky/day.hdr"), "/tmp/out/sky/day.hdr");
}

TEST(ContentTool, RegisteredGeneratorsHaveUniqueNamesAndFiles) {
    std::set<std::string> names, files;
    for (const Generator& g : GeneratorRegistry::all()) {
        EXPECT_TRUE(names.insert(g.name).second) << g.name;
        EXPECT_FALSE(g.outputs.empty()) << g.name;
        for (const std::string& f : g.outputs) EXPECT_TRUE(files.insert(f).second) << f;
    }
}
