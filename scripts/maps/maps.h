#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/rng.h"
#include "engine/io/json_io.h"
#include "engine/math/transform.h"
#include "scripts/map_meta.h"

namespace kestro {

class Node3D;
class MeshInstance3D;
class MultiMeshInstance3D;
class Material;
class Mesh;
class StandardMaterial;
class ShaderMaterial;
class Texture;

// The eight maps: the list, the one entry point `build`, the caches of materials, textures and models
// (alive for the whole run, shared by every map), and the prop kit every map builder and the track kit
// place their scenery with. Never instanced.
class Maps {
public:
    struct ListEntry {
        std::string name;
        std::string desc;
    };
    // [real size in metres, the model axis that size is measured along, extra yaw] of an ext model.
    struct ExtInfo {
        const char* slug;
        float size_m;
        int axis;
        float extra_yaw;
    };
    // A kind of billboard tree for `_tree_field`.
    struct TreeKind {
        std::string tex;
        float k = 1.0f;
        float trunk = 0.35f;
        Color tint{1, 1, 1, 1};
    };
    using SkipFunc = std::function<bool(const Vec3&)>;

    static constexpr const char* REAL = "assets/models/real/";
    static constexpr const char* EXT = "assets/models/ext/";
    static constexpr const char* PBR = "assets/pbr/";
    static constexpr const char* SKY = "assets/sky/";
    static constexpr const char* BB = "assets/textures/billboards/";
    static constexpr const char* FIREFLY = "assets/textures/firefly.png";
    static constexpr const char* MOON = "assets/textures/moon.png";
    static constexpr const char* MH = "assets/models/maps/hangar/hangar.glb";
    static constexpr const char* WH = "assets/models/maps/warehouse/warehouse.glb";
    static constexpr const char* GW = "assets/models/maps/didudodu/didudodu.glb";
    static constexpr const char* GW_DIR = "assets/models/maps/didudodu/";
    static constexpr const char* MT = "assets/models/maps/mountain/rugged_mountain.glb";
    static constexpr const char* MT_DIR = "assets/models/maps/mountain/";
    static constexpr const char* DS = "assets/models/maps/desert/sand_rock.glb";
    static constexpr const char* DS_DIR = "assets/models/maps/desert/";
    static constexpr int MAP_COUNT = 8;

    static const std::vector<ExtInfo> EXT_INFO;
    static const std::vector<std::string> EXT_GROUND_AT_ORIGIN;
    static const std::vector<std::string> CAR_MODELS;

    static std::vector<ListEntry> list();
    // A detached map tree plus its record. `track` with "items" replaces the map's own course.
    static MapMeta build(int id, float density, const Json& track = Json::object());
    // The generator seed of a map's scenery (0 for a map that draws nothing or an unknown id).
    static uint64_t seed_of(int id);
    static const ExtInfo* ext_info(const std::string& slug);
    // Forgets every cached material: for tests that switch the data root (the engine's texture and
    // model caches key by the file a path names, so another root never sees their entries).
    static void clear_caches();
    // Whether the last build asked for car models rather than box cars.
    static bool ext_cars() { return _ext_cars; }

    // The prop kit from here on is public for the map builders, the user track kit and the world effects.
    // Material makers; every result is cached for the run by its parameters.
    static std::shared_ptr<StandardMaterial> _mat(const Color& c);
    static std::shared_ptr<StandardMaterial> _emat(const Color& c, float energy = 2.0f);
    static std::shared_ptr<StandardMaterial> _glass_mat(bool warm = false);
    static std::shared_ptr<StandardMaterial> _shop_glass_mat();
    static std::shared_ptr<StandardMaterial> _fabric_mat(const Color& c);
    static std::shared_ptr<StandardMaterial> _pbr(const std::string& name, const Vec3& uv = Vec3(1.0f),
                                                  bool triplanar = false, const Color& tint = Color(),
                                                  const Vec3& uv_off = Vec3(0.0f));
    static std::shared_ptr<StandardMaterial> _leaf_mat(const std::string& tex_name,
                                                       const Color& tint = Color());
    static std::shared_ptr<ShaderMaterial> _water_material(const std::string& key, const Color& sky_col,
                                                           const Color& deep, const Color& shallow);

    // Loaders: each file is read once per run; a missing one is remembered as none.
    static std::shared_ptr<Texture> _tex(const std::string& path);
    static const Node3D* _model(const std::string& path);
    static AABB _measure(const std::string& path);

    // Placement. A null collider list drops the box the call would add.
    static Node3D* _spawn_real(Node3D* parent, const std::string& path, const Vec3& pos, float yaw,
                               float s = 1.0f, std::vector<ColliderBox>* col = nullptr, float shrink = 0.8f);
    static Node3D* _ext(Node3D* parent, const std::string& slug, const Vec3& pos, float yaw,
                        std::vector<ColliderBox>* col = nullptr, float k = 1.0f);
    static void _tree(Node3D* parent, const std::string& tex_name, const Vec3& pos, float h, float yaw,
                      std::vector<TreeObstacle>& trees, const Color& tint = Color(), float trunk_r = 0.35f);
    static void _tree_field(Node3D* parent, Rng& rng, std::vector<TreeObstacle>& trees, int count,
                            const Vec3& center, float r_min, float r_max, float h_min, float h_max,
                            const std::vector<TreeKind>& kinds, const SkipFunc& skip = nullptr,
                            const HeightFunc& ground_func = nullptr);

    // Primitives.
    static MeshInstance3D* _box(Node3D* parent, const Vec3& pos, const Vec3& size, const Color& c,
                                std::vector<ColliderBox>* colliders = nullptr);
    static MeshInstance3D* _box_mat(Node3D* parent, const Vec3& pos, const Vec3& size,
                                    std::shared_ptr<Material> m,
                                    std::vector<ColliderBox>* colliders = nullptr);
    static MeshInstance3D* _cyl(Node3D* parent, const Vec3& pos, float r_top, float r_bot, float h,
                                const Color& c, int sides = 10);
    static MeshInstance3D* _ground(Node3D* parent, float size, const std::string& mat_name, float tile,
                                   float y = 0.0f, const Color& tint = Color());
    static MeshInstance3D* _gate(Node3D* parent, const Vec3& pos, float yaw, float r, const Color& c);
    static void _start_pad(Node3D* parent, const Vec3& pos);
    static void _factory_container(Node3D* root, const Vec3& pos, const Color& tint,
                                   std::vector<ColliderBox>* col);
    static MeshInstance3D* _pipe_between(Node3D* root, const Vec3& a, const Vec3& b, float r,
                                         std::shared_ptr<Material> m);
    // Null when `xforms` is empty.
    static MultiMeshInstance3D* _multi_box(Node3D* parent, const Vec3& size,
                                           const std::vector<Transform3D>& xforms,
                                           std::shared_ptr<Material> m);

    // Draws the box primitives of `root`'s subtree that share a material (and the shadow switch) as one
    // instanced unit box, each box an instance scaled to its size (so each still collides as its own
    // exact box). Boxes inside tagged subtrees (placed models) and boxes with children stay as they are.
    static void _merge_boxes(Node3D* root);

    // City pieces that other maps reuse: one parked car (a car model or the procedural car; no draws)
    // and the shopfronts of one building (`only_side` 0..3 forces one face).
    static const std::vector<Color> CAR_PAINTS;
    static Node3D* _city_car(Node3D* root, const Vec3& pos, float yaw, const Color& paint,
                             std::vector<ColliderBox>* col);
    static void _city_shopfront(Node3D* root, const Vec3& p, float w, float d, float h, Rng& rng,
                                int only_side = -1);
    // The rest of the city, one block or one kind of scenery at a time.
    static void _city_roads(Node3D* root, const std::vector<float>& roads, float road_w);
    static void _city_cars(Node3D* root, Rng& rng, const std::vector<float>& roads,
                           std::vector<ColliderBox>* col);
    static void _city_towers(Node3D* root, const Vec3& c, float block, Rng& rng,
                             std::vector<ColliderBox>* col);
    static void _city_houses(Node3D* root, const Vec3& c, float block, Rng& rng,
                             std::vector<ColliderBox>* col, std::vector<TreeObstacle>& trees);
    static void _city_roof(Node3D* root, const Vec3& p, float w, float d, float h, Rng& rng);

    // Environment and water.
    static void _env(Node3D* parent, const std::string& sky_key, const Vec3& sun_rot, float sun_energy,
                     const Color& fog_color, float vis_m, float exposure = 1.0f, float vol = 0.0f,
                     const Color& sun_color = Color(1.0f, 0.96f, 0.9f), float ambient = 0.5f,
                     float sky_energy = 0.55f, float sky_yaw = 0.0f);
    static MeshInstance3D* _water_plane(Node3D* root, const Vec3& pos, const Vec2& size,
                                        const std::string& key, const Color& sky_col, const Color& deep,
                                        const Color& shallow);
    // Depth fog density for a map visibility and the user's "graphics.fog" setting.
    static float fog_density(float vis_m, float fog_setting);

    // The forest tile's own roads (tile units, x and z), along which its low vegetation is cleared.
    static const std::vector<std::vector<Vec2>> FOREST_TILE_ROADS;
    // The distance in x and z from a point to a line of points; 1e18 for fewer than two points.
    static float _dist_to_line(const Vec2& p, const std::vector<Vec2>& line);
    // The forest tile's tree obstacles from its table (outside input: a bad field reads its default).
    static std::vector<TreeObstacle> _forest_tree_table(const Json& table);
    // The terrain maps (terrain_kit.cpp). The ground function of the height grid file at `path` (0
    // everywhere without one); it holds the grid for as long as it lives.
    static HeightFunc _terrain_ground(const std::string& path);
    // The terrain model at `path`, when present, scaled uniformly by `scale` about its origin and placed at
    // `pos`; null when missing.
    static Node3D* _terrain_model(Node3D* root, const std::string& path, float scale, const Vec3& pos);
    // The mountains' and the desert's start: the terrain model, the ground function of its grid into the
    // record, the spawn search around `centre` with the start pad there and the spawn over it; gives the
    // start point.
    static Vec3 _terrain_start(Node3D* root, MapMeta& meta, const char* model, float scale, const Vec3& pos,
                               const std::string& grid, const Vec2& centre);
    // The low and level start point on a 31 x 31 grid of candidates 4 m apart around (cx, cz).
    static Vec3 _spawn_search(const HeightFunc& ground, float cx, float cz);
    // One scatter pass around `start`: `count` candidates start + (U(-reach, reach), 0, U(-reach, reach)),
    // x drawn first; one closer than `clear` is skipped before any further draw; `place` gets the rest
    // stood on the ground and makes its own draws.
    static void _terrain_scatter(Rng& rng, const Vec3& start, const HeightFunc& ground, int count,
                                 float reach, float clear, const std::function<void(const Vec3&)>& place);
    // The hillclimb's track points from its parsed file: the first three numbers of each entry; entries
    // that are not arrays of at least three finite numbers are skipped, a top level that is no array
    // gives none.
    static std::vector<Vec3> _track_points(const Json& doc);
    static constexpr const char* GW_TRACK = "didudodu_track.json";
    static constexpr const char* GW_HEIGHT = "didudodu_height.bin";
    static constexpr const char* MT_HEIGHT = "rugged_mountain_height.bin";
    static constexpr const char* DS_HEIGHT = "sand_rock_height.bin";

    // The factory fence from a to b: one chain-link model and one collider box per segment of about 8 m.
    static void _factory_fence(Node3D* root, const Vec3& a, const Vec3& b, std::vector<ColliderBox>* col);

private:
    // One builder per map id, each in a file of its own beside this one (scripts/maps/map_*.cpp).
    static void _map_hangar(Node3D* root, MapMeta& meta, float density);
    static void _map_forest(Node3D* root, MapMeta& meta, float density);
    static void _map_factory(Node3D* root, MapMeta& meta, float density);
    static void _map_city(Node3D* root, MapMeta& meta, float density);
    static void _city_grid(Node3D* root, Rng& rng, MapMeta& meta, float density);
    static void _city_street_tree(Node3D* root, const Vec3& c, Rng& rng, MapMeta& meta, float density);
    static void _city_lamps(Node3D* root, MapMeta& meta);
    static void _city_street_props(Node3D* root, Rng& rng, MapMeta& meta, float density);
    static void _city_boulevard(Node3D* root, Rng& rng, MapMeta& meta);
    static void _city_figures(Node3D* root, MapMeta& meta);
    static void _map_hillclimb(Node3D* root, MapMeta& meta, float density);
    static void _map_mountains(Node3D* root, MapMeta& meta, float density);
    static void _map_desert(Node3D* root, MapMeta& meta, float density);
    static void _map_embankment(Node3D* root, MapMeta& meta, float density);
    // The embankment's river, walls, bridges and course (map_embankment.cpp, embankment_bridges.cpp).
    static MeshInstance3D* _emb_plane(Node3D* parent, const Vec3& centre, const Vec2& size,
                                      const std::string& set, float repeat, const Color& tint = Color());
    static void _emb_xbox(Node3D* root, float s, float xa, float xb, float y0, float y1, float z0, float z1,
                          std::shared_ptr<Material> m, std::vector<ColliderBox>& col, bool collide = true);
    static std::shared_ptr<StandardMaterial> _emb_granite();
    static void _emb_walls(Node3D* root, std::vector<ColliderBox>& col);
    static void _emb_parapets(Node3D* root, std::vector<ColliderBox>& col);
    static void _emb_stone_bridge(Node3D* root, std::vector<ColliderBox>& col, float z0);
    static void _emb_footbridge(Node3D* root, std::vector<ColliderBox>& col, float z0);
    static void _emb_stairs(Node3D* root, std::vector<ColliderBox>& col, float s, float z_top);
    static void _emb_pontoon(Node3D* root, std::vector<ColliderBox>& col);
    static void _emb_people(Node3D* root, std::vector<ColliderBox>& col);
    static void _emb_buoys(Node3D* root, Rng& rng, std::vector<ColliderBox>& col);
    static void _emb_course(Node3D* root, MapMeta& meta);
    // The banks, the boats and the skyline (embankment_boat.cpp, embankment_banks.cpp,
    // embankment_promenade.cpp).
    static void _emb_boat(Node3D* root, std::vector<ColliderBox>& col, const Vec3& c, float yaw, float length,
                          float beam, bool big, const Color& paint);
    static void _emb_road_marks(Node3D* root);
    static void _emb_east_row(Node3D* root, Rng& rng, std::vector<ColliderBox>& col);
    static void _emb_house(Node3D* root, const Vec3& p, float dx, float dz, float h, const Color& tint,
                           Rng& rng, std::vector<ColliderBox>& col);
    static void _emb_cars(Node3D* root, Rng& rng, std::vector<ColliderBox>& col);
    static void _emb_promenade(Node3D* root, Rng& rng, std::vector<ColliderBox>& col,
                               std::vector<TreeObstacle>& trees, float density);
    static void _emb_west_park(Node3D* root, Rng& rng, std::vector<ColliderBox>& col,
                               std::vector<TreeObstacle>& trees, float density);
    static void _emb_west_row(Node3D* root, Rng& rng, std::vector<ColliderBox>& col,
                              std::vector<TreeObstacle>& trees);
    static void _emb_skyline(Node3D* root, Rng& rng);
    // Frees the map's own gate nodes and empties the course lists for a user track.
    static void _drop_course(MapMeta& meta);
    static std::shared_ptr<StandardMaterial> _cached(const std::string& key,
                                                     const std::function<void(StandardMaterial&)>& fill);
    static std::string _color_key(const Color& c);
    // One factory hall of the warehouse model, its front opened by the run's one cut.
    static void _warehouse(Node3D* root, float cx, float front_z, std::vector<ColliderBox>& col);

    // Caches for the whole run, shared by every map (key format is ours).
    static std::unordered_map<std::string, std::shared_ptr<Material>> _materials;
    static bool _ext_cars;
    // The warehouse's opened cladding, cut once per run; the flag stays set once a cut was tried.
    static std::shared_ptr<Mesh> _wh_cut_mesh;
    static bool _wh_cut_done;
};

}  // namespace kestro
