/*
 * Turns the bytes of a height file into a grid and back, and answers height queries by blending
 * four neighbouring samples. load runs parse twice, first on the header alone to learn how many
 * heights to read, then on header and heights together. A refused header gives an empty grid, for
 * which sample returns 0.
 */
#include "scripts/height_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/io/paths.h"

namespace kestro {

namespace {

float read_float(const uint8_t* p) {
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void put_float(Bytes& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// `count` floats from `bytes` at `offset`; whatever lies past the end reads as 0.
std::vector<float> floats_at(const Bytes& bytes, size_t offset, size_t count) {
    std::vector<float> out(count, 0.0f);
    // The size test keeps the unsigned subtraction from wrapping, and a cut last float is dropped:
    // 30 bytes at offset 24 hold one float.
    const size_t have = bytes.size() > offset ? (bytes.size() - offset) / 4 : 0;
    for (size_t i = 0; i < std::min(count, have); ++i) out[i] = read_float(bytes.data() + offset + 4 * i);
    return out;
}

}  // namespace

int HeightGrid::count_of(float v) {
    // Tested in double before the conversion: a NaN or huge float never reaches the cast.
    const double d = std::trunc(static_cast<double>(v));
    return std::isfinite(d) && d >= 0.0 && d <= static_cast<double>(MAX_SAMPLES) ? static_cast<int>(d) : 0;
}

HeightGrid HeightGrid::parse(const Bytes& bytes) {
    const std::vector<float> head = floats_at(bytes, 0, 6);
    for (float v : head)
        if (!std::isfinite(v)) return {};
    HeightGrid grid;
    grid.nx = count_of(head[4]);
    grid.nz = count_of(head[5]);
    // A header cut short also ends here, since its missing counts read as 0. The product is taken
    // in 64 bits because each count alone may reach 16,777,216: 8192 by 2048 just passes, 5000 by
    // 5000 is refused.
    if (grid.nx < 2 || grid.nz < 2 || static_cast<long long>(grid.nx) * grid.nz > MAX_SAMPLES) return {};
    grid.x0 = head[0];
    grid.x1 = head[1];
    grid.z0 = head[2];
    grid.z1 = head[3];
    grid.g = floats_at(bytes, HEADER_BYTES, static_cast<size_t>(grid.nx) * grid.nz);
    return grid;
}

HeightGrid HeightGrid::load(const std::string& path) {
    // Only the header and the heights it promises are read: nothing after them, never more than the cap.
    std::ifstream in(Paths::resolve(path), std::ios::binary);
    if (!in) return {};
    Bytes bytes(HEADER_BYTES);
    in.read(reinterpret_cast<char*>(bytes.data()), HEADER_BYTES);
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    HeightGrid head = parse(bytes);
    if (head.nx < 2) return {};
    const size_t want = 4 * static_cast<size_t>(head.nx) * head.nz;
    bytes.resize(HEADER_BYTES + want);
    in.read(reinterpret_cast<char*>(bytes.data() + HEADER_BYTES), static_cast<std::streamsize>(want));
    // Trimmed to what was read, so parse gives 0 for a height cut in the middle instead of mixing
    // its bytes with padding.
    bytes.resize(HEADER_BYTES + static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return parse(bytes);
}

Bytes HeightGrid::bytes() const {
    Bytes out;
    out.reserve(HEADER_BYTES + 4 * g.size());
    for (double v : {x0, x1, z0, z1, double(nx), double(nz)}) put_float(out, static_cast<float>(v));
    for (float h : g) put_float(out, h);
    return out;
}

double HeightGrid::sample(double x, double z) const {
    if (empty()) return 0.0;
    // Position in steps from the first sample: with x0 = 0, x1 = 100 and nx = 10, x = 25 gives
    // 2.5, halfway between columns 2 and 3. A cell also needs the next column and row, hence the
    // limits nx - 1 and nz - 1 below.
    const double fx = (x - x0) / (x1 - x0) * nx;
    const double fz = (z - z0) / (z1 - z0) * nz;
    // Range and finiteness in double first, so the floor below always fits an int.
    if (!(fx >= 0.0 && fz >= 0.0 && fx < nx - 1 && fz < nz - 1)) return 0.0;
    const int ix = static_cast<int>(std::floor(fx));
    const int iz = static_cast<int>(std::floor(fz));
    const size_t i = static_cast<size_t>(iz) * nx + ix;
    const double a = g[i], b = g[i + 1], c = g[i + nx], d = g[i + nx + 1];
    // One marker corner voids the cell, as blending it in would pull the height far down.
    if (std::min({a, b, c, d}) < NO_DATA_BELOW) return 0.0;
    const double tx = std::clamp(fx - ix, 0.0, 1.0);
    const double tz = std::clamp(fz - iz, 0.0, 1.0);
    // Along x on both rows, then along z: corners 10, 20, 30, 40 with tx = 0.5 and tz = 0.25 give
    // 15 and 35, then 20.
    const double top = a + (b - a) * tx;
    const double bottom = c + (d - c) * tx;
    return top + (bottom - top) * tz;
}

}  // namespace kestro
