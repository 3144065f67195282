/*
 * Reads a glTF model through tinygltf and rebuilds it as a tree of engine nodes with meshes,
 * materials and textures. `GltfLoader::load` reads the bytes, parses them with its own picture and
 * file callbacks, then hands the parsed model to `Converter`, which walks the node graph from the
 * scene roots and makes meshes, materials and textures on first use. Pictures held in buffer views
 * are decoded on several threads before that walk starts. Indices and offsets from the file are
 * checked before use: a bad mesh part, picture or reference is left out, while a looping or
 * exploding node graph rejects the whole file.
 */
#include "engine/assets/gltf_loader.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NOEXCEPTION
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/assets/image_loader.h"
#include "engine/core/log.h"
#include "engine/io/files.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"

namespace kestro {

namespace {

// Bounds the recursion of `make_node`. The roots are at depth 0 and depth 256 is still built; a
// node below that is left out with its subtree, while the rest of the model loads.
constexpr int MAX_NODE_DEPTH = 256;
// Node lists may share children: a file of a few bytes could otherwise expand without end.
constexpr size_t MAX_NODES_MADE = 100000;
// A referenced buffer or picture file larger than this is not read.
constexpr uint64_t MAX_REFERENCED_FILE = uint64_t(512) << 20;

// Copies a decoded 8-bit picture into the library's image record. On a failed decode, or an HDR
// picture whose pixels are not 8-bit, the record stays untouched, and `Converter::picture` later
// recognises that by its sizes and pixel count not matching.
void fill_image(tinygltf::Image* image, const uint8_t* bytes, size_t size) {
    std::optional<Image> img = ImageLoader::decode(bytes, size);
    if (!img || img->is_hdr()) return;
    image->width = img->width;
    image->height = img->height;
    image->component = img->channels;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(img->pixels);
}

// Pictures are decoded by our own loader into RGBA; a picture that fails leaves the texture out.
// A picture inside a buffer view is left for the converter, which checks the view against its
// buffer first: the library hands its decoder an unchecked pointer.
bool decode_image(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                  const unsigned char* bytes, int size, void*) {
    // A negative `bufferView` means the picture came from a uri, embedded or in a separate file.
    // The result is true even when decoding failed, because false would make the library reject
    // the whole model for one bad picture.
    if (image->bufferView < 0 && size > 0) fill_image(image, bytes, static_cast<size_t>(size));
    return true;
}

// The bytes of a buffer view, or nothing when any part of it lies outside its buffer.
std::optional<std::pair<const uint8_t*, size_t>> view_bytes(const tinygltf::Model& m, int view_index) {
    if (view_index < 0 || view_index >= int(m.bufferViews.size())) return std::nullopt;
    const tinygltf::BufferView& view = m.bufferViews[view_index];
    if (view.buffer < 0 || view.buffer >= int(m.buffers.size())) return std::nullopt;
    const std::vector<unsigned char>& data = m.buffers[view.buffer].data;
    // The offset is compared first so that the subtraction cannot wrap. With 100 bytes of data and
    // an offset of 90, a length of 10 passes and 11 does not.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return std::nullopt;
    return std::make_pair(data.data() + view.byteOffset, view.byteLength);
}

// Zero marks a component kind that is not read here; `read_accessor` takes it as a reason to
// return nothing.
size_t component_size(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_INT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

// One component as a float; integer kinds are scaled to 0..1 (or -1..1) when normalised.
float read_component(const uint8_t* p, int type, bool normalized) {
    // The argument `v` carries just the type to read; its value is overwritten. The copy goes
    // through memcpy because `p` may be unaligned for that type. Signed kinds have one value more
    // on the negative side, hence the clamp: a normalised byte of -128 gives -128 / 127 = -1.008,
    // which becomes -1.
    auto get = [&](auto v, float scale) {
        std::memcpy(&v, p, sizeof v);
        return normalized ? std::max(float(v) / scale, -1.0f) : float(v);
    };
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return get(int8_t{}, 127.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return get(uint8_t{}, 255.0f);
        case TINYGLTF_COMPONENT_TYPE_SHORT:
            return get(int16_t{}, 32767.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return get(uint16_t{}, 65535.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
            return get(uint32_t{}, 4294967295.0f);
        case TINYGLTF_COMPONENT_TYPE_INT:
            return get(int32_t{}, 2147483647.0f);
        // Floats land here and ignore `normalized`. Unknown kinds do not arrive, since
        // `read_accessor` has already refused those whose size is 0.
        default: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
    }
}

// An accessor's elements as up to four floats each; empty when any part of it lies outside its
// buffer (a broken file must not read past the end).
std::vector<std::array<float, 4>> read_accessor(const tinygltf::Model& m, int index) {
    std::vector<std::array<float, 4>> out;
    if (index < 0 || index >= int(m.accessors.size())) return out;
    const tinygltf::Accessor& a = m.accessors[index];
    if (a.bufferView < 0 || a.bufferView >= int(m.bufferViews.size())) return out;
    const tinygltf::BufferView& view = m.bufferViews[a.bufferView];
    if (view.buffer < 0 || view.buffer >= int(m.buffers.size())) return out;
    const std::vector<unsigned char>& data = m.buffers[view.buffer].data;
    const int comps = tinygltf::GetNumComponentsInType(a.type);
    const size_t csize = component_size(a.componentType);
    if (comps < 1 || comps > 4 || csize == 0 || a.count == 0) return out;
    const size_t elem = csize * comps;
    // A stride of 0 in the file means tightly packed elements. A stride smaller than one element
    // is refused below, since neighbours would overlap.
    const size_t stride = view.byteStride ? view.byteStride : elem;
    if (stride < elem || view.byteOffset > data.size() || a.byteOffset > data.size() - view.byteOffset)
        return out;
    const size_t start = view.byteOffset + a.byteOffset;
    // Counted without overflow: a huge count must fail the check, not wrap past it.
    const size_t room =
        std::min(data.size() - start, view.byteLength >= a.byteOffset ? view.byteLength - a.byteOffset : 0);
    // The last element needs just its own bytes, not a full stride. With 48 bytes of room, 12-byte
    // elements and a stride of 32, (48 - 12) / 32 = 1, so a count of 2 passes (it ends at byte 44)
    // and 3 fails. Testing `room < elem` first keeps the subtraction from wrapping, and `count -
    // 1` relies on the zero count having been refused above.
    if (room < elem || a.count - 1 > (room - elem) / stride) return out;
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        const uint8_t* p = data.data() + start + i * stride;
        // Components the accessor lacks keep these defaults. The 1 in the last place matters for
        // `COLOR_0` with three components: the vertex colour comes out opaque.
        std::array<float, 4> v = {0, 0, 0, 1};
        for (int c = 0; c < comps; ++c) v[c] = read_component(p + c * csize, a.componentType, a.normalized);
        out[i] = v;
    }
    return out;
}

// Indices are whole numbers of an unsigned kind, read as such (through a float they would lose
// precision above 2^24); any other kind is a broken file.
std::vector<uint32_t> read_indices(const tinygltf::Model& m, int index) {
    std::vector<uint32_t> out;
    if (index < 0 || index >= int(m.accessors.size())) return out;
    const tinygltf::Accessor& a = m.accessors[index];
    const int type = a.componentType;
    if (a.type != TINYGLTF_TYPE_SCALAR ||
        (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        return out;
    auto view = view_bytes(m, a.bufferView);
    const size_t csize = component_size(type);
    if (!view || a.count == 0) return out;
    const size_t stride =
        m.bufferViews[a.bufferView].byteStride ? m.bufferViews[a.bufferView].byteStride : csize;
    // Same bounds rule as in `read_accessor`, but counted within the view, which `view_bytes` has
    // already placed inside its buffer.
    if (stride < csize || a.byteOffset > view->second) return out;
    const size_t room = view->second - a.byteOffset;
    if (room < csize || a.count - 1 > (room - csize) / stride) return out;
    out.resize(a.count);
    const uint8_t* base = view->first + a.byteOffset;
    for (size_t i = 0; i < a.count; ++i) {
        const uint8_t* p = base + i * stride;
        // The narrower kinds are widened to 32 bits, and memcpy is used for the multi-byte ones
        // because the file does not have to align them for this machine.
        uint32_t v = 0;
        if (csize == 1) {
            v = *p;
        } else if (csize == 2) {
            uint16_t h;
            std::memcpy(&h, p, 2);
            v = h;
        } else {
            std::memcpy(&v, p, 4);
        }
        out[i] = v;
    }
    return out;
}

// The pictures stored in the file's own buffer, decoded side by side (a model with a dozen of them
// would otherwise spend most of its load in the decoder); a picture that fails stays empty.
std::vector<tinygltf::Image> decode_embedded(const tinygltf::Model& m) {
    // Sized up front and indexed like `m.images`, so workers fill separate slots without a lock
    // and the vector never reallocates under them. Slots for pictures that came by uri stay empty.
    std::vector<tinygltf::Image> out(m.images.size());
    std::vector<size_t> todo;
    for (size_t i = 0; i < m.images.size(); ++i)
        if (m.images[i].image.empty() && m.images[i].bufferView >= 0) todo.push_back(i);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k = next++; k < todo.size(); k = next++)
            if (auto bytes = view_bytes(m, m.images[todo[k]].bufferView))
                fill_image(&out[todo[k]], bytes->first, bytes->second);
    };
    // The calling thread works too, so one thread fewer is started: 12 pictures on 8 hardware
    // threads give 7 new threads plus the caller. `hardware_concurrency` may report 0, which
    // counts as 1. With nothing to do, no thread starts and `work` returns at once.
    const size_t helpers = std::min<size_t>(todo.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return out;
}

// Strips, fans and loops become plain lists, which is all a surface holds.
void unroll_primitive(int mode, std::vector<uint32_t>& idx, PrimitiveType& type) {
    std::vector<uint32_t> out;
    switch (mode) {
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            // Alternate triangles in a strip run the other way round, so odd ones swap their first
            // two corners to keep one facing: indices 0 1 2 3 become (0 1 2) and (2 1 3). Writing
            // the condition as `i + 2 < size` also keeps short lists from wrapping below zero.
            for (size_t i = 0; i + 2 < idx.size(); ++i) {
                if (i % 2 == 0) {
                    out.insert(out.end(), {idx[i], idx[i + 1], idx[i + 2]});
                } else {
                    out.insert(out.end(), {idx[i + 1], idx[i], idx[i + 2]});
                }
            }
            break;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            // All triangles share the first corner: 0 1 2 3 becomes (0 1 2) and (0 2 3).
            for (size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
            break;
        case TINYGLTF_MODE_LINE_STRIP:
        case TINYGLTF_MODE_LINE_LOOP:
            for (size_t i = 0; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[i], idx[i + 1]});
            // Closes the loop: 0 1 2 gives (0 1), (1 2) and then (2 0). With two points the
            // closing line would just repeat the first one.
            if (mode == TINYGLTF_MODE_LINE_LOOP && idx.size() > 2)
                out.insert(out.end(), {idx.back(), idx[0]});
            break;
        // Modes that are lists already leave both the indices and the type as the caller set them.
        default:
            return;
    }
    idx = std::move(out);
    // The glTF mode numbers put points and lines below `TINYGLTF_MODE_TRIANGLES` and strips and
    // fans above it, so one comparison tells the two families apart.
    type = mode >= TINYGLTF_MODE_TRIANGLES ? PrimitiveType::Triangles : PrimitiveType::Lines;
}

// Turns one parsed file into scene data, sharing each mesh, material and texture between its users.
class Converter {
public:
    // Keeps a reference to the model, which must outlive the converter. Embedded pictures are all
    // decoded here, before any node is made.
    explicit Converter(const tinygltf::Model& m) : _m(m), _embedded(decode_embedded(m)) {}

    // Nothing for a node graph that loops or expands past MAX_NODES_MADE.
    std::unique_ptr<Node3D> scene(const std::string& root_name) {
        auto root = std::make_unique<Node3D>(root_name);
        _on_path.assign(_m.nodes.size(), false);
        for (int n : scene_roots()) {
            if (auto node = make_node(n, 0)) root->add_child(std::move(node));
            // A null node alone is no failure: a bad index or too great a depth also gives null
            // and is skipped. `_broken` is what separates that from a graph that must be rejected.
            if (_broken) return nullptr;
        }
        return root;
    }

    const std::string& error() const { return _error; }

private:
    std::vector<int> scene_roots() const {
        // A file that names no default scene uses its first. An index past the last scene, or a
        // file with no scenes at all, falls through to the search for parentless nodes.
        int s = _m.defaultScene >= 0 ? _m.defaultScene : 0;
        if (s < int(_m.scenes.size())) return _m.scenes[s].nodes;
        // No scene: every node that is nobody's child.
        std::vector<bool> is_child(_m.nodes.size(), false);
        for (const auto& n : _m.nodes)
            for (int c : n.children)
                if (c >= 0 && c < int(is_child.size())) is_child[c] = true;
        std::vector<int> roots;
        for (int i = 0; i < int(is_child.size()); ++i)
            if (!is_child[i]) roots.push_back(i);
        return roots;
    }

    // Builds the node and then its children, depth first. A node reached by two parents is made
    // twice, as separate nodes sharing one mesh through the `_meshes` cache. After a failure
    // `_broken` makes the remaining calls return at once, so the walk unwinds quickly.
    std::unique_ptr<Node3D> make_node(int index, int depth) {
        if (_broken || index < 0 || index >= int(_m.nodes.size()) || depth > MAX_NODE_DEPTH) return nullptr;
        if (_on_path[index]) return fail("node " + std::to_string(index) + " is its own ancestor");
        // Counts nodes made, not nodes in the file. A chain of 17 nodes in which each lists the
        // next one twice would expand to 2^17 - 1 = 131071, past the limit, though no node is its
        // own ancestor.
        if (++_nodes_made > MAX_NODES_MADE)
            return fail("more than " + std::to_string(MAX_NODES_MADE) + " nodes");
        const tinygltf::Node& src = _m.nodes[index];
        std::string name = src.name.empty() ? "Node" + std::to_string(index) : src.name;
        std::unique_ptr<Node3D> node;
        // A node without a mesh, or whose mesh has no usable surface, still becomes a plain node,
        // so its children and its transform are kept.
        if (auto mesh = make_mesh(src.mesh)) {
            node = std::make_unique<MeshInstance3D>(name, mesh);
        } else {
            node = std::make_unique<Node3D>(name);
        }
        node->set_transform(node_transform(src));
        _on_path[index] = true;
        for (int c : src.children) {
            if (auto child = make_node(c, depth + 1)) node->add_child(std::move(child));
        }
        // Cleared on the way back up, so that a sibling branch may use the same node; the flag
        // marks ancestors, not nodes already visited.
        _on_path[index] = false;
        return node;
    }

    // Records the reason and returns a null of the type `make_node` needs, so a caller can stop in
    // one statement. The first reason stays, because `make_node` checks `_broken` before it can
    // fail again.
    std::unique_ptr<Node3D> fail(const std::string& why) {
        _broken = true;
        _error = why;
        return nullptr;
    }

    static Transform3D node_transform(const tinygltf::Node& n) {
        // glTF stores a matrix column by column, so element (column c, row r) sits at c * 4 + r
        // and the translation at 12, 13 and 14. The bottom row is not read. When a matrix is
        // present, the separate rotation, scale and translation are ignored.
        if (n.matrix.size() == 16) {
            Transform3D t;
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r) t.basis[c][r] = float(n.matrix[c * 4 + r]);
            t.origin = Vec3(float(n.matrix[12]), float(n.matrix[13]), float(n.matrix[14]));
            return t;
        }
        // The engine's constructor takes w first, while glTF stores x, y, z, w; that is why
        // element 3 leads below and why (1, 0, 0, 0) is the identity.
        Quat q(1, 0, 0, 0);
        if (n.rotation.size() == 4)
            q = glm::normalize(
                Quat(float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2])));
        Transform3D t = Transform3D::from_quat(q);
        if (n.scale.size() == 3)
            t = t.scaled_local(Vec3(float(n.scale[0]), float(n.scale[1]), float(n.scale[2])));
        // The origin is assigned last, so neither rotation nor scale alters the translation from
        // the file.
        if (n.translation.size() == 3)
            t.origin = Vec3(float(n.translation[0]), float(n.translation[1]), float(n.translation[2]));
        return t;
    }

    std::shared_ptr<Mesh> make_mesh(int index) {
        if (index < 0 || index >= int(_m.meshes.size())) return nullptr;
        if (auto it = _meshes.find(index); it != _meshes.end()) return it->second;
        const tinygltf::Mesh& src = _m.meshes[index];
        auto mesh = std::make_shared<Mesh>();
        mesh->set_resource_name(src.name);
        for (const tinygltf::Primitive& p : src.primitives) {
            if (auto surface = make_surface(p)) mesh->add_surface(std::move(*surface));
        }
        // A mesh with no surface left turns into null, and that null is cached as well, so a
        // broken mesh used by many nodes is converted once. The lookup above therefore tests
        // whether an entry exists, not whether it holds a mesh.
        if (mesh->surface_count() == 0) mesh = nullptr;
        _meshes[index] = mesh;
        return mesh;
    }

    // Converts one primitive, or returns nothing when it has no readable positions or its indices
    // are unusable. The position count becomes the measure for the other attributes and for the
    // index check.
    std::optional<MeshSurface> make_surface(const tinygltf::Primitive& p) {
        auto attr = [&](const char* name) {
            auto it = p.attributes.find(name);
            return it == p.attributes.end() ? std::vector<std::array<float, 4>>{}
                                            : read_accessor(_m, it->second);
        };
        MeshSurface s;
        for (const auto& v : attr("POSITION")) s.vertices.emplace_back(v[0], v[1], v[2]);
        if (s.vertices.empty()) return std::nullopt;
        const size_t n = s.vertices.size();
        // An attribute with the wrong count is dropped rather than misread.
        auto per_vertex = [&](const char* name, auto&& push) {
            auto values = attr(name);
            if (values.size() == n)
                for (const auto& v : values) push(v);
        };
        per_vertex("NORMAL",
                   [&](const auto& v) { s.normals.push_back(safe_normalize(Vec3(v[0], v[1], v[2]))); });
        per_vertex("TANGENT", [&](const auto& v) {
            // The fourth component is a handedness sign, so it is forced to exactly -1 or 1.
            s.tangents.emplace_back(v[0], v[1], v[2], v[3] < 0 ? -1.0f : 1.0f);
        });
        per_vertex("TEXCOORD_0", [&](const auto& v) { s.uvs.emplace_back(v[0], v[1]); });
        per_vertex("COLOR_0", [&](const auto& v) { s.colors.emplace_back(v[0], v[1], v[2], v[3]); });

        s.indices = p.indices >= 0 ? read_indices(_m, p.indices) : std::vector<uint32_t>{};
        // Indices that were declared but could not be read drop the surface; going on without them
        // would join the vertices in storage order and draw a wrong shape.
        if (p.indices >= 0 && s.indices.empty()) return std::nullopt;
        if (s.indices.empty() && p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_LINE &&
            p.mode != TINYGLTF_MODE_POINTS) {
            // Strips, fans and loops without indices get 0, 1, 2 and so on, because
            // `unroll_primitive` works on an index list. Plain lists stay unindexed.
            for (uint32_t i = 0; i < n; ++i) s.indices.push_back(i);
        }
        // Done before unrolling and before normals or tangents are generated, so the later steps
        // see just indices that have a vertex. Unrolling repeats existing indices and adds no new
        // values.
        for (uint32_t i : s.indices)
            if (i >= n) return std::nullopt;
        s.primitive = p.mode == TINYGLTF_MODE_POINTS ? PrimitiveType::Points
                      : p.mode == TINYGLTF_MODE_LINE ? PrimitiveType::Lines
                                                     : PrimitiveType::Triangles;
        unroll_primitive(p.mode, s.indices, s.primitive);
        // Must follow the unrolling: by now the indices form a plain list and the primitive type
        // is final. Normals the file supplied are kept.
        if (s.normals.empty() && s.primitive == PrimitiveType::Triangles) MeshBuilder::generate_normals(s);
        if (s.tangents.empty()) MeshBuilder::generate_tangents(s);
        s.material = make_material(p.material);
        return s;
    }

    std::shared_ptr<Material> make_material(int index) {
        if (index < 0 || index >= int(_m.materials.size())) return nullptr;
        if (auto it = _materials.find(index); it != _materials.end()) return it->second;
        const tinygltf::Material& src = _m.materials[index];
        const auto& pbr = src.pbrMetallicRoughness;
        auto mat = std::make_shared<StandardMaterial>();
        mat->set_resource_name(src.name);
        if (pbr.baseColorFactor.size() == 4)
            mat->albedo = Color(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                                float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3]));
        mat->albedo_texture = make_texture(pbr.baseColorTexture.index);
        mat->metallic = float(pbr.metallicFactor);
        mat->roughness = float(pbr.roughnessFactor);
        // glTF packs both values into one picture, roughness in green and metalness in blue, so
        // the same texture fills both slots with different channels.
        if (auto mr = make_texture(pbr.metallicRoughnessTexture.index)) {
            mat->roughness_texture = mr;
            mat->roughness_texture_channel = TextureChannel::Green;
            mat->metallic_texture = mr;
            mat->metallic_texture_channel = TextureChannel::Blue;
        }
        if ((mat->normal_texture = make_texture(src.normalTexture.index))) {
            mat->normal_enabled = true;
            mat->normal_strength = float(src.normalTexture.scale);
        }
        mat->ao_enabled = (mat->ao_texture = make_texture(src.occlusionTexture.index)) != nullptr;
        if (src.emissiveFactor.size() == 3) {
            mat->emission = Color(float(src.emissiveFactor[0]), float(src.emissiveFactor[1]),
                                  float(src.emissiveFactor[2]));
        }
        mat->emission_texture = make_texture(src.emissiveTexture.index);
        // This extension is read from the raw extension values. A missing or non-numeric strength
        // leaves the material's default energy in place.
        if (auto it = src.extensions.find("KHR_materials_emissive_strength"); it != src.extensions.end()) {
            const tinygltf::Value& strength = it->second.Get("emissiveStrength");
            if (strength.IsNumber()) mat->emission_energy = float(strength.GetNumberAsDouble());
        }
        mat->emission_enabled =
            mat->emission_texture || mat->emission.r > 0 || mat->emission.g > 0 || mat->emission.b > 0;
        // Any other mode, `OPAQUE` included, keeps the material's default transparency. The cutoff
        // has a meaning for `MASK` alone.
        if (src.alphaMode == "BLEND") {
            mat->transparency = Transparency::AlphaBlend;
        } else if (src.alphaMode == "MASK") {
            mat->transparency = Transparency::AlphaScissor;
            mat->alpha_scissor_threshold = float(src.alphaCutoff);
        }
        if (src.doubleSided) mat->cull = CullMode::Disabled;
        // glTF multiplies the base colour by COLOR_0 wherever a primitive has one.
        mat->vertex_color_as_albedo = true;
        _materials[index] = mat;
        return mat;
    }

    // A glTF texture points to an image by index, so two textures may name the same one; they
    // become two `Texture` objects over one shared `Image` from `picture`. A texture whose picture
    // is missing is cached as null and not tried again.
    std::shared_ptr<Texture> make_texture(int index) {
        if (index < 0 || index >= int(_m.textures.size())) return nullptr;
        if (auto it = _textures.find(index); it != _textures.end()) return it->second;
        std::shared_ptr<Texture> tex;
        const int source = _m.textures[index].source;
        if (source >= 0 && source < int(_m.images.size())) {
            if (std::shared_ptr<const Image> img = picture(source)) {
                const tinygltf::Image& stored = _m.images[source];
                tex = std::make_shared<Texture>(img, stored.uri);
                tex->set_resource_name(stored.name.empty() ? stored.uri : stored.name);
            }
        }
        _textures[index] = tex;
        return tex;
    }

    // One picture per image, shared by the textures that use it; null when it did not decode.
    std::shared_ptr<const Image> picture(int source) {
        if (auto it = _pictures.find(source); it != _pictures.end()) return it->second;
        const tinygltf::Image& stored = _m.images[source];
        tinygltf::Image& decoded = _embedded[source];
        // Pictures from a uri were filled in while parsing and sit in the model; those from a
        // buffer view sit in `_embedded` under the same index.
        const tinygltf::Image* src = stored.image.empty() && stored.bufferView >= 0 ? &decoded : &stored;
        // Negative sizes count as 0, which makes the product 0 and rejects the picture below. A 4
        // x 2 picture with 3 channels must hold exactly 24 bytes; any mismatch gives null.
        const size_t expected =
            size_t(std::max(src->width, 0)) * std::max(src->height, 0) * std::max(src->component, 0);
        std::shared_ptr<Image> img;
        if (src->bits == 8 && expected > 0 && src->image.size() == expected) {
            img = std::make_shared<Image>();
            img->width = src->width;
            img->height = src->height;
            img->channels = src->component;
            // An embedded picture is moved out to spare a copy, which leaves its slot empty, so a
            // second conversion would fail; the `_pictures` cache prevents that. One held by the
            // model is copied, as the model is const.
            img->pixels = src == &decoded ? std::move(decoded.image) : stored.image;
        }
        return _pictures[source] = img;
    }

    const tinygltf::Model& _m;
    std::vector<tinygltf::Image>
        _embedded;               // the buffer's pictures by image index, until `picture` takes them
    std::vector<bool> _on_path;  // nodes on the path from the scene root to the one being made
    // Runs across all roots of the scene, so the limit covers the whole file and not each branch.
    size_t _nodes_made = 0;
    bool _broken = false;
    std::string _error;
    std::map<int, std::shared_ptr<Mesh>> _meshes;
    std::map<int, std::shared_ptr<Material>> _materials;
    std::map<int, std::shared_ptr<Texture>> _textures;
    std::map<int, std::shared_ptr<const Image>> _pictures;
};

// Files a model refers to must lie in its own folder: a uri climbing out of it reads nothing.
bool read_inside_folder(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                        void* folder) {
    std::error_code ec;
    const std::string& base = *static_cast<const std::string*>(folder);
    // Resolves `..` and symbolic links first, so the comparison is made on where the path really
    // leads. It expects `folder` in the same resolved form, which `load` provides.
    const std::string file = std::filesystem::weakly_canonical(path, ec).string();
    // The separator check stops a sibling folder that merely shares the prefix: with the base
    // `/models/car`, the file `/models/car2/a.bin` matches the first 11 characters, but the next
    // one is `2`. The length test before it keeps that index within the string.
    if (ec || file.compare(0, base.size(), base) != 0 || file.size() <= base.size() ||
        file[base.size()] != '/') {
        if (err) *err += "outside the model folder: " + path;
        return false;
    }
    // Our own reader: the library's asks a folder for its size and gets 2^63 bytes.
    std::optional<Bytes> bytes = Files::read_bytes(file, MAX_REFERENCED_FILE);
    if (!bytes) {
        if (err) *err += "unreadable: " + path;
        return false;
    }
    *out = std::move(*bytes);
    return true;
}

// Fills the write slot of the library's callback set, so an attempt to write reports an error and
// touches no file.
bool write_nothing(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "models are read-only";
    return false;
}

// The content decides between the two forms, not the file extension.
bool is_binary(const Bytes& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
}

}  // namespace

std::unique_ptr<Node3D> GltfLoader::load(const std::string& path) {
    if (!exists(path)) return nullptr;
    std::optional<Bytes> bytes = Files::read_bytes(path);
    // The library takes the length as an unsigned int, so anything larger is refused here before
    // the casts below could cut it short. These early returns give null without a log entry.
    if (!bytes || bytes->empty() || bytes->size() > 0xFFFFFFFFu) return nullptr;
    try {
        std::error_code ec;
        // Made absolute and resolved because `read_inside_folder` compares resolved paths against
        // it as a prefix. It is declared before the loader, whose callbacks keep a pointer to it,
        // so it outlives them; the const_cast just fits the `void*` slot, and the callback reads
        // the string as const.
        const std::string base_dir =
            std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec).parent_path().string();
        if (ec) return nullptr;
        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(decode_image, nullptr);
        loader.SetFsCallbacks({tinygltf::FileExists, tinygltf::ExpandFilePath, read_inside_folder,
                               write_nothing, const_cast<std::string*>(&base_dir)});
        tinygltf::Model model;
        std::string err, warn;
        const bool ok = is_binary(*bytes)
                            ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes->data(),
                                                          static_cast<unsigned int>(bytes->size()), base_dir)
                            : loader.LoadASCIIFromString(&model, &err, &warn,
                                                         reinterpret_cast<const char*>(bytes->data()),
                                                         static_cast<unsigned int>(bytes->size()), base_dir);
        if (!ok) {
            Log::warn("glTF " + path + ": " + err);
            return nullptr;
        }
        // The model is a local of the same scope and lives longer than the converter. The finished
        // tree owns its own data, so both may go once `scene` returns.
        Converter converter(model);
        std::unique_ptr<Node3D> scene = converter.scene(std::filesystem::path(path).stem().string());
        if (!scene) Log::warn("glTF " + path + ": " + converter.error());
        return scene;
    } catch (const std::exception& e) {
        Log::warn("glTF " + path + ": " + e.what());
        return nullptr;
    }
}

// A folder also counts as existing on disk, so it is ruled out separately; `load` relies on this
// before reading.
bool GltfLoader::exists(const std::string& path) {
    return Files::exists(path) && !Files::is_dir(path);
}

}  // namespace kestro
