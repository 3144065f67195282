#include "tools/assets/terrain_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_builder.h"
#include "tools/assets/glb_writer.h"

namespace kestro::content {

TerrainSurface::TerrainSurface(const TerrainSpec& spec, const HeightFn& height)
    : _spec(spec),
      _dx((spec.x1 - spec.x0) / spec.cells_x),
      _dz((spec.z1 - spec.z0) / spec.cells_z),
      _h(static_cast<size_t>(spec.cells_x + 1) * (spec.cells_z + 1)) {
    for (int iz = 0; iz <= spec.cells_z; ++iz)
        for (int ix = 0; ix <= spec.cells_x; ++ix)
            _h[static_cast<size_t>(iz) * (spec.cells_x + 1) + ix] =
                height(spec.x0 + ix * _dx, spec.z0 + iz * _dz);
}

Vec3 TerrainSurface::world_vertex(int ix, int iz) const {
    return Vec3(static_cast<float>(_spec.x0 + ix * _dx), static_cast<float>(h_at(ix, iz)),
                static_cast<float>(_spec.z0 + iz * _dz));
}

double TerrainSurface::height(double x, double z) const {
    const double fx = std::clamp((x - _spec.x0) / _dx, 0.0, static_cast<double>(_spec.cells_x));
    const double fz = std::clamp((z - _spec.z0) / _dz, 0.0, static_cast<double>(_spec.cells_z));
    const int ix = std::min(static_cast<int>(fx), _spec.cells_x - 1);
    const int iz = std::min(static_cast<int>(fz), _spec.cells_z - 1);
    const double tx = fx - ix, tz = fz - iz;
    const double h00 = h_at(ix, iz), h10 = h_at(ix + 1, iz), h01 = h_at(ix, iz + 1),
                 h11 = h_at(ix + 1, iz + 1);
    // Each cell is cut along its diagonal from (0, 0) to (1, 1), as `model` joins it.
    if (tx >= tz) return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    return h00 + (h11 - h01) * tx + (h01 - h00) * tz;
}

Vec3 TerrainSurface::normal_at(int ix, int iz) const {
    const int x0 = std::max(ix - 1, 0), x1 = std::min(ix + 1, _spec.cells_x);
    const int z0 = std::max(iz - 1, 0), z1 = std::min(iz + 1, _spec.cells_z);
    const double sx = (h_at(x1, iz) - h_at(x0, iz)) / ((x1 - x0) * _dx);
    const double sz = (h_at(ix, z1) - h_at(ix, z0)) / ((z1 - z0) * _dz);
    return glm::normalize(Vec3(static_cast<float>(-sx), 1.0f, static_cast<float>(-sz)));
}

HeightGrid TerrainSurface::grid(int nx, int nz, const HeightFn& surface) const {
    HeightGrid g;
    g.nx = nx;
    g.nz = nz;
    const double sx = (_spec.x1 - _spec.x0) / (nx - 1), sz = (_spec.z1 - _spec.z0) / (nz - 1);
    g.x0 = _spec.x0;
    g.x1 = _spec.x0 + nx * sx;
    g.z0 = _spec.z0;
    g.z1 = _spec.z0 + nz * sz;
    g.g.resize(static_cast<size_t>(nx) * nz);
    for (int iz = 0; iz < nz; ++iz)
        for (int ix = 0; ix < nx; ++ix) {
            const double x = _spec.x0 + ix * sx, z = _spec.z0 + iz * sz;
            g.g[static_cast<size_t>(iz) * nx + ix] =
                static_cast<float>(surface ? surface(x, z) : height(x, z));
        }
    return g;
}

std::unique_ptr<MeshInstance3D> TerrainSurface::model(
    const std::string& name, const std::vector<std::shared_ptr<StandardMaterial>>& materials,
    const ClassFn& classify, const ColourFn& colour) const {
    const int vx = _spec.cells_x + 1;
    auto index = [vx](int ix, int iz) { return static_cast<uint32_t>(iz * vx + ix); };
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<Color> col;
    for (int iz = 0; iz <= _spec.cells_z; ++iz)
        for (int ix = 0; ix <= vx - 1; ++ix) {
            const Vec3 w = world_vertex(ix, iz), n = normal_at(ix, iz);
            pos.push_back(to_model(w));
            nrm.push_back(n);
            uv.emplace_back(static_cast<float>(w.x / _spec.uv_metres),
                            static_cast<float>(w.z / _spec.uv_metres));
            col.push_back(colour(w, n));
        }
    // Triangles by material, each surface keeping only the vertices it uses.
    std::vector<std::vector<uint32_t>> tris(materials.size());
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vec3 wa = world_vertex(a % vx, a / vx), wb = world_vertex(b % vx, b / vx),
                   wc = world_vertex(c % vx, c / vx);
        const Vec3 n = glm::normalize(glm::cross(wb - wa, wc - wa));
        const int m =
            std::clamp(classify((wa + wb + wc) / 3.0f, n), 0, static_cast<int>(materials.size()) - 1);
        tris[m].insert(tris[m].end(), {a, b, c});
    };
    for (int iz = 0; iz < _spec.cells_z; ++iz)
        for (int ix = 0; ix < _spec.cells_x; ++ix) {
            add(index(ix, iz), index(ix + 1, iz + 1), index(ix + 1, iz));
            add(index(ix, iz), index(ix, iz + 1), index(ix + 1, iz + 1));
        }
    auto mesh = std::make_shared<Mesh>();
    mesh->set_resource_name(name);
    for (size_t m = 0; m < materials.size(); ++m) {
        if (tris[m].empty()) continue;
        MeshSurface s;
        std::vector<int64_t> remap(pos.size(), -1);
        for (uint32_t v : tris[m]) {
            if (remap[v] < 0) {
                remap[v] = static_cast<int64_t>(s.vertices.size());
                s.vertices.push_back(pos[v]);
                s.normals.push_back(nrm[v]);
                s.uvs.push_back(uv[v]);
                s.colors.push_back(col[v]);
            }
            s.indices.push_back(static_cast<uint32_t>(remap[v]));
        }
        s.material = materials[m];
        mesh->add_surface(std::move(s));
    }
    return std::make_unique<MeshInstance3D>(name, mesh);
}

std::shared_ptr<StandardMaterial> ground_material(const std::string& name, const Color& c, float roughness) {
    auto m = std::make_shared<StandardMaterial>();
    m->set_resource_name(name);
    m->albedo = c;
    m->roughness = roughness;
    return m;
}

bool write_terrain(const AssetFolder& folder, const std::string& model_path, const std::string& grid_path,
                   const Node3D& scene, const HeightGrid& grid) {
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
    return write_terrain(folder, model_path, grid_path, scene,
                         surface.grid(spec.cells_x * grid_per_cell + 1, spec.cells_z * grid_per_cell + 1));
}

}  // namespace kestro::content
