/*
 * Dresses both banks of the river: painted lines, two rows of buildings, parked cars and stops on
 * the east side, and a park, a café, brick buildings, a chimney and towers on the west. Both rows
 * cut their bank into blocks with row_blocks, then walk each block along z, placing a building and
 * stepping past it. Meshes go under root, while colliders gather in the caller's col and trees
 * lists. Random sizes and choices come from the caller's Rng, so adding, dropping or reordering a
 * draw changes the draws after it.
 */
#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/standard_material.h"
#include "scripts/maps/embankment.h"
#include "scripts/maps/map_detail.h"
#include "scripts/maps/maps.h"

namespace kestro {

using namespace map_detail;
using namespace emb;

namespace {

// Picked with I(rng, 0, 5), whose bounds are inclusive, so the draw and the six entries must
// change together.
const Color HOUSE_TINTS[] = {{1.0f, 0.92f, 0.7f},   {0.98f, 0.84f, 0.8f}, {0.86f, 0.92f, 0.84f},
                             {0.95f, 0.95f, 0.92f}, {0.9f, 0.86f, 1.0f},  {1.0f, 0.88f, 0.74f}};
// The repeated entry is a weight: leafy trees get two of the four equally likely draws.
const char* const PARK_TREES[] = {"tree_leafy.png", "tree_leafy.png", "tree_island.png", "tree_fir.png"};
const char* const LAMP = "street_lamp_01/street_lamp_01_1k.gltf";

// The house rows' blocks between the side streets, `gap` clear of each street and `ends` in from
// the stretch's two ends.
std::vector<Span> row_blocks(float gap, float ends) {
    std::vector<Span> out;
    // Seven streets give eight blocks. With gap 7 and ends 0 the first runs from -460 to -367 and
    // the fifth, between the streets at 0 and 120, from 7 to 113.
    float za = -EMB_LEN + ends;
    for (float zs : EMB_SIDE_Z) {
        out.push_back({za, zs - gap});
        za = zs + gap;
    }
    out.push_back({za, EMB_LEN - ends});
    return out;
}

}  // namespace

void Maps::_emb_road_marks(Node3D* root) {
    const auto paint = _mat(Color(0.92f, 0.92f, 0.88f));
    // The edge lines, dashes and stripes lie at heights 0.012, 0.013 and 0.014, so no two kinds
    // share a top face where they cross.
    std::vector<Transform3D> edges = {Transform3D::translated({53.45f, 0.012f, 0.0f}),
                                      Transform3D::translated({66.55f, 0.012f, 0.0f})};
    _multi_box(root, Vec3(0.12f, 0.02f, 2.0f * EMB_FAR), edges, paint)->set_cast_shadow(false);
    std::vector<Transform3D> dashes, stripes;
    for (int k = 0;; ++k) {
        // Computed from k instead of summed, so rounding does not build up over 178 dashes, the
        // last centred at z 793.
        float z = -EMB_FAR + 9.0f * static_cast<float>(k);
        if (z >= EMB_FAR) break;
        dashes.push_back(Transform3D::translated({60.0f, 0.013f, z}));
    }
    // Nine stripes per crossing, from x 54.4 to 65.6. They cover z from zs + 8 to zs + 11, inside
    // the 13 m that _emb_cars keeps free around each side street.
    for (float zs : EMB_SIDE_Z)
        for (int i = 0; i < 9; ++i)
            stripes.push_back(
                Transform3D::translated({54.4f + 1.4f * static_cast<float>(i), 0.014f, zs + 9.5f}));
    _multi_box(root, Vec3(0.14f, 0.02f, 3.2f), dashes, paint)->set_cast_shadow(false);
    _multi_box(root, Vec3(0.6f, 0.02f, 3.0f), stripes, paint)->set_cast_shadow(false);
}

void Maps::_emb_east_row(Node3D* root, Rng& rng, std::vector<ColliderBox>& col) {
    const auto walk = _pbr("PavingStones092", Vec3(2.5f, 120.0f, 1.0f), false, Color(0.9f, 0.86f, 0.84f));
    const auto kerb = _pbr("Concrete034", Vec3(1.0f, 60.0f, 1.0f), false, Color(0.9f, 0.88f, 0.84f));
    const auto slab = _pbr("Concrete034", Vec3(4.0f, 4.0f, 1.0f));
    const std::vector<Span> blocks = row_blocks(7.0f, 0.0f);
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The paving spans x 67 to 71 and so ends at the fronts of the houses, which are 18 m deep
        // around x 80.
        const float za = blocks[b].a, zb = blocks[b].b, len = zb - za, mid = (za + zb) * 0.5f;
        _box_mat(root, Vec3(69.0f, 0.075f, mid), Vec3(4.0f, 0.15f, len), walk);
        _box_mat(root, Vec3(67.1f, 0.09f, mid), Vec3(0.25f, 0.18f, len), kerb);

        // The 6 m margin also ends the loop when z + dz rounds to just under zb after the last
        // house.
        for (float z = za; z < zb - 6.0f;) {
            float dz = std::min(U(rng, 22.0f, 34.0f), zb - z);
            // A rest too short for a house goes to this one: with 40 m left and a draw of 30, the
            // remaining 10 is under 12, so the house becomes 40 m wide.
            if (zb - (z + dz) < 12.0f) dz = zb - z;
            const float h = U(rng, 17.0f, 24.0f);
            const Color tint = HOUSE_TINTS[I(rng, 0, 5)];
            _emb_house(root, Vec3(80.0f, 0.0f, z + dz * 0.5f), 18.0f, dz, h, tint, rng, col);
            z += dz;
        }

        // Stopping 10 m before the end leaves more than 8 m for d2 after its 2 m margin, so no
        // sliver or negative depth arises.
        for (float z2 = za + 2.0f; z2 < zb - 10.0f;) {
            const float d2 = std::min(U(rng, 24.0f, 36.0f), zb - z2 - 2.0f);
            const float h = U(rng, 20.0f, 34.0f);
            const Color tint = HOUSE_TINTS[I(rng, 0, 5)];
            // All four draws come before the model is tried, so the placing of the model does not
            // decide whether they are made. With cx at 108 or more, the fronts stay at least 8 m
            // behind the first row's backs at x 89.
            const float cx = U(rng, 108.0f, 114.0f);
            // One block of flats behind the start: the model, when there is one.
            if (b == 4 && z2 < 60.0f && zb - z2 > 40.0f &&
                _ext(root, "apartment_building", Vec3(106.0f, 0.0f, z2 + 17.5f), -HALF_PI, &col, 1.25f)) {
                // The model takes a fixed 45 m of the row, and the drawn d2 goes unused.
                z2 += 45.0f;
                continue;
            }
            _box_mat(root, Vec3(cx, h * 0.5f, z2 + d2 * 0.5f), Vec3(22.0f, h, d2),
                     _pbr("Facade018A", Vec3(d2 / 6.5f, h / 7.0f, 1.0f), false, tint), &col);
            _box_mat(root, Vec3(cx, h + 0.3f, z2 + d2 * 0.5f), Vec3(22.6f, 0.6f, d2 + 0.6f), slab);
            z2 += d2 + U(rng, 2.0f, 8.0f);
        }
    }
}

// Stacks a house on the ground point p, dx deep and dz wide. Each trim box is larger than the wall
// on every side, so its faces stand proud instead of coinciding with it. The wall and roof get
// colliders here, the trim and chimneys none.
void Maps::_emb_house(Node3D* root, const Vec3& p, float dx, float dz, float h, const Color& tint, Rng& rng,
                      std::vector<ColliderBox>& col) {
    // Drawn in statements of their own because C++ leaves the evaluation order of function
    // arguments open; two draws inside one call could swap.
    const float ox = u(rng);
    const float oy = u(rng);
    _box_mat(root, p + Vec3(0.0f, h * 0.5f, 0.0f), Vec3(dx, h, dz),
             _pbr("Facade018A", Vec3(dz / 6.5f, h / 7.0f, 1.0f), false, tint, Vec3(ox, oy, 0.0f)), &col);
    _box_mat(root, p + Vec3(0.0f, 2.2f, 0.0f), Vec3(dx + 0.16f, 4.4f, dz + 0.16f),
             _pbr("Concrete034", Vec3(4.0f, 1.0f, 4.0f), false, Color(0.72f, 0.68f, 0.62f)));
    const auto course = _pbr("Concrete034", Vec3(6.0f, 1.0f, 6.0f), false, lightened(tint, 0.15f));
    _box_mat(root, p + Vec3(0.0f, 4.55f, 0.0f), Vec3(dx + 0.3f, 0.3f, dz + 0.3f), course);
    _box_mat(root, p + Vec3(0.0f, h - 0.25f, 0.0f), Vec3(dx + 0.9f, 0.5f, dz + 0.9f), course);
    _box_mat(root, p + Vec3(0.0f, h - 0.65f, 0.0f), Vec3(dx + 0.5f, 0.3f, dz + 0.5f), course);

    const float rh = U(rng, 2.6f, 4.2f);
    const bool green = u(rng) < 0.35f;
    const Color roof_tint = green ? Color(0.3f, 0.4f, 0.36f) : Color(0.3f, 0.31f, 0.33f);
    mesh_at(root, "Roof", PrimitiveMesh::prism(Vec3(dx + 0.6f, rh, dz)), p + Vec3(0.0f, h + rh * 0.5f, 0.0f),
            _pbr("Metal032", Vec3(3.0f, 2.0f, 1.0f), false, roof_tint));
    // A collider is its low corner and its size. This one stands in for the sloping roof with the
    // middle 60% of the depth and the lower 80% of the rise: for dx 18 and rh 4 it is 10.8 m deep
    // and 3.2 m high.
    col.push_back({Vec3(p.x - 0.3f * dx, h, p.z - 0.5f * dz), Vec3(0.6f * dx, 0.8f * rh, dz)});

    const auto brick = _pbr("Bricks085", Vec3(0.8f), true);
    const int chimneys = I(rng, 1, 3);
    for (int i = 0; i < chimneys; ++i) {
        const float cz = U(rng, -0.38f * dz, 0.38f * dz);
        const float cx = U(rng, -0.2f * dx, 0.2f * dx);
        // The stack runs from h + 0.1 rh to h + 1.1 rh, so its foot is sunk in the roof and its
        // top clears the ridge.
        _box_mat(root, p + Vec3(cx, h + 0.6f * rh, cz), Vec3(0.7f, rh, 1.0f), brick);
    }
    _city_shopfront(root, p, dx, dz, h, rng, 2);
}

void Maps::_emb_cars(Node3D* root, Rng& rng, std::vector<ColliderBox>& col) {
    for (int k = 0;; ++k) {
        const float z = -EMB_LEN + 6.2f * static_cast<float>(k);
        if (z >= EMB_LEN) break;
        // Skipped places make no draws at all, so changing this distance or the street list
        // reshuffles the cars further along.
        if (std::any_of(EMB_SIDE_Z.begin(), EMB_SIDE_Z.end(),
                        [z](float zs) { return std::abs(z - zs) < 13.0f; }))
            continue;
        // The kerb by the bus stop stays clear, though its draw is made.
        if (u(rng) < 0.6f && (z < 50.0f || z > 76.0f))
            _city_car(root, Vec3(65.4f, 0.0f, z), PI, CAR_PAINTS[static_cast<size_t>(I(rng, 0, 5))], &col);
        // The 3 m shift staggers the two kerbs. It also lets a car here stand 10 m before a side
        // street, where the other kerb keeps 13.
        if (u(rng) < 0.35f)
            _city_car(root, Vec3(54.6f, 0.0f, z + 3.0f), 0.0f, CAR_PAINTS[static_cast<size_t>(I(rng, 0, 5))],
                      &col);
    }
    _ext(root, "bus_stop", Vec3(69.4f, 0.15f, 62.0f), -HALF_PI, &col);
    _ext(root, "city_bus", Vec3(65.2f, 0.0f, 63.0f), PI, &col);
    _ext(root, "soviet_kiosk", Vec3(69.6f, 0.15f, 98.0f), -HALF_PI, &col);
    _ext(root, "soviet_kiosk", Vec3(69.6f, 0.15f, -150.0f), -HALF_PI, &col);
    _ext(root, "tram", Vec3(57.0f, 0.0f, -170.0f), 0.0f, &col);
}

// Lays the paths first, then scatters trees by rejection, so the trees planted are usually fewer
// than the attempts. A rejected attempt uses two draws and a planted one eight, so density also
// alters what later users of rng get.
void Maps::_emb_west_park(Node3D* root, Rng& rng, std::vector<ColliderBox>& col,
                          std::vector<TreeObstacle>& trees, float density) {
    const Color gravel(0.95f, 0.9f, 0.82f);
    _emb_plane(root, Vec3(-66.0f, 0.006f, 0.0f), Vec2(3.2f, 2.0f * EMB_LEN), "Gravel043", 2.0f, gravel);
    // Cross paths lie at z -390 to 450 in steps of 60, a millimetre above the long path so that
    // the overlaps do not flicker.
    for (int k = -7; k <= 7; ++k)
        _emb_plane(root, Vec3(-66.5f, 0.007f, 60.0f * static_cast<float>(k) + 30.0f), Vec2(27.0f, 2.6f),
                   "Gravel043", 2.0f, gravel);

    const int attempts = static_cast<int>(150.0f * density);
    for (int i = 0; i < attempts; ++i) {
        const float px = U(rng, -78.0f, -55.0f);
        const float pz = U(rng, -EMB_LEN, EMB_LEN);
        // Distance past the last cross path, from 0 up to 60. The second fmod is needed because
        // the first keeps the sign: pz -100 gives -10, then 50, which is 10 m short of the path at
        // -90. Values near 0 or 60 are both close to a path.
        const float cross = std::fmod(std::fmod(pz - 30.0f, 60.0f) + 60.0f, 60.0f);
        if (std::abs(px + 66.0f) < 2.6f || cross < 2.4f || cross > 57.6f ||
            std::abs(pz - EMB_BRIDGE_Z) < 14.0f)
            continue;
        const char* kind = PARK_TREES[I(rng, 0, 3)];
        const float h = U(rng, 7.0f, 13.0f);
        const float yaw = u(rng) * TAU;
        const float r = U(rng, 0.9f, 1.05f);
        const float g = U(rng, 0.95f, 1.02f);
        const float b = U(rng, 0.85f, 1.0f);
        _tree(root, kind, Vec3(px, 0.0f, pz), h, yaw, trees, Color(r, g, b), 0.3f);
    }

    for (int k = 0;; ++k) {
        // Lamps stand 5 m past multiples of 30 and benches 11 m past, so both miss the cross
        // paths. The lamp at -115 is left out for the bridge.
        const float z = -445.0f + 30.0f * static_cast<float>(k);
        if (z >= EMB_LEN) break;
        if (std::abs(z - EMB_BRIDGE_Z) <= 16.0f) continue;
        _spawn_real(root, real(LAMP), Vec3(-64.0f, 0.0f, z), HALF_PI, 1.15f);
        col.push_back({Vec3(-64.2f, 0.0f, z - 0.2f), Vec3(0.4f, 4.5f, 0.4f)});
        _spawn_real(root, real("painted_wooden_bench/painted_wooden_bench_1k.gltf"),
                    Vec3(-68.2f, 0.0f, z + 6.0f), HALF_PI, 1.0f, &col);
    }

    // The café on the walkway: six tables under umbrellas, cream and red in turn.
    static const std::shared_ptr<Mesh> CANOPY = PrimitiveMesh::cylinder(0.05f, 1.3f, 0.45f, 8);
    for (int i = 0; i < 6; ++i) {
        // Integer division makes two columns of three rows, so the alternating cloth gives each
        // column one colour.
        const Vec3 at(-82.0f + 1.6f * static_cast<float>(i % 2), 0.0f,
                      -58.0f + 4.2f * static_cast<float>(i / 2));
        _spawn_real(root, real("outdoor_table_chair_set_01/outdoor_table_chair_set_01_1k.gltf"), at, HALF_PI);
        _cyl(root, at + Vec3(0.0f, 1.2f, 0.0f), 0.03f, 0.03f, 2.4f, Color(0.85f, 0.85f, 0.82f), 6);
        const Color cloth = i % 2 == 0 ? Color(0.92f, 0.9f, 0.84f) : Color(0.62f, 0.16f, 0.14f);
        mesh_at(root, "Canopy", CANOPY, at + Vec3(0.0f, 2.35f, 0.0f), _fabric_mat(cloth));
        col.push_back({at - Vec3(0.6f, 0.0f, 0.6f), Vec3(1.2f, 2.6f, 1.2f)});
    }
    for (int i = 0; i < 8; ++i)
        _spawn_real(root, real("planter_box_01/planter_box_01_1k.gltf"),
                    Vec3(-80.6f, 0.0f, -70.0f + 3.0f * static_cast<float>(i)), HALF_PI, 1.2f);
}

void Maps::_emb_west_row(Node3D* root, Rng& rng, std::vector<ColliderBox>& col,
                         std::vector<TreeObstacle>& trees) {
    const auto brick = _pbr("Bricks085", Vec3(0.7f), true);
    const auto stone = _pbr("Concrete034", Vec3(1.0f), false, Color(0.86f, 0.84f, 0.8f));
    for (const Span& block : row_blocks(8.0f, 8.0f))
        for (float z = block.a; z < block.b - 10.0f;) {
            // The loop condition leaves more than 10 m here, so even a building cut short by the
            // block's end has room for windows.
            const float dz = std::min(U(rng, 38.0f, 52.0f), block.b - z);
            const float h = U(rng, 11.0f, 16.0f);
            _box_mat(root, Vec3(-101.0f, h * 0.5f, z + dz * 0.5f), Vec3(34.0f, h, dz), brick, &col);
            _box_mat(root, Vec3(-101.0f, h + 0.4f, z + dz * 0.5f), Vec3(34.6f, 0.8f, dz + 0.6f), brick);
            std::vector<Transform3D> panes, bars;
            // Heights of 11 to 16 give two or three floors. With the width above 10 m, panes and
            // bars are therefore never empty.
            const int floors = static_cast<int>((h - 2.0f) / 4.0f);
            for (int f = 0; f < floors; ++f) {
                const float y = 2.4f + 4.0f * static_cast<float>(f);
                // Window centres keep 3 m from the near corner and over 2.5 m from the far one; a
                // 40 m front gets nine per floor.
                for (float wz = z + 3.0f; wz < z + dz - 2.5f; wz += 4.2f) {
                    panes.push_back(Transform3D::translated({-83.98f, y, wz}));
                    bars.push_back(Transform3D::translated({-83.9f, y - 1.35f, wz}));
                    bars.push_back(Transform3D::translated({-83.95f, y + 1.4f, wz}));
                }
            }
            _multi_box(root, Vec3(0.06f, 2.5f, 2.0f), panes, _shop_glass_mat());
            _multi_box(root, Vec3(0.22f, 0.14f, 2.3f), bars, stone);
            z += dz + U(rng, 4.0f, 8.0f);
        }

    mesh_at(root, "Chimney", PrimitiveMesh::cylinder(1.1f, 1.9f, 42.0f, 20), Vec3(-128.0f, 21.0f, 60.0f),
            brick);
    // Goes in as a round obstacle of x, z, radius and height, using the wider foot radius for the
    // full 42 m.
    trees.push_back({-128.0f, 60.0f, 1.9f, 42.0f});

    struct Tower {
        Vec3 at, size;
    };
    static const Tower TOWERS[] = {
        {{-150, 0, -235}, {28, 78, 28}}, {{-162, 0, 30}, {30, 60, 24}}, {{-140, 0, 330}, {26, 52, 26}}};
    const auto cap = _pbr("Metal032", Vec3(3.0f, 1.0f, 1.0f), false, Color(0.4f, 0.42f, 0.45f));
    // Each tower's at is its foot on the ground, so the box is raised by half its height.
    for (const Tower& t : TOWERS) {
        _box_mat(root, t.at + Vec3(0.0f, t.size.y * 0.5f, 0.0f), t.size,
                 _pbr("Facade001", Vec3(t.size.x / 7.0f, t.size.y / 8.0f, 1.0f)), &col);
        _box_mat(root, t.at + Vec3(0.0f, t.size.y + 0.5f, 0.0f), Vec3(t.size.x + 0.6f, 1.0f, t.size.z + 0.6f),
                 cap);
    }
}

}  // namespace kestro
