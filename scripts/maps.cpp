/*
 * Builds a playable map as a node tree plus a MapMeta record with spawn, gates, colliders and
 * trees. The build function picks a builder by map id, and the builder composes the scene from the
 * placement and primitive helpers, which add nodes under a parent and append to the record where
 * asked. It then settles the course and has MapCollision walk the finished tree, so that step has
 * to stay behind anything that adds or removes nodes. Materials, textures, models and their bounds
 * sit in static caches that outlive a build until clear_caches. A file that fails to load mostly
 * costs just its own object.
 */
#include "scripts/maps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/io/gltf_loader.h"
#include "engine/io/image_loader.h"
#include "engine/io/paths.h"
#include "engine/render/surface_shaders.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "scripts/map_collision.h"
#include "scripts/settings.h"

namespace kestro {

// Holds standard and shader materials together under prefixed keys such as "mat:" or "water:". The
// prefix decides which type a hit is cast to, so a prefix must never be shared by two material
// types.
std::unordered_map<std::string, std::shared_ptr<Material>> Maps::_materials;
// A null entry records a texture that could not be loaded.
std::unordered_map<std::string, std::shared_ptr<Texture>> Maps::_textures;
// Prototypes owned by the cache. They are duplicated into a map and never parented themselves.
std::unordered_map<std::string, std::unique_ptr<Node3D>> Maps::_models;
// Bounds of the unscaled model, keyed by the same path as the model.
std::unordered_map<std::string, AABB> Maps::_bounds;
bool Maps::_ext_cars = true;

namespace {

// The eight maps in id order; seed 0 marks the map that draws nothing.
struct MapRow {
    const char* name;
    const char* desc;
    uint64_t seed;
};
// The index is the map id. seed_of checks against MAP_COUNT and not the length of this table, so
// the two have to agree.
const MapRow MAP_ROWS[] = {
    {"АНГАР", "Амстердамский марктхолл: кирпич, стальные фермы и ворота под 27-метровой крышей.", 42},
    {"ЛЕС", "Ночной сосновый лес и грунтовая дорога: лунный свет, туман, светлячки и старый фонарь.", 7},
    {"ЗАВОД",
     "Пять складских ангаров с мокрым бетоном, контейнерный двор, кран и трубы. Пролетай сквозь ангар!", 13},
    {"ГОРОД", "Стеклянные высотки центра и тихие дворы на закате.", 99},
    {"RORUDI",
     "Легендарный hillclimb фестиваля скорости: 2.1 км трассы среди трибун и деревьев, кольца вдоль всего "
     "подъёма.",
     0},
    {"ГОРЫ", "Настоящий суровый хребет 5×5 км: пики до 640 м, долины с елями. Дайвинг с вершины — кайф.", 21},
    {"ПУСТЫНЯ", "Настоящий песчаниковый массив 5×5 км: дюны, скалы и сухие русла. Жара и песок.", 31},
    {"НАБЕРЕЖНАЯ",
     "Гранитная набережная городской реки на закате: пролёты под арками каменного моста, пешеходный "
     "мост-арка, речной трамвай. 10 колец над водой. Не макни дрон!",
     77},
};

const Color COURSE_COLOR{1.0f, 0.55f, 0.1f};
constexpr float HALF_PI = PI * 0.5f;

// A graphics switch; without a settings store (tools, tests) every switch is at its default, on.
bool graphics_on(const char* key) {
    Settings* s = Settings::instance();
    return s ? s->get_bool(key, true) : true;
}

// 600 is the neutral value: fog_density divides by it, so a map then gets the visibility its
// builder asked for.
float fog_setting() {
    Settings* s = Settings::instance();
    return s ? static_cast<float>(s->get_number("graphics.fog", 600.0)) : 600.0f;
}

// Moves each channel the fraction t of the way to white and forces alpha to 1. With t = 0.35 a
// channel of 0.5 becomes 0.5 + 0.5 x 0.35 = 0.675.
Color lightened(const Color& c, float t) {
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, 1};
}
Color darkened(const Color& c, float t) {
    return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), 1};
}

// Text form for cache keys. %g keeps six significant digits, so vectors that differ further down
// give the same key and share a material.
std::string vec_key(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g,%g,%g", v.x, v.y, v.z);
    return buf;
}

Mat3 yaw_basis(float yaw) {
    return Transform3D::basis_from_euler_yxz(Vec3(0.0f, yaw, 0.0f));
}

// Called by build with the root, the record and the density.
using Builder = void (*)(Node3D*, MapMeta&, float);

}  // namespace

// ---- tables ----

const std::vector<Maps::ExtInfo> Maps::EXT_INFO = {
    {"medium_sized_sedan", 4.6f, 2, 0.0f},
    {"milano_95", 3.9f, 0, -HALF_PI},
    {"taxi_e7", 4.9f, 2, 0.0f},
    {"retro_van", 4.7f, 2, 0.0f},
    {"lifted_pickup_85", 5.0f, 0, -HALF_PI},
    {"city_bus", 11.5f, 0, -HALF_PI},
    {"cargo_truck", 15.3f, 2, 0.0f},
    {"container_trailer", 13.6f, 2, 0.0f},
    {"forklift", 3.86f, 2, 0.0f},
    {"tram", 11.5f, 0, -HALF_PI},
    {"motor_boat", 9.0f, 2, 0.0f},
    {"passenger_ship", 40.0f, 2, 0.0f},
    {"apartment_building", 34.13f, 0, 0.0f},
    {"industrial_building", 19.24f, 0, 0.0f},
    {"birch_tree", 9.5f, 1, 0.0f},
    {"poplar_tree", 17.0f, 1, 0.0f},
    {"chestnut_tree", 6.0f, 1, 0.0f},
    {"linden_tree", 12.0f, 1, 0.0f},
    {"bus_stop", 3.7f, 0, 0.0f},
    {"soviet_kiosk", 2.8f, 0, 0.0f},
    {"traffic_cone", 0.7f, 1, 0.0f},
    {"folding_table", 1.95f, 0, 0.0f},
    {"feather_flag", 4.2f, 1, 0.0f},
    {"purist_5_sx", 0.3f, 0, 0.0f},
    {"fpv_racing_quad", 0.34f, 0, 0.0f},
    {"propeller_5in", 0.127f, 0, 0.0f},
    {"posing_man", 1.82f, 1, 0.0f},
    {"man_with_dog", 1.8f, 1, 0.0f},
};

// Models that stand on their own origin rather than on their lowest point, so whatever lies below
// the origin goes into the ground. _ext applies this.
const std::vector<std::string> Maps::EXT_GROUND_AT_ORIGIN = {"linden_tree"};

// Repeated slugs act as weights under a uniform pick: the first two models fill two of the seven
// slots each, the others one.
const std::vector<std::string> Maps::CAR_MODELS = {
    "medium_sized_sedan", "medium_sized_sedan", "milano_95", "milano_95", "taxi_e7",
    "retro_van",          "lifted_pickup_85"};

std::vector<Maps::ListEntry> Maps::list() {
    std::vector<ListEntry> out;
    for (const MapRow& row : MAP_ROWS) out.push_back({row.name, row.desc});
    return out;
}

// An id outside the table gives 0, the same value as the map that draws nothing, instead of
// reading past the rows.
uint64_t Maps::seed_of(int id) {
    return id >= 0 && id < MAP_COUNT ? MAP_ROWS[id].seed : 0;
}

// The pointer leads into the static table, so it stays valid; an unknown slug gives null.
const Maps::ExtInfo* Maps::ext_info(const std::string& slug) {
    for (const ExtInfo& row : EXT_INFO)
        if (slug == row.slug) return &row;
    return nullptr;
}

// ---- build ----

MapMeta Maps::build(int id, float density, const Json& track) {
    // One builder per map id; a map whose builder is not written yet builds empty, like an unknown id.
    static const Builder BUILDERS[MAP_COUNT] = {&Maps::_map_hangar};
    MapMeta meta;
    auto root = std::make_unique<Node3D>("Map");
    // Counts are int(N x density): a broken value must not turn into a runaway or undefined count.
    density = std::isfinite(density) ? std::clamp(density, 0.0f, 4.0f) : 1.0f;
    // Tested after the clamp, so a density that was not finite counts as 1 here and turns the flag
    // on.
    _ext_cars = density >= 0.75f;
    // Entries without an initialiser are null, hence the third test. In that case the root stays
    // empty and the record keeps its defaults.
    if (id >= 0 && id < MAP_COUNT && BUILDERS[id]) BUILDERS[id](root.get(), meta, density);
    // Copied before the course can be dropped; this is what preserves the map's own gates when a
    // user track takes over.
    meta.std_gates = meta.gates;
    // The presence of "items" decides, not its contents, so an empty track still removes the
    // standard course.
    meta.custom = track.is_object() && track.contains("items");
    if (meta.custom) _drop_course(meta);
    // Has to follow _drop_course: the walk takes the tree as it stands, and rings removed later
    // would already have been considered for the body.
    meta.mesh_collision = MapCollision::build(root.get()) > 0;
    // Moving the pointer leaves the nodes where they are, so the raw pointers in gate_nodes remain
    // good.
    meta.node = std::move(root);
    return meta;
}

// Takes the rings out of the tree before forgetting their pointers, and empties both lists
// together because they share an index. std_gates is left alone.
void Maps::_drop_course(MapMeta& meta) {
    for (MeshInstance3D* node : meta.gate_nodes)
        if (node && node->parent()) node->parent()->remove_child(node);
    meta.gates.clear();
    meta.gate_nodes.clear();
}

// Materials and textures still used by a living map survive through their shared pointers. The
// model prototypes are destroyed here, so a pointer obtained from _model must not be kept across
// this call.
void Maps::clear_caches() {
    _materials.clear();
    _textures.clear();
    _models.clear();
    _bounds.clear();
}

// ---- materials ----

std::string Maps::_color_key(const Color& c) {
    // Clamping first keeps each channel to two hex digits. 0.5 gives 127.5, which rounds to 128
    // and prints as "80"; colours that round alike share one key.
    auto byte = [](float v) {
        return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return buf;
}

// Gives the material stored under the key, or makes one and lets fill set it up. fill does not run
// on a hit, so the key must contain everything fill depends on. The result is shared by all who
// ask for that key: copy it before changing it, as the hangar does with its slab.
std::shared_ptr<StandardMaterial> Maps::_cached(const std::string& key,
                                                const std::function<void(StandardMaterial&)>& fill) {
    auto it = _materials.find(key);
    // The cast is unchecked and relies on the key prefix to guarantee a StandardMaterial.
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

// The energy is part of the key, in to_string form with six decimals: 1.8 becomes "1.800000".
std::shared_ptr<StandardMaterial> Maps::_emat(const Color& c, float energy) {
    return _cached("emat:" + _color_key(c) + ":" + std::to_string(energy), [&](StandardMaterial& m) {
        m.albedo = c;
        m.emission_enabled = true;
        m.emission = c;
        m.emission_energy = energy;
    });
}

// The two variants need separate keys, since the warm one differs by its emission.
std::shared_ptr<StandardMaterial> Maps::_glass_mat(bool warm) {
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

// Drawn from both sides, because cloth is a single sheet that would vanish when seen from behind.
std::shared_ptr<StandardMaterial> Maps::_fabric_mat(const Color& c) {
    return _cached("fabric:" + _color_key(c), [&](StandardMaterial& m) {
        m.albedo = c;
        m.roughness = 0.82f;
        m.cull = CullMode::Disabled;
    });
}

// Builds a textured material from a folder of maps. Scale, offset, projection and tint all enter
// the key, so the same texture at another tiling is a separate material, while the images
// themselves are shared through _tex.
std::shared_ptr<StandardMaterial> Maps::_pbr(const std::string& name, const Vec3& uv, bool triplanar,
                                             const Color& tint, const Vec3& uv_off) {
    std::string key = "pbr:" + name + ":" + vec_key(uv) + ":" + (triplanar ? "t" : "f") + ":" +
                      _color_key(tint) + ":" + vec_key(uv_off);
    return _cached(key, [&](StandardMaterial& m) {
        std::string dir = std::string(PBR) + name + "/";
        m.albedo_texture = _tex(dir + "color.jpg");
        m.albedo = tint;
        m.roughness = 1.0f;
        // Normal mapping, like ambient occlusion below, is switched on only when its image loaded;
        // a folder without these maps still gives a usable material.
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

// Cutout foliage: texels with alpha under 0.42 are dropped rather than blended, so the crossed
// quads of _tree need no depth sorting. Both sides are drawn, and the backlight lets some light
// through the leaves.
std::shared_ptr<StandardMaterial> Maps::_leaf_mat(const std::string& tex_name, const Color& tint) {
    return _cached("leaf:" + tex_name + ":" + _color_key(tint), [&](StandardMaterial& m) {
        m.albedo_texture = _tex(std::string(BB) + tex_name);
        m.albedo = tint;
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

std::shared_ptr<Texture> Maps::_tex(const std::string& path) {
    // The lookup tests for the entry, not for a non-null texture. A failed load is therefore
    // remembered and the disk is not tried again until clear_caches.
    auto it = _textures.find(path);
    if (it != _textures.end()) return it->second;
    std::shared_ptr<Texture> tex;
    if (std::optional<Image> img = ImageLoader::load(Paths::resolve(path))) {
        tex = std::make_shared<Texture>(std::make_shared<const Image>(std::move(*img)), path);
        tex->set_resource_name(path);
    }
    return _textures[path] = tex;
}

const Node3D* Maps::_model(const std::string& path) {
    auto it = _models.find(path);
    if (it != _models.end()) return it->second.get();
    // The entry is stored before its raw pointer is handed out, so the cache is the owner. A null
    // result is stored too and not retried.
    return (_models[path] = GltfLoader::load(Paths::resolve(path))).get();
}

// Bounds of the whole model in its own units, worked out once per path.
AABB Maps::_measure(const std::string& path) {
    auto it = _bounds.find(path);
    if (it != _bounds.end()) return it->second;
    const Node3D* model = _model(path);
    std::optional<AABB> box = model ? model->subtree_bounds() : std::nullopt;
    AABB result = box ? *box : AABB(Vec3(-0.5f, 0.0f, -0.5f), Vec3(1.0f));
    _bounds[path] = result;
    return result;
}

// ---- placement ----

Node3D* Maps::_spawn_real(Node3D* parent, const std::string& path, const Vec3& pos, float yaw, float s,
                          std::vector<ColliderBox>* col, float shrink) {
    const Node3D* model = _model(path);
    if (!model) return nullptr;
    AABB b = _measure(path);
    // The model's own origin may be anywhere, so the middle of the underside serves as the anchor.
    // Bounds from (1, 0, 2) with size (2, 3, 4) give (2, 0, 4).
    Vec3 bottom_centre(b.position.x + b.size.x * 0.5f, b.position.y, b.position.z + b.size.z * 0.5f);
    std::unique_ptr<Node3D> inst = model->duplicate();
    inst->set_tag("model", path);
    Mat3 turn = yaw_basis(yaw);
    // Turning and scaling move the anchor to turn x (bottom_centre x s); subtracting that from pos
    // puts the anchor exactly on pos for any yaw and scale.
    inst->set_transform(Transform3D(turn * s, pos - turn * (bottom_centre * s)));
    Node3D* placed = parent->add_child(std::move(inst));
    // The box stands on pos and takes its width and depth from the unturned model. Shrink narrows
    // the footprint but not the height: 2 m at scale 1 and shrink 0.8 gives 1.6 m, starting 0.8 m
    // to the side of pos. A shrink of 0 means no box.
    if (col && shrink > 0.0f) {
        float w = b.size.x * s * shrink;
        float d = b.size.z * s * shrink;
        col->push_back({pos - Vec3(w * 0.5f, 0.0f, d * 0.5f), Vec3(w, b.size.y * s, d)});
    }
    return placed;
}

// Places a catalogued model at its real size. Null comes back for a slug missing from EXT_INFO or
// a model that did not load, and then no collider is added either.
Node3D* Maps::_ext(Node3D* parent, const std::string& slug, const Vec3& pos, float yaw,
                   std::vector<ColliderBox>* col, float k) {
    const ExtInfo* info = ext_info(slug);
    std::string path = std::string(EXT) + slug + "/" + slug + ".glb";
    if (!info || !_model(path)) return nullptr;
    AABB b = _measure(path);
    // Scales so that the chosen axis measures size_m, then applies k. A sedan modelled 2 units
    // long on axis 2 gets 4.6 / 2 = 2.3. The lower limit keeps a flat model from dividing by zero.
    float s = info->size_m / std::max(b.size[info->axis], 0.00001f) * k;
    float turn = yaw + info->extra_yaw;
    Vec3 at = pos;
    // _spawn_real puts the lowest point on the given position, so lowering the target by the part
    // below the origin brings the origin back to pos. With a lowest point of -0.5 and scale 2 the
    // target drops by 1 m.
    if (std::find(EXT_GROUND_AT_ORIGIN.begin(), EXT_GROUND_AT_ORIGIN.end(), slug) !=
        EXT_GROUND_AT_ORIGIN.end())
        at.y += b.position.y * s;
    // No collider list is passed on, because the box is made below, where the turn is taken into
    // account.
    Node3D* placed = _spawn_real(parent, path, at, turn, s);
    if (col) {
        float w = b.size.x * s * 0.85f;
        float d = b.size.z * s * 0.85f;
        // The box cannot rotate, so a model turned closer to a quarter turn than to straight has
        // its width and depth exchanged. The limit lies near 44 degrees. milano_95 at yaw 0
        // already has a turn of -90 degrees and is swapped.
        if (std::abs(std::sin(turn)) > 0.7f) std::swap(w, d);
        col->push_back({pos - Vec3(w * 0.5f, 0.0f, d * 0.5f), Vec3(w, b.size.y * s, d)});
    }
    return placed;
}

// Draws a tree as crossed billboards and records its trunk. Foliage makes no collision shape, so
// the TreeObstacle is what a drone hits. Without the texture neither is added, which avoids
// invisible trunks.
void Maps::_tree(Node3D* parent, const std::string& tex_name, const Vec3& pos, float h, float yaw,
                 std::vector<TreeObstacle>& trees, const Color& tint, float trunk_r) {
    if (!_tex(std::string(BB) + tex_name)) return;
    std::shared_ptr<Mesh> quad = PrimitiveMesh::quad(Vec2(0.55f * h, h));
    MeshBuilder merged;
    // Three quads 60 degrees apart show some width from any side. A quad has two faces, so half a
    // turn covers the full circle.
    for (int i = 0; i < 3; ++i) {
        float turn = yaw + static_cast<float>(i) * PI / 3.0f;
        // The quad is centred on its origin, so it is raised by half the height to stand on pos.
        // The position is baked into the vertices and the node itself stays at the parent's
        // origin.
        merged.append(*quad, Transform3D(yaw_basis(turn), pos + Vec3(0.0f, h * 0.5f, 0.0f)));
    }
    auto* node = parent->emplace_child<MeshInstance3D>("Tree", merged.build());
    node->set_material_override(_leaf_mat(tex_name, tint));
    trees.push_back({pos.x, pos.z, trunk_r, h});
}

// Scatters up to count trees over a ring around center. kinds must hold at least one entry, since
// the pick runs from 0 to its size minus one. The same generator state and arguments give the same
// forest, provided skip and ground_func are repeatable.
void Maps::_tree_field(Node3D* parent, Rng& rng, std::vector<TreeObstacle>& trees, int count,
                       const Vec3& center, float r_min, float r_max, float h_min, float h_max,
                       const std::vector<TreeKind>& kinds, const SkipFunc& skip,
                       const HeightFunc& ground_func) {
    // Every draw goes into a named local, in this order, whether or not the billboard exists.
    auto snap = [](float v) { return std::round(v / 0.05f) * 0.05f; };
    for (int i = 0; i < count; ++i) {
        float a = static_cast<float>(rng.randf()) * TAU;
        // The square root pushes samples outward, where a ring has more area, so the trees do not
        // crowd the inner edge. For radii 70 to 190 a draw of 0.25 gives 0.5 x 120 + 70 = 130.
        float r = std::sqrt(static_cast<float>(rng.randf())) * (r_max - r_min) + r_min;
        Vec3 p = center + Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
        // A rejected spot is not drawn again, so fewer than count trees may result. skip sees the
        // height of center, as the ground height is filled in afterwards.
        if (skip && skip(p)) continue;
        if (ground_func) p.y = static_cast<float>(ground_func(p.x, p.z));
        int64_t pick = rng.randi_range(0, static_cast<int64_t>(kinds.size()) - 1);
        const TreeKind& kind = kinds[static_cast<size_t>(pick)];
        // The kind's factor scales the drawn height: a range of 8 to 17 m with 0.8 gives 6.4 to
        // 13.6 m.
        float height = static_cast<float>(rng.randf_range(h_min, h_max)) * kind.k;
        float fr = static_cast<float>(rng.randf_range(0.92, 1.06));
        float fg = static_cast<float>(rng.randf_range(0.95, 1.02));
        float fb = static_cast<float>(rng.randf_range(0.92, 1.05));
        // The tint is part of the leaf material's key. Rounding to steps of 0.05, as in 0.97 to
        // 0.95, lets many trees share few materials instead of having one each.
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

// pos is the centre of the box, unlike in the model helpers, where it is the point on the ground.
MeshInstance3D* Maps::_box_mat(Node3D* parent, const Vec3& pos, const Vec3& size, std::shared_ptr<Material> m,
                               std::vector<ColliderBox>* colliders) {
    auto* node = parent->emplace_child<MeshInstance3D>("Box", PrimitiveMesh::box(size));
    node->set_material_override(std::move(m));
    node->set_position(pos);
    // From centre to minimum corner: a box 2.62 high at y = 1.31 has its collider start at y = 0.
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
    // tile is the length in metres covered by one repeat of the texture; 500 m with a tile of 4
    // repeats 125 times.
    node->set_material_override(_pbr(mat_name, Vec3(size / tile, size / tile, 1.0f), false, tint));
    node->set_position(Vec3(0.0f, y, 0.0f));
    return node;
}

// r is the middle of the tube, which reaches 0.12 to either side: a gate of 2.6 m leaves an
// opening of 2.48 m and measures 2.72 m outside.
MeshInstance3D* Maps::_gate(Node3D* parent, const Vec3& pos, float yaw, float r, const Color& c) {
    auto* node =
        parent->emplace_child<MeshInstance3D>("Gate", PrimitiveMesh::torus(r - 0.12f, r + 0.12f, 28, 10));
    node->set_material_override(_emat(c, 1.8f));
    // Stood up (axis y -> z), then turned: the axis lies along (sin yaw, 0, cos yaw).
    node->set_rotation(Vec3(HALF_PI, yaw, 0.0f));
    node->set_position(pos);
    return node;
}

// Two stacked discs with dressing around them. The dark one fills 0 to 0.06 m and the orange one
// 0.06 to 0.08 m, so they touch without overlapping. No colliders are recorded for any of it.
void Maps::_start_pad(Node3D* parent, const Vec3& pos) {
    _cyl(parent, pos + Vec3(0.0f, 0.03f, 0.0f), 1.6f, 1.6f, 0.06f, {0.12f, 0.12f, 0.13f}, 24);
    _cyl(parent, pos + Vec3(0.0f, 0.07f, 0.0f), 1.2f, 1.2f, 0.02f, {0.95f, 0.6f, 0.05f}, 24);
    Vec3 tp = pos + Vec3(3.4f, 0.0f, 1.6f);
    // The drones and propellers lie at table height and would hang in the air without the table,
    // so they depend on its being placed, and so does the man.
    if (_ext(parent, "folding_table", tp, HALF_PI)) {
        _ext(parent, "purist_5_sx", tp + Vec3(0.05f, 0.81f, 0.35f), 0.4f);
        _ext(parent, "fpv_racing_quad", tp + Vec3(-0.05f, 0.81f, -0.45f), -0.3f);
        for (int i = 0; i < 3; ++i) {
            float fi = static_cast<float>(i);
            Node3D* prop = _ext(parent, "propeller_5in",
                                tp + Vec3(0.22f - 0.12f * fi, 0.815f, -0.05f + 0.07f * fi), 0.9f * fi);
            if (!prop) continue;
            Transform3D t = prop->transform().rotated_local(Vec3(1, 0, 0), -HALF_PI);
            // Tipping the propeller undoes the resting point worked out by _spawn_real, so its
            // height is set again explicitly.
            t.origin.y = tp.y + 0.83f;
            prop->set_transform(t);
        }
        _ext(parent, "posing_man", pos + Vec3(2.4f, 0.0f, 2.9f), -HALF_PI - 0.5f);
    }
    // Three corners of a square; the fourth, at (2.6, 2.6), is left open, close to the table and
    // the man.
    static const Vec3 CONES[] = {{-2.6f, 0, -2.6f}, {2.6f, 0, -2.6f}, {-2.6f, 0, 2.6f}};
    for (const Vec3& cone : CONES) _ext(parent, "traffic_cone", pos + cone, 0.0f);
    _ext(parent, "feather_flag", pos + Vec3(-3.6f, 0.0f, 1.2f), 0.5f);
}

// pos is the middle of the container's footprint on the ground, and the long side runs along z.
void Maps::_factory_container(Node3D* root, const Vec3& pos, const Color& tint,
                              std::vector<ColliderBox>* col) {
    _box_mat(root, pos + Vec3(0.0f, 1.31f, 0.0f), Vec3(2.5f, 2.62f, 12.19f),
             _pbr("CorrugatedSteel009", Vec3(12.0f / 1.8f, 2.6f / 1.4f, 1.0f), false, tint));
    auto post = _pbr("Metal032", Vec3(1.0f, 2.0f, 1.0f), false, Color(0.24f, 0.25f, 0.26f));
    // The signs run through the four corners. The posts stand out slightly from the sides and ends
    // of the body, which makes the frame visible.
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            _box_mat(root, pos + Vec3(1.15f * sx, 1.31f, 5.95f * sz), Vec3(0.16f, 2.62f, 0.16f), post);
    // One box covers body and posts: the posts reach 1.23 m in x and 6.03 m in z, within its half
    // extents of 1.3 and 6.15.
    if (col) col->push_back({pos + Vec3(-1.3f, 0.0f, -6.15f), Vec3(2.6f, 2.62f, 12.3f)});
}

// The cylinder stands along y around its centre, so it is turned from +y onto the span and moved
// to the midpoint. From (0, 0, 0) to (4, 0, 0) it is 4 m long, lies along x and sits at (2, 0, 0).
MeshInstance3D* Maps::_pipe_between(Node3D* root, const Vec3& a, const Vec3& b, float r,
                                    std::shared_ptr<Material> m) {
    Vec3 span = b - a;
    float len = glm::length(span);
    auto* node = root->emplace_child<MeshInstance3D>("Pipe", PrimitiveMesh::cylinder(r, r, len, 12));
    node->set_material_override(std::move(m));
    // Equal end points have no direction; falling back to +y avoids a division by zero and leaves
    // the pipe unturned.
    Quat turn = glm::rotation(Vec3(0, 1, 0), len > 0.0f ? span / len : Vec3(0, 1, 0));
    node->set_transform(Transform3D::from_quat(turn, (a + b) * 0.5f));
    return node;
}

void Maps::_multi_box(Node3D* parent, const Vec3& size, const std::vector<Transform3D>& xforms,
                      std::shared_ptr<Material> m) {
    // With no transforms no node is added at all.
    if (xforms.empty()) return;
    auto* node = parent->emplace_child<MultiMeshInstance3D>("MultiBox", PrimitiveMesh::box(size));
    node->set_material_override(std::move(m));
    node->set_instances(xforms);
    node->set_tag("xforms", Node3D::transforms_to_json(xforms));
}

// ---- environment and water ----

float Maps::fog_density(float vis_m, float fog_setting) {
    // fog_setting is the parameter here, not the helper of that name. A visibility of 520 m gives
    // 0.9 / 520 = 0.0017 at the neutral 600 and twice that at 300. The floor of 40 m caps the
    // density at 0.0225.
    return 0.9f / std::max(vis_m * fog_setting / 600.0f, 40.0f);
}

// Adds the map's environment and its sun. The graphics switches are read once, at this moment, so
// a later change to a setting does not reach an environment already built through here.
void Maps::_env(Node3D* parent, const std::string& sky_key, const Vec3& sun_rot, float sun_energy,
                const Color& fog_color, float vis_m, float exposure, float vol, const Color& sun_color,
                float ambient, float sky_energy, float sky_yaw) {
    auto* world = parent->emplace_child<WorldEnvironment>("Env");
    Environment& env = world->environment();
    if (auto pano = _tex(std::string(SKY) + sky_key + ".hdr")) {
        env.sky.kind = SkyKind::Panorama;
        env.sky.panorama = pano;
        env.sky.energy = sky_energy;
        env.sky.filtered = true;
        env.sky.radiance_size = 256;
    } else {
        env.sky.kind = SkyKind::Procedural;
        env.sky.top = {0.3f, 0.5f, 0.85f};
        // Without a panorama the sky is derived from the fog colour, so distant fogged ground runs
        // into a matching horizon.
        env.sky.horizon = lightened(fog_color, 0.35f);
        env.sky.ground_bottom = darkened(fog_color, 0.4f);
        env.sky.ground_horizon = fog_color;
    }
    env.sky.yaw = sky_yaw;
    // These records are filled by position, so reordering their fields in Environment would
    // silently change what the numbers mean.
    env.ambient = {ambient, 1.0f, true};
    env.tone = {ToneMap::Aces, exposure, 1.15f};
    env.glow = {graphics_on("graphics.glow"), 0.14f, 0.85f, 0.03f};
    env.ssao = {graphics_on("graphics.ssao"), 1.2f, 1.8f};
    env.gi = {graphics_on("graphics.gi"), true, true, 260.0f, 4, 0.22f, 0.55f, 1.05f};
    env.ssil = {graphics_on("graphics.ssil"), 3.0f, 1.15f, 0.97f, 1.0f};
    env.ssr = {graphics_on("graphics.ssr"), 64, 0.15f, 2.0f, 0.5f};
    env.fog = {true, fog_color, fog_density(vis_m, fog_setting()), 0.05f, 0.25f};
    // With vol at 0 the volumetric fog keeps its default; the distance fog above is on regardless.
    if (vol > 0.0f) env.volumetric_fog = {true, vol, {0.82f, 0.86f, 0.9f}, 90.0f, 0.4f};
    env.adjustment = {true, 1.0f, 1.1f, 1.12f};

    auto* sun = parent->emplace_child<DirectionalLight3D>("Sun");
    sun->color = sun_color;
    sun->energy = sun_energy;
    sun->set_rotation(sun_rot);
    sun->shadow_enabled = graphics_on("graphics.shadows");
    sun->shadow_split_count = 4;
    sun->shadow_max_distance = 260.0f;
    sun->angular_size_deg = 0.9f;
    sun->shadow_blur = 1.0f;
}

namespace {

// Four travelling sines; the swell lifts each vertex by at most about 2.4 cm.
const char* const WATER_WAVES = R"(
uniform float time_rate;
uniform float normal_strength;
float water_h(vec2 p, float t) {
    return 0.5 * sin(0.85 * p.x + 1.25 * t) + 0.38 * sin(1.15 * p.y - 1.05 * t) +
           0.22 * sin(2.05 * (p.x + p.y) + 2.1 * t) + 0.10 * sin(4.3 * (p.x - 0.7 * p.y) - 2.9 * t);
}
vec3 water_normal(vec2 p, float t) {
    float dx = water_h(p - vec2(0.4, 0.0), t) - water_h(p + vec2(0.4, 0.0), t);
    float dz = water_h(p - vec2(0.0, 0.4), t) - water_h(p + vec2(0.0, 0.4), t);
    return normalize(vec3(dx * normal_strength, 1.0, dz * normal_strength));
}
)";

// Runs on world positions, so neighbouring water planes continue the same waves. The clock is
// u_camera.w times time_rate.
const char* const WATER_VERTEX = R"(
void vertex(inout vec3 world_pos, inout vec3 world_normal) {
    float t = u_camera.w * time_rate;
    world_pos.y += 0.02 * water_h(world_pos.xz, t);
    world_normal = water_normal(world_pos.xz, t);
}
)";

// Takes the normal anew at each pixel, as the mesh is too coarse for the small waves. Sky colour
// grows towards grazing angles: looking straight down gives none, a cosine of 0.5 gives 1.1 x
// 0.03125 = 0.034, and fresnel_limit caps it.
const char* const WATER_FRAGMENT = R"(
uniform vec4 sky_col;
uniform vec4 deep;
uniform vec4 shallow;
uniform float fresnel_limit;
uniform float roughness;
void surface(inout Surface s) {
    s.normal = water_normal(s.world_pos.xz, u_camera.w * time_rate);
    vec3 base = mix(deep.rgb, shallow.rgb, 0.35);
    float f = pow(1.0 - clamp(dot(s.normal, s.view_dir), 0.0, 1.0), 5.0);
    s.albedo = mix(base, sky_col.rgb, min(1.1 * f, fresnel_limit));
    s.roughness = roughness;
    s.metallic = 0.0;
    s.specular = 0.25;
}
)";

}  // namespace

// The colours are not part of the key. A key already in use returns its first material whatever
// colours are passed, so each colour set needs a key of its own.
std::shared_ptr<ShaderMaterial> Maps::_water_material(const std::string& key, const Color& sky_col,
                                                      const Color& deep, const Color& shallow) {
    auto it = _materials.find("water:" + key);
    if (it != _materials.end()) return std::static_pointer_cast<ShaderMaterial>(it->second);
    // The shader registry is not emptied by clear_caches, so a new material may find the shader
    // already there. Both stages get the wave functions in front, because each calls water_normal.
    if (!SurfaceShaders::find("water"))
        SurfaceShaders::add(
            "water", {std::string(WATER_WAVES) + WATER_VERTEX, std::string(WATER_WAVES) + WATER_FRAGMENT});
    auto m = std::make_shared<ShaderMaterial>("water");
    m->set_uniform("sky_col", sky_col);
    m->set_uniform("deep", deep);
    m->set_uniform("shallow", shallow);
    m->set_uniform("time_rate", 1.0f);
    m->set_uniform("fresnel_limit", 0.55f);
    m->set_uniform("roughness", 0.12f);
    // Scales raw height differences taken over 0.8 m, not a true slope, so this value is tied to
    // the sampling step in water_normal.
    m->set_uniform("normal_strength", 0.045f);
    _materials["water:" + key] = m;
    return m;
}

MeshInstance3D* Maps::_water_plane(Node3D* root, const Vec3& pos, const Vec2& size, const std::string& key,
                                   const Color& sky_col, const Color& deep, const Color& shallow) {
    // The subdivisions give the vertex stage points to lift; a bare quad could move only at its
    // corners.
    auto* node = root->emplace_child<MeshInstance3D>("Water", PrimitiveMesh::plane(size, 39, 39));
    node->set_material_override(_water_material(key, sky_col, deep, shallow));
    node->set_position(pos);
    // Marks the surface as not colliding. Nothing here touches MapMeta, so a builder that adds
    // water has to supply water_func itself.
    node->set_tag("no_collide", true);
    return node;
}

// ---- map 0: the hangar ----

namespace {

struct GateRow {
    Vec3 pos;
    Vec3 dir;  // as listed; made unit length when built
};
// Listed in flying order: down the hall from z = 30, climbing from 3 to 12 m, then two low gates
// near the far end.
const GateRow HANGAR_GATES[] = {
    {{0, 3.0f, 30}, {0, 0, -1}},
    {{-10, 4.0f, 16}, {-0.4f, 0, -0.9f}},
    {{10, 5.0f, 2}, {0.4f, 0, -0.9f}},
    {{-8, 6.0f, -12}, {-0.35f, 0, -0.94f}},
    {{8, 8.0f, -26}, {0.35f, 0, -0.94f}},
    {{0, 12.0f, -40}, {0, 0, -1}},
    {{-16, 5.0f, -46}, {-0.9f, 0, -0.44f}},
    {{16, 3.5f, -44}, {0.9f, 0, -0.44f}},
};
constexpr float HANGAR_GATE_R = 2.6f;

// The hall's walls and roof: minimum corner, size.
const ColliderBox HANGAR_HALL[] = {
    {{-36.8f, -1.0f, -52.0f}, {1.6f, 30.0f, 104.0f}},  // west wall
    {{35.2f, -1.0f, -52.0f}, {1.6f, 30.0f, 104.0f}},   // east wall
    {{-36.8f, -1.0f, -52.6f}, {73.6f, 30.0f, 1.6f}},   // north wall
    {{-36.8f, -1.0f, 51.0f}, {73.6f, 30.0f, 1.6f}},    // south wall
    {{-36.8f, 26.6f, -52.6f}, {73.6f, 1.4f, 105.2f}},  // roof
};

// One lamp per 16 m along the middle of the hall. With a range of 34 m their light overlaps.
const float HANGAR_LAMP_Z[] = {-40, -24, -8, 8, 24, 40};

struct PropRow {
    const char* path;  // below REAL
    Vec3 pos;
    float yaw;
};
const PropRow HANGAR_PROPS[] = {
    {"Barrel_02/Barrel_02_1k.gltf", {-30, 0, 30}, 0.4f},
    {"Barrel_02/Barrel_02_1k.gltf", {-31, 0, 26}, 1.3f},
    {"Barrel_02/Barrel_02_1k.gltf", {30.5f, 0, 12}, 2.1f},
    {"Barrel_02/Barrel_02_1k.gltf", {29, 0, -18}, 0.7f},
    {"Barrel_02/Barrel_02_1k.gltf", {-29.5f, 0, -30}, 1.9f},
    {"Barrel_02/Barrel_02_1k.gltf", {28, 0, -40}, 0.2f},
    {"plastic_crate_03/plastic_crate_03_1k.gltf", {-28, 0, 34}, 0.5f},
    {"hand_truck/hand_truck_1k.gltf", {27, 0, 36}, -0.6f},
};

// Over the centre of the start pad, 4 cm above its top at 0.08 m and 12 m short of the first gate.
const Vec3 HANGAR_SPAWN{0.0f, 0.12f, 42.0f};

}  // namespace

void Maps::_map_hangar(Node3D* root, MapMeta& meta, float density) {
    _env(root, "day", Vec3(-0.9f, 0.62f, 0.0f), 0.5f, Color(0.72f, 0.79f, 0.88f), 520.0f, 1.0f, 0.0f,
         Color(1.0f, 0.96f, 0.9f), 0.05f);
    // Indoors the hall's own lamps light the scene; bounced light would only smear them.
    Environment& env = WorldEnvironment::find_first(root)->environment();
    // Both are off whatever the user's switches say. _env must have run before, as it creates this
    // environment and sets these values.
    env.gi.enabled = false;
    env.ssil.enabled = false;

    // The seed is fixed, so the forest is the same in each build. A lower density keeps the first
    // trees of that sequence: 0.5 plants the first 35 of the 70.
    Rng rng(seed_of(0));
    _ground(root, 500.0f, "Grass001", 4.0f);
    static const std::vector<TreeKind> KINDS = {{"tree_fir.png", 1.0f, 0.4f}, {"tree_leafy.png", 0.8f, 0.4f}};
    // The corners of the hall lie about 64 m from the centre, so an inner radius of 70 keeps
    // trunks outside it without a skip function.
    _tree_field(root, rng, meta.trees, static_cast<int>(70.0f * density), Vec3(0.0f), 70.0f, 190.0f, 8.0f,
                17.0f, KINDS);

    // If this model does not load, the rest of the map, colliders included, is still built.
    if (_model(MH)) root->add_child(_model(MH)->duplicate());

    // A copy, so the slab's tweaks never reach other users of the cached concrete.
    auto slab = _pbr("Concrete034", Vec3(22.0f, 32.0f, 1.0f))->copy();
    // With the map gone, the plain value below alone sets the roughness.
    slab->roughness_texture = nullptr;
    slab->roughness = 0.95f;
    slab->specular_highlights = false;
    // The top ends at -0.04 + 0.06 = 0.02 m, just above the grass at 0, so the two surfaces do not
    // flicker through each other.
    _box_mat(root, Vec3(0.0f, -0.04f, 0.0f), Vec3(68.0f, 0.12f, 98.0f), slab);

    for (const ColliderBox& box : HANGAR_HALL) meta.colliders.push_back(box);

    for (float z : HANGAR_LAMP_Z) {
        auto* lamp = root->emplace_child<OmniLight3D>("CeilingLamp");
        lamp->set_position(Vec3(0.0f, 12.0f, z));
        lamp->color = {1.0f, 0.85f, 0.62f};
        lamp->energy = 130.0f;
        lamp->range = 34.0f;
        lamp->attenuation = 1.35f;
        lamp->shadow_enabled = false;
    }

    _start_pad(root, Vec3(0.0f, 0.0f, 42.0f));
    // Its top at 0.03 m is 1 cm over the slab and below the top of the dark disc at 0.06 m, so
    // pad, apron and slab stay distinct layers.
    _box_mat(root, Vec3(0.0f, 0.01f, 42.0f), Vec3(14.0f, 0.04f, 12.0f),
             _pbr("Concrete034", Vec3(6.0f, 4.0f, 1.0f)));

    for (const PropRow& prop : HANGAR_PROPS)
        _spawn_real(root, std::string(REAL) + prop.path, prop.pos, prop.yaw, 1.0f, &meta.colliders);

    for (const GateRow& row : HANGAR_GATES) {
        Vec3 dir = glm::normalize(row.dir);
        // atan2(x, z) matches the ring's axis of (sin yaw, 0, cos yaw): the direction (0, 0, -1)
        // gives a yaw of pi, which points the axis back along -z.
        meta.gate_nodes.push_back(
            _gate(root, row.pos, std::atan2(dir.x, dir.z), HANGAR_GATE_R, COURSE_COLOR));
        // Pushed together with the node so both lists keep the same index. The half sizes stay 0,
        // which makes the gate round.
        meta.gates.push_back(Gate{row.pos, dir, HANGAR_GATE_R});
    }
    meta.spawn = HANGAR_SPAWN;
    meta.spawn_yaw = 0.0f;
}

}  // namespace kestro
