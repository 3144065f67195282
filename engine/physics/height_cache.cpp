#include "engine/physics/height_cache.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "engine/physics/bullet_glue.h"

namespace kestro {

namespace {
constexpr double TILE = 16.0;  // m, the side of a tile
constexpr int CELLS = 32;      // cells along a tile's side
constexpr double CELL = TILE / CELLS;
constexpr size_t MAX_PIECES = 96;  // weighing more than this costs about as much as the ray
constexpr size_t MAX_TILES = 256;  // some 5 to 25 MB with the generated content
// Pieces that reach this far past a tile's side are looked for, so the border cells see their edges
// (and the ray's slack past the edges of triangles up to 2 km across).
constexpr double TILE_PAD = 0.25;
// How far the ray's single-precision sums may stray: a point nearer than this to an edge, or a
// surface nearer to an end of the ray, is left to the ray. It grows with the distance from the origin
// of the point and of the ray's ends, some ulps of each.
constexpr double NEAR_BASE = 1e-5, NEAR_PER_M = 2e-6, NEAR_PER_M_UP = 5e-7;
// Cells list the pieces within the straying of rays whose ends lie this high or deep; rays reaching
// further go to the ray itself.
constexpr double LISTED_HEIGHT = 2000.0;
// The ray counts a point as on a triangle while none of its barycentric coordinates is below -this.
constexpr double EDGE_SLACK = 1e-4;
// A steeper piece meets a vertical ray anywhere along its slope: it only ever sends a query to the ray.
constexpr double STEEP_NY = 0.1;
// Box faces whose normal rises less than this are sides: a vertical ray never enters through them.
constexpr double FACE_UP = 1e-6;
// Two hits this close are one (the ray may give either); one lower than the best by more is hidden.
constexpr double SAME_HEIGHT = 5e-4, HIDDEN_BELOW = 1e-3;
constexpr double SAME_NORMAL = 1.0 - 1e-7;  // under half a milliradian apart

DVec3 to_dvec3(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// A transform in double precision, so baked triangles carry no extra rounding of their own.
struct DTransform {
    explicit DTransform(const btTransform& t) : origin(to_dvec3(t.getOrigin())) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) basis[c][r] = t.getBasis()[r][c];
    }
    DVec3 operator*(const btVector3& v) const { return basis * to_dvec3(v) + origin; }
    glm::dmat3 basis;
    DVec3 origin;
};

double cross2(double ax, double az, double bx, double bz) {
    return ax * bz - az * bx;
}

// Distance from (x, z) to the segment a..b seen from above.
double segment_distance(double x, double z, double ax, double az, double bx, double bz) {
    const double dx = bx - ax, dz = bz - az, len2 = dx * dx + dz * dz;
    const double t = len2 > 0.0 ? std::clamp(((x - ax) * dx + (z - az) * dz) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (ax + t * dx), z - (az + t * dz));
}
}  // namespace

// One flat piece of surface a downward ray can meet: a triangle of a soup or an upper face of a box.
struct HeightCache::Piece {
    // Signed distances from the outline's edges seen from above, positive inside, with the ray's slack
    // past each edge added: e = ea x + eb z + ec; a triangle repeats its last edge in the fourth.
    std::array<double, 4> ea{}, eb{}, ec{};
    std::array<double, 4> px{}, pz{};  // the outline's corners
    int corners = 3;
    double y0 = 0.0, dydx = 0.0, dydz = 0.0;  // the plane: y = y0 + dydx x + dydz z
    double ymin = 0.0, ymax = 0.0;
    double reach = 0.0;  // how far past its outline the ray still meets the piece
    // The ray only tries the objects whose bounding box it passes through: a soup ends at its box
    // however far its triangles' slack reaches.
    double x_lo = -INFINITY, x_hi = INFINITY, z_lo = -INFINITY, z_hi = INFINITY;
    Vec3 normal{0.0f, 1.0f, 0.0f};  // unit, rising
    bool steep = false;
    const btCollisionObject* object = nullptr;  // not owned
};

struct HeightCache::Tile {
    double x0 = 0.0, z0 = 0.0;
    double near = NEAR_BASE;         // the straying allowed over this tile, before the height's share
    double listed_near = NEAR_BASE;  // the widest straying the cells were filled for
    std::vector<Piece> pieces;
    std::array<uint32_t, CELLS * CELLS + 1> first{};  // cell i holds refs[first[i] .. first[i + 1])
    std::array<bool, CELLS * CELLS> crowded{};        // left to the ray
    std::vector<uint32_t> refs;
};

// Gathers the pieces over one tile from the objects the broadphase finds there, then files them by cell.
class HeightCache::TileBuilder : public btBroadphaseAabbCallback {
public:
    TileBuilder(Tile& tile, uint32_t mask) : _tile(tile), _mask(mask) {}

    bool process(const btBroadphaseProxy* proxy) override {
        if (!layer_matches(proxy, _mask)) return true;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const btCollisionShape* shape = object->getCollisionShape();
        switch (shape->getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                _add_box(proxy, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
                break;
            case TRIANGLE_MESH_SHAPE_PROXYTYPE:
            case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE:
                _add_soup(proxy);
                break;
            default:  // a kind of shape the cache cannot read: the ray answers over it
                _unknown.push_back(_span(proxy->m_aabbMin.x(), proxy->m_aabbMin.z(), proxy->m_aabbMax.x(),
                                         proxy->m_aabbMax.z()));
        }
        return true;
    }

    // A flat convex outline of three or four corners in order; `slack` is how far, as a share of the
    // outline's size, the ray still meets it past an edge (the triangle test's tolerance; none on boxes).
    void add_piece(std::span<const DVec3> corners, double slack, const btBroadphaseProxy* proxy) {
        Piece p;
        p.object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (slack > 0.0) {
            p.x_lo = proxy->m_aabbMin.x();
            p.x_hi = proxy->m_aabbMax.x();
            p.z_lo = proxy->m_aabbMin.z();
            p.z_hi = proxy->m_aabbMax.z();
        }
        p.corners = static_cast<int>(corners.size());
        double x0 = corners[0].x, x1 = x0, z0 = corners[0].z, z1 = z0;
        p.ymin = p.ymax = corners[0].y;
        double area2 = 0.0;
        for (int i = 0; i < p.corners; ++i) {
            const DVec3& c = corners[i];
            const DVec3& next = corners[(i + 1) % p.corners];
            p.px[i] = c.x;
            p.pz[i] = c.z;
            x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), z0 = std::min(z0, c.z), z1 = std::max(z1, c.z);
            p.ymin = std::min(p.ymin, c.y);
            p.ymax = std::max(p.ymax, c.y);
            area2 += cross2(c.x, c.z, next.x, next.z);
        }
        DVec3 n = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
        const double len = glm::length(n);
        if (n.y < 0.0) n = -n;
        p.normal = Vec3(len > 0.0 ? n / len : DVec3(0.0, 1.0, 0.0));
        p.steep = !(len > 0.0) || n.y < STEEP_NY * len;
        const double side = area2 > 0.0 ? 1.0 : -1.0;
        double longest = 0.0;
        for (int i = 0; i < p.corners; ++i) {
            const int j = (i + 1) % p.corners;
            const double ex = p.px[j] - p.px[i], ez = p.pz[j] - p.pz[i], l = std::hypot(ex, ez);
            longest = std::max(longest, l);
            if (!(l > 0.0)) {  // a degenerate outline: only steep pieces have one, and they use corners
                p.ea[i] = p.eb[i] = 0.0;
                p.ec[i] = -1.0;
                continue;
            }
            p.ea[i] = -side * ez / l;
            p.eb[i] = side * ex / l;
            // The slack as a barycentric coordinate: times the altitude over this edge.
            p.ec[i] = side * (ez * p.px[i] - ex * p.pz[i]) / l + slack * std::abs(area2) / l;
        }
        if (p.corners == 3) {
            p.ea[3] = p.ea[2];
            p.eb[3] = p.eb[2];
            p.ec[3] = p.ec[2];
        }
        p.reach = slack * longest;
        if (!p.steep) {
            p.dydx = -n.x / n.y;
            p.dydz = -n.z / n.y;
            p.y0 = corners[0].y - p.dydx * corners[0].x - p.dydz * corners[0].z;
        }
        const Span span = _span(std::max(x0 - p.reach, p.x_lo), std::max(z0 - p.reach, p.z_lo),
                                std::min(x1 + p.reach, p.x_hi), std::min(z1 + p.reach, p.z_hi));
        const auto index = static_cast<uint32_t>(_tile.pieces.size());
        for (int cz = span.z0; cz <= span.z1; ++cz)
            for (int cx = span.x0; cx <= span.x1; ++cx)
                if (p.steep || _reaches_cell(p, cx, cz)) _touches.push_back({index, cz * CELLS + cx});
        if (_touches.empty() || _touches.back().piece != index) return;
        _tile.pieces.push_back(p);
    }

    void finish() {
        for (const Span& s : _unknown)
            for (int cz = s.z0; cz <= s.z1; ++cz)
                for (int cx = s.x0; cx <= s.x1; ++cx) _tile.crowded[cz * CELLS + cx] = true;
        std::array<uint32_t, CELLS * CELLS> count{};
        for (const Touch& t : _touches) ++count[t.cell];
        for (int cell = 0; cell < CELLS * CELLS; ++cell)
            if (count[cell] > MAX_PIECES) _tile.crowded[cell] = true;
        std::erase_if(_touches, [&](const Touch& t) { return _tile.crowded[t.cell]; });
        _drop_unused_pieces();
        count.fill(0);
        for (const Touch& t : _touches) ++count[t.cell];
        for (int cell = 0; cell < CELLS * CELLS; ++cell)
            _tile.first[cell + 1] = _tile.first[cell] + count[cell];
        _tile.refs.resize(_tile.first.back());
        std::array<uint32_t, CELLS * CELLS> filled{};
        for (const Touch& t : _touches) _tile.refs[_tile.first[t.cell] + filled[t.cell]++] = t.piece;
    }

private:
    struct Span {
        int x0, z0, x1, z1;  // cells, inclusive; empty when x0 > x1
    };

    Span _span(double x0, double z0, double x1, double z1) const {
        const double pad = _tile.listed_near;
        auto cell = [](double v) {
            return static_cast<int>(std::clamp(std::floor(v / CELL), -1.0, double(CELLS)));
        };
        Span s{cell(x0 - pad - _tile.x0), cell(z0 - pad - _tile.z0), cell(x1 + pad - _tile.x0),
               cell(z1 + pad - _tile.z0)};
        s.x0 = std::max(s.x0, 0);
        s.z0 = std::max(s.z0, 0);
        s.x1 = std::min(s.x1, CELLS - 1);
        s.z1 = std::min(s.z1, CELLS - 1);
        return s;
    }

    // Whether the piece's outline, grown by the straying allowed, reaches into a cell: no edge leaves
    // all four corners of the cell outside.
    bool _reaches_cell(const Piece& p, int cx, int cz) const {
        const double x0 = _tile.x0 + cx * CELL, z0 = _tile.z0 + cz * CELL;
        for (int e = 0; e < p.corners; ++e) {
            const double most = p.ec[e] + std::max(p.ea[e] * x0, p.ea[e] * (x0 + CELL)) +
                                std::max(p.eb[e] * z0, p.eb[e] * (z0 + CELL));
            if (most < -_tile.listed_near) return false;
        }
        return true;
    }

    // Keeps the pieces some cell still holds, numbered afresh.
    void _drop_unused_pieces() {
        std::vector<uint32_t> renumber(_tile.pieces.size(), UINT32_MAX);
        for (const Touch& t : _touches) renumber[t.piece] = 0;
        uint32_t kept = 0;
        for (size_t i = 0; i < _tile.pieces.size(); ++i) {
            if (renumber[i] == UINT32_MAX) continue;
            renumber[i] = kept;
            _tile.pieces[kept++] = _tile.pieces[i];
        }
        _tile.pieces.resize(kept);
        _tile.pieces.shrink_to_fit();  // most of a dense model's triangles go with its crowded cells
        for (Touch& t : _touches) t.piece = renumber[t.piece];
    }

    // Only the faces that rise can be entered from above; a ray starting inside meets none of them.
    void _add_box(const btBroadphaseProxy* proxy, const btVector3& half) {
        const DTransform xf(
            static_cast<const btCollisionObject*>(proxy->m_clientObject)->getWorldTransform());
        for (int axis = 0; axis < 3; ++axis)
            for (double sign : {-1.0, 1.0}) {
                const DVec3 outward = xf.basis[axis] * sign;
                if (!(outward.y > FACE_UP)) continue;
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                std::array<DVec3, 4> corner;
                const std::array<double, 4> su = {-1.0, 1.0, 1.0, -1.0}, sv = {-1.0, -1.0, 1.0, 1.0};
                for (int i = 0; i < 4; ++i) {
                    btVector3 local(0, 0, 0);
                    local[axis] = static_cast<btScalar>(sign) * half[axis];
                    local[u] = static_cast<btScalar>(su[i]) * half[u];
                    local[v] = static_cast<btScalar>(sv[i]) * half[v];
                    corner[i] = xf * local;
                }
                add_piece(corner, 0.0, proxy);
            }
    }

    struct SoupTriangles : btTriangleCallback {
        SoupTriangles(TileBuilder& builder, const btBroadphaseProxy* proxy, const btTransform& xf)
            : builder(builder), proxy(proxy), xf(xf) {}
        void processTriangle(btVector3* t, int, int) override {
            const std::array<DVec3, 3> corners = {xf * t[0], xf * t[1], xf * t[2]};
            builder.add_piece(corners, EDGE_SLACK, proxy);
        }
        TileBuilder& builder;
        const btBroadphaseProxy* proxy;
        DTransform xf;
    };

    // The soup's triangles under the tile, found through its own tree in its own axes.
    void _add_soup(const btBroadphaseProxy* proxy) {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const btTransform inverse = object->getWorldTransform().inverse();
        const double lo_y = proxy->m_aabbMin.y(), hi_y = proxy->m_aabbMax.y();
        const double x0 = _tile.x0 - TILE_PAD, x1 = _tile.x0 + TILE + TILE_PAD;
        const double z0 = _tile.z0 - TILE_PAD, z1 = _tile.z0 + TILE + TILE_PAD;
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (double x : {x0, x1})
            for (double y : {lo_y, hi_y})
                for (double z : {z0, z1}) {
                    btVector3 local = inverse * btVector3(btScalar(x), btScalar(y), btScalar(z));
                    lo.setMin(local);
                    hi.setMax(local);
                }
        const btVector3 grow(0.01f, 0.01f, 0.01f);  // the corners' own rounding
        SoupTriangles triangles(*this, proxy, object->getWorldTransform());
        static_cast<const btConcaveShape*>(object->getCollisionShape())
            ->processAllTriangles(&triangles, lo - grow, hi + grow);
    }

    struct Touch {
        uint32_t piece;
        int cell;
    };

    Tile& _tile;
    uint32_t _mask;
    std::vector<Touch> _touches;  // every cell each piece reaches
    std::vector<Span> _unknown;   // cells over shapes the cache cannot read
};

double HeightCache::_outline_distance(const Piece& p, double x, double z) {
    double d = std::numeric_limits<double>::infinity();
    for (int i = 0; i < p.corners; ++i) {
        const int j = (i + 1) % p.corners;
        d = std::min(d, segment_distance(x, z, p.px[i], p.pz[i], p.px[j], p.pz[j]));
    }
    return d;
}

HeightCache::HeightCache(const CollisionWorld& world, uint32_t mask)
    : _world(world), _mask(mask), _revision(world._revision) {}

HeightCache::~HeightCache() = default;

std::unique_ptr<HeightCache::Tile> HeightCache::_build_tile(double x0, double z0) const {
    auto tile = std::make_unique<Tile>();
    tile->x0 = x0;
    tile->z0 = z0;
    tile->near = NEAR_BASE + NEAR_PER_M * (std::max(std::abs(x0), std::abs(z0)) + TILE);
    tile->listed_near = tile->near + NEAR_PER_M_UP * LISTED_HEIGHT;
    TileBuilder builder(*tile, _mask);
    const btVector3 lo(btScalar(x0 - TILE_PAD), -BT_LARGE_FLOAT, btScalar(z0 - TILE_PAD));
    const btVector3 hi(btScalar(x0 + TILE + TILE_PAD), BT_LARGE_FLOAT, btScalar(z0 + TILE + TILE_PAD));
    _world.bullet()->getBroadphase()->aabbTest(lo, hi, builder);
    builder.finish();
    return tile;
}

HeightCache::Tile& HeightCache::_tile_at(double x, double z) {
    const auto tx = static_cast<int64_t>(std::floor(x / TILE)),
               tz = static_cast<int64_t>(std::floor(z / TILE));
    const int64_t key = (tx << 32) ^ (tz & 0xffffffff);
    if (_last && key == _last_key) return *_last;
    auto found = _tiles.find(key);
    if (found == _tiles.end()) {
        // A long flight over a wide map would keep every tile it passed: past the cap they all go, and
        // the few around the drone are built again.
        if (_tiles.size() >= MAX_TILES) _tiles.clear();
        found =
            _tiles.emplace(key, _build_tile(static_cast<double>(tx) * TILE, static_cast<double>(tz) * TILE))
                .first;
    }
    _last_key = key;
    _last = found->second.get();
    return *_last;
}

HeightCache::Lookup HeightCache::lookup(const Vec3& from, float to_y) {
    if (_world._revision != _revision) {
        _tiles.clear();
        _last = nullptr;
        _revision = _world._revision;
    }
    const double x = from.x, z = from.z, top = from.y, bottom = to_y;
    if (!(top > bottom) || !std::isfinite(x) || !std::isfinite(z)) return {};
    const Tile& tile = _tile_at(x, z);
    const int cx = std::clamp(static_cast<int>((x - tile.x0) / CELL), 0, CELLS - 1);
    const int cz = std::clamp(static_cast<int>((z - tile.z0) / CELL), 0, CELLS - 1);
    const int cell = cz * CELLS + cx;
    if (tile.crowded[cell]) return {};
    const double near = tile.near + NEAR_PER_M_UP * std::max(std::abs(top), std::abs(bottom));
    if (near > tile.listed_near) return {};

    // Every piece the ray might meet, with the heights it might meet it at.
    struct Candidate {
        double lo, hi;
        const Piece* piece;
    };
    std::array<Candidate, MAX_PIECES> found;
    size_t count = 0;
    int best = -1;
    for (uint32_t r = tile.first[cell]; r < tile.first[cell + 1]; ++r) {
        const Piece& p = tile.pieces[tile.refs[r]];
        double inside = p.ea[0] * x + p.eb[0] * z + p.ec[0];
        for (int e = 1; e < 4; ++e) inside = std::min(inside, p.ea[e] * x + p.eb[e] * z + p.ec[e]);
        inside = std::min({inside, x - p.x_lo, p.x_hi - x, z - p.z_lo, p.z_hi - z});
        double lo, hi;
        bool sure = false;
        if (p.steep) {
            if (inside < 0.0 && _outline_distance(p, x, z) > near + p.reach) continue;
            lo = p.ymin;
            hi = p.ymax;
        } else {
            if (inside < -near) continue;
            lo = hi = p.y0 + p.dydx * x + p.dydz * z;
            sure = inside >= near && hi < top - near && hi > bottom + near;
        }
        if (hi < bottom - near || lo > top + near) continue;
        if (sure && (best < 0 || hi > found[best].hi)) best = static_cast<int>(count);
        found[count++] = {lo, hi, &p};
    }
    if (count == 0) return {Answer::Miss, {}};
    if (best < 0) return {};
    const Candidate& b = found[best];
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<int>(i) == best || found[i].hi < b.hi - HIDDEN_BELOW) continue;
        const Piece& p = *found[i].piece;
        // Within a hair of the best: the ray may give this one, which is only right when it is the same.
        if (p.steep || found[i].hi > b.hi + SAME_HEIGHT || p.object != b.piece->object ||
            glm::dot(p.normal, b.piece->normal) < SAME_NORMAL)
            return {};
    }
    Lookup out{Answer::Hit, {}};
    out.hit.point = Vec3(from.x, static_cast<float>(b.hi), from.z);
    out.hit.normal = b.piece->normal;
    out.hit.shape = shape_of(b.piece->object);
    out.hit.collider = body_of(b.piece->object);
    return out;
}

}  // namespace kestro
