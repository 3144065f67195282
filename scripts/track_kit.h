#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/math/math_types.h"
#include "scripts/map_meta.h"

namespace kestro {

class Node3D;

// The user's own tracks: the placeable item types, their models in a map, the track file (one per map in
// the "tracks" folder of the user data folder) and the track code players exchange through the
// clipboard. A track is {"map": id, "items": [{"t": type id, "p": [x, y, z], "y": yaw}]}; its gates are
// flown in list order. Static operations only; no state.
class TrackKit {
public:
    enum class Kind { Gate, Start, Prop };
    // One placeable item type. r: pass radius; hw, hh: half width and height of a rectangular opening
    // (0 for rings); bar: the frame's bar; ground: a frame that stands on the ground on two feet.
    struct Item {
        const char* t;
        const char* name;
        Kind kind;
        float r;
        float hw;
        float hh;
        float bar;
        bool ground;
    };
    // One entry of a track as every reader takes it: a missing "p" is the origin, a missing "y" 0 and a
    // missing "t" the empty id, which builds nothing.
    struct TrackItem {
        std::string t;
        Vec3 p{0.0f};
        float y = 0.0f;
    };

    static constexpr int ITEM_COUNT = 19;
    // In palette order (the editor's number keys follow it).
    static const Item ITEMS[ITEM_COUNT];
    static constexpr const char* DIR = "tracks/";
    static constexpr const char* CODE_PREFIX = "FPV1";
    static constexpr Color GATE_COLOR{1.0f, 0.55f, 0.1f};
    static constexpr float GATE_EMISSION = 1.8f;
    // The start pad puts the drone this far above it.
    static constexpr float SPAWN_LIFT = 0.12f;
    // Codes and files are outside input: a code may declare at most this many bytes of track text, a
    // pasted code is read only up to MAX_CODE_TEXT characters, and an item further than MAX_COORD from
    // the origin on any axis is dropped.
    static constexpr size_t MAX_CODE_BYTES = size_t(1) << 20;
    static constexpr size_t MAX_CODE_TEXT = size_t(2) << 20;
    static constexpr double MAX_COORD = 1e5;

    // The row of t, or null for an id that is not in the table.
    static const Item* info(const std::string& t);
    static bool is_gate(const std::string& t);
    // How far above the aimed ground point a gate's centre goes.
    static float gate_lift(const std::string& t);

    // Spawns every item of track["items"] into root, registering gates and the start pad with meta.
    static void populate(Node3D* root, const Json& track, MapMeta& meta);
    // One item holder at pos turned by yaw, tagged "track_item", with the item's models; with meta,
    // a gate joins the course and a start pad moves the spawn. An unknown id gives an empty holder.
    static Node3D* spawn(Node3D* root, const std::string& t, const Vec3& pos, float yaw,
                         MapMeta* meta = nullptr);
    // The usable entries of a track: entries that are not objects, a "p" that is not three finite
    // numbers within MAX_COORD and a "y" that is not a finite number are skipped.
    static std::vector<TrackItem> items_of(const Json& track);

    static std::string path(int map_id);
    static bool exists(int map_id);
    // {} when the file is missing or unreadable, or holds no object with a list "items".
    static Json load_track(int map_id);
    // Writes the file whole (atomically) and erases the track's ghost; sets track["map"] only on
    // success. On failure the old file and the ghost stay.
    static bool save_track(int map_id, Json& track);
    static void remove_track(int map_id);

    static std::string to_code(const Json& track);
    // {} for anything that is not a whole, sound code of a track.
    static Json from_code(const std::string& code);
    // The map's standard gates as rings of the three sizes, in the same order.
    static Json from_gates(const std::vector<Gate>& gates);

    // The ghost key of a map's user track.
    static std::string ghost_key(int map_id);

private:
    // The track with its usable items only, or {} when "items" is missing or not a list.
    static Json _clean(const Json& track);
    static const Json* _item_list(const Json& track);
    static bool _read_item(const Json& entry, TrackItem& item);
    static void _build_models(Node3D* holder, const Item& item, const Vec3& pos, float yaw, MapMeta* meta);
    static MeshInstance3D* _frame(Node3D* holder, const Item& item);
};

}  // namespace kestro
