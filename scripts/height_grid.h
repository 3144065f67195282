#pragma once

#include <string>
#include <vector>

#include "engine/io/files.h"

namespace kestro {

// A terrain's heights in world metres on a regular grid, and the file that holds them: six
// little-endian floats x0, x1, z0, z1, nx, nz, then nx * nz heights row after row (index iz * nx + ix).
// Sample (ix, iz) stands at x0 + ix * (x1 - x0) / nx, z0 + iz * (z1 - z0) / nz, so x1 and z1 lie one step
// past the last sample. A height below -900 marks a sample without data.
class HeightGrid {
public:
    // The header is outside input: counts must be finite, at least 2 and at most this many samples in all.
    static constexpr int MAX_SIDE = 4096;
    static constexpr long long MAX_SAMPLES = static_cast<long long>(MAX_SIDE) * MAX_SIDE;
    static constexpr float NO_DATA_BELOW = -900.0f;
    static constexpr size_t HEADER_BYTES = 24;

    double x0 = 0.0, x1 = 0.0, z0 = 0.0, z1 = 0.0;
    int nx = 0, nz = 0;
    std::vector<float> g;

    // The empty record: no grid at all, ground 0 everywhere.
    bool empty() const { return g.empty(); }

    // The grid of the file at `path` (an asset path); the empty record when the file cannot be opened or
    // its header is refused. Heights past the end of a short file read as 0.
    static HeightGrid load(const std::string& path);
    static HeightGrid parse(const Bytes& bytes);
    // The file's bytes.
    Bytes bytes() const;

    // The height at world (x, z): bilinear within a cell; 0 outside the grid (the last row and column
    // are never a cell's first corner), in a cell touching a no-data sample, and for the empty record.
    double sample(double x, double z) const;

private:
    // Counts from a header float: its integer part, or 0 when it is not finite or out of range.
    static int count_of(float v);
};

}  // namespace kestro
