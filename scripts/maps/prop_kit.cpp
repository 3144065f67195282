/*
 * Builds the materials, boxes, pipes, trees and imported models that maps are put together from,
 * hanging each result as a child under the node the caller gives. Material makers turn their
 * parameters into a string key and go through _cached, so equal requests share one object. Models
 * are looked up by _model, sized by _measure and placed by _spawn_real, and _ext adds scaling to a
 * listed size on top of that. Colliders and tree obstacles are appended to the caller's vectors in
 * the coordinates passed in, so a transform on the parent node does not reach them.
 */
#include "scripts/maps/maps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/assets/model_cache.h"
#include "engine/assets/texture_cache.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/map_detail.h"

namespace kestro {

using namespace map_detail;

// ---- materials ----

std::string Maps::_color_key(const Color& c) {
    // Clamping first keeps a channel within two hex digits: 0.5 becomes 128 and prints as 80, and
    // 1.7 prints as ff. Colours that round to the same bytes share a key, and so share the
    // material made for the first of them.
    auto byte = [](float v) {
        return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return buf;
}

std::shared_ptr<StandardMaterial> Maps::_cached(const std::string& key,
                                                const std::function<void(StandardMaterial&)>& fill) {
    // A hit returns without running fill, so everything fill depends on has to be spelled out in
    // the key; a parameter left out would hand one caller the look made for another. The object is
    // shared, so changing a returned material changes it for each node that uses it.
    auto it = _materials.find(key);
    // The cast is unchecked, so a key used here must only ever name a StandardMaterial in
    // _materials.
    if (it != _materials.end()) return std::static_pointer_cast<StandardMaterial>(it->second);
    auto m = std::make_shared<StandardMaterial>();
    fill(*m);
    _materials[key] = m;
    return m;
}

std::shared_ptr<StandardMaterial> Maps::_mat(const Color& c) {
    return _cached("mat:" + _color_key(c), [&](StandardMaterial& m) {
        m.albedo = c;
        m.roughness = 0.95f;
    });
}

std::shared_ptr<StandardMaterial> Maps::_emat(const Color& c, float energy) {
    // The prefix keeps a glowing colour apart from the plain one made by _mat. The energy is
    // printed with six decimals, 1.8 as 1.800000, so different strengths of one colour get
    // materials of their own.
    return _cached("emat:" + _color_key(c) + ":" + std::to_string(energy), [&](StandardMaterial& m) {
        m.albedo = c;
        m.emission_enabled = true;
        m.emission = c;
        m.emission_energy = energy;
    });
}

std::shared_ptr<StandardMaterial> Maps::_glass_mat(bool warm) {
    // The warm flag changes what fill does, so each of its two values has its own key.
    return _cached(warm ? "glass:warm" : "glass", [&](StandardMaterial& m) {
        m.albedo = {0.18f, 0.2f, 0.23f};
        m.metallic = 0.85f;
        m.roughness = 0.1f;
        if (warm) {
            m.emission_enabled = true;
            m.emission = {1.0f, 0.74f, 0.46f};
            m.emission_energy = 0.42f;
        }
    });
}

std::shared_ptr<StandardMaterial> Maps::_shop_glass_mat() {
    return _cached("shop_glass", [](StandardMaterial& m) {
        m.albedo = {0.065f, 0.08f, 0.095f};
        m.metallic = 0.9f;
        m.roughness = 0.07f;
        m.emission_enabled = true;
        m.emission = {1.0f, 0.72f, 0.42f};
        m.emission_energy = 0.08f;
    });
}

std::shared_ptr<StandardMaterial> Maps::_fabric_mat(const Color& c) {
    return _cached("fabric:" + _color_key(c), [&](StandardMaterial& m) {
        m.albedo = c;
        m.roughness = 0.82f;
        // With culling off a single-layer sheet is visible from both sides.
        m.cull = CullMode::Disabled;
    });
}

std::shared_ptr<StandardMaterial> Maps::_pbr(const std::string& name, const Vec3& uv, bool triplanar,
                                             const Color& tint, const Vec3& uv_off) {
    // All the parameters enter the key because fill reads each of them: the same texture set with
    // another tiling, offset or tint has to become another material.
    std::string key = "pbr:" + name + ":" + vec_key(uv) + ":" + (triplanar ? "t" : "f") + ":" +
                      _color_key(tint) + ":" + vec_key(uv_off);
    return _cached(key, [&](StandardMaterial& m) {
        std::string dir = std::string(PBR) + name + "/";
        m.albedo_texture = _tex(dir + "color.jpg");
        m.albedo = tint;
        m.roughness = 1.0f;
        // The normal and occlusion maps are optional: their features are switched on only when the
        // texture was found, so a set without them still gives a usable material.
        if (auto normal = _tex(dir + "normal.jpg")) {
            m.normal_enabled = true;
            m.normal_texture = normal;
            m.normal_strength = 1.0f;
        }
        m.roughness_texture = _tex(dir + "rough.jpg");
        if (auto ao = _tex(dir + "ao.jpg")) {
            m.ao_enabled = true;
            m.ao_texture = ao;
        }
        m.uv_scale = uv;
        m.uv_offset = uv_off;
        m.world_triplanar = triplanar;
        m.texture_filter = TextureFilter::LinearMipmapAnisotropic;
    });
}

std::shared_ptr<StandardMaterial> Maps::_leaf_mat(const std::string& tex_name, const Color& tint) {
    return _cached("leaf:" + tex_name + ":" + _color_key(tint), [&](StandardMaterial& m) {
        m.albedo_texture = _tex(std::string(BB) + tex_name);
        m.albedo = tint;
        // Leaves are cut out at an alpha threshold instead of being blended, and culling is off
        // because the flat cards _tree builds are seen from behind as well.
        m.transparency = Transparency::AlphaScissor;
        m.alpha_scissor_threshold = 0.42f;
        m.cull = CullMode::Disabled;
        m.roughness = 1.0f;
        m.specular_highlights = false;
        m.backlight_enabled = true;
        m.backlight = {0.25f, 0.35f, 0.18f};
        m.texture_filter = TextureFilter::LinearMipmapAnisotropic;
    });
}

// ---- loaders ----

// Textures, models and model sizes come from the engine's run-long caches.
std::shared_ptr<Texture> Maps::_tex(const std::string& path) {
    return TextureCache::get(path);
}

const Node3D* Maps::_model(const std::string& path) {
    return ModelCache::get(path);
}

AABB Maps::_measure(const std::string& path) {
    // A model without bounds stands in as a metre cube on the ground.
    return ModelCache::bounds(path).value_or(AABB(Vec3(-0.5f, 0.0f, -0.5f), Vec3(1.0f)));
}

// ---- placement ----

Node3D* Maps::_spawn_real(Node3D* parent, const std::string& path, const Vec3& pos, float yaw, float s,
                          std::vector<ColliderBox>* col, float shrink) {
    const Node3D* model = _model(path);
    if (!model) return nullptr;
    AABB b = _measure(path);
    // The middle of the underside is the anchor point. Bounds starting at (-1, 0, -2) with size
    // (4, 2, 4) give (1, 0, 0).
    Vec3 bottom_centre(b.position.x + b.size.x * 0.5f, b.position.y, b.position.z + b.size.z * 0.5f);
    std::unique_ptr<Node3D> inst = model->duplicate();
    inst->set_tag("model", path);
    Mat3 turn = yaw_basis(yaw);
    // Taking away the turned and scaled anchor makes that point land exactly on pos, wherever the
    // model has its own origin. With anchor (1, 0, 0), scale 2 and no turn, the origin goes to pos
    // - (2, 0, 0).
    inst->set_transform(Transform3D(turn * s, pos - turn * (bottom_centre * s)));
    Node3D* placed = parent->add_child(std::move(inst));
    // Since pos is the underside's centre, the box starts at pos.y and goes up. The shrink factor
    // narrows width and depth but leaves the height: size (2, 3, 4) at scale 1 and shrink 0.5
    // gives (1, 3, 2).
    if (col && shrink > 0.0f) {
        float w = b.size.x * s * shrink;
        float d = b.size.z * s * shrink;
        col->push_back({pos - Vec3(w * 0.5f, 0.0f, d * 0.5f), Vec3(w, b.size.y * s, d)});
    }
    return placed;
}

Node3D* Maps::_ext(Node3D* parent, const std::string& slug, const Vec3& pos, float yaw,
                   std::vector<ColliderBox>* col, float k) {
    const ExtInfo* info = ext_info(slug);
    std::string path = std::string(EXT) + slug + "/" + slug + ".glb";
    // Null comes back both for a slug without an entry and for a model that did not load, and
    // nothing is added in either case; _start_pad relies on this to test for its table.
    if (!info || !_model(path)) return nullptr;
    AABB b = _measure(path);
    // Scales the model so that its chosen axis measures size_m, then by k: an axis of 0.5 with
    // size_m 2 gives 4 times k. The lower limit avoids dividing by zero for a model that is flat
    // along that axis.
    float s = info->size_m / std::max(b.size[info->axis], 0.00001f) * k;
    float turn = yaw + info->extra_yaw;
    Vec3 at = pos;
    // _spawn_real rests the lowest point of the bounds on the given height. For these slugs the
    // model's own zero level belongs there instead, so the point is shifted by the scaled
    // underside: -0.1 at scale 2 sinks the model by 0.2.
    if (std::find(EXT_GROUND_AT_ORIGIN.begin(), EXT_GROUND_AT_ORIGIN.end(), slug) !=
        EXT_GROUND_AT_ORIGIN.end())
        at.y += b.position.y * s;
    Node3D* placed = _spawn_real(parent, path, at, turn, s);
    if (col) {
        float w = b.size.x * s * 0.85f;
        float d = b.size.z * s * 0.85f;
        // The collider stays aligned to the axes, so a turn nearer to a quarter than to none swaps
        // width and depth. The limit of 0.7 lies at about 44 degrees; a footprint of 4 by 2 turned
        // by 90 degrees becomes 2 by 4.
        if (std::abs(std::sin(turn)) > 0.7f) std::swap(w, d);
        col->push_back({pos - Vec3(w * 0.5f, 0.0f, d * 0.5f), Vec3(w, b.size.y * s, d)});
    }
    return placed;
}

void Maps::_tree(Node3D* parent, const std::string& tex_name, const Vec3& pos, float h, float yaw,
                 std::vector<TreeObstacle>& trees, const Color& tint, float trunk_r) {
    // Without the billboard neither the node nor the obstacle is added, so no invisible trunk is
    // left behind.
    if (!_tex(std::string(BB) + tex_name)) return;
    std::shared_ptr<Mesh> quad = PrimitiveMesh::quad(Vec2(0.55f * h, h));
    MeshBuilder merged;
    // Three upright cards at 0, 60 and 120 degrees show some width from any side. They are merged
    // into one mesh, so a tree costs one node; lifting each by half its height puts its lower edge
    // at pos.y.
    for (int i = 0; i < 3; ++i) {
        float turn = yaw + static_cast<float>(i) * PI / 3.0f;
        merged.append(*quad, Transform3D(yaw_basis(turn), pos + Vec3(0.0f, h * 0.5f, 0.0f)));
    }
    // The place is already baked into the vertices, so the node gets no position; setting one as
    // well would move the tree twice.
    auto* node = parent->emplace_child<MeshInstance3D>("Tree", merged.build());
    node->set_material_override(_leaf_mat(tex_name, tint));
    trees.push_back({pos.x, pos.z, trunk_r, h});
}

void Maps::_tree_field(Node3D* parent, Rng& rng, std::vector<TreeObstacle>& trees, int count,
                       const Vec3& center, float r_min, float r_max, float h_min, float h_max,
                       const std::vector<TreeKind>& kinds, const SkipFunc& skip,
                       const HeightFunc& ground_func) {
    // Every draw goes into a named local, in this order, whether or not the billboard exists.
    auto snap = [](float v) { return std::round(v / 0.05f) * 0.05f; };
    for (int i = 0; i < count; ++i) {
        float a = static_cast<float>(rng.randf()) * TAU;
        // The square root pushes samples outwards, which spreads them evenly over the area when
        // r_min is 0; without it they would crowd the centre. A draw of 0.25 with radii 10 and 30
        // gives 0.5 * 20 + 10 = 20.
        float r = std::sqrt(static_cast<float>(rng.randf())) * (r_max - r_min) + r_min;
        Vec3 p = center + Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
        // A refused point is not tried again, so count is an upper limit. The test sees the height
        // of center, as the ground height is filled in afterwards.
        if (skip && skip(p)) continue;
        if (ground_func) p.y = static_cast<float>(ground_func(p.x, p.z));
        // The pick is used as an index, so kinds must hold at least one entry. Listing a kind
        // twice makes it twice as likely.
        int64_t pick = rng.randi_range(0, static_cast<int64_t>(kinds.size()) - 1);
        const TreeKind& kind = kinds[static_cast<size_t>(pick)];
        float height = static_cast<float>(rng.randf_range(h_min, h_max)) * kind.k;
        float fr = static_cast<float>(rng.randf_range(0.92, 1.06));
        float fg = static_cast<float>(rng.randf_range(0.95, 1.02));
        float fb = static_cast<float>(rng.randf_range(0.92, 1.05));
        // Rounding to steps of 0.05 makes many trees end up with the same tint, so _leaf_mat can
        // reuse materials instead of making one per tree: 0.5 * 1.03 = 0.515 goes to 0.5, while
        // 0.5 * 1.06 = 0.53 goes to 0.55.
        Color tint(snap(kind.tint.r * fr), snap(kind.tint.g * fg), snap(kind.tint.b * fb), 1.0f);
        float yaw = static_cast<float>(rng.randf()) * TAU;
        _tree(parent, kind.tex, p, height, yaw, trees, tint, kind.trunk);
    }
}

// ---- primitives ----

MeshInstance3D* Maps::_box(Node3D* parent, const Vec3& pos, const Vec3& size, const Color& c,
                           std::vector<ColliderBox>* colliders) {
    return _box_mat(parent, pos, size, _mat(c), colliders);
}

namespace {

// Box meshes by size for the run: equal boxes of one material then draw as one instanced batch.
const std::shared_ptr<Mesh>& shared_box(const Vec3& size) {
    static std::unordered_map<std::string, std::shared_ptr<Mesh>> boxes;
    // A new size inserts an empty pointer that the next line fills. The reference handed out stays
    // valid as the table grows, because unordered_map does not move its elements.
    std::shared_ptr<Mesh>& mesh = boxes[vec_key(size)];
    if (!mesh) mesh = PrimitiveMesh::box(size);
    return mesh;
}

}  // namespace

MeshInstance3D* Maps::_box_mat(Node3D* parent, const Vec3& pos, const Vec3& size, std::shared_ptr<Material> m,
                               std::vector<ColliderBox>* colliders) {
    // The mesh is shared by all boxes of this size, so it must not be edited through one node.
    auto* node = parent->emplace_child<MeshInstance3D>("Box", shared_box(size));
    node->set_material_override(std::move(m));
    node->set_position(pos);
    // Here pos is the centre, while a collider starts at its lowest corner: a box of size 2 at (0,
    // 1, 0) gives the corner (-1, 0, -1).
    if (colliders) colliders->push_back({pos - size * 0.5f, size});
    return node;
}

MeshInstance3D* Maps::_cyl(Node3D* parent, const Vec3& pos, float r_top, float r_bot, float h, const Color& c,
                           int sides) {
    auto* node =
        parent->emplace_child<MeshInstance3D>("Cyl", PrimitiveMesh::cylinder(r_top, r_bot, h, sides));
    node->set_material_override(_mat(c));
    node->set_position(pos);
    return node;
}

MeshInstance3D* Maps::_ground(Node3D* parent, float size, const std::string& mat_name, float tile, float y,
                              const Color& tint) {
    auto* node = parent->emplace_child<MeshInstance3D>("Ground", PrimitiveMesh::plane(Vec2(size)));
    // The tile argument is the length one texture repeat covers and must not be zero: size 200
    // with tile 4 repeats 50 times each way.
    node->set_material_override(_pbr(mat_name, Vec3(size / tile, size / tile, 1.0f), false, tint));
    node->set_position(Vec3(0.0f, y, 0.0f));
    return node;
}

MeshInstance3D* Maps::_gate(Node3D* parent, const Vec3& pos, float yaw, float r, const Color& c) {
    // The radius r runs to the middle of the tube, so r = 1.5 leaves an opening of radius 1.38; r
    // has to stay above 0.12.
    auto* node =
        parent->emplace_child<MeshInstance3D>("Gate", PrimitiveMesh::torus(r - 0.12f, r + 0.12f, 28, 10));
    node->set_material_override(_emat(c, 1.8f));
    // Stood up (axis y -> z), then turned: the axis lies along (sin yaw, 0, cos yaw).
    node->set_rotation(Vec3(HALF_PI, yaw, 0.0f));
    node->set_position(pos);
    return node;
}

void Maps::_start_pad(Node3D* parent, const Vec3& pos) {
    // The two discs are stacked, the first from 0 to 0.06 and the second from 0.06 to 0.08, so
    // their top faces never share a plane and flicker.
    _cyl(parent, pos + Vec3(0.0f, 0.03f, 0.0f), 1.6f, 1.6f, 0.06f, {0.12f, 0.12f, 0.13f}, 24);
    _cyl(parent, pos + Vec3(0.0f, 0.07f, 0.0f), 1.2f, 1.2f, 0.02f, {0.95f, 0.6f, 0.05f}, 24);
    Vec3 tp = pos + Vec3(3.4f, 0.0f, 1.6f);
    // The table decides for the group: without it the things lying on it and the figure beside it
    // are left out too, so nothing floats in the air.
    if (_ext(parent, "folding_table", tp, HALF_PI)) {
        _ext(parent, "purist_5_sx", tp + Vec3(0.05f, 0.81f, 0.35f), 0.4f);
        _ext(parent, "fpv_racing_quad", tp + Vec3(-0.05f, 0.81f, -0.45f), -0.3f);
        for (int i = 0; i < 3; ++i) {
            float fi = static_cast<float>(i);
            Node3D* prop = _ext(parent, "propeller_5in",
                                tp + Vec3(0.22f - 0.12f * fi, 0.815f, -0.05f + 0.07f * fi), 0.9f * fi);
            if (!prop) continue;
            // Lays the propeller over by a quarter turn about its own x axis. _spawn_real worked
            // out the origin for the untipped model, so the height has to be set again after the
            // turn.
            Transform3D t = prop->transform().rotated_local(Vec3(1, 0, 0), -HALF_PI);
            t.origin.y = tp.y + 0.83f;
            prop->set_transform(t);
        }
        _ext(parent, "posing_man", pos + Vec3(2.4f, 0.0f, 2.9f), -HALF_PI - 0.5f);
    }
    static const Vec3 CONES[] = {{-2.6f, 0, -2.6f}, {2.6f, 0, -2.6f}, {-2.6f, 0, 2.6f}};
    for (const Vec3& cone : CONES) _ext(parent, "traffic_cone", pos + cone, 0.0f);
    _ext(parent, "feather_flag", pos + Vec3(-3.6f, 0.0f, 1.2f), 0.5f);
}

void Maps::_factory_container(Node3D* root, const Vec3& pos, const Color& tint,
                              std::vector<ColliderBox>* col) {
    _box_mat(root, pos + Vec3(0.0f, 1.31f, 0.0f), Vec3(2.5f, 2.62f, 12.19f),
             _pbr("CorrugatedSteel009", Vec3(12.0f / 1.8f, 2.6f / 1.4f, 1.0f), false, tint));
    auto post = _pbr("Metal032", Vec3(1.0f, 2.0f, 1.0f), false, Color(0.24f, 0.25f, 0.26f));
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            _box_mat(root, pos + Vec3(1.15f * sx, 1.31f, 5.95f * sz), Vec3(0.16f, 2.62f, 0.16f), post);
    // One box covers the whole container, reaching about 0.05 beyond the steel on each side.
    if (col) col->push_back({pos + Vec3(-1.3f, 0.0f, -6.15f), Vec3(2.6f, 2.62f, 12.3f)});
}

MeshInstance3D* Maps::_pipe_between(Node3D* root, const Vec3& a, const Vec3& b, float r,
                                    std::shared_ptr<Material> m) {
    Vec3 span = b - a;
    float len = glm::length(span);
    auto* node = root->emplace_child<MeshInstance3D>("Pipe", PrimitiveMesh::cylinder(r, r, len, 12));
    node->set_material_override(std::move(m));
    // The shortest turn from the cylinder's upright axis to the span. When both ends coincide the
    // direction falls back to up, since dividing by a zero length would spoil the transform.
    Quat turn = glm::rotation(Vec3(0, 1, 0), len > 0.0f ? span / len : Vec3(0, 1, 0));
    node->set_transform(Transform3D::from_quat(turn, (a + b) * 0.5f));
    return node;
}

MultiMeshInstance3D* Maps::_multi_box(Node3D* parent, const Vec3& size,
                                      const std::vector<Transform3D>& xforms, std::shared_ptr<Material> m) {
    // No instances means no node, so callers have to expect null.
    if (xforms.empty()) return nullptr;
    auto* node = parent->emplace_child<MultiMeshInstance3D>("MultiBox", PrimitiveMesh::box(size));
    node->set_material_override(std::move(m));
    node->set_instances(xforms);
    // The tag is a copy taken now; instances changed later do not show up in it.
    node->set_tag("xforms", Node3D::transforms_to_json(xforms));
    return node;
}

}  // namespace kestro
