#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/physics/collision_world.h"

class btCollisionObject;

namespace kestro {

// The first surface straight below a point, as a downward ray through a collision world meets it, read
// from square tiles of small cells that are built the first time a query falls in them. Each cell keeps
// the surfaces that can face a downward ray over it (the upper faces of boxes, every triangle of a
// soup); a query weighs them all and answers only when they leave no doubt: cells with many pieces, a
// point on an edge, a surface at either end of the ray or two different surfaces at one height are left
// to the ray. Any shape entering or leaving the world drops every tile.
class HeightCache {
public:
    enum class Answer { Hit, Miss, Unknown };
    struct Lookup {
        Answer answer = Answer::Unknown;
        RayHit hit;  // set on a hit, as ray_cast would give it
    };

    HeightCache(const CollisionWorld& world, uint32_t mask);
    ~HeightCache();
    HeightCache(const HeightCache&) = delete;
    HeightCache& operator=(const HeightCache&) = delete;

    uint32_t mask() const { return _mask; }
    // The ray from `from` straight down to the height `to_y`, on the layers of the mask.
    Lookup lookup(const Vec3& from, float to_y);
    size_t tile_count() const { return _tiles.size(); }

private:
    struct Piece;
    struct Tile;
    class TileBuilder;

    Tile& _tile_at(double x, double z);
    // The tile whose lowest corner is (x0, z0), from the world's objects over it.
    std::unique_ptr<Tile> _build_tile(double x0, double z0) const;
    // Distance from (x, z) to the piece's outline seen from above.
    static double _outline_distance(const Piece& p, double x, double z);

    const CollisionWorld& _world;  // not owned: the world this cache reads
    uint32_t _mask;
    uint64_t _revision;  // the world's revision the tiles were built from
    std::unordered_map<int64_t, std::unique_ptr<Tile>> _tiles;
    int64_t _last_key = 0;
    Tile* _last = nullptr;  // not owned: the tile of the last query, most often the next one's too
};

}  // namespace kestro
