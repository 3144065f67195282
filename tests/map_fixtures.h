#pragma once

// Asset fixtures for the map tests: a temporary data root, tiny pictures and one-box models.

#include <unistd.h>

#include <algorithm>
#include <cmath>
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
#include "engine/scene/node_3d.h"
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

// A 4x4 picture with alpha (billboards, surface sets), light grey unless a colour is given.
inline void write_png(const std::string& path, const Color& c = Color(0.784f, 0.784f, 0.784f, 0.784f)) {
    std::vector<unsigned char> px;
    for (int i = 0; i < 16; ++i)
        for (float v : {c.r, c.g, c.b, c.a})
            px.push_back(static_cast<unsigned char>(std::lround(v * 255.0f)));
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

// One primitive of a fixture mesh: triangles (indexed when `indices` is not empty), a named material
// and, when `texture` names a picture beside the model, that picture as its base colour.
struct FixturePrim {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::string material = "fixture";
    std::vector<Vec2> uvs = {};
    std::string texture = "";
};
// A root-level mesh node of a fixture model.
struct FixtureNode {
    std::string name;
    std::vector<FixturePrim> prims;
};

// A binary glTF of the given mesh nodes; equal material names share one material.
inline void write_glb(const std::string& path, const std::vector<FixtureNode>& nodes) {
    std::string bin;
    Json views = Json::array(), accessors = Json::array(), meshes = Json::array(),
         scene_nodes = Json::array();
    Json materials = Json::array(), node_list = Json::array(), images = Json::array(),
         textures = Json::array();
    std::vector<std::string> names;
    auto view = [&](const void* data, size_t bytes) {
        while (bin.size() % 4) bin.push_back('\0');
        views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}});
        bin.append(static_cast<const char*>(data), bytes);
        return views.size() - 1;
    };
    auto material = [&](const FixturePrim& prim) {
        auto it = std::find(names.begin(), names.end(), prim.material);
        if (it != names.end()) return static_cast<size_t>(it - names.begin());
        Json m = {{"name", prim.material}};
        if (!prim.texture.empty()) {
            images.push_back({{"uri", prim.texture}});
            textures.push_back({{"source", images.size() - 1}});
            m["pbrMetallicRoughness"] = {{"baseColorTexture", {{"index", textures.size() - 1}}}};
        }
        materials.push_back(m);
        names.push_back(prim.material);
        return names.size() - 1;
    };
    for (const FixtureNode& node : nodes) {
        Json prims = Json::array();
        for (const FixturePrim& prim : node.prims) {
            Vec3 lo(1e30f), hi(-1e30f);
            for (const Vec3& v : prim.vertices) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
            }
            accessors.push_back(
                {{"bufferView", view(prim.vertices.data(), prim.vertices.size() * sizeof(Vec3))},
                 {"componentType", 5126},
                 {"count", prim.vertices.size()},
                 {"type", "VEC3"},
                 {"min", {lo.x, lo.y, lo.z}},
                 {"max", {hi.x, hi.y, hi.z}}});
            Json p = {{"attributes", {{"POSITION", accessors.size() - 1}}}, {"material", material(prim)}};
            if (!prim.uvs.empty()) {
                accessors.push_back({{"bufferView", view(prim.uvs.data(), prim.uvs.size() * sizeof(Vec2))},
                                     {"componentType", 5126},
                                     {"count", prim.uvs.size()},
                                     {"type", "VEC2"}});
                p["attributes"]["TEXCOORD_0"] = accessors.size() - 1;
            }
            if (!prim.indices.empty()) {
                accessors.push_back(
                    {{"bufferView", view(prim.indices.data(), prim.indices.size() * sizeof(uint32_t))},
                     {"componentType", 5125},
                     {"count", prim.indices.size()},
                     {"type", "SCALAR"}});
                p["indices"] = accessors.size() - 1;
            }
            prims.push_back(p);
        }
        meshes.push_back({{"primitives", prims}});
        node_list.push_back({{"name", node.name}, {"mesh", meshes.size() - 1}});
        scene_nodes.push_back(node_list.size() - 1);
    }
    while (bin.size() % 4) bin.push_back('\0');
    Json doc = {{"asset", {{"version", "2.0"}}},
                {"scene", 0},
                {"scenes", {{{"nodes", scene_nodes}}}},
                {"nodes", node_list},
                {"meshes", meshes},
                {"materials", materials},
                {"bufferViews", views},
                {"accessors", accessors},
                {"buffers", {{{"byteLength", bin.size()}}}}};
    if (!images.empty()) {
        doc["images"] = images;
        doc["textures"] = textures;
    }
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

// The box from `lo` to `hi` as an indexed primitive.
inline FixturePrim box_prim(const Vec3& lo, const Vec3& hi, const std::string& material = "fixture") {
    FixturePrim prim;
    for (int i = 0; i < 8; ++i)
        prim.vertices.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    prim.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    prim.material = material;
    return prim;
}

// A binary glTF holding one mesh node: the box from `lo` to `hi`, with a material named `material`.
inline void write_box_glb(const std::string& path, const Vec3& lo, const Vec3& hi,
                          const std::string& material = "fixture") {
    write_glb(path, {{"Box", {box_prim(lo, hi, material)}}});
}

// Every node of type T at or below `root`, in tree order.
template <class T>
std::vector<T*> all_of(Node* root) {
    std::vector<T*> out;
    if (auto* t = dynamic_cast<T*>(root)) out.push_back(t);
    for (const auto& c : root->children()) {
        auto more = all_of<T>(c.get());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Where every node of a map sits, in tree order: two builds with equal layouts give equal lists.
inline std::vector<Vec3> layout(Node3D* root) {
    std::vector<Vec3> out;
    for (Node3D* n : all_of<Node3D>(root)) out.push_back(n->global_position());
    return out;
}

}  // namespace kestro::fixtures
