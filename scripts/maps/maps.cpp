/*
 * Holds the map tables and the entry point that turns an id into a finished map. `build` cleans
 * the density, runs the builder for the id, swaps in a user course if one was given, and then
 * builds collision over the finished tree. The record it returns owns that tree. Materials and the
 * cut warehouse mesh live in statics that outlast a build until `clear_caches` drops them.
 */
#include "scripts/maps/maps.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "scripts/map_collision.h"
#include "scripts/maps/map_detail.h"
#include "scripts/track_kit.h"

namespace kestro {

using namespace map_detail;

std::unordered_map<std::string, std::shared_ptr<Material>> Maps::_materials;
bool Maps::_ext_cars = true;
std::shared_ptr<Mesh> Maps::_wh_cut_mesh;
bool Maps::_wh_cut_done = false;

namespace {

// The eight maps in id order; seed 0 marks the map that draws nothing.
struct MapRow {
    const char* name;
    const char* desc;
    uint64_t seed;
};
// The row index is the map id and must stay in step with `BUILDERS` in `build`. `seed_of` indexes
// up to `MAP_COUNT` - 1, so a row is needed for each id.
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

const std::vector<std::string> Maps::EXT_GROUND_AT_ORIGIN = {"linden_tree"};

// Repeated slugs act as weights: an even pick by index gives the first two models 2 chances in 7
// each and the other three 1 in 7. Each slug also has a row in `EXT_INFO`.
const std::vector<std::string> Maps::CAR_MODELS = {
    "medium_sized_sedan", "medium_sized_sedan", "milano_95", "milano_95", "taxi_e7",
    "retro_van",          "lifted_pickup_85"};

std::vector<Maps::ListEntry> Maps::list() {
    std::vector<ListEntry> out;
    for (const MapRow& row : MAP_ROWS) out.push_back({row.name, row.desc});
    return out;
}

uint64_t Maps::seed_of(int id) {
    return id >= 0 && id < MAP_COUNT ? MAP_ROWS[id].seed : 0;
}

// Compares text, not pointers, and returns the first match. The result points into the static
// table, so callers must not free it; an unknown slug gives null.
const Maps::ExtInfo* Maps::ext_info(const std::string& slug) {
    for (const ExtInfo& row : EXT_INFO)
        if (slug == row.slug) return &row;
    return nullptr;
}

// ---- build ----

MapMeta Maps::build(int id, float density, const Json& track) {
    // One builder per map id; a map whose builder is not written yet builds empty, like an unknown id.
    static const Builder BUILDERS[MAP_COUNT] = {
        &Maps::_map_hangar,      // 0
        &Maps::_map_forest,      // 1
        &Maps::_map_factory,     // 2
        &Maps::_map_city,        // 3
        &Maps::_map_hillclimb,   // 4
        &Maps::_map_mountains,   // 5
        &Maps::_map_desert,      // 6
        &Maps::_map_embankment,  // 7
    };
    MapMeta meta;
    auto root = std::make_unique<Node3D>("Map");
    // Counts are int(N x density): a broken value must not turn into a runaway or undefined count.
    density = std::isfinite(density) ? std::clamp(density, 0.0f, 4.0f) : 1.0f;
    // Uses the cleaned density and is set before the builder runs, so builders can already read
    // it. A density of 0.5 turns car models off, while NaN has become 1.0 and leaves them on.
    _ext_cars = density >= 0.75f;
    if (id >= 0 && id < MAP_COUNT && BUILDERS[id]) BUILDERS[id](root.get(), meta, density);
    // Copied before a user track can empty `gates`, so the map's own course survives in
    // `std_gates` either way.
    meta.std_gates = meta.gates;
    meta.custom = track.is_object() && track.contains("items");
    if (meta.custom) {
        _drop_course(meta);
        // Before the collision body, so the track's items collide in flight.
        TrackKit::populate(root.get(), track, meta);
    }
    // Comes after all scenery is in place, and before the move below, which leaves `root` null.
    meta.mesh_collision = MapCollision::build(root.get()) > 0;
    // Ownership of the tree passes to the record. The raw pointers in `gate_nodes` stay valid,
    // because moving the owner does not move the nodes.
    meta.node = std::move(root);
    return meta;
}

// Detaches each ring from whatever parent it has, skipping null entries and nodes without a
// parent. `std_gates` is left untouched.
void Maps::_drop_course(MapMeta& meta) {
    for (MeshInstance3D* node : meta.gate_nodes)
        if (node && node->parent()) node->parent()->remove_child(node);
    // Both lists are emptied together to keep their indices matched, and so that no pointer to a
    // removed node stays in the record.
    meta.gates.clear();
    meta.gate_nodes.clear();
}

// The mesh and its flag are reset as a pair: with the flag still set, the cut would count as
// already tried and the mesh would stay null. Materials held elsewhere through a shared pointer
// live on until released there.
void Maps::clear_caches() {
    _materials.clear();
    _wh_cut_mesh = nullptr;
    _wh_cut_done = false;
}

}  // namespace kestro
