#pragma once

// Asset fixtures for the map tests: a temporary data root, tiny pictures and one-box models.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/io/files.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/math/transform.h"
#include "scripts/maps/maps.h"

namespace kestro::fixtures {

namespace fs = std::filesystem;

// A fresh, empty data root (and user folder) for one test; the map caches start empty too.
struct DataRoot {
    DataRoot() {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("kestro_maps_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir / "assets");
        fs::create_directories(dir / "user");
        ::setenv("KESTRO_DATA", dir.c_str(), 1);
        ::setenv("KESTRO_USER_DIR", (dir / "user").c_str(), 1);
        Paths::reload();
        Maps::clear_caches();
    }
    ~DataRoot() {
        Maps::clear_caches();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& rel) const {
        fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        return p.string();
    }
    fs::path dir;
};

// A 4x4 picture with alpha (billboards, surface sets).
inline void write_png(const std::string& path) {
    std::vector<unsigned char> px(4 * 4 * 4, 200);
    stbi_write_png(path.c_str(), 4, 4, 4, px.data(), 4 * 4);
}

// A small panorama: `top` at the zenith fading to `horizon` at the middle row, `horizon` darkened below.
inline void write_hdr(const std::string& path, const Color& top = Color(0.5f, 0.5f, 0.5f),
                      const Color& horizon = Color(0.5f, 0.5f, 0.5f)) {
    const int w = 32, h = 16;
    std::vector<float> px;
    for (int y = 0; y < h; ++y) {
        float t = std::min(1.0f, static_cast<float>(y) / (h / 2));
        Color c =
            y < h / 2 ? top.lerp(horizon, t) : Color(horizon.r * 0.4f, horizon.g * 0.4f, horizon.b * 0.4f);
        for (int x = 0; x < w; ++x) px.insert(px.end(), {c.r, c.g, c.b});
    }
    stbi_write_hdr(path.c_str(), w, h, 3, px.data());
}

// A binary glTF holding one mesh node: the box from `lo` to `hi`, with a material named `material`.
inline void write_box_glb(const std::string& path, const Vec3& lo, const Vec3& hi,
                          const std::string& material = "fixture") {
    std::vector<float> pos;
    for (int i = 0; i < 8; ++i) {
        pos.push_back(i & 1 ? hi.x : lo.x);
        pos.push_back(i & 2 ? hi.y : lo.y);
        pos.push_back(i & 4 ? hi.z : lo.z);
    }
    const uint16_t idx[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::string bin(reinterpret_cast<const char*>(pos.data()), pos.size() * sizeof(float));
    bin.append(reinterpret_cast<const char*>(idx), sizeof idx);
    while (bin.size() % 4) bin.push_back('\0');
    Json doc = JsonIO::parse(R"({
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Box", "mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96},
                        {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3"},
                      {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}]
    })")
                   .value();
    doc["materials"] = Json::array({Json{{"name", material}}});
    doc["buffers"] = Json::array({Json{{"byteLength", bin.size()}}});
    doc["accessors"][0]["min"] = {lo.x, lo.y, lo.z};
    doc["accessors"][0]["max"] = {hi.x, hi.y, hi.z};
    std::string json = doc.dump();
    while (json.size() % 4) json.push_back(' ');
    auto u32 = [](std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    std::string glb = "glTF";
    u32(glb, 2);
    u32(glb, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    u32(glb, static_cast<uint32_t>(json.size()));
    u32(glb, 0x4E4F534A);
    glb += json;
    u32(glb, static_cast<uint32_t>(bin.size()));
    u32(glb, 0x004E4942);
    glb += bin;
    Files::write_atomic(path, glb);
}

}  // namespace kestro::fixtures
