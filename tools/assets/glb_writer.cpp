/*
 * Turns a node tree into glTF 2.0, as a binary container or as text with the buffer inlined. The
 * encoder walks the tree depth first; nodes pull in meshes, meshes pull in accessors and
 * materials, and materials pull in textures. Each step appends to a shared JSON array or to the
 * one binary buffer and hands back an index, which the caller stores as its reference. The
 * document is put together after the walk, when the arrays and the buffer are complete.
 */
#include "tools/assets/glb_writer.h"

#include <cstring>
#include <map>

#include "engine/io/base64.h"
#include "engine/io/json_io.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "tools/assets/image_writer.h"

namespace kestro::content {

namespace {

constexpr int FLOAT = 5126;
constexpr int UNSIGNED_INT = 5125;
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr uint32_t CHUNK_BIN = 0x004E4942;
constexpr int EMBEDDED_JPG_QUALITY = 92;

// Good for one encode call: the arrays, the buffer and the index caches keep growing and are not
// reset, so the public functions make a new Encoder per call.
class Encoder {
public:
    Bytes encode(const Node3D& root, bool text) {
        Json scene_nodes = Json::array();
        // The walk must come before doc is built, since it fills the arrays copied there. The
        // root's own transform and mesh are not written, and a child that is not a Node3D is
        // skipped with its whole subtree.
        for (const auto& child : root.children())
            if (auto* n = dynamic_cast<const Node3D*>(child.get())) scene_nodes.push_back(node(*n));
        Json doc = {{"asset", {{"version", "2.0"}, {"generator", "kestro_assets"}}},
                    {"scene", 0},
                    {"scenes", {{{"nodes", scene_nodes}}}},
                    {"nodes", _nodes}};
        put_if(doc, "meshes", _meshes);
        put_if(doc, "materials", _materials);
        put_if(doc, "textures", _textures);
        put_if(doc, "images", _images);
        put_if(doc, "accessors", _accessors);
        put_if(doc, "bufferViews", _views);
        if (_emissive_ext) doc["extensionsUsed"] = {"KHR_materials_emissive_strength"};
        // Padding comes before byteLength is taken, so the declared length equals that of the
        // binary chunk, which GLB wants as a multiple of 4.
        pad(_bin, '\0');
        if (!_bin.empty()) doc["buffers"] = {{{"byteLength", _bin.size()}}};
        if (text) {
            if (!_bin.empty())
                doc["buffers"][0]["uri"] =
                    "data:application/octet-stream;base64," + Base64::encode(Bytes(_bin.begin(), _bin.end()));
            std::string json = doc.dump();
            return Bytes(json.begin(), json.end());
        }
        // The JSON chunk is padded with spaces because zero bytes after the document would not be
        // valid JSON; the binary chunk uses zeros.
        std::string json = doc.dump();
        while (json.size() % 4) json.push_back(' ');
        Bytes out;
        put_u32(out, 0x46546C67);  // "glTF"
        put_u32(out, 2);
        // Total file length: a 12-byte header, then 8 bytes of length and tag before each chunk.
        // With 500 bytes of JSON and 1000 of data it is 12 + 8 + 500 + 8 + 1000 = 1528; without
        // data the second chunk is left out altogether.
        put_u32(out, static_cast<uint32_t>(12 + 8 + json.size() + (_bin.empty() ? 0 : 8 + _bin.size())));
        put_u32(out, static_cast<uint32_t>(json.size()));
        put_u32(out, CHUNK_JSON);
        out.insert(out.end(), json.begin(), json.end());
        if (!_bin.empty()) {
            put_u32(out, static_cast<uint32_t>(_bin.size()));
            put_u32(out, CHUNK_BIN);
            out.insert(out.end(), _bin.begin(), _bin.end());
        }
        return out;
    }

private:
    // The glTF schema asks for at least one entry in these lists, so an empty one is omitted.
    static void put_if(Json& doc, const char* key, const Json& list) {
        if (!list.empty()) doc[key] = list;
    }
    // Writes the low byte first whatever the host's byte order: CHUNK_JSON goes out as 4A 53 4F
    // 4E.
    static void put_u32(Bytes& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    template <class C>
    static void pad(C& c, char with) {
        while (c.size() % 4) c.push_back(static_cast<typename C::value_type>(with));
    }

    size_t view(const void* data, size_t bytes, int target = 0) {
        // Aligns the start of the view, as 4-byte components need: with 10 bytes in _bin the view
        // begins at 12. It must happen before byteOffset is read, and byteLength stays the
        // unpadded size.
        pad(_bin, '\0');
        Json v = {{"buffer", 0}, {"byteOffset", _bin.size()}, {"byteLength", bytes}};
        if (target) v["target"] = target;
        _views.push_back(v);
        const auto* p = static_cast<const uint8_t*>(data);
        _bin.insert(_bin.end(), p, p + bytes);
        return _views.size() - 1;
    }

    // The items are copied as raw memory, so type and component must describe the layout of T
    // exactly. An accessor gets a view of its own and therefore needs no offset.
    template <class T>
    size_t accessor(const std::vector<T>& items, const char* type, int component, bool bounds = false) {
        Json a = {{"bufferView", view(items.data(), items.size() * sizeof(T), 34962)},
                  {"componentType", component},
                  {"count", items.size()},
                  {"type", type}};
        // The compile-time test keeps the Vec3 arithmetic out of the Vec2 and colour
        // instantiations. Bounds are requested for positions, where glTF requires min and max.
        if constexpr (std::is_same_v<T, Vec3>) {
            if (bounds) {
                Vec3 lo(1e30f), hi(-1e30f);
                for (const Vec3& v : items) {
                    lo = glm::min(lo, v);
                    hi = glm::max(hi, v);
                }
                a["min"] = {lo.x, lo.y, lo.z};
                a["max"] = {hi.x, hi.y, hi.z};
            }
        }
        _accessors.push_back(a);
        return _accessors.size() - 1;
    }

    size_t indices(const std::vector<uint32_t>& idx) {
        _accessors.push_back({{"bufferView", view(idx.data(), idx.size() * sizeof(uint32_t), 34963)},
                              {"componentType", UNSIGNED_INT},
                              {"count", idx.size()},
                              {"type", "SCALAR"}});
        return _accessors.size() - 1;
    }

    size_t node(const Node3D& n) {
        Json out = {{"name", n.name()}};
        const Transform3D& t = n.transform();
        // An identity transform is left out, since that is what glTF assumes for a node without a
        // matrix.
        if (t.basis != Mat3(1.0f) || t.origin != Vec3(0.0f)) {
            Mat4 m = t.to_mat4();
            Json cols = Json::array();
            // glTF stores matrices column by column and glm indexes the column first, so the
            // translation lands in items 12 to 14.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) cols.push_back(m[c][r]);
            out["matrix"] = cols;
        }
        if (auto* mi = dynamic_cast<const MeshInstance3D*>(&n); mi && mi->mesh()) out["mesh"] = mesh(*mi);
        // The node takes its slot before its children are visited, because the recursion appends
        // to _nodes too. A node A with children B and C gets 0, then B 1 and C 2. The child list
        // must go through _nodes[index], as out has already been copied.
        const size_t index = _nodes.size();
        _nodes.push_back(out);
        Json kids = Json::array();
        for (const auto& child : n.children())
            if (auto* c = dynamic_cast<const Node3D*>(child.get())) kids.push_back(node(*c));
        if (!kids.empty()) _nodes[index]["children"] = kids;
        return index;
    }

    // Equal meshes with equal materials are written once.
    size_t mesh(const MeshInstance3D& mi) {
        const Mesh& m = *mi.mesh();
        // Equality goes by id, not by content: mesh 7 with material 3 on its first surface and
        // none on its second gives "7/3/-". Two nodes that share a mesh but differ in active
        // materials get separate entries, and the vertex data is written again.
        std::string key = std::to_string(m.id());
        for (size_t i = 0; i < m.surface_count(); ++i) {
            auto mat = mi.active_material(i);
            key += "/" + (mat ? std::to_string(mat->id()) : std::string("-"));
        }
        if (auto it = _mesh_index.find(key); it != _mesh_index.end()) return it->second;
        Json prims = Json::array();
        for (size_t i = 0; i < m.surface_count(); ++i) {
            const MeshSurface& s = m.surface(i);
            // An empty surface would give accessors with no elements and meaningless bounds.
            if (s.vertices.empty()) continue;
            Json attrs = {{"POSITION", accessor(s.vertices, "VEC3", FLOAT, true)}};
            // Attributes of one primitive must have equal counts in glTF, so an array that does
            // not match the positions is dropped, an empty one included.
            if (s.normals.size() == s.vertices.size()) attrs["NORMAL"] = accessor(s.normals, "VEC3", FLOAT);
            if (s.uvs.size() == s.vertices.size()) attrs["TEXCOORD_0"] = accessor(s.uvs, "VEC2", FLOAT);
            if (s.colors.size() == s.vertices.size()) attrs["COLOR_0"] = accessor(s.colors, "VEC4", FLOAT);
            // Primitive types other than Points and Lines are written as 4, glTF's triangles.
            Json p = {{"attributes", attrs},
                      {"mode", s.primitive == PrimitiveType::Points  ? 0
                               : s.primitive == PrimitiveType::Lines ? 1
                                                                     : 4}};
            if (!s.indices.empty()) p["indices"] = indices(s.indices);
            if (auto mat = mi.active_material(i)) p["material"] = material(*mat);
            prims.push_back(p);
        }
        Json out = {{"primitives", prims}};
        if (!m.resource_name().empty()) out["name"] = m.resource_name();
        _meshes.push_back(out);
        return _mesh_index[key] = _meshes.size() - 1;
    }

    // Cached by id, so surfaces sharing a material share one entry. A material that is not a
    // StandardMaterial keeps just its name and two-sidedness.
    size_t material(const Material& base) {
        if (auto it = _material_index.find(base.id()); it != _material_index.end()) return it->second;
        Json out = {{"name", base.resource_name()}};
        if (auto* m = dynamic_cast<const StandardMaterial*>(&base)) {
            Json pbr = {{"baseColorFactor", {m->albedo.r, m->albedo.g, m->albedo.b, m->albedo.a}},
                        {"metallicFactor", m->metallic},
                        {"roughnessFactor", m->roughness}};
            if (auto t = texture(m->albedo_texture)) pbr["baseColorTexture"] = {{"index", *t}};
            if (auto t = texture(m->roughness_texture)) pbr["metallicRoughnessTexture"] = {{"index", *t}};
            out["pbrMetallicRoughness"] = pbr;
            // A disabled map is passed as null, so its picture is neither referenced nor embedded.
            if (auto t = texture(m->normal_enabled ? m->normal_texture : nullptr))
                out["normalTexture"] = {{"index", *t}, {"scale", m->normal_strength}};
            if (auto t = texture(m->ao_enabled ? m->ao_texture : nullptr))
                out["occlusionTexture"] = {{"index", *t}};
            if (m->emission_enabled) {
                out["emissiveFactor"] = {m->emission.r, m->emission.g, m->emission.b};
                // A strength of 1 is the extension's default and needs no entry. Once the
                // extension is used, the flag makes encode list it in extensionsUsed, as glTF
                // requires.
                if (m->emission_energy != 1.0f) {
                    out["extensions"] = {
                        {"KHR_materials_emissive_strength", {{"emissiveStrength", m->emission_energy}}}};
                    _emissive_ext = true;
                }
            }
            // Other transparency modes write no alphaMode, which glTF reads as opaque.
            if (m->transparency == Transparency::AlphaBlend) out["alphaMode"] = "BLEND";
            if (m->transparency == Transparency::AlphaScissor) {
                out["alphaMode"] = "MASK";
                out["alphaCutoff"] = m->alpha_scissor_threshold;
            }
        }
        if (base.cull == CullMode::Disabled) out["doubleSided"] = true;
        _materials.push_back(out);
        return _material_index[base.id()] = _materials.size() - 1;
    }

    // Gives nothing for a null texture or a picture that cannot be encoded; the material then
    // omits that slot and the export goes on.
    std::optional<size_t> texture(const std::shared_ptr<Texture>& tex) {
        if (!tex) return std::nullopt;
        if (auto it = _texture_index.find(tex->id()); it != _texture_index.end()) return it->second;
        Json image;
        if (!tex->path().empty()) {
            image = {{"uri", tex->path()}};
        } else {
            // Opaque pictures as JPEG: a fraction of the size, and quicker to decode on load.
            const bool opaque = !tex->image().has_alpha();
            Bytes bytes = opaque ? ImageWriter::jpg_bytes(tex->image(), EMBEDDED_JPG_QUALITY)
                                 : ImageWriter::png_bytes(tex->image());
            // ImageWriter returns no bytes for an HDR picture or one whose pixel count does not
            // fit its size. Leaving before the pushes keeps _images and _textures in step.
            if (bytes.empty()) return std::nullopt;
            image = {{"bufferView", view(bytes.data(), bytes.size())},
                     {"mimeType", opaque ? "image/jpeg" : "image/png"}};
        }
        if (!tex->resource_name().empty()) image["name"] = tex->resource_name();
        _images.push_back(image);
        _textures.push_back({{"source", _images.size() - 1}});
        return _texture_index[tex->id()] = _textures.size() - 1;
    }

    std::string _bin;
    Json _nodes = Json::array(), _meshes = Json::array(), _materials = Json::array(),
         _textures = Json::array(), _images = Json::array(), _accessors = Json::array(),
         _views = Json::array();
    // Indices into the arrays above; they stay valid because entries are appended and never
    // removed or reordered.
    std::map<std::string, size_t> _mesh_index;
    std::map<uint64_t, size_t> _material_index, _texture_index;
    bool _emissive_ext = false;
};

}  // namespace

Bytes GlbWriter::encode(const Node3D& root) {
    return Encoder().encode(root, false);
}

Bytes GlbWriter::encode_text(const Node3D& root) {
    return Encoder().encode(root, true);
}

bool GlbWriter::write(const std::string& path, const Node3D& root) {
    // The length test comes first because size() - 5 would wrap around on a shorter path. The
    // comparison is case-sensitive, so ".GLTF" gives binary.
    const bool text = path.size() >= 5 && path.compare(path.size() - 5, 5, ".gltf") == 0;
    return Files::write_atomic(path, text ? encode_text(root) : encode(root));
}

}  // namespace kestro::content
