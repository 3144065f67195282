// The sized models of assets/models/ext/: vehicles, boats, buildings, trees, street furniture, the
// pilot's table and quads, figures. Modelled in metres; the game scales each to its listed size.

#include <cmath>

#include "engine/scene/primitive_mesh.h"
#include "tools/assets/model_kit.h"

namespace kestro::content {

namespace {

using M = ModelKit;

// Parts given in a vehicle's own frame (length along +x, front at +x, width along z), put into
// the model turned by `basis`: models listed without an extra turn lie lengthwise along z.
struct Frame {
    // Held by reference, so a Frame must not outlive the kit passed to the model function.
    ModelKit& kit;
    Mat3 basis;
    void box(const MaterialRef& m, const Vec3& c, const Vec3& size, const Mat3& local = Mat3(1.0f)) {
        // The centre is turned into the model, but the size is not: it is measured along the box's
        // own axes, which basis * local turns. The local turn applies first, in the vehicle's
        // frame.
        kit.box(m, basis * c, size, basis * local);
    }
    void cyl(const MaterialRef& m, const Vec3& c, float r_top, float r_bot, float h, int sides,
             const Mat3& local = Mat3(1.0f)) {
        kit.cylinder(m, basis * c, r_top, r_bot, h, sides, basis * local);
    }
    // A side profile (x, y) extruded across the width.
    void side(const MaterialRef& m, const PolygonMesh::Polygon& profile, float width) {
        // The extrusion is centred on z = 0, so a part made 0.02 m wider than the body stands 1 cm
        // proud on both sides. The glass strips rely on this.
        kit.extrude(m, profile, -width / 2, width / 2, Transform3D(basis, Vec3(0)));
    }
    // The centre sits at height r, so the wheel touches the ground at y = 0. The quarter turn lays
    // the cylinder's axis across the vehicle.
    void wheel(const MaterialRef& tyre, const MaterialRef& rim, float x, float z, float r, float w) {
        cyl(tyre, Vec3(x, r, z), r, r, w, 16, M::turn(0, PI / 2));
        // As wide as the tyre but moved 1 cm outward, so its face shows in front of the tyre's
        // instead of lying in the same plane. The sign of z picks the outward side.
        cyl(rim, Vec3(x, r, z + (z > 0 ? 0.01f : -0.01f)), r * 0.55f, r * 0.55f, w, 10, M::turn(0, PI / 2));
    }
};

// The two values for a Frame's basis: the identity leaves a vehicle lengthwise along x, the
// quarter turn lays it along z.
const Mat3 ALONG_X(1.0f);
const Mat3 ALONG_Z = M::turn(-PI / 2);

// Materials shared by the parts of one vehicle. The initialisers run for each Common, so a model
// function makes one at its top and uses it throughout.
struct Common {
    MaterialRef tyre = M::material("tyre", Color(0.05f, 0.05f, 0.05f), 0.0f, 0.9f);
    MaterialRef rim = M::material("rim", Color(0.7f, 0.7f, 0.72f), 0.9f, 0.3f);
    MaterialRef glass = M::material("glass", Color(0.08f, 0.1f, 0.12f), 0.8f, 0.1f);
    MaterialRef dark = M::material("trim", Color(0.1f, 0.1f, 0.1f), 0.3f, 0.6f);
    MaterialRef lamp = M::glowing("headlight", Color(1.0f, 0.95f, 0.85f), 1.5f);
    MaterialRef tail = M::glowing("taillight", Color(0.9f, 0.05f, 0.03f), 1.2f);
};

// A car: a body and a cabin from their side profiles, glass strips, wheels and lights.
struct CarShape {
    // The shapes below fill this struct by position, so a new or moved field must be matched in
    // each of them.
    float length, width, height, wheel_r;
    // Fractions of half the length: 1 is the front end, -1 the rear. The sedan's 0.42 puts the
    // foot of its windscreen at 0.42 * 2.3 = 0.97 m ahead of the centre.
    float cabin_front, cabin_back;  // along the length, as fractions from the centre
    float waist;                    // height of the body below the windows
    Color paint;
};

void car(ModelKit& kit, const Mat3& basis, const CarShape& c) {
    Common k;
    Frame f{kit, basis};
    const MaterialRef paint = M::material("paint", c.paint, 0.6f, 0.35f);
    // The underside hangs at 0.6 of the wheel radius, 0.198 m for the sedan, so the wheels reach
    // below the body.
    const float L = c.length / 2, y0 = c.wheel_r * 0.6f;
    // The outline goes counter-clockwise from the lower rear corner: along the floor, up the nose,
    // over the bonnet, windscreen and roof, and down the tail.
    f.side(paint,
           {{-L, y0},
            {L, y0},
            {L, c.waist - 0.1f},
            {L * 0.96f, c.waist},
            {L * c.cabin_front, c.waist + 0.03f},
            {L * (c.cabin_front - 0.25f), c.height},
            {L * c.cabin_back, c.height},
            {L * (c.cabin_back - 0.12f), c.waist + 0.02f},
            {-L, c.waist - 0.05f}},
           c.width);
    // The glass keeps 6 cm clear of the waist and of the roof, 0.98 to 1.39 m on the sedan. Its
    // outline lies inside the sedan's body outline, so it shows on the sides, where it is wider
    // than the body.
    const float gy0 = c.waist + 0.06f, gy1 = c.height - 0.06f;
    f.side(k.glass,
           {{L * (c.cabin_front - 0.04f), gy0},
            {L * (c.cabin_front - 0.25f) - 0.03f, gy1},
            {L * c.cabin_back + 0.04f, gy1},
            {L * (c.cabin_back - 0.1f) + 0.05f, gy0}},
           c.width + 0.02f);
    // 0.12 is half the tyre width of 0.24, which puts the tyre's outer face level with the body
    // side; change the two together.
    for (float x : {-L * 0.68f, L * 0.68f})
        for (float z : {-1.0f, 1.0f}) f.wheel(k.tyre, k.rim, x, z * (c.width / 2 - 0.12f), c.wheel_r, 0.24f);
    // The lamps are thin plates half sunk into the end faces. They must stay below the point where
    // the nose starts to slope, waist - 0.1: the headlights end at waist - 0.13.
    for (float z : {-1.0f, 1.0f}) {
        f.box(k.lamp, Vec3(L + 0.005f, c.waist - 0.18f, z * c.width * 0.35f), Vec3(0.02f, 0.1f, 0.22f));
        f.box(k.tail, Vec3(-L - 0.005f, c.waist - 0.15f, z * c.width * 0.38f), Vec3(0.02f, 0.1f, 0.18f));
    }
    // The bumpers reach 6 cm past each end, so the finished model is 0.12 m longer than c.length:
    // 4.72 m for the sedan.
    f.box(k.dark, Vec3(L + 0.02f, y0 + 0.12f, 0), Vec3(0.08f, 0.16f, c.width * 0.95f));
    f.box(k.dark, Vec3(-L - 0.02f, y0 + 0.12f, 0), Vec3(0.08f, 0.16f, c.width * 0.95f));
}

void sedan(ModelKit& kit) {
    car(kit, ALONG_Z, {4.6f, 1.8f, 1.45f, 0.33f, 0.42f, -0.55f, 0.92f, {0.55f, 0.58f, 0.62f}});
}
void milano(ModelKit& kit) {
    // Unlike the other cars this one keeps its length along x.
    car(kit, ALONG_X, {3.9f, 1.65f, 1.45f, 0.3f, 0.5f, -0.85f, 0.88f, {0.72f, 0.12f, 0.1f}});
}
void retro_van(ModelKit& kit) {
    car(kit, ALONG_Z, {4.7f, 1.9f, 2.0f, 0.34f, 0.85f, -0.98f, 1.05f, {0.3f, 0.55f, 0.6f}});
}
void taxi(ModelKit& kit) {
    car(kit, ALONG_Z, {4.9f, 1.85f, 1.48f, 0.34f, 0.42f, -0.52f, 0.94f, {0.95f, 0.75f, 0.1f}});
    // Placed through the kit, so the position is in model axes, not the car's own frame. Its
    // underside is at 1.47 m, 1 cm inside the 1.48 m roof, which leaves no gap.
    kit.box(M::glowing("taxi_sign", Color(1.0f, 0.9f, 0.5f), 1.0f), Vec3(0, 1.55f, -0.1f),
            Vec3(0.6f, 0.16f, 0.25f), ALONG_Z);
}

void pickup(ModelKit& kit) {
    Common k;
    Frame f{kit, ALONG_X};
    const MaterialRef paint = M::material("paint", Color(0.2f, 0.32f, 0.2f), 0.5f, 0.45f);
    // Half the length, as in car(). The outline is written out here because the level bed behind
    // the cabin does not fit the roof and tail that car() derives.
    const float L = 2.5f;
    f.side(paint,
           {{-L, 0.6f},
            {L, 0.6f},
            {L, 1.25f},
            {L * 0.95f, 1.35f},
            {0.7f, 1.4f},
            {0.35f, 2.05f},
            {-0.6f, 2.05f},
            {-0.7f, 1.4f},
            {-L, 1.4f}},
           2.0f);
    f.side(k.glass, {{0.62f, 1.46f}, {0.33f, 1.98f}, {-0.55f, 1.98f}, {-0.63f, 1.46f}}, 2.02f);
    // Stands for the open bed without a hollow in the body: a dark panel whose top, at 1.41 m, is
    // 1 cm above the paint, and which starts 5 cm behind the cabin's foot.
    f.box(k.dark, Vec3(-1.6f, 1.36f, 0), Vec3(1.7f, 0.1f, 1.8f));
    // The outer tyre faces come to 0.85 + 0.17 = 1.02 m, 2 cm beyond the body sides.
    for (float x : {-1.65f, 1.6f})
        for (float z : {-0.85f, 0.85f}) f.wheel(k.tyre, k.rim, x, z, 0.45f, 0.34f);
    f.box(k.dark, Vec3(L + 0.05f, 0.8f, 0), Vec3(0.12f, 0.25f, 2.0f));
    for (float z : {-0.7f, 0.7f}) f.box(k.lamp, Vec3(L + 0.005f, 1.15f, z), Vec3(0.02f, 0.12f, 0.3f));
}

// A long box vehicle on wheels: the bus and the tram.
void long_vehicle(ModelKit& kit, const Color& paint_col, bool tram) {
    Common k;
    Frame f{kit, ALONG_X};
    const MaterialRef paint = M::material("paint", paint_col, 0.4f, 0.45f);
    const MaterialRef white = M::material("roof", Color(0.85f, 0.85f, 0.83f), 0.2f, 0.6f);
    // L is half the length, so the vehicle is 11.5 m long, while W is the whole width.
    const float L = 5.75f, W = 2.5f, floor = tram ? 0.45f : 0.35f, top = 3.05f;
    f.side(paint,
           {{-L, floor}, {L, floor}, {L, top - 0.2f}, {L - 0.25f, top}, {-L + 0.1f, top}, {-L, top - 0.1f}},
           W);
    // One block right through the body serves as both rows of side windows; only the 1 cm on
    // either side can be seen.
    f.box(k.glass, Vec3(0.2f, 2.05f, 0), Vec3(2 * L - 1.4f, 1.0f, W + 0.02f));
    // The windscreen ends at 2.6 m, below the 2.85 m where the front begins to lean back, so it
    // lies flat on the upright face.
    f.box(k.glass, Vec3(L + 0.005f, 1.95f, 0), Vec3(0.02f, 1.3f, W - 0.3f));
    f.box(white, Vec3(0, top + 0.15f, 0), Vec3(2 * L - 1.5f, 0.3f, W - 0.5f));
    // Two bare brace lists cannot be the branches of a conditional, hence the vectors. The tram
    // gets two close pairs of axles, the bus a single one near each end.
    for (float x : tram ? std::vector<float>{-3.8f, -3.0f, 3.0f, 3.8f} : std::vector<float>{-3.2f, 3.9f})
        for (float z : {-1.0f, 1.0f})
            f.wheel(k.tyre, k.rim, x, z * (W / 2 - 0.2f), tram ? 0.38f : 0.5f, 0.3f);
    for (float z : {-0.9f, 0.9f}) f.box(k.lamp, Vec3(L + 0.01f, 0.8f, z), Vec3(0.02f, 0.15f, 0.3f));
    if (tram) {
        // The current collector: two rods rising from the top of the roof unit, 3.35 m, to a
        // crossbar. They go straight to the kit in model axes, which matches the body only because
        // this frame is ALONG_X, the identity; with another basis they would need turning too.
        kit.rod(k.dark, Vec3(-0.8f, top + 0.3f, 0), Vec3(0.2f, top + 1.2f, 0), 0.03f);
        kit.rod(k.dark, Vec3(0.2f, top + 1.2f, 0), Vec3(-0.6f, top + 1.9f, 0), 0.03f);
        kit.box(k.dark, Vec3(-0.6f, top + 1.92f, 0), Vec3(0.08f, 0.04f, 1.4f));
    }
}

void city_bus(ModelKit& kit) {
    long_vehicle(kit, Color(0.2f, 0.45f, 0.75f), false);
}
void tram(ModelKit& kit) {
    long_vehicle(kit, Color(0.8f, 0.15f, 0.12f), true);
}

void cargo_truck(ModelKit& kit) {
    Common k;
    Frame f{kit, ALONG_Z};
    const MaterialRef cab = M::material("cab", Color(0.85f, 0.85f, 0.82f), 0.4f, 0.4f);
    const MaterialRef box = M::material("box", Color(0.7f, 0.2f, 0.12f), 0.3f, 0.6f);
    // The chassis ties the truck together: its top at 1.125 m reaches into the load box, which
    // starts at 1.1 m, and it runs under the cab as well.
    f.box(k.dark, Vec3(0, 0.95f, 0), Vec3(15.0f, 0.35f, 1.0f));
    f.side(cab, {{5.2f, 0.8f}, {7.65f, 0.8f}, {7.65f, 3.6f}, {7.4f, 3.8f}, {5.2f, 3.8f}}, 2.5f);
    f.box(k.glass, Vec3(7.66f, 2.8f, 0), Vec3(0.02f, 0.9f, 2.2f));
    // Spans x from -6.9 to 5.3, overlapping the back of the cab at 5.2, so there is no slit
    // between them. Its floor at 1.1 m clears the wheel tops at 1.04 m.
    f.box(box, Vec3(-0.8f, 2.55f, 0), Vec3(12.2f, 2.9f, 2.55f));
    for (float x : {6.3f, -3.6f, -4.9f, -6.2f})
        for (float z : {-1.0f, 1.0f}) f.wheel(k.tyre, k.rim, x, z * 1.05f, 0.52f, 0.4f);
    for (float z : {-0.95f, 0.95f}) f.box(k.lamp, Vec3(7.66f, 1.2f, z), Vec3(0.02f, 0.2f, 0.3f));
}

void container_trailer(ModelKit& kit) {
    Common k;
    Frame f{kit, ALONG_Z};
    const MaterialRef steel =
        kit.surface("container", "CorrugatedSteel009", M::MID_PICTURE, Color(0.28f, 0.55f, 0.75f), 0.5f);
    f.box(k.dark, Vec3(0, 1.2f, 0), Vec3(13.6f, 0.3f, 2.4f));
    f.box(steel, Vec3(0, 2.66f, 0), Vec3(12.19f, 2.6f, 2.44f));
    // Upright ribs, 2.5 m wide against the container's 2.44 m, so they stand 3 cm out on both
    // sides. They are 0.1 m shorter than the walls and leave a plain edge above and below.
    for (float x = -5.8f; x < 5.9f; x += 0.45f) f.box(steel, Vec3(x, 2.66f, 0), Vec3(0.12f, 2.5f, 2.5f));
    for (float x : {-5.5f, -4.2f, -2.9f})
        for (float z : {-1.0f, 1.0f}) f.wheel(k.tyre, k.rim, x, z * 1.0f, 0.5f, 0.4f);
    for (float z : {-0.9f, 0.9f}) f.box(k.dark, Vec3(4.5f, 0.55f, z), Vec3(0.1f, 0.9f, 0.1f));
}

void forklift(ModelKit& kit) {
    Common k;
    Frame f{kit, ALONG_Z};
    const MaterialRef yellow = M::material("body", Color(0.92f, 0.65f, 0.05f), 0.3f, 0.5f);
    // Every x is counted from the rear end. The fork tips lie at back + 3.26 + 0.6 = 1.93, so the
    // 3.86 m length is centred on the origin; lengthening the forks means moving this too.
    const float back = -1.93f;
    f.box(yellow, Vec3(back + 1.2f, 0.75f, 0), Vec3(2.4f, 0.9f, 1.15f));
    f.box(k.dark, Vec3(back + 0.3f, 0.85f, 0), Vec3(0.6f, 0.9f, 1.1f));
    f.box(k.dark, Vec3(back + 1.2f, 1.3f, 0), Vec3(0.5f, 0.2f, 0.5f));
    // Four posts from 1.2 to 2.2 m carry the overhead guard; their feet are sunk into the body,
    // which also ends at 1.2 m.
    for (float x : {back + 0.5f, back + 2.0f})
        for (float z : {-0.45f, 0.45f}) f.box(k.dark, Vec3(x, 1.7f, z), Vec3(0.06f, 1.0f, 0.06f));
    f.box(k.dark, Vec3(back + 1.25f, 2.2f, 0), Vec3(1.6f, 0.06f, 1.0f));
    for (float z : {-0.35f, 0.35f}) f.box(k.dark, Vec3(back + 2.6f, 1.3f, z), Vec3(0.1f, 2.5f, 0.1f));
    for (float z : {-0.3f, 0.3f}) f.box(k.rim, Vec3(back + 3.26f, 0.1f, z), Vec3(1.2f, 0.05f, 0.12f));
    // The plate joins the two mast rails to the forks: it covers back + 2.65 to 2.71, where the
    // rails end and the forks begin.
    f.box(k.dark, Vec3(back + 2.68f, 0.5f, 0), Vec3(0.06f, 0.6f, 0.9f));
    for (float z : {-0.5f, 0.5f}) {
        f.wheel(k.tyre, k.rim, back + 2.1f, z, 0.32f, 0.25f);
        f.wheel(k.tyre, k.rim, back + 0.5f, z, 0.26f, 0.22f);
    }
}

// A hull from its side profile, pointed toward +x at the bow, a cabin on deck.
void motor_boat(ModelKit& kit) {
    Common k;
    Frame f{kit, ALONG_Z};
    const MaterialRef hull = M::material("hull", Color(0.92f, 0.92f, 0.9f), 0.1f, 0.35f);
    const MaterialRef stripe = M::material("stripe", Color(0.1f, 0.2f, 0.5f), 0.1f, 0.4f);
    const MaterialRef wood = kit.surface("deck", "Planks037A", M::SMALL_PICTURE, Color(1.0f, 0.85f, 0.65f));
    f.side(hull, {{-4.5f, 0.3f}, {2.5f, 0.0f}, {4.5f, 1.2f}, {4.4f, 1.35f}, {-4.5f, 1.35f}}, 2.6f);
    // Two blocks turned by opposite angles shape the bow, which the extruded outline alone would
    // leave square across its full width. The turn is a local one, made in the boat's frame before
    // the basis.
    for (float s : {-1.0f, 1.0f})
        f.box(hull, Vec3(3.5f, 0.95f, s * 0.9f), Vec3(2.2f, 0.8f, 0.7f), M::turn(s * 0.45f));
    // Only 2 cm wider than the hull, so it reads as a painted line along both sides.
    f.side(stripe, {{-4.5f, 1.0f}, {4.0f, 1.0f}, {4.3f, 1.15f}, {-4.5f, 1.15f}}, 2.62f);
    f.box(wood, Vec3(-0.6f, 1.37f, 0), Vec3(7.6f, 0.04f, 2.4f));
    // The cabin's lower edge is at 1.35 m, the top of the hull, so the thin deck boards end up
    // around its foot.
    f.side(hull, {{-2.5f, 1.35f}, {0.8f, 1.35f}, {0.2f, 2.2f}, {-2.3f, 2.2f}}, 2.0f);
    f.side(k.glass, {{0.7f, 1.5f}, {0.22f, 2.12f}, {-2.2f, 2.12f}, {-2.35f, 1.5f}}, 2.02f);
    f.box(k.dark, Vec3(-4.55f, 0.7f, 0), Vec3(0.4f, 0.9f, 0.6f));
}

void passenger_ship(ModelKit& kit) {
    Common k;
    Frame f{kit, ALONG_Z};
    const MaterialRef hull = M::material("hull", Color(0.12f, 0.16f, 0.25f), 0.3f, 0.5f);
    const MaterialRef white = M::material("superstructure", Color(0.92f, 0.92f, 0.9f), 0.1f, 0.5f);
    const MaterialRef red = M::material("funnel", Color(0.75f, 0.12f, 0.08f), 0.2f, 0.5f);
    const MaterialRef lit = M::glowing("windows", Color(1.0f, 0.85f, 0.6f), 0.6f);
    // The hull is 40 m long and 7 m wide, with its top at 3.5 m; the decks above are stacked from
    // that height.
    f.side(hull, {{-20.0f, 0.8f}, {14.0f, 0.0f}, {20.0f, 3.2f}, {19.6f, 3.5f}, {-20.0f, 3.5f}}, 7.0f);
    for (float s : {-1.0f, 1.0f})
        f.box(hull, Vec3(16.5f, 2.1f, s * 2.1f), Vec3(6.5f, 2.8f, 2.6f), M::turn(s * 0.35f));
    // Each tier starts at or just inside the one below: 3.5 to 5.9 m, then 5.9 to 7.9 m, then the
    // bridge from 7.8 to 9.4 m. Changing one height means moving all that stands on it.
    f.box(white, Vec3(-2.0f, 4.7f, 0), Vec3(26.0f, 2.4f, 6.4f));
    f.box(white, Vec3(-4.0f, 6.9f, 0), Vec3(18.0f, 2.0f, 5.6f));
    f.box(white, Vec3(4.5f, 8.6f, 0), Vec3(3.5f, 1.6f, 5.0f));
    // The height also selects the deck: 4.8 is below 5 and takes the lower deck's centre, length
    // and width, 6.95 takes the upper one's. Each lit band is 1 cm proud of its walls and stops
    // 0.5 m short of the ends.
    for (float y : {4.8f, 6.95f})
        f.box(lit, Vec3(y < 5 ? -2.0f : -4.0f, y, 0),
              Vec3(y < 5 ? 25.0f : 17.0f, 0.7f, y < 5 ? 6.42f : 5.62f));
    f.box(k.glass, Vec3(6.26f, 8.7f, 0), Vec3(0.02f, 0.8f, 4.6f));
    // Stands on the upper deck: 9.6 - 1.7 = 7.9 m. The dark band that follows is 2 cm wider than
    // the funnel's top and overlaps it by 10 cm.
    f.cyl(red, Vec3(-8.0f, 9.6f, 0), 0.9f, 1.1f, 3.4f, 16);
    f.cyl(k.dark, Vec3(-8.0f, 11.4f, 0), 0.92f, 0.92f, 0.4f, 16);
    f.box(k.dark, Vec3(4.5f, 10.5f, 0), Vec3(0.15f, 2.2f, 0.15f));
}

// A block of flats, 34.13 m along x: floors of windows, balconies, a flat roof with lift rooms.
void apartment_building(ModelKit& kit) {
    const MaterialRef wall = kit.surface("panel", "Concrete034", M::MID_PICTURE, Color(1.0f, 0.96f, 0.86f));
    const MaterialRef glass = M::material("window", Color(0.14f, 0.17f, 0.2f), 0.6f, 0.15f);
    const MaterialRef slab = kit.surface("balcony", "Concrete034", M::MID_PICTURE, Color(0.85f, 0.83f, 0.8f));
    const MaterialRef roof = kit.surface("roof", "Concrete034", M::MID_PICTURE, Color(0.5f, 0.5f, 0.5f));
    constexpr float W = 34.13f, D = 12.0f, FLOOR = 2.8f;
    constexpr int FLOORS = 9;
    // Nine floors of 2.8 m and 0.6 m more give 25.8 m.
    const float H = FLOOR * FLOORS + 0.6f;
    kit.box(wall, Vec3(0, H / 2, 0), Vec3(W, H, D));
    kit.box(roof, Vec3(0, H + 0.3f, 0), Vec3(W - 0.2f, 0.6f, D - 0.2f));
    // The lift rooms begin at H + 0.3, halfway into the roof slab, so they join it without a gap.
    for (float x : {-9.0f, 9.0f}) kit.box(wall, Vec3(x, H + 1.6f, 0), Vec3(3.0f, 2.6f, 4.0f));
    for (int fl = 0; fl < FLOORS; ++fl) {
        // The middle of this floor's windows, from 1.5 m on the ground floor to 23.9 m on the top
        // one; the balconies are placed relative to it.
        const float y = 1.5f + FLOOR * fl;
        // Gives 13 windows a side, from x = -15.265 to 15.935. The upper bound keeps the last one,
        // 0.7 m to either side of its centre, inside the wall's end at 17.065.
        for (float x = -W / 2 + 1.8f; x < W / 2 - 1.0f; x += 2.6f) {
            for (float s : {-1.0f, 1.0f})
                kit.box(glass, Vec3(x, y, s * (D / 2 + 0.01f)), Vec3(1.4f, 1.5f, 0.04f));
        }
        // No balconies at ground level, where the door is. Their 7.8 m spacing is three window
        // steps of 2.6, so each one sits the same way in front of its windows; a new step needs
        // new positions here.
        if (fl > 0)
            for (float x : {-10.4f, -2.6f, 5.2f, 13.0f}) {
                kit.box(slab, Vec3(x, y - 0.85f, D / 2 + 0.6f), Vec3(3.4f, 0.15f, 1.2f));
                // The parapet runs from y - 0.8 to y + 0.1, so it starts inside the slab and
                // covers the lower part of the window behind.
                kit.box(slab, Vec3(x, y - 0.35f, D / 2 + 1.15f), Vec3(3.4f, 0.9f, 0.08f));
            }
    }
    // The end walls face along x, so here the pane's thin side is x and its width is z.
    for (float s : {-1.0f, 1.0f})
        for (int fl = 0; fl < FLOORS; ++fl)
            for (float z : {-3.0f, 3.0f})
                kit.box(glass, Vec3(s * (W / 2 + 0.01f), 1.5f + FLOOR * fl, z), Vec3(0.04f, 1.5f, 1.4f));
    kit.box(M::material("door", Color(0.25f, 0.18f, 0.12f)), Vec3(0, 1.1f, D / 2 + 0.02f),
            Vec3(1.6f, 2.2f, 0.06f));
}

// A workshop, 19.24 m along x, with a saw-tooth roof of north lights and a big door.
void industrial_building(ModelKit& kit) {
    const MaterialRef brick = kit.surface("brick", "Bricks085", M::MID_PICTURE);
    const MaterialRef roof =
        kit.surface("roof", "CorrugatedSteel009", M::MID_PICTURE, Color(0.55f, 0.58f, 0.6f), 0.5f);
    const MaterialRef glass = M::material("glass", Color(0.25f, 0.32f, 0.36f), 0.6f, 0.2f);
    const MaterialRef door = M::material("door", Color(0.2f, 0.35f, 0.3f), 0.5f, 0.5f);
    constexpr float W = 19.24f, D = 24.0f, H = 7.0f;
    kit.box(brick, Vec3(0, H / 2, 0), Vec3(W, H, D));
    for (int i = 0; i < 4; ++i) {
        // Bay centres fall at -9, -3, 3 and 9: four teeth of 6 m cover the 24 m depth exactly.
        // Changing D means changing the count or the step as well.
        const float z = -D / 2 + 3.0f + 6.0f * i;
        kit.extrude(roof, {{-3.0f, 0}, {3.0f, 0}, {3.0f, 2.5f}}, -W / 2, W / 2,
                    Transform3D(M::turn(PI / 2), Vec3(0, H, z)));
        kit.box(glass, Vec3(0, H + 1.25f, z + 3.0f - 0.03f), Vec3(W - 0.4f, 2.3f, 0.04f));
    }
    kit.box(door, Vec3(-3.0f, 2.5f, D / 2 + 0.03f), Vec3(5.0f, 5.0f, 0.08f));
    for (float x : {3.5f, 7.0f}) kit.box(glass, Vec3(x, 3.5f, D / 2 + 0.02f), Vec3(2.0f, 3.0f, 0.05f));
    // Five windows on each long side, at z = -9, -4.5, 0, 4.5 and 9.
    for (float z = -9.0f; z < 10.0f; z += 4.5f)
        for (float s : {-1.0f, 1.0f})
            kit.box(glass, Vec3(s * (W / 2 + 0.02f), 3.8f, z), Vec3(0.05f, 3.0f, 2.2f));
}

// A tree: trunk and a crown of lumpy blobs; `below` of the trunk under the origin (roots in the ground).
struct TreeShape {
    // Heights are measured from the ground at the origin, so `below` adds trunk without making the
    // tree taller.
    float height, trunk_r, crown_r, crown_base, below;
    int blobs;
    Color bark, leaves;
    float slim;  // crown height over width
};

void tree(ModelKit& kit, const TreeShape& t) {
    const MaterialRef bark = M::material("bark", t.bark, 0.0f, 0.95f);
    const MaterialRef leaf = M::material("leaves", t.leaves, 0.0f, 0.9f);
    // The trunk ends halfway up the crown, so the foliage hides its top. For the linden: 3.0 + 4.3
    // + 0.4 = 7.7 m, placed from -0.4 to 7.3.
    const float trunk_h = t.crown_base + (t.height - t.crown_base) * 0.5f + t.below;
    kit.cylinder(bark, Vec3(0, trunk_h / 2 - t.below, 0), t.trunk_r * 0.6f, t.trunk_r, trunk_h, 10);
    const float crown_h = t.height - t.crown_base;
    // The scatter comes from the index alone, with no random numbers, so a tree has the same shape
    // on each run. With no blobs the loop is skipped, and so is the division by t.blobs.
    for (int i = 0; i < t.blobs; ++i) {
        // Each blob is turned about 137.5 degrees from the last, so neighbours in the sequence do
        // not line up.
        const float a = i * 2.39996f, k = static_cast<float>(i) / t.blobs;
        // The fractional part spreads the centres between 30% and 70% of the crown's height. The
        // linden's blob 1 lands at 3.0 + 8.6 * 0.547 = 7.7 m.
        const float y = t.crown_base + crown_h * (0.3f + 0.4f * std::fmod(i * 0.618f, 1.0f));
        // Varies between 0.2 and 0.7 of the crown radius.
        const float r = t.crown_r * (0.45f + 0.25f * std::sin(i * 1.7f));
        // The square root evens out the blobs over the area of the disc; a plain k would crowd
        // them around the trunk.
        const float d = t.crown_r * 0.5f * std::sqrt(k);
        // `slim` stretches the blob upward, and the cap keeps a single blob from exceeding 80% of
        // the crown. The poplar's largest possible blob is 1.4 * 2 * 3 = 8.4 m tall, under its cap
        // of 11.2.
        kit.sphere(leaf, Vec3(std::cos(a) * d, y, std::sin(a) * d), r,
                   std::min(r * 2.0f * t.slim, crown_h * 0.8f), 12, 7);
    }
    // This one fills the middle and fixes the height: its centre is 35% of the crown below the top
    // and it is 70% tall, so it ends exactly at t.height.
    kit.sphere(leaf, Vec3(0, t.height - crown_h * 0.35f, 0), t.crown_r * 0.55f, crown_h * 0.7f, 12, 7);
}

void birch(ModelKit& kit) {
    tree(kit, {9.5f, 0.16f, 2.2f, 3.5f, 0.0f, 9, {0.88f, 0.86f, 0.8f}, {0.42f, 0.6f, 0.25f}, 1.3f});
}
void poplar(ModelKit& kit) {
    // The slim factor of 3 turns round blobs into tall ones and gives the narrow column.
    tree(kit, {17.0f, 0.3f, 2.0f, 3.0f, 0.0f, 10, {0.45f, 0.4f, 0.33f}, {0.3f, 0.48f, 0.2f}, 3.0f});
}
void chestnut(ModelKit& kit) {
    tree(kit, {6.0f, 0.25f, 2.6f, 1.8f, 0.0f, 9, {0.35f, 0.27f, 0.2f}, {0.25f, 0.42f, 0.15f}, 0.9f});
}
void linden(ModelKit& kit) {
    tree(kit, {11.6f, 0.3f, 3.2f, 3.0f, 0.4f, 11, {0.38f, 0.32f, 0.26f}, {0.3f, 0.5f, 0.2f}, 1.1f});
}

void bus_stop(ModelKit& kit) {
    const MaterialRef steel = M::material("frame", Color(0.25f, 0.3f, 0.32f), 0.8f, 0.4f);
    const MaterialRef glass = M::material("glass", Color(0.6f, 0.7f, 0.75f, 0.35f), 0.3f, 0.1f);
    // Blending is switched on separately from the colour, whose alpha of 0.35 is meant to let the
    // bench show through the panes.
    glass->transparency = Transparency::AlphaBlend;
    const MaterialRef wood = kit.surface("bench", "Planks037A", M::SMALL_PICTURE, Color(0.95f, 0.75f, 0.55f));
    const MaterialRef sign = M::glowing("timetable", Color(0.85f, 0.9f, 1.0f), 0.5f);
    for (float x : {-1.8f, 1.8f})
        for (float z : {-0.7f, 0.7f}) kit.box(steel, Vec3(x, 1.25f, z), Vec3(0.08f, 2.5f, 0.08f));
    // Rests on the four posts, which end at 2.5 m. The glass below closes the back and both ends
    // and leaves the +z side open.
    kit.box(steel, Vec3(0, 2.55f, 0), Vec3(3.7f, 0.1f, 1.6f));
    kit.box(glass, Vec3(0, 1.4f, -0.7f), Vec3(3.5f, 2.0f, 0.03f));
    for (float x : {-1.8f, 1.8f}) kit.box(glass, Vec3(x, 1.4f, 0), Vec3(0.03f, 2.0f, 1.3f));
    kit.box(wood, Vec3(0, 0.45f, -0.45f), Vec3(2.4f, 0.05f, 0.35f));
    // Just in front of the back pane: the sign's face is at z = -0.665, the pane's at -0.685.
    kit.box(sign, Vec3(1.2f, 1.5f, -0.68f), Vec3(0.6f, 0.9f, 0.03f));
}

void kiosk(ModelKit& kit) {
    const MaterialRef wall =
        kit.surface("wall", "Metal032", M::SMALL_PICTURE, Color(0.45f, 0.63f, 0.78f), 0.3f);
    const MaterialRef glass = M::material("glass", Color(0.15f, 0.2f, 0.22f), 0.6f, 0.15f);
    const MaterialRef roof = M::material("roof", Color(0.85f, 0.85f, 0.8f), 0.2f, 0.6f);
    kit.box(wall, Vec3(0, 1.25f, 0), Vec3(2.8f, 2.5f, 2.0f));
    kit.box(glass, Vec3(0, 1.5f, 1.01f), Vec3(2.4f, 1.1f, 0.04f));
    // The counter is a shelf from the wall at z = 1.0 out to 1.4, with its top 3 cm above the
    // window's lower edge.
    kit.box(wall, Vec3(0, 0.95f, 1.2f), Vec3(2.4f, 0.06f, 0.4f));
    // Moved 0.1 m forward, so it overhangs the front by 0.3 m and the back by 0.1 m.
    kit.box(roof, Vec3(0, 2.6f, 0.1f), Vec3(2.8f, 0.2f, 2.4f));
    kit.box(M::glowing("sign", Color(1.0f, 0.5f, 0.2f), 0.8f), Vec3(0, 2.25f, 1.01f),
            Vec3(2.0f, 0.35f, 0.04f));
}

void traffic_cone(ModelKit& kit) {
    const MaterialRef orange = M::material("cone", Color(0.98f, 0.35f, 0.05f), 0.0f, 0.6f);
    const MaterialRef white = M::material("band", Color(0.95f, 0.95f, 0.95f), 0.0f, 0.4f);
    kit.box(orange, Vec3(0, 0.02f, 0), Vec3(0.38f, 0.04f, 0.38f));
    // Points are radius and height; the last one has radius 0 and closes the tip.
    kit.lathe(orange, {{0.15f, 0.04f}, {0.115f, 0.3f}, {0.0f, 0.7f}}, 16);
    // The band follows the cone's slope about 5 mm outside it: at 0.35 m the cone's radius is
    // 0.101 and the band's 0.106. A new cone profile needs new radii here, or the band sinks in.
    kit.lathe(white, {{0.106f, 0.35f}, {0.069f, 0.48f}}, 16);
}

void folding_table(ModelKit& kit) {
    const MaterialRef top = M::material("top", Color(0.85f, 0.85f, 0.82f), 0.0f, 0.5f);
    const MaterialRef leg = M::material("legs", Color(0.3f, 0.3f, 0.32f), 0.8f, 0.4f);
    kit.box(top, Vec3(0, 0.795f, 0), Vec3(1.95f, 0.03f, 0.75f));
    // At each end two legs cross in an X and stop at 0.78 m, the underside of the top.
    for (float x : {-0.85f, 0.85f}) {
        kit.rod(leg, Vec3(x, 0.0f, -0.32f), Vec3(x, 0.78f, 0.3f), 0.015f, 6);
        kit.rod(leg, Vec3(x, 0.0f, 0.32f), Vec3(x, 0.78f, -0.3f), 0.015f, 6);
    }
}

void feather_flag(ModelKit& kit) {
    const MaterialRef pole = M::material("pole", Color(0.2f, 0.2f, 0.22f), 0.8f, 0.4f);
    const MaterialRef cloth = M::material("flag", Color(0.95f, 0.45f, 0.05f), 0.0f, 0.8f);
    // With culling off the cloth is drawn from both sides.
    cloth->cull = CullMode::Disabled;
    kit.cylinder(pole, Vec3(0, 0.05f, 0), 0.25f, 0.25f, 0.1f, 12);
    kit.rod(pole, Vec3(0, 0.1f, 0), Vec3(0, 4.2f, 0), 0.015f, 6);
    // The inner edge at x = 0.02 clears the pole, whose radius is 0.015, by 5 mm.
    kit.extrude(cloth,
                {{0.02f, 0.9f}, {0.55f, 1.2f}, {0.8f, 2.4f}, {0.7f, 3.5f}, {0.35f, 4.15f}, {0.02f, 4.2f}},
                -0.005f, 0.005f);
}

// A quad: a carbon frame of four arms, motors, props as thin discs, a camera at the front (+z).
void quad(ModelKit& kit, float span, bool ducts) {
    const MaterialRef carbon = M::material("carbon", Color(0.06f, 0.06f, 0.07f), 0.3f, 0.4f);
    const MaterialRef motor = M::material("motor", Color(0.6f, 0.1f, 0.1f), 0.9f, 0.3f);
    const MaterialRef prop = M::material("prop", Color(0.2f, 0.6f, 0.9f, 0.6f), 0.0f, 0.5f);
    prop->transparency = Transparency::AlphaBlend;
    // The span is measured diagonally across the prop discs, so the motors move in by one prop
    // radius: at 0.3 m, props of 0.06 and a reach of 0.09.
    const float prop_r = span * 0.2f, reach = span / 2 - prop_r;
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            // 0.7071 splits the reach equally between x and z. Neighbouring motors are 0.424 of
            // the span apart and two prop radii make 0.4, so the discs do not touch.
            const Vec3 m(sx * reach * 0.7071f, 0.02f, sz * reach * 0.7071f);
            kit.rod(carbon, Vec3(0, 0.01f, 0), m, span * 0.02f, 6);
            kit.cylinder(motor, m + Vec3(0, 0.008f, 0), span * 0.04f, span * 0.04f, span * 0.05f, 10);
            kit.cylinder(prop, m + Vec3(0, 0.02f, 0), prop_r, prop_r, 0.002f, 20);
            if (ducts)
                kit.torus(carbon, m + Vec3(0, 0.02f, 0), prop_r + 0.002f, prop_r + 0.008f, Mat3(1.0f), 20, 6);
        }
    kit.box(carbon, Vec3(0, 0.025f, 0), Vec3(span * 0.2f, span * 0.08f, span * 0.35f));
    kit.box(M::material("battery", Color(0.85f, 0.7f, 0.1f), 0.1f, 0.6f), Vec3(0, 0.055f, -0.01f),
            Vec3(span * 0.12f, span * 0.08f, span * 0.25f));
    // The nose of the camera is at 0.22 of the span and the body ends at 0.175, so it sticks out
    // in front.
    kit.box(M::material("camera", Color(0.2f, 0.2f, 0.2f), 0.5f, 0.4f), Vec3(0, 0.035f, span * 0.19f),
            Vec3(span * 0.07f, span * 0.07f, span * 0.06f));
}

void purist(ModelKit& kit) {
    quad(kit, 0.3f, true);
}
void racing_quad(ModelKit& kit) {
    quad(kit, 0.34f, false);
}

// A two-blade propeller across x, its axis along z: the pad lays it flat.
void propeller(ModelKit& kit) {
    const MaterialRef m = M::material("prop", Color(0.95f, 0.3f, 0.1f), 0.0f, 0.5f);
    kit.cylinder(m, Vec3(0), 0.008f, 0.008f, 0.012f, 12, M::turn(0, PI / 2));
    // `s` mirrors the blade to the other side. Both start at 6 mm, inside the 8 mm hub, and end at
    // 63.5 mm, which makes 0.127 m from tip to tip.
    for (float s : {-1.0f, 1.0f})
        kit.extrude(m,
                    {{0.006f * s, -0.004f},
                     {0.0635f * s, -0.006f},
                     {0.0635f * s, 0.004f},
                     {0.03f * s, 0.01f},
                     {0.006f * s, 0.005f}},
                    -0.001f, 0.001f);
}

// A person of primitive parts, standing on the origin, facing +z.
void person(ModelKit& kit, float height, const Color& top, const Color& trousers, float arm_out) {
    const MaterialRef skin = M::material("skin", Color(0.85f, 0.66f, 0.52f), 0.0f, 0.7f);
    const MaterialRef shirt = M::material("shirt", top, 0.0f, 0.85f);
    const MaterialRef legs = M::material("trousers", trousers, 0.0f, 0.85f);
    const MaterialRef shoes = M::material("shoes", Color(0.08f, 0.07f, 0.06f), 0.0f, 0.6f);
    // The measures below are for a figure of 1.8 m, where the head ends at 1.66 + 0.14 = 1.8, and
    // k scales them all. `arm_out` is scaled too, so it is given for that size.
    const float k = height / 1.8f;
    for (float s : {-1.0f, 1.0f}) {
        kit.cylinder(legs, Vec3(s * 0.1f * k, 0.45f * k, 0), 0.07f * k, 0.06f * k, 0.82f * k, 10);
        kit.box(shoes, Vec3(s * 0.1f * k, 0.04f * k, 0.04f * k), Vec3(0.1f * k, 0.08f * k, 0.26f * k));
        // The arm runs from the shoulder to a wrist moved outward by arm_out; the hand uses the
        // same x and z and must move with it.
        kit.rod(shirt, Vec3(s * 0.21f * k, 1.42f * k, 0),
                Vec3(s * (0.24f + arm_out) * k, 1.0f * k, 0.05f * k), 0.05f * k, 8);
        kit.sphere(skin, Vec3(s * (0.24f + arm_out) * k, 0.95f * k, 0.05f * k), 0.045f * k, 0.1f * k, 8, 5);
    }
    kit.cylinder(shirt, Vec3(0, 1.18f * k, 0), 0.2f * k, 0.17f * k, 0.56f * k, 12);
    kit.cylinder(skin, Vec3(0, 1.5f * k, 0), 0.05f * k, 0.05f * k, 0.1f * k, 8);
    kit.sphere(skin, Vec3(0, 1.66f * k, 0.01f * k), 0.11f * k, 0.28f * k, 12, 8);
    kit.sphere(M::material("hair", Color(0.2f, 0.14f, 0.1f), 0.0f, 0.9f), Vec3(0, 1.72f * k, -0.01f * k),
               0.115f * k, 0.18f * k, 12, 6);
}

void posing_man(ModelKit& kit) {
    person(kit, 1.82f, Color(0.15f, 0.3f, 0.6f), Color(0.2f, 0.2f, 0.22f), 0.08f);
}
void man_with_dog(ModelKit& kit) {
    person(kit, 1.8f, Color(0.5f, 0.2f, 0.15f), Color(0.25f, 0.25f, 0.3f), 0.02f);
    const MaterialRef fur = M::material("fur", Color(0.55f, 0.4f, 0.25f), 0.0f, 0.9f);
    // The dog's parts are all offset from this point on the ground, beside the man and slightly
    // ahead, so the animal moves as a whole.
    const Vec3 dog(0.7f, 0, 0.3f);
    kit.cylinder(fur, dog + Vec3(0, 0.42f, 0), 0.12f, 0.12f, 0.6f, 10, M::turn(0, PI / 2));
    kit.sphere(fur, dog + Vec3(0, 0.55f, 0.38f), 0.1f, 0.18f, 10, 6);
    // The legs end at 0.34 m, 4 cm inside the body, whose underside is at 0.30.
    for (float sx : {-0.08f, 0.08f})
        for (float sz : {-0.22f, 0.22f}) kit.cylinder(fur, dog + Vec3(sx, 0.17f, sz), 0.03f, 0.03f, 0.34f, 6);
    kit.rod(fur, dog + Vec3(0, 0.45f, -0.3f), dog + Vec3(0, 0.62f, -0.45f), 0.02f, 5);
    // Starts at the man's right-hand numbers: with height 1.8 k is 1, and 0.24 + 0.02 gives x =
    // 0.26. Changing his height or arm_out means moving this end as well.
    kit.rod(M::material("leash", Color(0.8f, 0.1f, 0.1f), 0.0f, 0.6f), Vec3(0.26f, 0.95f, 0.05f),
            dog + Vec3(0, 0.5f, 0.3f), 0.006f, 4);
}

struct ExtModel {
    const char* slug;
    void (*make)(ModelKit&);
};

// The slug names both the recipe and its files, so it must be unique, and renaming one changes
// where the model is written.
const ExtModel MODELS[] = {
    {"medium_sized_sedan", sedan},
    {"milano_95", milano},
    {"taxi_e7", taxi},
    {"retro_van", retro_van},
    {"lifted_pickup_85", pickup},
    {"city_bus", city_bus},
    {"cargo_truck", cargo_truck},
    {"container_trailer", container_trailer},
    {"forklift", forklift},
    {"tram", tram},
    {"motor_boat", motor_boat},
    {"passenger_ship", passenger_ship},
    {"apartment_building", apartment_building},
    {"industrial_building", industrial_building},
    {"birch_tree", birch},
    {"poplar_tree", poplar},
    {"chestnut_tree", chestnut},
    {"linden_tree", linden},
    {"bus_stop", bus_stop},
    {"soviet_kiosk", kiosk},
    {"traffic_cone", traffic_cone},
    {"folding_table", folding_table},
    {"feather_flag", feather_flag},
    {"purist_5_sx", purist},
    {"fpv_racing_quad", racing_quad},
    {"propeller_5in", propeller},
    {"posing_man", posing_man},
    {"man_with_dog", man_with_dog},
};

std::vector<ModelKit::Recipe> recipes() {
    std::vector<ModelKit::Recipe> out;
    // The slug is both folder and file name: "tram" becomes assets/models/ext/tram/tram.glb.
    for (const ExtModel& e : MODELS)
        out.push_back({e.slug, std::string("assets/models/ext/") + e.slug + "/" + e.slug + ".glb", e.make});
    return out;
}

// Registers the whole table during static initialisation. MODELS holds only literals and function
// addresses, so it is ready by then.
GeneratorRegistry::Add add(ModelKit::family("ext_models", recipes()));

// The pilot's own drone: a ducted quad, its camera toward +z, a canopy over the stack.
constexpr const char* DRONE_PATH = "assets/models/drone/dji_avata2.glb";

void drone(ModelKit& kit) {
    // To each side: 0.3 * 0.238 * 0.7071 = 0.0505 to the motor, 0.0476 of prop and 0.008 of duct,
    // together 0.106.
    quad(kit, 0.238f, true);  // its ducts reach 0.212 m across
    // A flattened ball from 0.025 to 0.075 m, high enough to cover the battery, whose top is at
    // about 0.065.
    kit.sphere(M::material("canopy", Color(0.12f, 0.12f, 0.13f), 0.4f, 0.3f), Vec3(0, 0.05f, 0), 0.04f, 0.05f,
               14, 7);
    kit.box(M::glowing("status_light", Color(0.2f, 0.9f, 0.3f), 2.0f), Vec3(0, 0.04f, -0.075f),
            Vec3(0.02f, 0.008f, 0.004f));
}

// A family of its own with a single recipe, as its path is not built from a slug like those in the
// table.
GeneratorRegistry::Add add_drone(ModelKit::family("drone_model", {{"drone", DRONE_PATH, drone}}));

}  // namespace

}  // namespace kestro::content
