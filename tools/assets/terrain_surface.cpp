/*
 * Lays vertex lines over a rectangle and a rim around it, samples a height function once at every
 * crossing and keeps the results. The constructor does that sampling, so later queries read stored
 * heights and don't call the function again. The point query and the mesh builder cut each cell
 * along the same diagonal, which is why a height read at a point lies on the drawn ground. The
 * sample grid goes through that point query unless it is handed another surface. The free
 * functions at the end pick materials and write model and grid out.
 */
#include "tools/assets/terrain_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_builder.h"
#include "tools/assets/glb_writer.h"
#include "tools/assets/model_kit.h"
#include "tools/assets/surface_painter.h"

namespace kestro::content {

namespace {

// Rim cells grow by this factor from the core's cell outward.
constexpr double RIM_GROWTH = 1.3;

// The vertex lines of one axis: `cells` equal cells from a to b, then rim cells growing outward.
std::vector<double> axis_lines(double a, double b, int cells, double rim) {
    const double step = (b - a) / cells;
    std::vector<double> rim_steps;
    // Each step is capped at what is left of `rim`, so the steps add up to it. A remainder under
    // half a core cell joins the previous step rather than making a sliver. With 1 m cells and a 3
    // m rim the steps are 1.3 and 1.69, and the last 0.01 turns the second into 1.7. A zero rim
    // gives no steps.
    for (double s = step * RIM_GROWTH, run = 0.0; run < rim; s *= RIM_GROWTH) {
        const double take = std::min(s, rim - run);
        if (take < step * 0.5 && !rim_steps.empty()) {
            rim_steps.back() += take;
            break;
        }
        rim_steps.push_back(take);
        run += take;
    }
    std::vector<double> lines;
    double v = a;
    // The steps are stored from the core outward, so the low side walks them in reverse: down to
    // the outermost line, then back up to a.
    for (auto it = rim_steps.rbegin(); it != rim_steps.rend(); ++it) v -= *it;
    lines.push_back(v);
    for (auto it = rim_steps.rbegin(); it != rim_steps.rend(); ++it) lines.push_back(v += *it);
    for (int i = 1; i <= cells; ++i) lines.push_back(a + i * step);
    v = b;
    for (double s : rim_steps) lines.push_back(v += s);
    lines[rim_steps.size()] = a;  // exact, whatever the sums rounded to
    return lines;
}

// The cell of `lines` holding v (the first or last beyond the ends) and v's place across it, 0..1.
std::pair<int, double> cell_of(const std::vector<double>& lines, double v) {
    const int last = static_cast<int>(lines.size()) - 2;
    // upper_bound finds the first line above v, so the line before it opens the cell. A v on the
    // very last line would open a cell past the end; the clamp puts it in the last cell, at
    // fraction 1.
    const int i = std::clamp(
        static_cast<int>(std::upper_bound(lines.begin(), lines.end(), v) - lines.begin()) - 1, 0, last);
    return {i, std::clamp((v - lines[i]) / (lines[i + 1] - lines[i]), 0.0, 1.0)};
}

}  // namespace

TerrainSurface::TerrainSurface(const TerrainSpec& spec, const HeightFn& height)
    : _spec(spec),
      _xs(axis_lines(spec.x0, spec.x1, spec.cells_x, spec.rim_m)),
      _zs(axis_lines(spec.z0, spec.z1, spec.cells_z, spec.rim_m)) {
    // One row of x for each z, the order h_at indexes by; the two must change together.
    _h.reserve(_xs.size() * _zs.size());
    for (double z : _zs)
        for (double x : _xs) _h.push_back(height(x, z));
}

Vec3 TerrainSurface::world_vertex(int ix, int iz) const {
    return Vec3(static_cast<float>(_xs[ix]), static_cast<float>(h_at(ix, iz)), static_cast<float>(_zs[iz]));
}

double TerrainSurface::height(double x, double z) const {
    const auto [ix, tx] = cell_of(_xs, x);
    const auto [iz, tz] = cell_of(_zs, z);
    const double h00 = h_at(ix, iz), h10 = h_at(ix + 1, iz), h01 = h_at(ix, iz + 1),
                 h11 = h_at(ix + 1, iz + 1);
    // Each cell is cut along its diagonal from (0, 0) to (1, 1), as `model` joins it.
    if (tx >= tz) return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    // On the diagonal, where tx equals tz, both formulas reduce to h00 + (h11 - h00) * tx, so the
    // two triangles meet without a step.
    return h00 + (h11 - h01) * tx + (h01 - h00) * tz;
}

Vec3 TerrainSurface::normal_at(int ix, int iz) const {
    const int nx = static_cast<int>(_xs.size()) - 1, nz = static_cast<int>(_zs.size()) - 1;
    // The slope is taken between the neighbours on either side, or from the vertex itself at the
    // border. Dividing by the real distance between the lines matters because rim cells are
    // uneven.
    const int x0 = std::max(ix - 1, 0), x1 = std::min(ix + 1, nx);
    const int z0 = std::max(iz - 1, 0), z1 = std::min(iz + 1, nz);
    const double sx = (h_at(x1, iz) - h_at(x0, iz)) / (_xs[x1] - _xs[x0]);
    const double sz = (h_at(ix, z1) - h_at(ix, z0)) / (_zs[z1] - _zs[z0]);
    return glm::normalize(Vec3(static_cast<float>(-sx), 1.0f, static_cast<float>(-sz)));
}

HeightGrid TerrainSurface::grid(int nx, int nz, const HeightFn& surface) const {
    HeightGrid g;
    g.nx = nx;
    g.nz = nz;
    // Samples sit on both ends of the extent, so there is one interval fewer than samples, and nx
    // and nz must be at least 2.
    const double sx = (max_x() - min_x()) / (nx - 1), sz = (max_z() - min_z()) / (nz - 1);
    g.x0 = min_x();
    // The far bound lies one spacing past the last sample: 5 samples over 0..8 are 2 apart, the
    // last is at 8 and x1 is 10.
    g.x1 = min_x() + nx * sx;
    g.z0 = min_z();
    g.z1 = min_z() + nz * sz;
    g.g.resize(static_cast<size_t>(nx) * nz);
    for (int iz = 0; iz < nz; ++iz)
        for (int ix = 0; ix < nx; ++ix) {
            const double x = g.x0 + ix * sx, z = g.z0 + iz * sz;
            g.g[static_cast<size_t>(iz) * nx + ix] =
                static_cast<float>(surface ? surface(x, z) : height(x, z));
        }
    return g;
}

std::unique_ptr<Node3D> TerrainSurface::model(const std::string& name,
                                              const std::vector<std::shared_ptr<StandardMaterial>>& materials,
                                              const ClassFn& classify, const ColourFn& colour) const {
    const int vx = static_cast<int>(_xs.size()), vz = static_cast<int>(_zs.size());
    auto index = [vx](int ix, int iz) { return static_cast<uint32_t>(iz * vx + ix); };
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> ground_xz;
    std::vector<Color> col;
    for (int iz = 0; iz < vz; ++iz)
        for (int ix = 0; ix < vx; ++ix) {
            // Computed once for the whole grid, so vertices repeated along block borders get
            // identical normals and colours and no seam shows. Colours are chosen from world
            // positions, not model ones.
            const Vec3 w = world_vertex(ix, iz), n = normal_at(ix, iz);
            pos.push_back(to_model(w));
            nrm.push_back(n);
            ground_xz.emplace_back(w.x, w.z);
            col.push_back(colour(w, n));
        }
    auto root = std::make_unique<Node3D>(name);
    // In blocks of cells, each a mesh of its own, so the view and every shadow cascade draw only the
    // blocks they see instead of the whole ground.
    const int cells_x = vx - 1, cells_z = vz - 1;
    for (int bz = 0; bz < BLOCKS; ++bz)
        for (int bx = 0; bx < BLOCKS; ++bx) {
            // Integer division spreads the remainder: 20 cells over 8 blocks split at 0, 2, 5, 7,
            // 10 and so on. The end of one block is the start of the next, so no cell is lost or
            // doubled.
            const int ix0 = cells_x * bx / BLOCKS, ix1 = cells_x * (bx + 1) / BLOCKS;
            const int iz0 = cells_z * bz / BLOCKS, iz1 = cells_z * (bz + 1) / BLOCKS;
            // Triangles by material, each surface keeping only the vertices it uses.
            std::vector<std::vector<uint32_t>> tris(materials.size());
            auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
                // Undoes `index`: the remainder by vx is the column, the quotient the row.
                const Vec3 wa = world_vertex(a % vx, a / vx), wb = world_vertex(b % vx, b / vx),
                           wc = world_vertex(c % vx, c / vx);
                const Vec3 n = glm::normalize(glm::cross(wb - wa, wc - wa));
                // An out-of-range choice falls to the nearest valid material; the list must hold
                // at least one.
                const int m = std::clamp(classify((wa + wb + wc) / 3.0f, n), 0,
                                         static_cast<int>(materials.size()) - 1);
                tris[m].insert(tris[m].end(), {a, b, c});
            };
            for (int iz = iz0; iz < iz1; ++iz)
                for (int ix = ix0; ix < ix1; ++ix) {
                    // Both triangles share the (0, 0) to (1, 1) diagonal that `height` assumes,
                    // and their corner order makes the face normal point up.
                    add(index(ix, iz), index(ix + 1, iz + 1), index(ix + 1, iz));
                    add(index(ix, iz), index(ix, iz + 1), index(ix + 1, iz + 1));
                }
            const std::string block = name + "_" + std::to_string(bx) + "_" + std::to_string(bz);
            auto mesh = std::make_shared<Mesh>();
            mesh->set_resource_name(block);
            for (size_t m = 0; m < materials.size(); ++m) {
                if (tris[m].empty()) continue;
                MeshSurface s;
                // Maps a grid vertex to its place in this surface, -1 until first used. It starts
                // afresh for each material, so a vertex on a material border is copied into both
                // surfaces.
                std::vector<int64_t> remap(pos.size(), -1);
                const float repeat = uv_metres(*materials[m], static_cast<float>(_spec.uv_metres));
                for (uint32_t v : tris[m]) {
                    if (remap[v] < 0) {
                        remap[v] = static_cast<int64_t>(s.vertices.size());
                        s.vertices.push_back(pos[v]);
                        s.normals.push_back(nrm[v]);
                        // World coordinates keep the texture running unbroken across blocks: x =
                        // 12 at a repeat of 4 gives u = 3.
                        s.uvs.push_back(ground_xz[v] / repeat);
                        s.colors.push_back(col[v]);
                    }
                    s.indices.push_back(static_cast<uint32_t>(remap[v]));
                }
                s.material = materials[m];
                mesh->add_surface(std::move(s));
            }
            // With fewer cells than blocks along an axis some blocks are empty and get no node.
            if (mesh->surface_count() > 0) root->emplace_child<MeshInstance3D>(block, mesh);
        }
    return root;
}

std::shared_ptr<StandardMaterial> ground_material(const std::string& name, const Color& c, float roughness) {
    // A positive size means a surface set exists under this name; `roughness` then goes unused.
    if (SurfacePainter::metres(name) > 0.0f)
        return ModelKit::surface_material(name, name, ModelKit::BIG_PICTURE, c);
    return ModelKit::material(name, c, 0.0f, roughness);
}

float uv_metres(const StandardMaterial& m, float fallback) {
    // The lookup goes by the material's resource name, so renaming a material can change its
    // texture scale.
    const float set = SurfacePainter::metres(m.resource_name());
    return set > 0.0f ? set : fallback;
}

bool write_terrain(const AssetFolder& folder, const std::string& model_path, const std::string& grid_path,
                   const Node3D& scene, const HeightGrid& grid) {
    // The grid goes first, and if that fails the model is not written.
    return Files::write_atomic(folder.path(grid_path), grid.bytes()) &&
           GlbWriter::write(folder.path(model_path), scene);
}

bool write_ground_terrain(const AssetFolder& folder, const TerrainSpec& spec,
                          const TerrainSurface::HeightFn& height,
                          const std::vector<std::shared_ptr<StandardMaterial>>& materials,
                          const TerrainSurface::ClassFn& classify, const TerrainSurface::ColourFn& colour,
                          int grid_per_cell, const std::string& model_path, const std::string& grid_path) {
    const TerrainSurface surface(spec, height);
    Node3D scene("scene");
    scene.add_child(surface.model("Terrain", materials, classify, colour));
    // The extra sample closes the last cell: 100 cells at 2 per cell take 201. Without a rim the
    // samples then land on the vertices; with one, the same count stretches over the wider extent.
    return write_terrain(folder, model_path, grid_path, scene,
                         surface.grid(spec.cells_x * grid_per_cell + 1, spec.cells_z * grid_per_cell + 1));
}

}  // namespace kestro::content
