// The small props the maps place from assets/models/real/: in metres, standing on y 0, identity root.

#include <cmath>

#include "engine/scene/primitive_mesh.h"
#include "tools/assets/model_kit.h"

namespace kestro::content {

namespace {

using M = ModelKit;

// A lumpy rock: a sphere pushed in and out by a few fixed waves, its bottom flattened onto y 0.
void rock(ModelKit& kit, const MaterialRef& m, float r, float h, float phase) {
    MeshSurface s = PrimitiveMesh::sphere(r, h, 20, 10)->surface(0);
    for (Vec3& v : s.vertices) {
        // The small offset guards the normalisation against a zero-length vector.
        const Vec3 d = glm::normalize(v + Vec3(1e-4f));
        // The two waves add up to at most 0.2 either way, so the factor stays within 0.8 to 1.2.
        // It depends only on direction, so vertices that share a position move together and the
        // surface does not split.
        const float bump = 1.0f + 0.13f * std::sin(3.1f * d.x + phase) * std::cos(2.7f * d.z - phase) +
                           0.07f * std::sin(5.3f * d.y + 2.0f * phase);
        v = v * bump;
        // Whatever hangs lower than a quarter of `h` below the centre is pressed flat, then the
        // rock is raised by the same amount. For h = 1.1, a vertex at -0.4 is held at -0.275 and
        // lands on 0, while one at 0.5 goes to 0.775.
        v.y = std::max(v.y, -0.25f * h) + 0.25f * h;
    }
    // The sphere's normals no longer fit the moved vertices. New ones must exist before the shape
    // reaches the kit, because tiling chooses its projection from them.
    s.normals.clear();
    s.tangents.clear();
    MeshBuilder::generate_normals(s);
    kit.mesh(m, *MeshBuilder::from_surface(std::move(s)));
}

// The shared body of both barrels; only the paint differs.
void drum(ModelKit& kit, const Color& paint) {
    const MaterialRef m = kit.surface("barrel_paint", "Metal032", M::SMALL_PICTURE, paint, 0.6f);
    // The profile starts and ends at radius 0, which closes the bottom and the lid without
    // separate discs.
    kit.lathe(m, {{0, 0}, {0.28f, 0}, {0.29f, 0.02f}, {0.29f, 0.86f}, {0.28f, 0.88f}, {0, 0.88f}}, 24);
    // The hoops' inner radius of 0.28 lies inside the 0.29 wall and the outer one stands 0.015
    // proud, so no gap shows.
    for (float y : {0.29f, 0.59f}) kit.torus(m, Vec3(0, y, 0), 0.28f, 0.305f, Mat3(1.0f), 24, 4);
    // Spans 0.875 to 0.895 in height, so it sinks slightly into the lid at 0.88 instead of sharing
    // its plane.
    kit.cylinder(M::material("barrel_cap", Color(0.2f, 0.2f, 0.2f), 0.7f, 0.4f), Vec3(0.15f, 0.885f, 0),
                 0.03f, 0.03f, 0.02f, 8);
}

void barrel_01(ModelKit& kit) {
    drum(kit, Color(0.13f, 0.32f, 0.7f));
}
void barrel_02(ModelKit& kit) {
    drum(kit, Color(0.7f, 0.2f, 0.1f));
}
void boulder_01(ModelKit& kit) {
    // The last argument shifts the waves in `rock`, which gives each boulder its own outline as
    // well as its own size.
    rock(kit, kit.surface("boulder", "Granite005A", M::MID_PICTURE, Color(0.8f, 0.78f, 0.73f)), 0.7f, 1.1f,
         0.4f);
}
void boulder_02(ModelKit& kit) {
    rock(kit, kit.surface("boulder", "Granite005A", M::MID_PICTURE, Color(1.0f, 0.88f, 0.75f)), 1.3f, 1.6f,
         1.9f);
}

// The outline is a cross-section, 0.6 wide at the foot and 0.18 at the top. It is extruded 2 m
// along z, and the quarter yaw then lays that length along x.
void road_barrier(ModelKit& kit) {
    const MaterialRef m = kit.surface("barrier_concrete", "Concrete034", M::MID_PICTURE);
    kit.extrude(m,
                {{-0.3f, 0},
                 {0.3f, 0},
                 {0.3f, 0.08f},
                 {0.12f, 0.3f},
                 {0.09f, 0.81f},
                 {-0.09f, 0.81f},
                 {-0.12f, 0.3f},
                 {-0.3f, 0.08f}},
                -1.0f, 1.0f, Transform3D(M::turn(PI / 2), Vec3(0)));
}

void aircon(ModelKit& kit) {
    const MaterialRef body = M::material("aircon_body", Color(0.85f, 0.86f, 0.84f), 0.2f, 0.6f);
    const MaterialRef dark = M::material("aircon_grille", Color(0.12f, 0.12f, 0.13f), 0.5f, 0.6f);
    // Spans 0.05 to 0.69 in height, which leaves room for the two feet of 0.05 below. Its front
    // face is at z = 0.17, and the grille parts are placed against that.
    kit.box(body, Vec3(0, 0.37f, 0), Vec3(0.9f, 0.64f, 0.34f));
    // The pitch points the disc's axis along z. Its centre at 0.171 with thickness 0.01 puts the
    // front at 0.176, just clear of the casing.
    kit.cylinder(dark, Vec3(-0.12f, 0.37f, 0.171f), 0.23f, 0.23f, 0.01f, 24, M::turn(0, PI / 2));
    // The slats begin at z = 0.175, a millimetre inside the disc's front, so they look attached to
    // it.
    for (float y = 0.2f; y < 0.56f; y += 0.06f)
        kit.box(body, Vec3(-0.12f, y, 0.18f), Vec3(0.46f, 0.015f, 0.01f));
    kit.box(dark, Vec3(0.3f, 0.37f, 0.172f), Vec3(0.16f, 0.5f, 0.01f));
    for (float x : {-0.35f, 0.35f}) kit.box(dark, Vec3(x, 0.025f, 0), Vec3(0.06f, 0.05f, 0.4f));
}

void hydrant(ModelKit& kit) {
    const MaterialRef red = M::material("hydrant_paint", Color(0.75f, 0.1f, 0.06f), 0.3f, 0.5f);
    // Closed at both ends by points on the axis; the body between 0.08 and 0.6 has radius 0.11,
    // which the outlets below rely on.
    kit.lathe(red,
              {{0, 0},
               {0.16f, 0},
               {0.16f, 0.06f},
               {0.11f, 0.08f},
               {0.11f, 0.6f},
               {0.13f, 0.62f},
               {0.12f, 0.68f},
               {0.07f, 0.78f},
               {0.02f, 0.8f},
               {0, 0.8f}},
              16);
    // The cosine gives 1 and -1, one outlet on each side. Each runs from 0.10 to 0.18 along x, so
    // its inner end is buried 0.01 in the body.
    for (float a : {0.0f, PI})
        kit.cylinder(red, Vec3(std::cos(a) * 0.14f, 0.45f, 0), 0.045f, 0.045f, 0.08f, 10,
                     M::turn(0, 0, PI / 2));
    // The front outlet has the same reach as the side ones but points along z, hence a pitch
    // instead of a roll.
    kit.cylinder(M::material("hydrant_cap", Color(0.8f, 0.7f, 0.2f), 0.6f, 0.4f), Vec3(0, 0.4f, 0.14f), 0.06f,
                 0.06f, 0.08f, 10, M::turn(0, PI / 2));
}

void grass(ModelKit& kit) {
    const MaterialRef m = M::material("grass_blades", Color(0.28f, 0.45f, 0.16f), 0.0f, 1.0f);
    // A blade is a single triangle, which would vanish from behind with culling on.
    m->cull = CullMode::Disabled;
    MeshSurface s;
    for (int i = 0; i < 60; ++i) {
        // Each blade turns about 137.5 degrees from the one before, and the fractional part
        // scatters the radius between 0.04 and 0.24. Blade 1 gets about 0.164 and blade 2 about
        // 0.087. With no random source, the tuft comes out the same on each run.
        const float a = i * 2.39996f, r = 0.04f + 0.2f * std::fmod(i * 0.618f, 1.0f);
        const Vec3 base(std::cos(a) * r, 0, std::sin(a) * r);
        // At right angles to the blade's direction from the centre, half of its 0.03 width.
        const Vec3 side(-std::sin(a) * 0.015f, 0, std::cos(a) * 0.015f);
        const float h = 0.18f + 0.14f * std::fmod(i * 0.414f, 1.0f);
        // The tip lies 1.4 times as far out as the root, so the tuft spreads outwards as it rises.
        const Vec3 tip = base * 1.4f + Vec3(0, h, 0);
        // Taken before the insert, so it is the index of this blade's first vertex: blade 2 starts
        // at 6.
        const uint32_t k = static_cast<uint32_t>(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {base - side, base + side, tip});
        s.uvs.insert(s.uvs.end(), {Vec2(0, 1), Vec2(1, 1), Vec2(0.5f, 0)});
        s.indices.insert(s.indices.end(), {k, k + 1, k + 2});
    }
    MeshBuilder::generate_normals(s);
    kit.mesh(m, *MeshBuilder::from_surface(std::move(s)));
}

void hand_truck(ModelKit& kit) {
    const MaterialRef red = M::material("truck_frame", Color(0.7f, 0.12f, 0.08f), 0.5f, 0.5f);
    const MaterialRef black = M::material("truck_tyre", Color(0.06f, 0.06f, 0.06f), 0.0f, 0.9f);
    const float tilt = 0.18f;
    for (float x : {-0.2f, 0.2f}) {
        kit.rod(red, Vec3(x, 0.12f, 0.05f), Vec3(x, 1.2f, -1.08f * tilt), 0.016f);
        // Multiplying by 1.25 puts the wheels at 0.25 on either side, outside the rails at 0.2.
        // The radius equals the centre's height, so they touch the ground.
        kit.cylinder(black, Vec3(x * 1.25f, 0.12f, -0.05f), 0.12f, 0.12f, 0.06f, 16, M::turn(0, 0, PI / 2));
    }
    for (float y : {0.5f, 0.85f, 1.18f})
        kit.rod(red, Vec3(-0.2f, y, 0.05f - (y - 0.12f) * tilt), Vec3(0.2f, y, 0.05f - (y - 0.12f) * tilt),
                0.012f);
    kit.box(red, Vec3(0, 0.02f, 0.16f), Vec3(0.4f, 0.012f, 0.22f));
    // The axle shares the wheels' centre line; if the wheels move, its y and z have to move with
    // them.
    kit.rod(red, Vec3(-0.25f, 0.12f, -0.05f), Vec3(0.25f, 0.12f, -0.05f), 0.012f);
}

void storage_cart(ModelKit& kit) {
    const MaterialRef frame = M::material("cart_frame", Color(0.2f, 0.35f, 0.6f), 0.5f, 0.5f);
    const MaterialRef shelf = M::material("cart_shelf", Color(0.55f, 0.56f, 0.55f), 0.6f, 0.5f);
    const MaterialRef black = M::material("cart_wheel", Color(0.05f, 0.05f, 0.05f));
    // One post and one wheel at each corner. The roll lays the wheel's axis along x, and its
    // radius of 0.075 matches its height, so it rests on y 0.
    for (float x : {-0.55f, 0.55f})
        for (float z : {-0.3f, 0.3f}) {
            kit.box(frame, Vec3(x, 0.58f, z), Vec3(0.035f, 0.84f, 0.035f));
            kit.cylinder(black, Vec3(x, 0.075f, z), 0.075f, 0.075f, 0.04f, 12, M::turn(0, 0, PI / 2));
        }
    // Half a shelf measures 0.575 by 0.325, just beyond the posts' outer faces at 0.5675 and
    // 0.3175, so the posts pass through the boards and do not stick out at the sides.
    for (float y : {0.2f, 0.6f, 0.98f}) kit.box(shelf, Vec3(0, y, 0), Vec3(1.15f, 0.03f, 0.65f));
    kit.rod(frame, Vec3(-0.6f, 0.95f, -0.3f), Vec3(-0.6f, 0.95f, 0.3f), 0.015f);
}

void plastic_container(ModelKit& kit) {
    const MaterialRef tank = M::material("ibc_tank", Color(0.88f, 0.88f, 0.82f), 0.0f, 0.4f);
    const MaterialRef cage = M::material("ibc_cage", Color(0.6f, 0.62f, 0.62f), 0.8f, 0.4f);
    const MaterialRef pallet = M::material("ibc_pallet", Color(0.15f, 0.15f, 0.16f), 0.0f, 0.8f);
    kit.box(pallet, Vec3(0, 0.07f, 0), Vec3(1.2f, 0.14f, 1.0f));
    kit.box(tank, Vec3(0, 0.62f, 0), Vec3(1.12f, 0.94f, 0.92f));
    // The bound of 0.59 leaves slack for rounding in the repeated additions, so the fifth bar at
    // 0.58 is not lost. The loop over z below does the same with 0.49.
    for (float x = -0.58f; x <= 0.59f; x += 0.29f)
        for (float z : {-0.48f, 0.48f}) kit.box(cage, Vec3(x, 0.64f, z), Vec3(0.025f, 1.0f, 0.025f));
    for (float z = -0.48f; z <= 0.49f; z += 0.24f)
        for (float x : {-0.58f, 0.58f}) kit.box(cage, Vec3(x, 0.64f, z), Vec3(0.025f, 1.0f, 0.025f));
    // Level bars on the four sides at three heights tie the uprights together. Their positions
    // repeat the 0.58 and 0.48 used for the uprights, so those numbers change together.
    for (float y : {0.4f, 0.75f, 1.13f}) {
        for (float z : {-0.48f, 0.48f}) kit.box(cage, Vec3(0, y, z), Vec3(1.18f, 0.025f, 0.025f));
        for (float x : {-0.58f, 0.58f}) kit.box(cage, Vec3(x, y, 0), Vec3(0.025f, 0.025f, 0.98f));
    }
    kit.cylinder(M::material("ibc_lid", Color(0.1f, 0.25f, 0.6f)), Vec3(0, 1.12f, 0), 0.15f, 0.15f, 0.05f,
                 16);
}

void lifebuoy(ModelKit& kit) {
    const MaterialRef orange = M::material("buoy_orange", Color(0.95f, 0.35f, 0.05f), 0.0f, 0.6f);
    const MaterialRef white = M::material("buoy_white", Color(0.92f, 0.92f, 0.9f), 0.0f, 0.6f);
    // Splits one ring into eight coloured sectors. Each pass takes the same torus and keeps only
    // the triangles of sector `i`, so the pieces meet exactly.
    for (int i = 0; i < 8; ++i) {
        MeshSurface s = PrimitiveMesh::torus(0.24f, 0.38f, 32, 10)->surface(0);
        MeshSurface keep = s;
        // Only the indices are cut down; the full vertex list stays, so the kept triangles'
        // indices remain valid and the shading matches across the colour borders.
        keep.indices.clear();
        for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
            // The sum of the corners is not divided by three, since only its angle is used.
            const Vec3 c =
                (s.vertices[s.indices[t]] + s.vertices[s.indices[t + 1]] + s.vertices[s.indices[t + 2]]);
            // The angle is moved from -PI..PI to 0..2 PI and divided into eighths. A centre on the
            // +x axis gives PI / (PI / 4) = 4, so sector 4, orange. The remainder folds an angle
            // of exactly PI, which would give 8, back to sector 0.
            const int sector = static_cast<int>(std::floor((std::atan2(c.z, c.x) + PI) / (PI / 4))) % 8;
            if (sector == i)
                keep.indices.insert(keep.indices.end(), {s.indices[t], s.indices[t + 1], s.indices[t + 2]});
        }
        // The pitch stands the flat ring upright, and lifting it by its outer radius of 0.38 rests
        // it on the ground.
        kit.mesh(i % 2 ? white : orange, *MeshBuilder::from_surface(std::move(keep)),
                 Transform3D(M::turn(0, PI / 2), Vec3(0, 0.38f, 0)));
    }
}

void tool_chest(ModelKit& kit) {
    const MaterialRef red =
        kit.surface("chest_paint", "Metal032", M::SMALL_PICTURE, Color(0.9f, 0.1f, 0.08f), 0.5f);
    const MaterialRef steel = M::material("chest_handle", Color(0.75f, 0.75f, 0.76f), 0.9f, 0.3f);
    const MaterialRef black = M::material("chest_wheel", Color(0.05f, 0.05f, 0.05f));
    // Spans 0.1 to 1.0 in height: the wheels of radius 0.05 fill the space below, and the upper
    // box starts at 1.12 - 0.12 = 1.0, right on top.
    kit.box(red, Vec3(0, 0.55f, 0), Vec3(0.7f, 0.9f, 0.46f));
    kit.box(red, Vec3(0, 1.12f, 0), Vec3(0.68f, 0.24f, 0.44f));
    // Six handles from 0.2 to 0.9. Each reaches from z = 0.225 to 0.245, so its back is set into
    // the front face at 0.23.
    for (int i = 0; i < 6; ++i) {
        const float y = 0.2f + 0.14f * i;
        kit.box(steel, Vec3(0, y, 0.235f), Vec3(0.5f, 0.02f, 0.02f));
    }
    for (float x : {-0.3f, 0.3f})
        for (float z : {-0.18f, 0.18f})
            kit.cylinder(black, Vec3(x, 0.05f, z), 0.05f, 0.05f, 0.04f, 10, M::turn(0, 0, PI / 2));
    kit.rod(steel, Vec3(-0.37f, 0.9f, -0.12f), Vec3(-0.37f, 0.9f, 0.12f), 0.012f);
}

void trash_can(ModelKit& kit) {
    const MaterialRef m =
        kit.surface("can_metal", "Metal032", M::SMALL_PICTURE, Color(0.57f, 0.6f, 0.58f), 0.8f);
    // Wall, rim and domed lid are one closed profile, so they share one material and one run of
    // vertices.
    kit.lathe(m,
              {{0, 0},
               {0.24f, 0},
               {0.27f, 0.78f},
               {0.29f, 0.8f},
               {0.29f, 0.84f},
               {0.2f, 0.9f},
               {0.04f, 0.92f},
               {0, 0.92f}},
              20);
    // The hoops widen by 0.04 per metre of height, close to the can's own flare of 0.03 over 0.78.
    // At 0.45 the hoop runs from 0.268 to 0.288.
    for (float y : {0.2f, 0.45f, 0.7f})
        kit.torus(m, Vec3(0, y, 0), 0.25f + 0.04f * y, 0.27f + 0.04f * y, Mat3(1.0f), 20, 4);
}

void chainlink_fence(ModelKit& kit) {
    const MaterialRef post =
        kit.surface("fence_post", "Metal032", M::SMALL_PICTURE, Color(0.63f, 0.66f, 0.66f), 0.8f);
    const MaterialRef mesh = M::material("fence_mesh", Color(0.55f, 0.58f, 0.58f), 0.7f, 0.5f);
    // The picture's texels are either fully opaque or fully clear, so a cut-off is enough and no
    // blending is needed.
    mesh->transparency = Transparency::AlphaScissor;
    // The netting is one flat quad and has to show from both sides.
    mesh->cull = CullMode::Disabled;
    mesh->albedo_texture = M::picture(
        32, 32,
        [](int x, int y) {
            // Two sets of diagonals, 2 texels wide and 16 apart. Adding 32 keeps the difference
            // positive, as a negative remainder would count as wire: at (0, 5), -5 + 32 = 27
            // leaves 11, a hole. Since 32 is a multiple of 16, the pattern is not shifted, and it
            // joins up where the picture repeats.
            const bool wire = (x + y) % 16 < 2 || (x - y + 32) % 16 < 2;
            return wire ? Color(0.7f, 0.72f, 0.72f, 1.0f) : Color(0, 0, 0, 0);
        },
        true);
    // Three posts over 8 m, which the top rail and the width of the quad below both match.
    for (float x : {-4.0f, 0.0f, 4.0f}) kit.cylinder(post, Vec3(x, 1.25f, 0), 0.03f, 0.03f, 2.5f, 8);
    kit.rod(post, Vec3(-4, 2.45f, 0), Vec3(4, 2.45f, 0), 0.02f, 6);
    MeshSurface s = PrimitiveMesh::quad(Vec2(8.0f, 2.4f))->surface(0);
    // Stretches the quad's 0..1 coordinates to 16 by 4.8 repeats, one per 0.5 m both ways over 8
    // by 2.4 m. The netting's material has no tiling set, so the kit leaves these values alone.
    for (Vec2& uv : s.uvs) uv *= Vec2(16.0f, 4.8f);
    // Centred at 1.25, the quad spans 0.05 to 2.45 and ends at the top rail's centre line.
    kit.mesh(mesh, *MeshBuilder::from_surface(std::move(s)), Transform3D::translated(Vec3(0, 1.25f, 0)));
}

void electricity_pole(ModelKit& kit) {
    const MaterialRef wood = M::material("pole_wood", Color(0.32f, 0.24f, 0.17f), 0.0f, 0.9f);
    const MaterialRef ins = M::material("pole_insulator", Color(0.85f, 0.85f, 0.8f), 0.0f, 0.3f);
    // Centred at half its 9 m height so that the foot is on the ground; it narrows from radius
    // 0.15 to 0.11.
    kit.cylinder(wood, Vec3(0, 4.5f, 0), 0.11f, 0.15f, 9.0f, 12);
    kit.box(wood, Vec3(0, 8.4f, 0), Vec3(2.4f, 0.12f, 0.12f));
    // The insulators start at 8.55 - 0.09 = 8.46, exactly the top of the cross-arm.
    for (float x : {-1.0f, -0.35f, 0.35f, 1.0f}) kit.cylinder(ins, Vec3(x, 8.55f, 0), 0.04f, 0.05f, 0.18f, 8);
    // The two braces mirror each other, from the arm down to the pole's axis at 7.6, so their
    // lower ends are hidden inside the pole.
    kit.rod(wood, Vec3(-0.7f, 8.35f, 0), Vec3(0, 7.6f, 0), 0.03f, 6);
    kit.rod(wood, Vec3(0.7f, 8.35f, 0), Vec3(0, 7.6f, 0), 0.03f, 6);
}

void street_seating(ModelKit& kit) {
    const MaterialRef stone =
        kit.surface("seating_concrete", "Concrete034", M::MID_PICTURE, Color(1.0f, 0.98f, 0.94f));
    const MaterialRef wood =
        kit.surface("seating_wood", "Planks037A", M::SMALL_PICTURE, Color(1.0f, 0.85f, 0.65f));
    kit.box(stone, Vec3(0, 0.2f, 0), Vec3(2.4f, 0.4f, 0.6f));
    // Five slats, 0.09 wide with gaps of 0.03. The bound of 0.25 leaves slack so that rounding
    // does not drop the one at 0.24.
    for (float z = -0.24f; z <= 0.25f; z += 0.12f) kit.box(wood, Vec3(0, 0.43f, z), Vec3(2.4f, 0.05f, 0.09f));
}

void ocean_buoy(ModelKit& kit) {
    const MaterialRef red = M::material("buoy_red", Color(0.75f, 0.1f, 0.08f), 0.3f, 0.5f);
    const MaterialRef dark = M::material("buoy_frame", Color(0.15f, 0.15f, 0.15f), 0.6f, 0.5f);
    kit.lathe(red, {{0, 0}, {0.6f, 0.1f}, {0.9f, 0.5f}, {0.9f, 0.9f}, {0.5f, 1.0f}, {0, 1.0f}}, 20);
    // Three legs, 120 degrees apart, start on the float's flat top at radius 0.45, inside its edge
    // at 0.5, and meet on the axis at 2.3.
    for (int i = 0; i < 3; ++i) {
        const float a = i * 2.0f * PI / 3;
        kit.rod(dark, Vec3(std::cos(a) * 0.45f, 1.0f, std::sin(a) * 0.45f), Vec3(0, 2.3f, 0), 0.04f, 6);
    }
    // Spans 2.05 to 2.35, which hides the point where the legs meet; the light's base then sits on
    // its top at 2.35.
    kit.cylinder(red, Vec3(0, 2.2f, 0), 0.3f, 0.3f, 0.3f, 12);
    kit.cylinder(M::glowing("buoy_light", Color(1.0f, 0.9f, 0.5f), 2.0f), Vec3(0, 2.45f, 0), 0.08f, 0.1f,
                 0.2f, 10);
}

void compressor(ModelKit& kit) {
    const MaterialRef green =
        kit.surface("compressor_paint", "Metal032", M::SMALL_PICTURE, Color(0.35f, 0.42f, 0.25f), 0.4f);
    const MaterialRef dark = M::material("compressor_dark", Color(0.08f, 0.08f, 0.08f), 0.3f, 0.8f);
    kit.box(green, Vec3(0, 0.95f, 0), Vec3(2.2f, 0.9f, 1.2f));
    // Centred on the casing's top edge with radius 0.6, half of the casing's depth, so the lower
    // half is buried and the upper half forms a rounded roof up to 2.0.
    kit.cylinder(green, Vec3(0, 1.4f, 0), 0.6f, 0.6f, 2.2f, 16, M::turn(0, 0, PI / 2));
    kit.box(dark, Vec3(0, 0.45f, 0), Vec3(2.3f, 0.12f, 0.9f));
    // These wheels turn about z, hence a pitch where the props with axles along x use a roll.
    for (float z : {-0.65f, 0.65f})
        kit.cylinder(dark, Vec3(-0.2f, 0.38f, z), 0.38f, 0.38f, 0.22f, 18, M::turn(0, PI / 2));
    kit.rod(dark, Vec3(1.1f, 0.45f, 0), Vec3(2.0f, 0.25f, 0), 0.05f, 6);
    kit.cylinder(dark, Vec3(0.6f, 2.1f, 0.3f), 0.06f, 0.06f, 0.4f, 8);
}

void tyre(ModelKit& kit) {
    // The tube's radius is (0.4 - 0.22) / 2 = 0.09, the same as the centre's height, so the tyre
    // lies flat on the ground.
    kit.torus(M::material("tyre_rubber", Color(0.06f, 0.06f, 0.06f), 0.0f, 0.95f), Vec3(0, 0.09f, 0), 0.22f,
              0.4f, Mat3(1.0f), 28, 10);
}

void table_set(ModelKit& kit) {
    const MaterialRef metal = M::material("set_frame", Color(0.15f, 0.16f, 0.17f), 0.7f, 0.5f);
    const MaterialRef top = kit.surface("set_top", "Planks037A", M::SMALL_PICTURE, Color(1.0f, 0.92f, 0.82f));
    kit.cylinder(top, Vec3(0, 0.73f, 0), 0.45f, 0.45f, 0.04f, 20);
    kit.cylinder(metal, Vec3(0, 0.36f, 0), 0.03f, 0.03f, 0.72f, 8);
    kit.cylinder(metal, Vec3(0, 0.01f, 0), 0.25f, 0.25f, 0.02f, 16);
    // Four chairs at quarter turns, 0.75 from the table's axis. The same angle places each chair
    // and turns its seat, and the back is 0.2 further out, so the chairs face the table.
    for (int i = 0; i < 4; ++i) {
        const float a = i * PI / 2;
        const Vec3 c(std::sin(a) * 0.75f, 0, std::cos(a) * 0.75f);
        kit.box(top, c + Vec3(0, 0.45f, 0), Vec3(0.42f, 0.04f, 0.42f), M::turn(a));
        kit.box(top, c + Vec3(std::sin(a) * 0.2f, 0.72f, std::cos(a) * 0.2f), Vec3(0.42f, 0.5f, 0.04f),
                M::turn(a));
        for (float sx : {-0.18f, 0.18f})
            for (float sz : {-0.18f, 0.18f}) {
                // The offset is turned before the chair's centre is added, so the legs stay under
                // the seat's corners.
                const Vec3 leg = c + M::turn(a) * Vec3(sx, 0.22f, sz);
                // The legs themselves are not turned. That does not show at quarter turns because
                // they are square, but it would at other angles.
                kit.box(metal, leg, Vec3(0.03f, 0.44f, 0.03f));
            }
    }
}

void wooden_bench(ModelKit& kit) {
    const MaterialRef wood =
        kit.surface("bench_wood", "Planks037A", M::SMALL_PICTURE, Color(0.5f, 0.85f, 0.5f));
    const MaterialRef iron = M::material("bench_iron", Color(0.1f, 0.1f, 0.1f), 0.7f, 0.5f);
    for (int i = 0; i < 3; ++i) kit.box(wood, Vec3(0, 0.44f, -0.15f + 0.13f * i), Vec3(1.8f, 0.04f, 0.1f));
    // The upper board is 0.15 higher and 0.03 further back, a slope of 0.2 that matches the
    // boards' lean of 0.2 radians. Change the two together.
    for (int i = 0; i < 2; ++i)
        kit.box(wood, Vec3(0, 0.62f + 0.15f * i, -0.23f - 0.03f * i), Vec3(1.8f, 0.1f, 0.035f),
                M::turn(0, -0.2f));
    for (float x : {-0.75f, 0.75f}) {
        kit.box(iron, Vec3(x, 0.21f, 0.1f), Vec3(0.05f, 0.42f, 0.05f));
        // The rear leg is 0.9 long and leans back a little, so it serves as the back's support
        // too.
        kit.box(iron, Vec3(x, 0.45f, -0.24f), Vec3(0.05f, 0.9f, 0.05f), M::turn(0, -0.12f));
        kit.box(iron, Vec3(x, 0.41f, -0.05f), Vec3(0.05f, 0.04f, 0.45f));
    }
}

void planter(ModelKit& kit) {
    const MaterialRef wood =
        kit.surface("planter_wood", "Planks037A", M::SMALL_PICTURE, Color(0.95f, 0.8f, 0.65f));
    const MaterialRef soil = kit.surface("planter_soil", "Ground106", M::SMALL_PICTURE);
    const MaterialRef leaf = M::material("planter_leaves", Color(0.22f, 0.42f, 0.15f), 0.0f, 0.9f);
    kit.box(wood, Vec3(0, 0.25f, -0.29f), Vec3(1.2f, 0.5f, 0.04f));
    kit.box(wood, Vec3(0, 0.25f, 0.29f), Vec3(1.2f, 0.5f, 0.04f));
    // The end boards are 0.54 long, exactly the space between the inner faces of the long boards
    // at 0.27, so the corners do not overlap.
    kit.box(wood, Vec3(-0.58f, 0.25f, 0), Vec3(0.04f, 0.5f, 0.54f));
    kit.box(wood, Vec3(0.58f, 0.25f, 0), Vec3(0.04f, 0.5f, 0.54f));
    // Fills the inside of the frame, 1.12 by 0.54, with its top at 0.45, which leaves 0.05 of rim
    // above the soil.
    kit.box(soil, Vec3(0, 0.44f, 0), Vec3(1.12f, 0.02f, 0.54f));
    // The clumps step 0.22 along the box and alternate 0.04 to either side of the middle, so the
    // row does not look ruled.
    for (int i = 0; i < 5; ++i)
        kit.sphere(leaf, Vec3(-0.44f + 0.22f * i, 0.55f, 0.04f * (i % 2 ? 1 : -1)), 0.17f, 0.28f, 10, 6);
}

void plastic_crate(ModelKit& kit) {
    const MaterialRef m = M::material("crate_plastic", Color(0.1f, 0.35f, 0.7f), 0.0f, 0.5f);
    kit.box(m, Vec3(0, 0.01f, 0), Vec3(0.6f, 0.02f, 0.4f));
    // Five rows of slats from 0.05 to 0.29, each 0.035 high with gaps of 0.025, on the four sides.
    for (float y = 0.05f; y < 0.31f; y += 0.06f) {
        kit.box(m, Vec3(0, y, 0.19f), Vec3(0.6f, 0.035f, 0.02f));
        kit.box(m, Vec3(0, y, -0.19f), Vec3(0.6f, 0.035f, 0.02f));
        kit.box(m, Vec3(0.29f, y, 0), Vec3(0.02f, 0.035f, 0.4f));
        kit.box(m, Vec3(-0.29f, y, 0), Vec3(0.02f, 0.035f, 0.4f));
    }
    // The corner posts reach 0.305 and 0.205, just past the slats' ends at 0.3 and 0.2, and so
    // cover the places where the sides cross.
    for (float x : {-0.29f, 0.29f})
        for (float z : {-0.19f, 0.19f}) kit.box(m, Vec3(x, 0.15f, z), Vec3(0.03f, 0.3f, 0.03f));
}

void generator(ModelKit& kit) {
    const MaterialRef frame = M::material("generator_frame", Color(0.12f, 0.12f, 0.12f), 0.7f, 0.5f);
    const MaterialRef body = M::material("generator_body", Color(0.9f, 0.6f, 0.05f), 0.2f, 0.5f);
    kit.box(body, Vec3(0, 0.32f, 0), Vec3(0.5f, 0.34f, 0.38f));
    // The tank lies along x with its centre at 0.54 and radius 0.16, so its lower part is sunk
    // into the body, whose top is at 0.49.
    kit.cylinder(body, Vec3(0, 0.54f, 0), 0.16f, 0.16f, 0.5f, 14, M::turn(0, 0, PI / 2));
    for (float x : {-0.33f, 0.33f})
        for (float z : {-0.22f, 0.22f}) kit.box(frame, Vec3(x, 0.3f, z), Vec3(0.025f, 0.6f, 0.025f));
    for (float z : {-0.22f, 0.22f}) {
        kit.box(frame, Vec3(0, 0.015f, z), Vec3(0.7f, 0.03f, 0.025f));
        kit.box(frame, Vec3(0, 0.6f, z), Vec3(0.7f, 0.025f, 0.025f));
    }
}

void manhole(ModelKit& kit) {
    const MaterialRef iron =
        kit.surface("manhole_iron", "Metal032", M::SMALL_PICTURE, Color(0.26f, 0.25f, 0.24f), 0.8f);
    kit.cylinder(iron, Vec3(0, 0.015f, 0), 0.35f, 0.35f, 0.03f, 28);
    // Four rings, the last from 0.32 to 0.34, inside the cover's 0.35 edge. They are centred on
    // the top surface, so only the upper half of each shows, as a ridge 0.01 high.
    for (float r = 0.08f; r < 0.33f; r += 0.08f)
        kit.torus(iron, Vec3(0, 0.03f, 0), r, r + 0.02f, Mat3(1.0f), 28, 4);
}

// The old cast-iron lamp: a fluted post and a four-sided lantern with its glass and bulb.
void street_lamp(ModelKit& kit) {
    const MaterialRef iron = M::material("street_lamp_01_iron", Color(0.08f, 0.09f, 0.09f), 0.7f, 0.5f);
    // An alpha of 0.5 has an effect only with the blending set below. Having its own material also
    // puts the glass in its own mesh node, apart from the opaque iron.
    const MaterialRef glass = M::material("street_lamp_01_glass", Color(1.0f, 0.9f, 0.7f, 0.5f), 0.0f, 0.15f);
    glass->transparency = Transparency::AlphaBlend;
    const MaterialRef bulb = M::glowing("street_lamp_01_bulb", Color(1.0f, 0.85f, 0.6f), 4.0f);
    kit.lathe(iron,
              {{0, 0},
               {0.2f, 0},
               {0.2f, 0.1f},
               {0.14f, 0.16f},
               {0.12f, 0.5f},
               {0.07f, 0.6f},
               {0.055f, 3.1f},
               {0.09f, 3.18f},
               {0.09f, 3.24f},
               {0, 3.24f}},
              16);
    // Sits exactly on the post's top at 3.24 and ends at 3.28, where the glass and the corner bars
    // begin.
    kit.box(iron, Vec3(0, 3.26f, 0), Vec3(0.3f, 0.04f, 0.3f));
    // Widens in x from 0.26 to 0.38 towards the top, while its depth stays at 0.3.
    kit.extrude(glass, {{-0.13f, 3.28f}, {0.13f, 3.28f}, {0.19f, 3.78f}, {-0.19f, 3.78f}}, -0.15f, 0.15f);
    // The signs pick the four corners. Each bar leans outwards from 0.14 to 0.2 on both axes and
    // ends at 3.8, the height of the roof's rim.
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f})
            kit.rod(iron, Vec3(x * 0.14f, 3.28f, z * 0.14f), Vec3(x * 0.2f, 3.8f, z * 0.2f), 0.012f, 6);
    kit.sphere(bulb, Vec3(0, 3.55f, 0), 0.06f, 0.14f, 10, 6);
    kit.lathe(iron, {{0.27f, 3.8f}, {0.27f, 3.83f}, {0.12f, 3.95f}, {0.03f, 4.0f}, {0, 4.05f}}, 16);
}

// `make` is a plain function pointer, as in the kit's recipe, so a prop's function cannot carry
// state of its own.
struct Prop {
    const char* name;
    void (*make)(ModelKit&);
};

// The name becomes the root node's name, the folder and the file name, so its spelling is part of
// the path and changing it moves the written file. Names must differ, or two props would write to
// one file.
const Prop PROPS[] = {
    {"Barrel_01", barrel_01},
    {"Barrel_02", barrel_02},
    {"boulder_01", boulder_01},
    {"namaqualand_boulder_02", boulder_02},
    {"concrete_road_barrier", road_barrier},
    {"exterior_aircon_unit", aircon},
    {"fire_hydrant", hydrant},
    {"grass_bermuda_01", grass},
    {"hand_truck", hand_truck},
    {"industrial_storage_cart", storage_cart},
    {"industrial_pastic_container", plastic_container},
    {"lifebuoy", lifebuoy},
    {"metal_tool_chest", tool_chest},
    {"metal_trash_can", trash_can},
    {"modular_chainlink_fence", chainlink_fence},
    {"modular_electricity_poles", electricity_pole},
    {"modular_street_seating", street_seating},
    {"ocean_buoy", ocean_buoy},
    {"old_military_compressor", compressor},
    {"old_tyre", tyre},
    {"outdoor_table_chair_set_01", table_set},
    {"painted_wooden_bench", wooden_bench},
    {"planter_box_01", planter},
    {"plastic_crate_03", plastic_crate},
    {"portable_generator", generator},
    {"street_lamp_01", street_lamp},
    {"water_manhole_cover", manhole},
};

// The name goes into the path twice: hand_truck becomes
// assets/models/real/hand_truck/hand_truck_1k.gltf.
std::vector<ModelKit::Recipe> recipes() {
    std::vector<ModelKit::Recipe> out;
    for (const Prop& p : PROPS)
        out.push_back(
            {p.name, std::string("assets/models/real/") + p.name + "/" + p.name + "_1k.gltf", p.make});
    return out;
}

// Constructed during static initialisation, which registers the family without a call from
// elsewhere. The props form one generator, so `--only props` selects the whole family and not a
// single model.
GeneratorRegistry::Add add(ModelKit::family("props", recipes()));

}  // namespace

}  // namespace kestro::content
