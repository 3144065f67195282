#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "scripts/height_grid.h"
#include "tools/assets/asset_generator.h"

namespace kestro::content {

// Where a terrain lies: its world extent on a regular grid of cells, and the map's fixed transform of
// its model (world = pos + scale * model). `rim_m` adds a ring that far around it whose cells grow
// outward, so the ground reaches the horizon for few triangles.
struct TerrainSpec {
    double x0, x1, z0, z1;
    int cells_x, cells_z;
    float scale;
    Vec3 pos;
    double uv_metres;  // one texture repeat of a material that is no surface set
    double rim_m = 0.0;
};

// A ground surface on the grid its TerrainSpec lays out: the heights of a world function at the
// grid's vertices, joined into triangles. Its model and its height grid both come from these
// triangles, so they agree.
class TerrainSurface {
public:
    using HeightFn = std::function<double(double, double)>;
    // Picks a material (index into the list given to `model`) for a triangle from its centre and normal.
    using ClassFn = std::function<int(const Vec3& centre, const Vec3& normal)>;
    using ColourFn = std::function<Color(const Vec3& pos, const Vec3& normal)>;

    TerrainSurface(const TerrainSpec& spec, const HeightFn& height);

    // World height on the triangles at (x, z); the nearest edge outside.
    double height(double x, double z) const;
    Vec3 world_vertex(int ix, int iz) const;
    const TerrainSpec& spec() const { return _spec; }

    // The whole extent, rim included.
    double min_x() const { return _xs.front(); }
    double max_x() const { return _xs.back(); }
    double min_z() const { return _zs.front(); }
    double max_z() const { return _zs.back(); }
    // nx x nz samples from the first vertex to the last (rim included), read from `surface` (this
    // surface's own height when empty).
    HeightGrid grid(int nx, int nz, const HeightFn& surface = nullptr) const;
    // The ground in model space: under a node `name`, BLOCKS x BLOCKS meshes ("<name>_<bx>_<bz>"), each
    // one surface per material used, with uvs across the ground in repeats of each material's
    // `uv_metres` and a vertex colour from `colour`.
    static constexpr int BLOCKS = 8;
    std::unique_ptr<Node3D> model(const std::string& name,
                                  const std::vector<std::shared_ptr<StandardMaterial>>& materials,
                                  const ClassFn& classify, const ColourFn& colour) const;
    Vec3 to_model(const Vec3& world) const { return (world - _spec.pos) / _spec.scale; }

private:
    double h_at(int ix, int iz) const { return _h[static_cast<size_t>(iz) * _xs.size() + ix]; }
    Vec3 normal_at(int ix, int iz) const;

    TerrainSpec _spec;
    std::vector<double> _xs, _zs;  // vertex lines, ascending
    std::vector<double> _h;
};

// A ground material: dressed in the surface set of that name when there is one (tinted by `c`), else
// plain in colour `c` with `roughness`.
std::shared_ptr<StandardMaterial> ground_material(const std::string& name, const Color& c,
                                                  float roughness = 0.95f);
// One texture repeat of `m` in metres: its surface set's real size, else `fallback`.
float uv_metres(const StandardMaterial& m, float fallback);

// A plain ground of one surface: the model of the surface of `height` (one node "Terrain") and its grid,
// `grid_per_cell` samples to a cell, written at their game paths.
bool write_ground_terrain(const AssetFolder& folder, const TerrainSpec& spec,
                          const TerrainSurface::HeightFn& height,
                          const std::vector<std::shared_ptr<StandardMaterial>>& materials,
                          const TerrainSurface::ClassFn& classify, const TerrainSurface::ColourFn& colour,
                          int grid_per_cell, const std::string& model_path, const std::string& grid_path);

// Writes a terrain's model (the children of `scene`) and its height grid at their game paths.
bool write_terrain(const AssetFolder& folder, const std::string& model_path, const std::string& grid_path,
                   const Node3D& scene, const HeightGrid& grid);

}  // namespace kestro::content
