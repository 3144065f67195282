// The hillclimb: a 2.1 km road climbing a wooded hillside through bends and hairpins, grandstands
// beside it, its track points every 20 m on the road surface.

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "engine/core/rng.h"
#include "engine/io/json_io.h"
#include "engine/scene/mesh_builder.h"
#include "scripts/maps/maps.h"
#include "tools/assets/model_kit.h"
#include "tools/assets/noise.h"
#include "tools/assets/terrain_surface.h"

namespace kestro::content {

namespace {

constexpr uint64_t SEED = 4077;
// The map's fixed placement of the model.
constexpr float MODEL_SCALE = 1.0f / 0.5662f;
const Vec3 MODEL_POS{62.65f, 0.0f, -51.08f};
// The road's line through the hillside, start first.
const Vec2 ROAD_CONTROL[] = {{-320, 420}, {-250, 330}, {-290, 220}, {-200, 130}, {-60, 150},  {40, 60},
                             {-30, -60},  {60, -160},  {200, -130}, {290, -240}, {200, -360}, {60, -380},
                             {-40, -480}, {40, -600},  {200, -640}, {320, -560}};
// Stations lie 1 m apart along the road, so an index into the road is also a distance in metres,
// and this length gives at most 2101 of them.
constexpr double ROAD_LENGTH = 2100.0;
constexpr double ROAD_HALF_W = 4.0;
constexpr float ROAD_LIFT = 0.08f;  // the asphalt over the levelled ground
// Wider than the asphalt's 4 m, which leaves 2 m of level shoulder on each side before the bank
// starts.
constexpr double LEVEL_HALF_W = 6.0;
constexpr double BANK_W = 34.0;  // from the levelled ground to the open hillside
constexpr double TRACK_STEP = 20.0;
constexpr double MARGIN = 260.0;
constexpr double CELL_M = 5.0;
// Hills all around beyond the margin, so the ground closes the horizon: this wide, rising this high.
constexpr double RIM_M = 900.0, RIM_RISE_M = 160.0;
constexpr double GRID_STEP_M = 2.5;
// Before noise and rim, the hillside stands at 25 m at the road's start and 210 m at its end.
constexpr double HILL_BASE = 25.0, HILL_RISE = 185.0;
constexpr int TREE_COUNT = 460;
// Stands: where along the road (metres), and on which side (+1 left of the direction of travel).
const std::pair<double, float> STANDS[] = {{120, 1},  {380, -1},  {640, 1},  {930, -1},
                                           {1220, 1}, {1560, -1}, {1880, 1}, {2060, -1}};
constexpr float STAND_OFFSET = 17.0f, STAND_LEN = 26.0f, STAND_DEPTH = 8.0f;
constexpr int STAND_TIERS = 6;

// Passes through p1 at t = 0 and p2 at t = 1. The outer points only shape the bend, so
// neighbouring spans meet with the same direction.
Vec2 catmull_rom(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float t) {
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t * t +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t * t * t);
}

// One metre of road. Vec2 holds world x and z, so p.y is a z coordinate, while the member y is the
// height. The tangent has unit length and points in the direction of travel.
struct Station {
    Vec2 p;
    Vec2 tangent;
    double y;
};

// Holds the road as a row of stations and derives the land from it. hill() gives the open slope,
// ground() bends that slope to the nearest station's height, and surface() puts the asphalt on
// top. After construction nothing changes, so the buckets' indices into the road stay valid.
class Hillclimb {
public:
    Hillclimb() : _n(SEED) {
        // The order matters. The road's heights come from hill(), which reads _core, so _core
        // starts unbounded and adds no rim. spec() then needs the finished road to find its
        // bounds, and setting _core from it switches the rim on for later calls.
        lay_road();
        index_road();
        _core = spec();
    }

    // The open hillside, rising along the road's overall direction.
    double hill(double x, double z) const {
        // Needs the first and last station in place. t is how far the point lies along the
        // straight line between them, 0 at the start and 1 at the end. The clamp stops the climb a
        // quarter of that line beyond either end.
        const Vec2 a = _road.front().p, b = _road.back().p;
        const Vec2 d = b - a;
        const double t = glm::dot(Vec2(float(x), float(z)) - a, d) / glm::dot(d, d);
        // How far the point lies outside the core on its worst axis, 0 inside it. The rim's rise
        // is half done at 315 m and complete at 630 m, so the outer part of the 900 m only carries
        // noise.
        const double out = std::max({_core.x0 - x, x - _core.x1, _core.z0 - z, z - _core.z1, 0.0});
        return HILL_BASE + HILL_RISE * std::clamp(t, -0.25, 1.25) + 22.0 * _n.fbm(x / 320.0, z / 320.0, 4) +
               5.0 * _n.fbm(x / 70.0, z / 70.0, 2) +
               RIM_RISE_M * smoothstep(0.0, RIM_M * 0.7, out) * (0.7 + 0.5 * _n.fbm(x / 500.0, z / 500.0, 3));
    }
    // The ground: levelled across the road, banked into the hillside beside it.
    double ground(double x, double z) const {
        auto [st, d] = nearest(x, z);
        if (!st) return hill(x, z);
        // Up to 6 m from the centreline the ground is at the station's height, and from 40 m it is
        // the plain hillside. At 23 m it is halfway between the two.
        const double w = smoothstep(LEVEL_HALF_W, LEVEL_HALF_W + BANK_W, d);
        return st->y + (hill(x, z) - st->y) * w;
    }
    // What a wheel would stand on: the asphalt on the road, else the ground's triangles.
    double surface(const TerrainSurface& terrain, double x, double z) const {
        auto [st, d] = nearest(x, z);
        if (st && d <= ROAD_HALF_W) return st->y + ROAD_LIFT;
        return terrain.height(x, z);
    }
    // Never more than 60 m, the search radius: a point farther out gets 60, not its real distance.
    double distance_to_road(double x, double z) const { return nearest(x, z).second; }

    const std::vector<Station>& road() const { return _road; }
    TerrainSpec spec() const {
        Vec2 lo(1e9f), hi(-1e9f);
        for (const Station& s : _road) {
            lo = glm::min(lo, s.p);
            hi = glm::max(hi, s.p);
        }
        const double x0 = lo.x - MARGIN, z0 = lo.y - MARGIN;
        // Rounding up keeps whole 5 m cells, so the far edges may move out a little. A road 641 m
        // wide needs 1161 m with its margins, which becomes 233 cells or 1165 m.
        const int cx = static_cast<int>(std::ceil((hi.x - lo.x + 2 * MARGIN) / CELL_M));
        const int cz = static_cast<int>(std::ceil((hi.y - lo.y + 2 * MARGIN) / CELL_M));
        return {x0, x0 + cx * CELL_M, z0, z0 + cz * CELL_M, cx, cz, MODEL_SCALE, MODEL_POS, 4.0, RIM_M};
    }
    const Noise& noise() const { return _n; }

private:
    static constexpr double BUCKET = 20.0;
    // The 60 m this covers must not drop below LEVEL_HALF_W + BANK_W, 40 m. ground() returns the
    // bare hillside when no station is found, and a shorter reach would cut the bank off in a
    // step.
    static constexpr int REACH = 3;  // buckets searched each way: beyond that the road is out of reach

    void lay_road() {
        // The line at 1 m steps, cut at the road's length.
        std::vector<Vec2> ctl(std::begin(ROAD_CONTROL), std::end(ROAD_CONTROL));
        // A span needs a control point before and after it, so both ends are doubled. Without this
        // the curve would begin at the second point and stop at the one before last.
        ctl.insert(ctl.begin(), ctl.front());
        ctl.push_back(ctl.back());
        std::vector<Vec2> dense;
        for (size_t k = 1; k + 2 < ctl.size(); ++k)
            for (int j = 0; j < 200; ++j)
                dense.push_back(catmull_rom(ctl[k - 1], ctl[k], ctl[k + 1], ctl[k + 2], j / 200.0f));
        // The loop leaves out t = 1 because the next span starts there. The last span has no
        // successor, so its end point is added here.
        dense.push_back(ctl[ctl.size() - 2]);
        double run = 0.0, next = 0.0;
        for (size_t i = 0; i + 1 < dense.size() && next <= ROAD_LENGTH; ++i) {
            const double seg = glm::distance(dense[i], dense[i + 1]);
            // Walks the short segments and drops a station at each whole metre, carrying the
            // remainder over. With segments of 0.7 m, the first takes station 0, and the second
            // spans 0.7 to 1.4 and takes station 1 at t = 0.3 / 0.7, about 0.43.
            while (next <= run + seg && next <= ROAD_LENGTH) {
                const float t = static_cast<float>((next - run) / std::max(seg, 1e-9));
                _road.push_back(
                    {glm::mix(dense[i], dense[i + 1], t), glm::normalize(dense[i + 1] - dense[i]), 0.0});
                next += 1.0;
            }
            run += seg;
        }
        // Heights: the hillside smoothed along the road, never falling.
        const int n = static_cast<int>(_road.size()), half = 70;
        // All positions must be laid before this point, since hill() measures against the first
        // and last station.
        std::vector<double> raw(n);
        for (int i = 0; i < n; ++i) raw[i] = hill(_road[i].p.x, _road[i].p.y);
        double top = -1e9;
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            int count = 0;
            for (int j = std::max(0, i - half); j <= std::min(n - 1, i + half); ++j, ++count) sum += raw[j];
            // Each height is the mean of up to 70 m of hillside either way, with a shorter window
            // near the ends, and the running maximum then removes dips. Means of 40.0, 39.6 and
            // 40.3 become 40.0, 40.0 and 40.3.
            top = std::max(top, sum / count);
            _road[i].y = top;
        }
    }
    static int64_t key(int bx, int bz) {
        // The unsigned cast keeps a negative bz within the low 32 bits. Sign-extended, it would
        // flip the half that holds bx, and different buckets could share a key.
        return (static_cast<int64_t>(bx) << 32) ^ static_cast<uint32_t>(bz);
    }
    void index_road() {
        // Floor, not a plain cast, which would put -19 and 19 in the same bucket. nearest() has to
        // round the same way.
        for (size_t i = 0; i < _road.size(); ++i)
            _buckets[key(int(std::floor(_road[i].p.x / BUCKET)), int(std::floor(_road[i].p.y / BUCKET)))]
                .push_back(i);
    }
    // Returns a null station and 60 m when nothing is nearer than that, so callers test the
    // pointer before using it. Three buckets each way always cover the full 60 m, wherever the
    // point lies in its own bucket.
    std::pair<const Station*, double> nearest(double x, double z) const {
        const int bx = int(std::floor(x / BUCKET)), bz = int(std::floor(z / BUCKET));
        const Station* best = nullptr;
        double best_d2 = (REACH * BUCKET) * (REACH * BUCKET);
        for (int i = -REACH; i <= REACH; ++i)
            for (int j = -REACH; j <= REACH; ++j) {
                auto it = _buckets.find(key(bx + i, bz + j));
                if (it == _buckets.end()) continue;
                for (size_t k : it->second) {
                    const double dx = _road[k].p.x - x, dz = _road[k].p.y - z;
                    if (dx * dx + dz * dz < best_d2) {
                        best_d2 = dx * dx + dz * dz;
                        best = &_road[k];
                    }
                }
            }
        return {best, std::sqrt(best_d2)};
    }

    Noise _n;
    // Where the fine ground ends and the rim begins (unbounded while the road is laid).
    TerrainSpec _core{-1e9, 1e9, -1e9, 1e9, 1, 1, 1.0f, Vec3(0.0f), 1.0};
    std::vector<Station> _road;
    std::unordered_map<int64_t, std::vector<size_t>> _buckets;
};

// Triangles for the road, the stands and the trees, put together in world metres and moved into the
// model's space at the end.
struct Shapes {
    // Finds a surface by the material's pointer, not its contents. Callers must pass the same
    // shared pointer again to add to the same surface.
    MeshSurface& of(const std::shared_ptr<StandardMaterial>& m) {
        for (auto& [mat, s] : surfaces)
            if (mat == m) return s;
        surfaces.emplace_back(m, MeshSurface{});
        surfaces.back().second.material = m;
        return surfaces.back().second;
    }
    // Corners go counterclockwise as seen from the visible side. Quads share no vertices, so each
    // can have its own colour and hard edges.
    void quad(MeshSurface& s, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Color& col) {
        const uint32_t base = static_cast<uint32_t>(s.vertices.size());
        for (const Vec3& v : {a, b, c, d}) {
            s.vertices.push_back(v);
            s.colors.push_back(col);
        }
        s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // An axis box turned by `yaw` about its bottom centre `at`.
    void box(MeshSurface& s, const Vec3& at, float yaw, const Vec3& size, const Color& col) {
        const Vec3 ax(std::cos(yaw), 0, -std::sin(yaw)), az(std::sin(yaw), 0, std::cos(yaw));
        auto p = [&](float x, float y, float z) {
            return at + ax * (x * size.x * 0.5f) + Vec3(0, y * size.y, 0) + az * (z * size.z * 0.5f);
        };
        quad(s, p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), col);    // top
        quad(s, p(-1, 0, 1), p(1, 0, 1), p(1, 1, 1), p(-1, 1, 1), col);      // +z
        quad(s, p(1, 0, -1), p(-1, 0, -1), p(-1, 1, -1), p(1, 1, -1), col);  // -z
        quad(s, p(1, 0, 1), p(1, 0, -1), p(1, 1, -1), p(1, 1, 1), col);      // +x
        quad(s, p(-1, 0, -1), p(-1, 0, 1), p(-1, 1, 1), p(-1, 1, -1), col);  // -x
    }
    // A cone (or a cylinder when the radii match) of `sides` around the vertical at `at`.
    void cone(MeshSurface& s, const Vec3& at, float r_bottom, float r_top, float h, int sides,
              const Color& col) {
        // Builds the sides only, without caps. A small r_top instead of 0 keeps both triangles of
        // a side from collapsing to no area.
        for (int i = 0; i < sides; ++i) {
            const float a0 = TAU * i / sides, a1 = TAU * (i + 1) / sides;
            const Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
            quad(s, at + d1 * r_bottom, at + d0 * r_bottom, at + d0 * r_top + Vec3(0, h, 0),
                 at + d1 * r_top + Vec3(0, h, 0), col);
        }
    }
    std::unique_ptr<MeshInstance3D> node(const std::string& name, const TerrainSurface& frame) {
        auto mesh = std::make_shared<Mesh>();
        mesh->set_resource_name(name);
        for (auto& [mat, s] : surfaces) {
            // Normals and texture coordinates are made while the vertices are still in world
            // metres. Moving to model space first would stretch the texture by the model's scale.
            MeshBuilder::generate_normals(s);
            if (mat->albedo_texture) ModelKit::tile_surface(s, uv_metres(*mat, 1.0f));
            for (Vec3& v : s.vertices) v = frame.to_model(v);
            mesh->add_surface(std::move(s));
        }
        // The surfaces have been moved into the mesh, so references from of() end here and the
        // object starts again empty.
        surfaces.clear();
        return std::make_unique<MeshInstance3D>(name, mesh);
    }
    // A deque, so a surface handed out stays where it is while others are added.
    std::deque<std::pair<std::shared_ptr<StandardMaterial>, MeshSurface>> surfaces;
};

void lay_road_mesh(Shapes& out, const Hillclimb& hc, const std::shared_ptr<StandardMaterial>& asphalt,
                   const std::shared_ptr<StandardMaterial>& paint) {
    const auto& road = hc.road();
    MeshSurface& a = out.of(asphalt);
    MeshSurface& lines = out.of(paint);
    const Color white(1, 1, 1);
    // Across the road at station i: the point `off` metres to the left.
    auto at = [&](size_t i, float off, float lift) {
        // With y up, this is the left of the direction of travel: heading along +x, it points to
        // -z.
        const Vec2 left(road[i].tangent.y, -road[i].tangent.x);
        const Vec2 p = road[i].p + left * off;
        return Vec3(p.x, static_cast<float>(road[i].y) + lift, p.y);
    };
    const float hw = static_cast<float>(ROAD_HALF_W);
    // Quads are 2 m long, and each end uses its own station's tangent, so neighbours share an edge
    // and bends stay closed.
    for (size_t i = 0; i + 2 < road.size(); i += 2) {
        const size_t j = i + 2;
        out.quad(a, at(i, hw, ROAD_LIFT), at(i, -hw, ROAD_LIFT), at(j, -hw, ROAD_LIFT), at(j, hw, ROAD_LIFT),
                 white);
        for (float side : {1.0f, -1.0f}) {
            // Each line runs from 3.5 m to 3.8 m off the centre. It lies 1 cm above the asphalt,
            // as at equal height the two would flicker.
            const float o = side * (hw - 0.35f), w = 0.15f;
            out.quad(lines, at(i, o + w, ROAD_LIFT + 0.01f), at(i, o - w, ROAD_LIFT + 0.01f),
                     at(j, o - w, ROAD_LIFT + 0.01f), at(j, o + w, ROAD_LIFT + 0.01f), white);
        }
    }
}

// A covered grandstand facing the road; returns where it stands (x, z) for the trees to keep away.
Vec2 lay_stand(Shapes& out, const Hillclimb& hc, const TerrainSurface& terrain, double s, float side,
               const std::shared_ptr<StandardMaterial>& concrete,
               const std::shared_ptr<StandardMaterial>& steel,
               const std::shared_ptr<StandardMaterial>& seats) {
    const Station& st = hc.road()[static_cast<size_t>(std::min<double>(s, hc.road().size() - 1))];
    const Vec2 left(st.tangent.y, -st.tangent.x);
    // The front edge is 17 m from the road's centreline and the middle of the stand 21 m.
    const Vec2 c = st.p + left * (side * (STAND_OFFSET + STAND_DEPTH * 0.5f));
    // Facing the road: the stand's +z points toward it.
    const Vec2 face = -left * side;
    // box() sends its +z to (sin yaw, cos yaw), so x goes first in atan2.
    const float yaw = std::atan2(face.x, face.y);
    float base = 1e9f;
    for (float u : {-0.5f, 0.5f})
        for (float v : {-0.5f, 0.5f}) {
            const Vec2 p = c + st.tangent * (u * STAND_LEN) + face * (v * STAND_DEPTH);
            base = std::min(base, static_cast<float>(terrain.height(p.x, p.y)));
        }
    base -= 1.0f;  // into the ground, so no tier floats on the slope
    const Vec3 at(c.x, base, c.y);
    const Vec3 fwd(face.x, 0, face.y);
    const float step = STAND_DEPTH / STAND_TIERS, rise = 0.55f;
    for (int k = 0; k < STAND_TIERS; ++k) {
        // Tier 0 is the rear and highest one, 4.9 m tall, and the front one is 2.15 m. All stand
        // on the same base, and the leading 1.0 makes up for sinking it.
        const float h = 1.0f + 0.6f + rise * (STAND_TIERS - k);
        const Vec3 p = at + fwd * (STAND_DEPTH * 0.5f - step * (STAND_TIERS - k - 0.5f));
        out.box(out.of(concrete), p, yaw, Vec3(STAND_LEN, h, step), Color(1, 1, 1));
        out.box(out.of(seats), p + Vec3(0, h, 0) + fwd * (step * 0.3f), yaw,
                Vec3(STAND_LEN - 0.4f, 0.35f, 0.45f), Color(k % 2 ? 0.9f : 1.0f, 1, 1));
    }
    // The roof's underside is 3.2 m above the rear tier, at 8.1 m. The posts are 0.3 m longer and
    // so end level with its upper face.
    const float top = 1.6f + rise * STAND_TIERS + 3.2f;
    for (float u : {-0.5f, -0.17f, 0.17f, 0.5f}) {
        const Vec3 tangent(st.tangent.x, 0, st.tangent.y);
        const Vec3 post = at + tangent * (u * (STAND_LEN - 0.4f)) - fwd * (STAND_DEPTH * 0.5f - 0.2f);
        out.box(out.of(steel), post, yaw, Vec3(0.25f, top + 0.3f, 0.25f), Color(1, 1, 1));
    }
    out.box(out.of(steel), at + Vec3(0, top, 0) + fwd * 0.6f, yaw,
            Vec3(STAND_LEN + 1.0f, 0.3f, STAND_DEPTH + 1.6f), Color(1, 1, 1));
    return c;
}

void lay_trees(Shapes& out, const Hillclimb& hc, const TerrainSurface& terrain,
               const std::vector<Vec2>& stands, const std::shared_ptr<StandardMaterial>& needles,
               const std::shared_ptr<StandardMaterial>& bark) {
    // The fixed seed repeats the same forest on every run. Each draw feeds the next, so adding,
    // removing or reordering one changes the trees after it.
    Rng rng(SEED);
    const TerrainSpec spec = terrain.spec();
    int placed = 0;
    // The cap of 9200 attempts ends the loop even when too few spots qualify, so there may be
    // fewer than 460 trees.
    for (int attempt = 0; attempt < TREE_COUNT * 20 && placed < TREE_COUNT; ++attempt) {
        const double x = rng.randf_range(spec.x0 + 20, spec.x1 - 20);
        const double z = rng.randf_range(spec.z0 + 20, spec.z1 - 20);
        const double d = hc.distance_to_road(x, z);
        // Thick along the road, thinning out into the hillside.
        if (d < 11.0 || rng.randf() > std::exp(-d / 90.0)) continue;
        bool by_stand = false;
        // 22 m clears the stand's roof, whose corners lie about 14.5 m from this point, and the
        // widest crown of about 4.2 m.
        for (const Vec2& s : stands) by_stand |= glm::distance(s, Vec2(float(x), float(z))) < 22.0f;
        if (by_stand) continue;
        const float h = static_cast<float>(rng.randf_range(8.0, 16.0));
        const float r = h * static_cast<float>(rng.randf_range(0.2, 0.26));
        const float shade = static_cast<float>(rng.randf_range(0.8, 1.1));
        const Vec3 foot(float(x), static_cast<float>(terrain.height(x, z)) - 0.3f, float(z));
        // Trunk and needles overlap so that no gap shows. For a 10 m tree the trunk reaches 3 m
        // and the needles run from 2.2 m to 10 m.
        out.cone(out.of(bark), foot, 0.28f, 0.22f, h * 0.3f, 6, Color(1, 1, 1));
        out.cone(out.of(needles), foot + Vec3(0, h * 0.22f, 0), r, 0.05f, h * 0.78f, 8,
                 Color(shade * 0.95f, shade, shade * 0.9f));
        ++placed;
    }
}

bool write_hillclimb(const AssetFolder& folder) {
    const Hillclimb hc;
    // Built from ground(), without the asphalt's lift, so the road mesh lies 8 cm above the level
    // strip.
    const TerrainSurface terrain(hc.spec(), [&](double x, double z) { return hc.ground(x, z); });
    const std::vector<std::shared_ptr<StandardMaterial>> ground = {
        ground_material("Grass004", Color(0.95f, 1.0f, 0.9f)),
        ground_material("Ground106", Color(1.0f, 0.95f, 0.9f)),
    };
    const Noise& n = hc.noise();
    Node3D scene("scene");
    scene.add_child(terrain.model(
        "Terrain", ground,
        // Bare soil on the steep banks of the cuttings; grass up to the asphalt elsewhere.
        [&](const Vec3&, const Vec3& nrm) { return 1.0 - nrm.y > 0.2 ? 1 : 0; },
        [&](const Vec3& p, const Vec3&) {
            const float v = 0.85f + 0.15f * static_cast<float>(n.fbm(p.x / 40.0, p.z / 40.0, 3));
            return Color(v, v, v);
        }));

    Shapes road;
    lay_road_mesh(road, hc, ground_material("Asphalt031", Color(1, 1, 1)),
                  ground_material("road_paint", Color(0.9f, 0.9f, 0.88f), 0.6f));
    scene.add_child(road.node("Road", terrain));

    Shapes stands;
    std::vector<Vec2> stand_at;
    const auto concrete = ground_material("Concrete034", Color(1, 1, 1));
    const auto steel = ground_material("Metal032", Color(0.75f, 0.77f, 0.8f));
    const auto seats = ground_material("stand_seats", Color(0.15f, 0.35f, 0.75f), 0.6f);
    // Stands come before the trees, which need their positions to keep clear.
    for (const auto& [s, side] : STANDS)
        stand_at.push_back(lay_stand(stands, hc, terrain, s, side, concrete, steel, seats));
    scene.add_child(stands.node("Stands", terrain));

    Shapes trees;
    lay_trees(trees, hc, terrain, stand_at, ground_material("fir_needles", Color(0.16f, 0.3f, 0.15f)),
              ground_material("bark", Color(0.32f, 0.24f, 0.17f)));
    scene.add_child(trees.node("Trees", terrain));

    Json track = Json::array();
    // Steps by station index, which is metres. The points are x, height, z on the asphalt, rounded
    // to the millimetre.
    for (double s = 0.0; s < hc.road().size(); s += TRACK_STEP) {
        const Station& st = hc.road()[static_cast<size_t>(s)];
        auto r3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
        track.push_back({r3(st.p.x), r3(st.y + ROAD_LIFT), r3(st.p.y)});
    }
    // One more sample than there are steps, so both edges are included: 1165 m at 2.5 m is 466
    // steps and 467 samples.
    const int nx = static_cast<int>(std::lround((terrain.max_x() - terrain.min_x()) / GRID_STEP_M)) + 1;
    const int nz = static_cast<int>(std::lround((terrain.max_z() - terrain.min_z()) / GRID_STEP_M)) + 1;
    // Sampled from surface(), not ground(), so the stored heights on the road match the asphalt
    // that is drawn.
    const HeightGrid grid =
        terrain.grid(nx, nz, [&](double x, double z) { return hc.surface(terrain, x, z); });
    // The track is written first, and if that fails the terrain is not written at all.
    return Files::write_atomic(folder.path(std::string(Maps::GW_DIR) + Maps::GW_TRACK),
                               JsonIO::dump(track)) &&
           write_terrain(folder, Maps::GW, std::string(Maps::GW_DIR) + Maps::GW_HEIGHT, scene, grid);
}

// The paths listed here are the three that write_hillclimb writes to, so a change to one belongs
// in both places.
const GeneratorRegistry::Add ADD({"terrain_hillclimb",
                                  {Maps::GW, std::string(Maps::GW_DIR) + Maps::GW_HEIGHT,
                                   std::string(Maps::GW_DIR) + Maps::GW_TRACK},
                                  &write_hillclimb});

}  // namespace

}  // namespace kestro::content
