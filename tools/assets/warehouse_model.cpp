// The factory's warehouse hall: corrugated steel cladding on portal frames. The cladding is one
// indexed surface, front end included, so the map can open the front by cutting that end away.

#include <cmath>

#include "tools/assets/model_kit.h"

namespace kestro::content {

namespace {

constexpr const char* PATH = "assets/models/maps/warehouse/warehouse.glb";

constexpr float WIDTH = 16.0f, DEPTH = 46.0f, EAVES = 4.7f, RIDGE = 5.5f;
constexpr float SKIN = 0.1f;        // outer sheet to inner lining
constexpr float RIB = 0.05f;        // depth of the corrugation
constexpr float PERIOD = 0.3f;      // one corrugation
constexpr float FRAME_STEP = 6.5f;  // portal frames along the hall

// Quads into one indexed surface, each facing `out`.
struct Sheet {
    MeshSurface s;
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& out) {
        Vec3 n = glm::normalize(glm::cross(b - a, d - a));
        const bool flip = glm::dot(n, out) < 0.0f;
        if (flip) n = -n;
        const uint32_t i = static_cast<uint32_t>(s.vertices.size());
        for (const Vec3& v : {a, b, c, d}) {
            s.vertices.push_back(v);
            s.normals.push_back(n);
        }
        if (flip)
            s.indices.insert(s.indices.end(), {i, i + 3, i + 2, i, i + 2, i + 1});
        else
            s.indices.insert(s.indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
    }
    void tri(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& out) {
        Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        const bool flip = glm::dot(n, out) < 0.0f;
        const uint32_t i = static_cast<uint32_t>(s.vertices.size());
        for (const Vec3& v : {a, b, c}) {
            s.vertices.push_back(v);
            s.normals.push_back(flip ? -n : n);
        }
        if (flip)
            s.indices.insert(s.indices.end(), {i, i + 2, i + 1});
        else
            s.indices.insert(s.indices.end(), {i, i + 1, i + 2});
    }
    // A corrugated wall from `start` running `length` along `along`, from y0 to y1, ribs toward `out`,
    // with a flat lining SKIN behind it facing the other way.
    void wall(const Vec3& start, const Vec3& along, float length, float y0, float y1, const Vec3& out) {
        std::vector<float> us;
        std::vector<float> off;
        for (float u = 0.0f; u < length - 1e-4f; u += PERIOD) {
            for (auto [t, o] : {std::pair{0.0f, 0.0f}, {0.15f, RIB}, {0.5f, RIB}, {0.65f, 0.0f}}) {
                if (u + t * PERIOD >= length) break;
                us.push_back(u + t * PERIOD);
                off.push_back(o);
            }
        }
        us.push_back(length);
        off.push_back(0.0f);
        // The ribs' crests lie on the wall's outer plane, so the hall keeps its size exactly.
        const Vec3 base = start - out * RIB;
        auto at = [&](size_t i, float y) { return base + along * us[i] + out * off[i] + Vec3(0, y, 0); };
        for (size_t i = 0; i + 1 < us.size(); ++i)
            quad(at(i, y0), at(i + 1, y0), at(i + 1, y1), at(i, y1), out);
        const Vec3 in = base - out * SKIN;
        const Vec3 end = in + along * length;
        quad(in + Vec3(0, y0, 0), end + Vec3(0, y0, 0), end + Vec3(0, y1, 0), in + Vec3(0, y1, 0), -out);
    }
};

void cladding(ModelKit& kit, const MaterialRef& metal) {
    Sheet sh;
    const Vec3 back(0, 0, -1);
    // Front end first: it faces +z, the end the map cuts open; then the back, the sides, the gables.
    sh.wall(Vec3(0, 0, 0), Vec3(1, 0, 0), WIDTH, 0.0f, EAVES, Vec3(0, 0, 1));
    sh.wall(Vec3(0, 0, -DEPTH), Vec3(1, 0, 0), WIDTH, 0.0f, EAVES, back);
    sh.wall(Vec3(0, 0, 0), back, DEPTH, 0.0f, EAVES, Vec3(-1, 0, 0));
    sh.wall(Vec3(WIDTH, 0, 0), back, DEPTH, 0.0f, EAVES, Vec3(1, 0, 0));
    for (float z : {0.0f, -DEPTH}) {
        const Vec3 out(0, 0, z == 0.0f ? 1.0f : -1.0f);
        const Vec3 a(0, EAVES, z), b(WIDTH, EAVES, z), c(WIDTH / 2, RIDGE, z);
        sh.tri(a, b, c, out);
        sh.tri(a - out * SKIN, b - out * SKIN, c - out * SKIN, -out);
    }
    // Roof: two slopes, outer sheet and lining, split along the hall at the frames.
    for (float side : {0.0f, 1.0f}) {
        const float x_eave = side == 0.0f ? 0.0f : WIDTH;
        const Vec3 eave(x_eave, EAVES, 0), ridge(WIDTH / 2, RIDGE, 0);
        const Vec3 up = glm::normalize(glm::cross(ridge - eave, back) * (side == 0.0f ? -1.0f : 1.0f));
        const Vec3 n = up.y > 0 ? up : -up;
        for (float z = 0.0f; z > -DEPTH; z -= FRAME_STEP) {
            const float z1 = std::max(z - FRAME_STEP, -DEPTH);
            const Vec3 dz0(0, 0, z), dz1(0, 0, z1);
            sh.quad(eave + dz0, ridge + dz0, ridge + dz1, eave + dz1, n);
            sh.quad(eave + dz0 - n * SKIN, ridge + dz0 - n * SKIN, ridge + dz1 - n * SKIN,
                    eave + dz1 - n * SKIN, -n);
        }
    }
    kit.mesh(metal, *MeshBuilder::from_surface(std::move(sh.s)));
}

bool write_warehouse(const AssetFolder& folder) {
    ModelKit kit;
    MaterialRef metal =
        kit.surface("Metal", "CorrugatedSteel009", ModelKit::BIG_PICTURE, Color(0.9f, 0.97f, 1.0f), 0.6f);
    MaterialRef steel =
        kit.surface("Steel", "Metal032", ModelKit::MID_PICTURE, Color(0.28f, 0.38f, 0.45f), 0.6f);
    MaterialRef trim =
        kit.surface("Trim", "Metal032", ModelKit::MID_PICTURE, Color(1.0f, 0.68f, 0.15f), 0.3f);
    MaterialRef floor =
        kit.surface("Concrete", "Concrete034", ModelKit::BIG_PICTURE, Color(0.75f, 0.75f, 0.74f));
    MaterialRef lamp = ModelKit::glowing("Lamp", Color(0.85f, 0.92f, 1.0f), 3.0f);
    cladding(kit, metal);
    kit.box(floor, Vec3(WIDTH / 2, -0.015f, -DEPTH / 2), Vec3(WIDTH, 0.03f, DEPTH));
    // Portal frames inside the lining: two columns and a rafter pair each.
    const float in = SKIN + 0.2f;
    for (float z = -0.5f; z > -DEPTH; z -= FRAME_STEP) {
        for (float x : {in, WIDTH - in}) kit.box(steel, Vec3(x, EAVES / 2, z), Vec3(0.25f, EAVES, 0.3f));
        const Vec3 l(in, EAVES - 0.3f, z), m(WIDTH / 2, RIDGE - 0.35f, z), r(WIDTH - in, EAVES - 0.3f, z);
        kit.rod(steel, l, m, 0.14f, 6);
        kit.rod(steel, m, r, 0.14f, 6);
    }
    // The opening's frame and the yellow safety trim, apart from the cladding.
    kit.box(trim, Vec3(0.2f, EAVES / 2, -0.06f), Vec3(0.3f, EAVES, 0.12f));
    kit.box(trim, Vec3(WIDTH - 0.2f, EAVES / 2, -0.06f), Vec3(0.3f, EAVES, 0.12f));
    kit.box(trim, Vec3(WIDTH / 2, EAVES - 0.15f, -0.06f), Vec3(WIDTH, 0.3f, 0.12f));
    for (int i = 0; i < 5; ++i)
        kit.box(lamp, Vec3(WIDTH / 2, EAVES - 0.05f, -4.5f - 9.5f * i), Vec3(0.35f, 0.08f, 1.6f));
    return ModelKit::write(folder, PATH, *kit.build("warehouse"));
}

GeneratorRegistry::Add add({"warehouse", {PATH}, write_warehouse});

}  // namespace

}  // namespace kestro::content
