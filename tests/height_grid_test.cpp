/*
 * Packs height files as raw floats and checks how HeightGrid reads, samples, refuses and writes
 * them back. Most tests hand the bytes from grid_file straight to parse; the short-file test saves
 * them under a data root and goes through load. A small 4 x 4 grid with known heights serves both
 * the sampling and the round-trip test.
 */
#include "scripts/height_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "map_fixtures.h"

using namespace kestro;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// File bytes: six header floats, then the heights as given.
Bytes grid_file(std::vector<float> header, const std::vector<float>& heights) {
    header.insert(header.end(), heights.begin(), heights.end());
    // Four bytes a float, copied as they lie in memory, so the file has the machine's own byte
    // order.
    Bytes out(header.size() * 4);
    std::memcpy(out.data(), header.data(), out.size());
    return out;
}

// 4 x 4 samples 2 m apart from (0, -4): extents of powers of two, so every position below is exact.
// Height 100 + ix + 10 iz; sample (3, 2) has no data and sample (0, 3) is -900, a height.
HeightGrid fixture() {
    std::vector<float> g;
    // Rows run along x and follow each other in z, so sample (ix, iz) lies at iz * 4 + ix.
    for (int iz = 0; iz < 4; ++iz)
        for (int ix = 0; ix < 4; ++ix) g.push_back(100.0f + ix + 10.0f * iz);
    // The two values sit on either side of the no-data limit: -901 counts as missing, -900 does
    // not.
    g[2 * 4 + 3] = -901.0f;
    g[3 * 4 + 0] = -900.0f;
    // The header holds x0, x1, z0, z1, nx, nz. Spacing is extent over count, 8 / 4 = 2 m, so the
    // last column stands at x = 6 and not at x1 = 8.
    return HeightGrid::parse(grid_file({0, 8, -4, 4, 4, 4}, g));
}

}  // namespace

TEST(HeightGrid, SamplesInsideAtTheEdgesAndOutside) {
    const HeightGrid grid = fixture();
    ASSERT_FALSE(grid.empty());
    struct Case {
        double x, z, want;
        const char* why;
    };
    // Worked through: (1, -3) is the middle of cell (0, 0), so (100 + 101 + 110 + 111) / 4 =
    // 105.5. (5.5, -4) is column 2 with weight 0.75, 102 + 0.75. (0, 1) lies halfway between 120
    // and -900, which gives -390.
    const Case cases[] = {
        {0, -4, 100.0, "(x0, z0): cell (0, 0) with weights 0"},
        {1, -3, 105.5, "a cell's centre blends all four corners"},
        {3, -1, 116.5, "cell (1, 1)"},
        {5.5, -4, 102.75, "the last cell of a row"},
        {6, -4, 0.0, "the last column is never a cell's first corner"},
        {1, 2, 0.0, "nor is the last row"},
        {-0.001, -3, 0.0, "just outside: 0, not the edge sample"},
        {1, -4.001, 0.0, "just outside along z"},
        {5, -1, 0.0, "a cell touching a no-data sample drops to 0"},
        {5, 1, 0.0, "so does the next cell along z"},
        {0, 1, -390.0, "-900 itself is a height"},
        {1e300, 0, 0.0, "huge coordinates stay outside"},
        {-1e300, 0, 0.0, "huge negative coordinates too"},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0, "NaN"},
        {0, std::numeric_limits<double>::infinity(), 0.0, "infinity"},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(grid.sample(c.x, c.z), c.want) << c.why;
}

// A header is outside input: anything but finite fields with counts from 2 up to the cap gives the
// empty record (ground 0 everywhere), and never a float-to-int conversion of a NaN or a huge count.
TEST(HeightGrid, RefusesBadHeadersAndTruncatesFractionalCounts) {
    // Enough heights for 4 x 4, so a refusal comes from the header alone; 7 also differs from the
    // 0 an empty grid samples.
    const std::vector<float> heights(16, 7.0f);
    struct Case {
        std::vector<float> header;
        bool empty;
        const char* why;
    };
    // Truncation comes before the minimum of 2, so 1.9 columns become 1 and are refused. 4097 x
    // 4096 is a single column over the cap.
    const Case cases[] = {
        {{0, 8, 0, 8, NaN, 4}, true, "NaN count"},
        {{0, 8, 0, 8, 4, INF}, true, "infinite count"},
        {{0, 8, 0, 8, -4, 4}, true, "negative count"},
        {{0, 8, 0, 8, 1e30f, 4}, true, "huge count"},
        {{0, 8, 0, 8, 3e9f, 3e9f}, true, "counts past an int"},
        {{0, 8, 0, 8, 4097, 4096}, true, "over the cap in all"},
        {{0, 8, 0, 8, 1.9f, 4}, true, "fewer than two columns"},
        {{0, 8, 0, 8, 4, 0.5f}, true, "fewer than two rows"},
        {{NaN, 8, 0, 8, 4, 4}, true, "NaN extent"},
        {{0, 8, 0, INF, 4, 4}, true, "infinite extent"},
        {{0, 8, 0, 8, 4.7f, 4.2f}, false, "fractional counts truncate"},
    };
    for (const Case& c : cases) {
        HeightGrid g = HeightGrid::parse(grid_file(c.header, heights));
        EXPECT_EQ(g.empty(), c.empty) << c.why;
        if (!c.empty) {
            EXPECT_EQ(g.nx, 4);
            EXPECT_EQ(g.nz, 4);
            EXPECT_DOUBLE_EQ(g.sample(1, 1), 7.0);
        }
        EXPECT_EQ(g.sample(1, 1) == 0.0, c.empty) << c.why;
    }
    // The largest grid the cap allows is read, its missing heights as 0.
    HeightGrid big = HeightGrid::parse(grid_file({0, 1, 0, 1, 4096, 4096}, {}));
    // The size follows from the header's counts: the file holds only its 24 header bytes, yet 16
    // 777 216 heights are set up.
    EXPECT_EQ(big.g.size(), static_cast<size_t>(4096) * 4096);
}

TEST(HeightGrid, ShortFilesReadAsZeroAndNothingAfterTheHeightsIsRead) {
    fixtures::DataRoot data;
    // Saves under the data root and loads by the relative path, so each case passes through the
    // file reading too.
    auto write = [&](const std::string& name, const Bytes& bytes) {
        Files::write_atomic(data.file("assets/hf/" + name), bytes);
        return HeightGrid::load("assets/hf/" + name);
    };
    HeightGrid short_heights = write("short.bin", grid_file({0, 4, 0, 4, 4, 4}, {1, 2, 3, 4, 5}));
    ASSERT_EQ(short_heights.g.size(), 16u);
    EXPECT_EQ(short_heights.g[4], 5.0f);
    EXPECT_EQ(short_heights.g[5], 0.0f);
    EXPECT_EQ(short_heights.g[15], 0.0f);

    // The full header is 24 bytes. 18 keep the four extents and only half of nx.
    Bytes header_cut = grid_file({0, 4, 0, 4, 4, 4}, {});
    header_cut.resize(18);  // nz lies past the end: 0, so no grid
    EXPECT_TRUE(write("cut.bin", header_cut).empty());

    Bytes trailing = grid_file({0, 4, 0, 4, 2, 2}, {1, 2, 3, 4, 99, 99});
    HeightGrid t = write("trailing.bin", trailing);
    EXPECT_EQ(t.g, (std::vector<float>{1, 2, 3, 4}));

    EXPECT_TRUE(HeightGrid::load("assets/hf/missing.bin").empty());
    EXPECT_DOUBLE_EQ(HeightGrid().sample(0, 0), 0.0);
}

// Exact comparison is right here: the values stay floats in both directions, and the no-data
// sample has to survive as well.
TEST(HeightGrid, BytesReadBackAsTheSameGrid) {
    const HeightGrid grid = fixture();
    const HeightGrid back = HeightGrid::parse(grid.bytes());
    EXPECT_EQ(back.nx, grid.nx);
    EXPECT_EQ(back.nz, grid.nz);
    EXPECT_EQ(back.x1, grid.x1);
    EXPECT_EQ(back.z0, grid.z0);
    EXPECT_EQ(back.g, grid.g);
}
