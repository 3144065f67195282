/*
 * Turns track data into scene nodes and back into files and codes, working from one table of item
 * types. JSON from a file or a code passes through the same entry reader, which drops malformed
 * entries, before it is handed back as a track. Spawning walks those entries in list order, builds
 * each model under its own holder and, when map metadata is given, records the gates and the spawn
 * point there. Saving and removing a track also erase the ghost lap stored under that map's key,
 * since a ghost belongs to one layout.
 */
#include "scripts/track_kit.h"

#include <cmath>
#include <cstdlib>

#include "engine/io/base64.h"
#include "engine/io/files.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/io/zlib_codec.h"
#include "engine/scene/mesh_builder.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/ghost_lap.h"
#include "scripts/maps/maps.h"

namespace kestro {

using K = TrackKit::Kind;

// The ids in the first column are what tracks store, so renaming one leaves existing items as
// empty holders. A gate with hw above 0 is built as a rectangular frame, otherwise as a ring of
// radius r. A new Prop row also needs an EXT_PROPS entry or a branch in _build_models, or it shows
// nothing.
const TrackKit::Item TrackKit::ITEMS[ITEM_COUNT] = {
    {"ring", "Кольцо Ø6", K::Gate, 3.0f, 0.0f, 0.0f, 0.0f, false},
    {"ring_s", "Кольцо Ø3", K::Gate, 1.5f, 0.0f, 0.0f, 0.0f, false},
    {"ring_l", "Кольцо Ø10", K::Gate, 5.0f, 0.0f, 0.0f, 0.0f, false},
    {"square", "Ворота 3×3", K::Gate, 1.5f, 1.5f, 1.5f, 0.22f, false},
    {"arch", "Ворота-рамка 5×3", K::Gate, 1.5f, 2.5f, 1.5f, 0.25f, true},
    {"start", "Старт", K::Start, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"flag", "Флаг", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"cone", "Конус", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"barrel", "Бочка", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"crate", "Ящики", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"barrier", "Бетонный блок", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"container", "Контейнер", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"car", "Машина", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"bus", "Автобус", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"truck", "Грузовик", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"tree", "Берёза", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"person", "Человек", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"walker", "Человек с собакой", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
    {"table", "Стол пилота", K::Prop, 0.0f, 0.0f, 0.0f, 0.0f, false},
};

namespace {

// The props that are one sized model at the holder's origin.
struct ExtProp {
    const char* t;
    const char* slug;
};
// The first name must equal an id in ITEMS; the second is the model name passed to Maps::_ext.
const ExtProp EXT_PROPS[] = {
    {"flag", "feather_flag"}, {"cone", "traffic_cone"}, {"bus", "city_bus"},        {"truck", "cargo_truck"},
    {"tree", "birch_tree"},   {"person", "posing_man"}, {"walker", "man_with_dog"},
};

constexpr const char* BARREL = "Barrel_01/Barrel_01_1k.gltf";
constexpr const char* CRATE = "plastic_crate_03/plastic_crate_03_1k.gltf";
constexpr const char* BARRIER = "concrete_road_barrier/concrete_road_barrier_1k.gltf";
const Color CONTAINER_TINT{0.52f, 0.16f, 0.11f};
const Color FOOT_COLOR{0.12f, 0.12f, 0.13f};
// Without a row's own numbers a gate counts as a standard ring.
constexpr float DEFAULT_R = 3.0f;
constexpr float DEFAULT_HH = 1.5f;

std::string real(const char* path) {
    return std::string(Maps::REAL) + path;
}

// The type is tested first, so get<double> runs only on numbers.
bool finite_number(const Json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

// A "p" of three finite numbers within the bound (more are ignored).
bool read_point(const Json& p, Vec3& out) {
    if (!p.is_array() || p.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        // The bound is checked in double, before narrowing to float. On failure out may already
        // hold the earlier coordinates, so callers must discard it.
        if (!finite_number(p[i]) || std::abs(p[i].get<double>()) > TrackKit::MAX_COORD) return false;
        out[i] = static_cast<float>(p[i].get<double>());
    }
    return true;
}

// Exactly the decimal digits of a whole number; nothing else, and no overflow.
bool read_count(const std::string& s, size_t limit, size_t& out) {
    // Nine digits give at most 999,999,999, which fits in 32 bits, so the sum below cannot wrap
    // whatever the limit is. Leading zeros are accepted: "007" reads as 7.
    if (s.empty() || s.size() > 9) return false;
    size_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    if (n > limit) return false;
    out = n;
    return true;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return "";
    // A character that is not whitespace exists here, so find_last_not_of cannot return npos.
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Keeps empty fields and returns at least one: "a::b" gives three fields and an empty string gives
// one empty field. That is why from_code can count fields to check the shape.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

// The pointer leads into the static table, so it stays valid and must not be freed.
const TrackKit::Item* TrackKit::info(const std::string& t) {
    for (const Item& row : ITEMS)
        if (t == row.t) return &row;
    return nullptr;
}

bool TrackKit::is_gate(const std::string& t) {
    const Item* row = info(t);
    return row && row->kind == Kind::Gate;
}

float TrackKit::gate_lift(const std::string& t) {
    const Item* row = info(t);
    const float r = row && row->r > 0.0f ? row->r : DEFAULT_R;
    const float hh = row && row->hh > 0.0f ? row->hh : DEFAULT_HH;
    return row && row->ground ? hh + 0.25f : r + 0.6f;
}

std::string TrackKit::ghost_key(int map_id) {
    return "track_" + std::to_string(map_id);
}

// ---- items in a map ------------------------------------------------------------------------------

bool TrackKit::_read_item(const Json& e, TrackItem& item) {
    // A bad "p" or "y" rejects the whole entry, while a "t" that is not a string only leaves the
    // id empty. The item may be half filled when this returns false.
    if (!e.is_object()) return false;
    if (auto t = e.find("t"); t != e.end() && t->is_string()) item.t = t->get<std::string>();
    if (auto p = e.find("p"); p != e.end() && !read_point(*p, item.p)) return false;
    if (auto y = e.find("y"); y != e.end()) {
        if (!finite_number(*y)) return false;
        item.y = static_cast<float>(y->get<double>());
    }
    return true;
}

// The result points into the given track, so it must not outlive that track or a change to it.
const Json* TrackKit::_item_list(const Json& track) {
    if (!track.is_object()) return nullptr;
    auto it = track.find("items");
    return it != track.end() && it->is_array() ? &*it : nullptr;
}

std::vector<TrackKit::TrackItem> TrackKit::items_of(const Json& track) {
    std::vector<TrackItem> out;
    const Json* list = _item_list(track);
    if (!list) return out;
    for (const Json& e : *list) {
        TrackItem item;
        if (_read_item(e, item)) out.push_back(std::move(item));
    }
    return out;
}

// List order becomes the order of meta.gates, and so the order in which the course is flown.
void TrackKit::populate(Node3D* root, const Json& track, MapMeta& meta) {
    for (const TrackItem& item : items_of(track)) spawn(root, item.t, item.p, item.y, &meta);
}

Node3D* TrackKit::spawn(Node3D* root, const std::string& t, const Vec3& pos, float yaw, MapMeta* meta) {
    auto* holder = root->emplace_child<Node3D>("TrackItem");
    // The holder carries the position and yaw, so models below are placed at its local origin.
    // Giving them pos or yaw again would apply the transform twice.
    holder->set_position(pos);
    holder->set_rotation(Vec3(0.0f, yaw, 0.0f));
    holder->set_tag("track_item", t);
    const Item* row = info(t);
    if (!row) return holder;
    _build_models(holder, *row, pos, yaw, meta);
    if (!meta) return holder;
    if (row->kind == Kind::Start) {
        // With several start pads the last one in the list wins, as each overwrites the spawn. The
        // spawn yaw is half a turn from the pad's: a pad at yaw 0 gives PI.
        meta->spawn = pos + Vec3(0.0f, SPAWN_LIFT, 0.0f);
        meta->spawn_yaw = yaw + PI;
    }
    return holder;
}

// Here pos and yaw serve only the gate's record in meta and the choice of car; the holder already
// places the models.
void TrackKit::_build_models(Node3D* holder, const Item& item, const Vec3& pos, float yaw, MapMeta* meta) {
    const std::string t = item.t;
    const Vec3 o(0.0f);
    if (item.kind == Kind::Gate) {
        MeshInstance3D* mesh =
            item.hw > 0.0f ? _frame(holder, item) : Maps::_gate(holder, o, 0.0f, item.r, GATE_COLOR);
        // Without meta the gate is only a model and joins no course. With it, gates and gate_nodes
        // grow together, so one index means the same gate in both. The direction is a horizontal
        // unit vector: yaw 0 gives (0, 0, 1).
        if (meta) {
            Gate g;
            g.pos = pos;
            g.dir = Vec3(std::sin(yaw), 0.0f, std::cos(yaw));
            g.r = item.r;
            g.hw = item.hw;
            g.hh = item.hh;
            meta->gates.push_back(g);
            meta->gate_nodes.push_back(mesh);
        }
        return;
    }
    if (item.kind == Kind::Start) {
        Maps::_start_pad(holder, o);
        return;
    }
    for (const ExtProp& p : EXT_PROPS) {
        if (t == p.t) {
            Maps::_ext(holder, p.slug, o, 0.0f);
            return;
        }
    }
    if (t == "barrel") {
        Maps::_spawn_real(holder, real(BARREL), o, 0.0f, 1.0f, nullptr, 0.0f);
    } else if (t == "crate") {
        // Three crates stacked at heights 0, 0.36 and 0.72, each turned 0.3 rad further than the
        // one below.
        for (int k = 0; k < 3; ++k)
            Maps::_spawn_real(holder, real(CRATE), Vec3(0.0f, 0.36f * k, 0.0f), 0.3f * k, 2.0f, nullptr,
                              0.0f);
    } else if (t == "barrier") {
        Maps::_spawn_real(holder, real(BARRIER), o, 0.0f, 1.0f, nullptr, 0.0f);
    } else if (t == "container") {
        Maps::_factory_container(holder, o, CONTAINER_TINT, nullptr);
    } else if (t == "car") {
        // One position always shows the same car.
        const long k = std::labs(static_cast<long>(std::trunc(3.0f * pos.x + pos.z)));
        // The height does not affect the choice. Example: x = 10.5, z = -2 gives 31.5 - 2 = 29.5,
        // cut to 29, then 29 modulo the number of models. CAR_MODELS must not be empty, or the
        // modulo divides by zero.
        const size_t n = Maps::CAR_MODELS.size();
        Maps::_ext(holder, Maps::CAR_MODELS[static_cast<size_t>(k) % n], o, 0.0f);
    } else if (t == "table") {
        Maps::_ext(holder, "folding_table", o, PI * 0.5f);
        Maps::_ext(holder, "purist_5_sx", Vec3(0.05f, 0.81f, 0.3f), 0.4f);
    }
}

// The bars lie wholly outside the opening, so it keeps its full 2·hw by 2·hh. For "square" the
// upper bar is 3 + 2·0.22 = 3.44 long and centred at 1.5 + 0.11 = 1.61, its lower edge at 1.5. The
// four bars are merged into one mesh, so a gate has a single node to return for gate_nodes.
MeshInstance3D* TrackKit::_frame(Node3D* holder, const Item& item) {
    const float w = 2.0f * item.hw;
    const float h = 2.0f * item.hh;
    const float b = item.bar;
    MeshBuilder merged;
    auto bar = [&](const Vec3& size, const Vec3& at) {
        merged.append(*PrimitiveMesh::box(size), Transform3D(Mat3(1.0f), at));
    };
    bar(Vec3(w + 2.0f * b, b, b), Vec3(0.0f, h * 0.5f + b * 0.5f, 0.0f));
    bar(Vec3(w + 2.0f * b, b, b), Vec3(0.0f, -(h * 0.5f + b * 0.5f), 0.0f));
    bar(Vec3(b, h, b), Vec3(-(w * 0.5f + b * 0.5f), 0.0f, 0.0f));
    bar(Vec3(b, h, b), Vec3(w * 0.5f + b * 0.5f, 0.0f, 0.0f));
    auto* frame = holder->emplace_child<MeshInstance3D>("Frame", merged.build());
    frame->set_material_override(Maps::_emat(GATE_COLOR, GATE_EMISSION));
    // The feet are separate boxes with fixed numbers that fit "arch", whose posts are centred at
    // 2.5 + 0.125 = 2.625. Changing that row's size means changing these too.
    if (item.ground) {
        for (float side : {-1.0f, 1.0f})
            Maps::_box(holder, Vec3(2.62f * side, -1.6f, 0.0f), Vec3(0.6f, 0.1f, 1.2f), FOOT_COLOR);
    }
    return frame;
}

// ---- files -----------------------------------------------------------------------------------------

std::string TrackKit::path(int map_id) {
    return Paths::user_path(std::string(DIR) + "map_" + std::to_string(map_id) + ".json");
}

bool TrackKit::exists(int map_id) {
    return Files::exists(path(map_id));
}

// Keeps only "map", "items" and, per entry, "t", "p" and "y"; other keys are lost. The defaults
// for missing values are written out, so the entries in the result always have all three.
// Coordinates beyond the third are cut.
Json TrackKit::_clean(const Json& track) {
    const Json* list = _item_list(track);
    if (!list) return Json::object();
    Json out = Json::object();
    if (auto m = track.find("map"); m != track.end() && finite_number(*m)) out["map"] = *m;
    // The usable entries keep their own numbers (no round trip through floats).
    Json items = Json::array();
    for (const Json& e : *list) {
        TrackItem item;
        if (!_read_item(e, item)) continue;
        Json clean = {{"t", item.t}, {"y", e.contains("y") ? e["y"] : Json(0.0)}};
        clean["p"] = e.contains("p") ? Json{e["p"][0], e["p"][1], e["p"][2]} : Json{0.0, 0.0, 0.0};
        items.push_back(std::move(clean));
    }
    out["items"] = std::move(items);
    return out;
}

Json TrackKit::load_track(int map_id) {
    auto json = JsonIO::read_file(path(map_id));
    return json ? _clean(*json) : Json::object();
}

bool TrackKit::save_track(int map_id, Json& track) {
    if (!track.is_object()) return false;
    // The id is set on a copy, so a failed write leaves the caller's track as it was. The ghost is
    // erased only after the write succeeds, because until then the old layout is still the one on
    // disk.
    Json out = track;
    out["map"] = map_id;
    if (!JsonIO::write_file(path(map_id), out, 1)) return false;
    track["map"] = map_id;
    GhostLap::erase(ghost_key(map_id));
    return true;
}

void TrackKit::remove_track(int map_id) {
    // The ghost goes even when there is no track file.
    GhostLap::erase(ghost_key(map_id));
    if (exists(map_id)) Files::remove(path(map_id));
}

// ---- codes -----------------------------------------------------------------------------------------

std::string TrackKit::to_code(const Json& track) {
    const std::string text = JsonIO::dump(track);
    const Bytes bytes(text.begin(), text.end());
    // Neither the prefix nor the digits contain a colon, and the Base64 alphabet has none, so
    // from_code finds exactly three fields.
    return std::string(CODE_PREFIX) + ":" + std::to_string(bytes.size()) + ":" +
           Base64::encode(ZlibCodec::deflate(bytes));
}

Json TrackKit::from_code(const std::string& code) {
    // The length is checked before trimming, so surrounding whitespace counts towards the limit.
    if (code.size() > MAX_CODE_TEXT) return Json::object();
    const std::vector<std::string> fields = split(trim(code), ':');
    size_t count = 0;
    if (fields.size() != 3 || fields[0] != CODE_PREFIX || !read_count(fields[1], MAX_CODE_BYTES, count) ||
        count == 0)
        return Json::object();
    auto packed = Base64::decode(fields[2]);
    if (!packed || packed->empty()) return Json::object();
    // The count is only a limit: the output grows with what the stream really holds.
    auto bytes = ZlibCodec::inflate(*packed, count);
    if (!bytes) return Json::object();
    auto json = JsonIO::parse(std::string(bytes->begin(), bytes->end()));
    if (!json) return Json::object();
    // Decoded text is still outside input, so it gets the same filtering as a file.
    return _clean(*json);
}

// Returns the bare item list, not a track; it must be put under "items" before items_of or
// populate can read it.
Json TrackKit::from_gates(const std::vector<Gate>& gates) {
    Json items = Json::array();
    for (const Gate& g : gates) {
        // The cuts lie between the table's radii of 1.5, 3 and 5, so a gate of 2.5 becomes "ring"
        // and one of 4.5 "ring_l".
        const char* t = g.r < 2.2f ? "ring_s" : g.r > 4.0f ? "ring_l" : "ring";
        // atan2(x, z) undoes the (sin yaw, 0, cos yaw) of _build_models. Any vertical tilt of the
        // direction is lost.
        items.push_back({{"t", t}, {"p", {g.pos.x, g.pos.y, g.pos.z}}, {"y", std::atan2(g.dir.x, g.dir.z)}});
    }
    return items;
}

}  // namespace kestro
