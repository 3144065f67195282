/*
 * Renders small scenes off screen on a real GL context and judges the finished picture by reading
 * its pixels back. A test builds a node tree, draws it through the fixture's renderer into a
 * fixed-size target, then projects known world points to pixels and compares colours there, or
 * counts how many pixels differ between two frames. Several tests also read the renderer's
 * statistics of the last frame, such as shadow cascades drawn or programs compiled. The fixture
 * keeps one copy of the latest frame, so anything to be compared later has to be copied out before
 * the next draw. Without a GL context the fixture's tests are skipped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "engine/io/files.h"
#include "engine/render/canvas.h"
#include "engine/render/font.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/screen_effect.h"
#include "engine/render/shader_program.h"
#include "engine/render/shadow_cascades.h"
#include "engine/render/surface_shaders.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/particles_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/sprite_3d.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "tests/render_gl_context.h"

using namespace kestro;

namespace {

// 320 by 180 is 16:9 and makes a frame of 230,400 bytes at four per pixel. Sample offsets given in
// pixels further down, such as the 8 pixels beside the glowing box, assume this size.
constexpr int W = 320, H = 180;

// Channels are held as int, not bytes, so tests can add margins to them and subtract them without
// wrapping.
struct Rgb {
    int r, g, b;
    // Integer luma whose weights add up to 1000, so white stays 255; the division truncates, and
    // pure red gives 255 * 299 / 1000 = 76.
    int luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
    // Sum of the three channel differences, from 0 for equal colours to 765 between black and
    // white.
    int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

// Makes a new material on each call, even for equal colours. The batching tests depend on this:
// sharing a material means passing the same pointer, while two calls give two materials. Roughness
// near 1 keeps highlights from disturbing the sampled colours.
std::shared_ptr<StandardMaterial> matte(Color c) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    m->roughness = 0.95f;
    return m;
}

// The returned pointer is borrowed from the tree and must not outlive the parent. The nodes made
// here all get the name "mesh", so tests find one again by the returned pointer or by its child
// index.
MeshInstance3D* add_mesh(Node* parent, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> m, Vec3 pos) {
    auto* mi = parent->emplace_child<MeshInstance3D>("mesh", std::move(mesh));
    mi->set_material_override(std::move(m));
    mi->set_position(pos);
    return mi;
}

// The reference scene: ground, boxes, a torus gate, sun, two omni lights, fog and sky.
struct TestScene {
    // Owns the whole tree; the raw pointers below point into it and are valid as long as this
    // scene lives.
    std::unique_ptr<Node3D> root = std::make_unique<Node3D>("root");
    Camera3D* camera = nullptr;
    Environment* env = nullptr;
    DirectionalLight3D* sun = nullptr;

    TestScene() {
        env = &root->emplace_child<WorldEnvironment>()->environment();
        env->sky.top = Color(0.3f, 0.5f, 0.85f);
        env->fog.enabled = true;
        env->fog.light_color = Color(0.74f, 0.8f, 0.88f);
        env->fog.density = 0.9f / 140.0f;
        env->fog.sky_affect = 0.05f;
        env->sky.horizon = Color(0.83f, 0.87f, 0.92f);
        // The sky just below the horizon takes the fog colour, so ground that has faded into fog
        // meets it without a visible edge.
        env->sky.ground_horizon = env->fog.light_color;
        env->tone.mode = ToneMap::Aces;
        env->tone.white = 1.15f;
        env->ambient.energy = 0.5f;
        env->glow.enabled = true;
        env->glow.intensity = 0.14f;
        env->glow.strength = 0.85f;
        env->glow.bloom = 0.03f;
        env->adjustment = {true, 1.0f, 1.1f, 1.12f};
        sun = root->emplace_child<DirectionalLight3D>("sun");
        // The sun stands 10 degrees off the vertical, so a shadow lands almost straight below its
        // caster: tan 10° is about 0.18, and the underside of the red box at height 2 is shifted
        // by only about 0.35. Tests sample the ground at (0.1, 0, 0.4) for that shadow, and a
        // lower sun would move it away from there.
        sun->set_rotation(Vec3(deg_to_rad(-80.0f), 0.4f, 0.0f));
        sun->energy = 1.35f;
        sun->shadow_enabled = true;
        sun->angular_size_deg = 0.9f;
        sun->shadow_max_distance = 260.0f;
        add_mesh(root.get(), PrimitiveMesh::plane(Vec2(1200.0f)), matte(Color(0.45f, 0.5f, 0.38f)),
                 Vec3(0.0f));
        // This box has to stay the root's child at index 3, after the environment, the sun and the
        // ground, because tests fetch it with child(3). It is 2 wide and centred at height 3, so
        // it floats between 2 and 4 and leaves its shadow on the ground in view of the camera.
        add_mesh(root.get(), PrimitiveMesh::box(Vec3(2.0f)), matte(Color(0.8f, 0.3f, 0.2f)),
                 Vec3(0, 3.0f, 0));
        add_mesh(root.get(), PrimitiveMesh::box(Vec3(1.0f)), matte(Color(0.3f, 0.3f, 0.8f)),
                 Vec3(-5, 0.5f, -4));
        auto ring = std::make_shared<StandardMaterial>();
        ring->albedo = Color(1.0f, 0.55f, 0.1f);
        ring->emission_enabled = true;
        ring->emission = ring->albedo;
        ring->emission_energy = 1.8f;
        auto* gate =
            add_mesh(root.get(), PrimitiveMesh::torus(2.48f, 2.72f, 28, 10), ring, Vec3(6, 2.7f, -8));
        // A quarter turn about x stands the ring upright, and the small yaw turns it slightly away
        // from the camera.
        gate->set_rotation(Vec3(PI / 2, 0.3f, 0));
        for (float x : {-3.0f, 3.0f}) {
            auto* l = root->emplace_child<OmniLight3D>("lamp");
            l->set_position(Vec3(x, 1.0f, 7.0f));
            l->color = Color(1.0f, 0.76f, 0.48f);
            l->energy = 2.4f;
            l->range = 6.0f;
            l->attenuation = 1.4f;
        }
        camera = root->emplace_child<Camera3D>("cam");
        camera->fov_deg = 60.0f;
        camera->far = 2000.0f;
        // The view starts at (0, 5, 12) and is aimed at (0, 1.5, 0), about 12.5 units away. Tests
        // that need a level view replace this transform after the scene is built.
        camera->set_transform(Transform3D(Mat3(1.0f), Vec3(0, 5, 12)).looking_at(Vec3(0, 1.5f, 0)));
        camera->make_current();
    }

    // Pixel of a world point, top row first.
    glm::ivec2 pixel_of(const Vec3& p) const {
        // Uses the camera as it stands at the time of the call, so ask after moving it. The cast
        // matters: 320 / 180 in integers would be 1 and would shift points sideways. The result
        // fits frames drawn at W by H and no other size.
        Mat4 vp = camera->projection(static_cast<float>(W) / H) * camera->view();
        Vec4 c = vp * Vec4(p, 1.0f);
        // The point must lie in front of the camera; at w = 0 the division has no meaning, and
        // behind it the signs flip.
        Vec2 ndc = Vec2(c) / c.w;
        // NDC y points up while rows count down, hence the minus: NDC (0, 0) becomes pixel (160,
        // 90) and y = 1 becomes row 0. A point outside the view gives coordinates outside the
        // frame, which at() reports as a failure.
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * W), static_cast<int>((0.5f - ndc.y * 0.5f) * H)};
    }
};

// GoogleTest builds a new fixture for each test, so a test starts with a renderer that has no
// compiled programs, no shadow maps and no elapsed time. Tests that count compilations or
// cascades, or that depend on the shader time, need that fresh start.
class RenderFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping or a failed ASSERT here also keeps the test body from running, so the bodies
        // can take a working renderer and target for granted.
        if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
        ASSERT_TRUE(renderer.init()) << renderer.error();
        ASSERT_TRUE(target.create(W, H, GL_RGBA8, false));
    }
    // Draws the 3-D scene first, then the overlay layers on top of it, and reads the result back.
    // The frame is kept in `pixels`, where at() and save() find it, and is also returned as a copy
    // that survives the next call. `dt` is the time the renderer advances by.
    std::vector<uint8_t> draw(Node* root, const Canvas* canvas = nullptr, double dt = 1.0 / 60.0) {
        renderer.render(root, W, H, dt, target.framebuffer());
        renderer.draw_overlays(canvas, W, H, target.framebuffer());
        // read_pixels is given no framebuffer and reads the one that is bound, so the target is
        // bound again after the passes.
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        pixels = FrameCapture::read_pixels(W, H);
        return pixels;
    }
    // Reads the frame of the latest draw(), top row first, so draw() must have run. A position
    // outside the frame marks the test as failed and gives black instead of reading past the
    // buffer; the test then goes on, and its own colour checks may fail too.
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= W || y >= H) {
            ADD_FAILURE() << "pixel " << x << "," << y << " lies outside the frame";
            return {0, 0, 0};
        }
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * W + x) * 4];
        return {p[0], p[1], p[2]};
    }
    Rgb at(glm::ivec2 p) const { return at(p.x, p.y); }
    // Pixels whose colour differs between two frames by more than `by`.
    static int changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int by = 24) {
        // Both frames must have the same size, since the loop runs over `a` and indexes `b` alike.
        // Alpha is left out. The limit applies to the sum of the three channel differences and is
        // strict: with the default, differences of 10, 10 and 4 add up to 24 and do not count,
        // while 25 does.
        int n = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > by;
        return n;
    }
    // Writes the latest frame for a person to look at, and only when the environment variable
    // names a directory. The picture takes no part in the test's verdict.
    void save(const std::string& name) const {
        const char* dir = std::getenv("KESTRO_RENDER_SHOTS");
        if (dir) FrameCapture::save_png(std::string(dir) + "/" + name, W, H, pixels);
    }

    Renderer renderer;
    RenderTarget target;
    // RGBA bytes of the latest draw(), W * H * 4 of them, replaced by each new draw.
    std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(RenderFrame, TestSceneShowsSkyLitGroundShadowAndFogTowardTheHorizon) {
    TestScene scene;
    draw(scene.root.get());
    save("test_scene.png");

    const Rgb sky = at(W / 2, 1);
    EXPECT_GT(sky.b, sky.r + 30) << "the sky at the top is blue";
    EXPECT_GT(sky.b, sky.g);

    // This spot lies well to the side of the floating box and stands for sunlit ground; the next
    // one lies almost under the box, inside its shadow.
    const Rgb lit = at(scene.pixel_of(Vec3(3.5f, 0, 4.5f)));
    const Rgb shade = at(scene.pixel_of(Vec3(0.1f, 0, 0.4f)));
    EXPECT_GT(lit.g, lit.b) << "the ground shows its own green";
    EXPECT_GT(lit.luma(), 60) << "the sun lights the ground";
    // Integer form of "shade is under 70 % of lit": with a lit luma of 100 the shaded one must
    // stay below 70. The check after it sets a floor, so a shadow that is simply black fails as
    // well.
    EXPECT_LT(shade.luma() * 10, lit.luma() * 7) << "the box shades the ground below it";
    EXPECT_GT(shade.luma(), 55) << "sky light fills the shadow: " << shade.r << " " << shade.g << " "
                                << shade.b;

    // Fog colour as this renderer shows it: the same ground under a fog that hides everything.
    TestScene fogged;
    // Fog this dense hides even the nearest ground. Measuring its colour from a drawn frame
    // includes the tone curve and colour adjustment, which the plain light_color value would leave
    // out.
    fogged.env->fog.density = 5.0f;
    fogged.env->fog.sky_affect = 1.0f;
    draw(fogged.root.get());
    const Rgb fog = at(W / 2, H - 2);
    // The fogged scene has overwritten `pixels`, so the first scene is drawn again before it is
    // sampled.
    draw(scene.root.get());
    const Rgb near_ground = at(W / 2, H - 2);
    // The ground plane is 1200 wide and reaches 600 units out from the centre, so a point 500 away
    // still lies on it.
    const Rgb horizon = at(scene.pixel_of(Vec3(0, 0, -500)));
    EXPECT_LT(horizon.distance(fog), 40) << "far ground fades into the fog colour";
    EXPECT_GT(near_ground.distance(fog), horizon.distance(fog) + 30);
}

TEST_F(RenderFrame, ContrastStretchesDisplayTonesAboutMidGreyAndKeepsShadows) {
    // Unshaded greys given as seen, side by side across the view, with no tone curve: the contrast
    // alone moves each away from display mid-grey, and a dark grey stays a dark grey.
    Node3D root("root");
    Environment& env = root.emplace_child<WorldEnvironment>()->environment();
    env.tone.mode = ToneMap::Linear;
    env.tone.white = 1.0f;
    env.adjustment = {true, 1.0f, 1.1f, 1.0f};
    const float GREYS[] = {0.08f, 0.2f, 0.5f, 0.8f};
    // The boxes are one unit wide and one unit apart, so they stand edge to edge from x = -2 to 2.
    // At 3 units the view is about 3 units wide to each side, and all four fit.
    for (int i = 0; i < 4; ++i) {
        auto m = std::make_shared<StandardMaterial>();
        m->albedo = Color(GREYS[i], GREYS[i], GREYS[i]);
        m->unshaded = true;
        m->fog_disabled = true;
        add_mesh(&root, PrimitiveMesh::box(Vec3(1.0f, 4.0f, 0.1f)), m, Vec3(-1.5f + i, 0.0f, 0.0f));
    }
    auto* cam = root.emplace_child<Camera3D>("cam");
    cam->fov_deg = 60.0f;
    cam->set_transform(Transform3D(Mat3(1.0f), Vec3(0, 0, 3)));
    cam->make_current();
    draw(&root);
    save("contrast_greys.png");
    for (int i = 0; i < 4; ++i) {
        const Mat4 vp = cam->projection(float(W) / H) * cam->view();
        // The box is 0.1 deep, so its front face is at z = 0.05.
        const Vec4 c = vp * Vec4(-1.5f + i, 0.0f, 0.05f, 1.0f);
        const Rgb px = at(int((c.x / c.w * 0.5f + 0.5f) * W), H / 2);
        // The expected value follows from the contrast alone: 0.2 becomes (0.2 - 0.5) * 1.1 + 0.5
        // = 0.17, about 43 of 255, while 0.5 stays where it is. The darkest grey, 0.08, ends near
        // 10 instead of falling to black.
        const float expect = std::clamp((GREYS[i] - 0.5f) * 1.1f + 0.5f, 0.0f, 1.0f) * 255.0f;
        EXPECT_NEAR(px.g, expect, 6.0) << "grey " << GREYS[i];
    }
}

TEST_F(RenderFrame, SwitchesThatAreOffChangeTheImageOnlyWhereTheyAct) {
    TestScene scene;
    draw(scene.root.get());
    const std::vector<uint8_t> with_shadow = pixels;
    // The shaded value from the normal frame is the reference for each switch tried below; every
    // one of them must brighten this same spot by more than 20.
    const Rgb shade = at(scene.pixel_of(Vec3(0.1f, 0, 0.4f)));
    scene.sun->shadow_enabled = false;
    draw(scene.root.get());
    EXPECT_GT(at(scene.pixel_of(Vec3(0.1f, 0, 0.4f))).luma(), shade.luma() + 20)
        << "no shadow without shadows";
    EXPECT_EQ(renderer.stats().shadow_cascades_drawn, 0);

    scene.sun->shadow_enabled = true;
    // The floating red box. If the order of the scene's children changes and another kind of node
    // is here, the ASSERT ends the test before the pointer is used.
    auto* box = dynamic_cast<MeshInstance3D*>(scene.root->child(3));
    ASSERT_NE(box, nullptr);
    // The cast holds because the scene gives this box a matte() material. That material belongs to
    // this box alone, so changing it leaves the other casters as they are.
    auto* look = static_cast<StandardMaterial*>(box->material_override().get());
    // Each row turns off one of the two switches and leaves the other on, which shows that either
    // one is enough to remove the shadow.
    const struct {
        const char* name;
        bool node_casts, material_casts;
    } casters[] = {{"the node casts no shadow", false, true}, {"its material casts no shadow", true, false}};
    for (const auto& c : casters) {
        SCOPED_TRACE(c.name);
        // Both switches are written on each turn, so the second row also undoes what the first one
        // changed.
        box->set_cast_shadow(c.node_casts);
        look->cast_shadow = c.material_casts;
        draw(scene.root.get());
        EXPECT_GT(at(scene.pixel_of(Vec3(0.1f, 0, 0.4f))).luma(), shade.luma() + 20);
    }
    // Casting is restored before the fog is removed, so the last frame differs from the normal one
    // in its fog only.
    box->set_cast_shadow(true);
    look->cast_shadow = true;
    scene.env->fog.enabled = false;
    draw(scene.root.get());
    const Rgb clear_far = at(scene.pixel_of(Vec3(0, 0, -500)));
    EXPECT_GT(clear_far.g, clear_far.b) << "without fog the far ground keeps its green";
}

TEST_F(RenderFrame, ShadowCascadesAreRedrawnOnlyWhenTheViewOrACasterMoves) {
    TestScene scene;
    // Stands 92 units from the camera along z, far enough to fall into other cascades than the
    // boxes near the origin.
    auto* far_box = add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(2.0f)), matte(Color(0.5f, 0.5f, 0.5f)),
                             Vec3(0, 1.0f, -80.0f));
    draw(scene.root.get());
    // A new renderer holds no shadow maps, so its first frame has to draw every cascade. The next
    // frame, with nothing changed, must draw none.
    EXPECT_EQ(renderer.stats().shadow_cascades_drawn, ShadowCascades::COUNT);
    draw(scene.root.get());
    EXPECT_EQ(renderer.stats().shadow_cascades_drawn, 0) << "nothing moved";

    // A caster 12 m off casts into the nearest cascade alone, and its shadow follows it that frame.
    auto* box = dynamic_cast<MeshInstance3D*>(scene.root->child(3));
    ASSERT_NE(box, nullptr);
    box->set_position(Vec3(0.5f, 3.0f, 0));
    draw(scene.root.get());
    EXPECT_EQ(renderer.stats().shadow_cascades_drawn, 1) << "a near caster moved";
    // The box moved by 0.5 along x, so the shadow sample moves from x = 0.1 to 0.6 with it. A
    // cascade that was counted as redrawn but still held the old position could fail here.
    const Rgb moved = at(scene.pixel_of(Vec3(0.6f, 0, 0.4f)));
    const Rgb lit = at(scene.pixel_of(Vec3(3.5f, 0, 4.5f)));
    EXPECT_LT(moved.luma() * 10, lit.luma() * 7) << "the shadow follows the box";
    far_box->set_position(Vec3(1.0f, 1.0f, -80.0f));
    draw(scene.root.get());
    // At least one cascade has to be redrawn for the far box. Two are allowed because the ranges
    // of neighbouring cascades can both contain it.
    EXPECT_GE(renderer.stats().shadow_cascades_drawn, 1) << "a far caster moved";
    EXPECT_LE(renderer.stats().shadow_cascades_drawn, 2) << "the near cascades keep their maps";

    // A moving view redraws the near cascades at once and the far ones within four frames, once each.
    scene.camera->set_position(scene.camera->position() + Vec3(3.0f, 0, 0));
    draw(scene.root.get());
    // Adds up the cascades drawn in the frame of the move and in the four after it. The total must
    // be exactly COUNT: a smaller one means a cascade kept its old view, a larger one that a
    // cascade was drawn twice for a single move.
    int drawn = renderer.stats().shadow_cascades_drawn;
    EXPECT_GE(drawn, 2);
    EXPECT_LT(drawn, ShadowCascades::COUNT) << "the far cascades wait their turn";
    for (int frame = 0; frame < 4; ++frame) {
        draw(scene.root.get());
        drawn += renderer.stats().shadow_cascades_drawn;
    }
    EXPECT_EQ(drawn, ShadowCascades::COUNT);
}

TEST_F(RenderFrame, ShadowsUnderATurningDroneMatchCascadesRedrawnEveryFrame) {
    // The far cascades sampled with the view they were drawn with, the near ones and the moving caster's
    // redrawn at once: frame by frame the picture matches one with every cascade drawn afresh.
    TestScene scene;
    auto* drone = add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(0.6f, 0.15f, 0.6f)),
                           matte(Color(0.2f, 0.2f, 0.2f)), Vec3(0.0f));
    // Tall boxes in three staggered rows, at z = -60, -69 and -78, give the far cascades shadows
    // that would show an outdated view.
    for (int i = 0; i < 12; ++i)
        add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(1.5f, 4.0f, 1.5f)), matte(Color(0.7f, 0.7f, 0.6f)),
                 Vec3(-30.0f + 6.0f * i, 2.0f, -60.0f - 9.0f * (i % 3)));
    // A second renderer draws the same tree with shadow maps of its own, so its forced redraws do
    // not refresh those of the renderer under test.
    Renderer reference;
    ASSERT_TRUE(reference.init()) << reference.error();
    int worst = 0;
    for (int frame = 0; frame < 12; ++frame) {
        // Over the 12 frames the view turns from 0 to 0.66 radians while the eye goes from z = 12
        // to z = -10. The drone keeps its place ahead of the eye and spins three times as fast, so
        // the view and a caster both change in every frame.
        const float yaw = 0.06f * frame;
        const Vec3 eye(6.0f * std::sin(yaw), 2.5f, 12.0f - 2.0f * frame);
        const Vec3 ahead = eye + Vec3(-std::sin(yaw), -0.35f, -std::cos(yaw)) * 2.5f;
        scene.camera->set_transform(Transform3D(Mat3(1.0f), eye).looking_at(ahead));
        drone->set_transform(Transform3D(glm::mat3_cast(glm::angleAxis(yaw * 3.0f, Vec3(0, 1, 0))), ahead));
        // Copied now, because the reference renderer draws into the same target next.
        const std::vector<uint8_t> paced = draw(scene.root.get());
        if (frame == 11) save("shadows_turning_drone.png");
        // Called before each reference frame, so all its cascades are drawn for the current view.
        reference.invalidate_shadows();
        reference.render(scene.root.get(), W, H, 1.0 / 60.0, target.framebuffer());
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        const std::vector<uint8_t> fresh = FrameCapture::read_pixels(W, H);
        // Keeps the worst single frame rather than a sum, so one bad frame is enough to fail and
        // small differences do not add up over the run.
        worst = std::max(worst, changed(paced, fresh));
    }
    EXPECT_LT(worst, 10) << "pixels that differ from the frame with every cascade redrawn";
}

TEST_F(RenderFrame, InstancedBoxesAndSeparateMeshesAreBatchedByMaterial) {
    TestScene scene;
    // Batching depends on shared pointers: all 200 boxes use this one mesh and one of the two
    // materials below.
    auto box = PrimitiveMesh::box(Vec3(0.5f));
    auto red = matte(Color(0.9f, 0.1f, 0.1f));
    auto blue = matte(Color(0.1f, 0.1f, 0.9f));
    for (int i = 0; i < 200; ++i)
        add_mesh(scene.root.get(), box, i % 2 ? red : blue, Vec3(-10.0f + (i % 20), 0.25f, -2.0f - (i / 20)));
    draw(scene.root.get());
    const int with_boxes = renderer.stats().draw_calls;
    scene.sun->shadow_enabled = false;
    // The same scene without the added boxes. Its draw calls are subtracted, so the limit of 4
    // applies to the 200 boxes alone. Shadows are off in both scenes, which keeps the cascades'
    // draws out of the count.
    TestScene bare;
    bare.sun->shadow_enabled = false;
    draw(bare.root.get());
    const int bare_calls = renderer.stats().draw_calls;
    draw(scene.root.get());
    EXPECT_LE(renderer.stats().draw_calls - bare_calls, 4)
        << "200 boxes of two materials: two draws, two depth";
    EXPECT_GT(with_boxes, 0);
}

TEST_F(RenderFrame, ShadowCastersOfOneMeshShareADrawWhateverTheirPlainMaterial) {
    // Forty boxes of one mesh, each in a colour of its own: forty draws for the camera, but one per
    // cascade for their shadows; a cut-out material still casts in a draw of its own.
    auto shadow_draws = [&](TestScene& scene) {
        scene.sun->shadow_enabled = true;
        draw(scene.root.get());
        const int on = renderer.stats().draw_calls;
        EXPECT_EQ(renderer.stats().shadow_cascades_drawn, ShadowCascades::COUNT);
        scene.sun->shadow_enabled = false;
        draw(scene.root.get());
        return on - renderer.stats().draw_calls;
    };
    // The plain scene casts shadows too; its share is subtracted at the end, so only the added
    // boxes are counted.
    TestScene bare;
    const int bare_draws = shadow_draws(bare);
    TestScene scene;
    auto box = PrimitiveMesh::box(Vec3(0.5f));
    // matte() is called inside the loop, so the forty boxes have forty separate materials, with
    // red running from 0 to 0.78.
    for (int i = 0; i < 40; ++i)
        add_mesh(scene.root.get(), box, matte(Color(0.02f * i, 0.5f, 0.3f)),
                 Vec3(-10.0f + (i % 20), 0.25f, -2.0f - (i / 20)));
    auto cut = matte(Color(0.2f, 0.8f, 0.2f));
    cut->transparency = Transparency::AlphaScissor;
    add_mesh(scene.root.get(), box, cut, Vec3(4.0f, 0.25f, -6.0f));
    // Per cascade, one draw holds the forty plain boxes and a second one the cut-out box, although
    // that box uses the same mesh.
    EXPECT_EQ(shadow_draws(scene) - bare_draws, 2 * ShadowCascades::COUNT);
}

TEST_F(RenderFrame, LargeMultiMeshesAreCulledPerInstanceAndKeepTheirColours) {
    // Past 64 instances only the ones in view are drawn; the colours must follow their instances.
    TestScene scene;
    scene.sun->shadow_enabled = false;
    std::vector<Transform3D> xforms;
    std::vector<Color> colors;
    for (int i = 0; i < 100; ++i) {
        // Instance 0 stands in view at (-2, 1, 6). The other 99 lie beyond the right edge: half
        // the view is about 1.03 times as wide as the distance, and even the last one, 139 to the
        // side and 111 away in z, is outside.
        xforms.push_back(Transform3D::translated(Vec3(i == 0 ? -2.0f : 40.0f + i, 1.0f, i == 0 ? 6.0f : -i)));
        colors.push_back(i == 0 ? Color(0.1f, 0.9f, 0.1f) : Color(0.9f, 0.1f, 0.9f));
    }
    auto* mm = scene.root->emplace_child<MultiMeshInstance3D>("boxes", PrimitiveMesh::box(Vec3(1.5f)));
    auto look = matte(Color(1, 1, 1));
    look->instance_color_as_albedo = true;
    mm->set_material_override(look);
    mm->set_instances(xforms, colors);
    draw(scene.root.get());
    // The box is 1.5 deep, so its front face is at z = 6 + 0.75.
    const Rgb box = at(scene.pixel_of(Vec3(-2.0f, 1.2f, 6.75f)));
    EXPECT_GT(box.g, box.r + 40) << "the first instance shows its own green";
    EXPECT_GT(box.g, box.b + 40);
    // The count also includes the scene's own meshes, so the limit leaves room for them while
    // staying far below the 99 instances out of view.
    EXPECT_LT(renderer.stats().instances, 40) << "the instances out of view were not drawn";
}

TEST_F(RenderFrame, LargeDrawsInPartsKeepEveryInstanceInPlace) {
    // 1,800 boxes in view are drawn nearest first in several parts: the two coloured near ones and the
    // red far rows of the field must all show.
    TestScene scene;
    scene.sun->shadow_enabled = false;
    std::vector<Transform3D> xforms;
    std::vector<Color> colors;
    // A field of 60 columns and 30 rows at a spacing of 0.3, with rows running away from the
    // camera from z = -2 to -10.7. Rows 20 to 29, from instance 1200 on, are red.
    for (int i = 0; i < 1800; ++i) {
        xforms.push_back(
            Transform3D::translated(Vec3(-9.0f + (i % 60) * 0.3f, 0.1f, -2.0f - (i / 60) * 0.3f)));
        colors.push_back(i / 60 >= 20 ? Color(0.9f, 0.1f, 0.1f) : Color(0.9f, 0.9f, 0.9f));
    }
    // The two nearest boxes take the first and the last place in the array. Sorting by distance
    // has to bring them together at the front, each with its own colour, so a mix-up of indices
    // shows in the two samples below.
    xforms.front() = Transform3D::translated(Vec3(-2.0f, 1.0f, 6.0f));
    xforms.back() = Transform3D::translated(Vec3(2.0f, 1.0f, 6.0f));
    colors.front() = Color(0.1f, 0.9f, 0.1f);
    colors.back() = Color(0.1f, 0.1f, 0.9f);
    auto* mm = scene.root->emplace_child<MultiMeshInstance3D>("boxes", PrimitiveMesh::box(Vec3(1.0f)));
    auto look = matte(Color(1, 1, 1));
    look->instance_color_as_albedo = true;
    mm->set_material_override(look);
    mm->set_instances(xforms, colors);
    draw(scene.root.get());
    save("parts.png");
    const Rgb first = at(scene.pixel_of(Vec3(-2.0f, 1.2f, 6.5f)));
    const Rgb last = at(scene.pixel_of(Vec3(2.0f, 1.2f, 6.5f)));
    EXPECT_GT(first.g, first.r + 40);
    EXPECT_GT(first.g, first.b + 40);
    EXPECT_GT(last.b, last.r + 40);
    EXPECT_GT(last.b, last.g + 40);
    // A point on top of the last row: its boxes are centred at height 0.1 and z = -10.7 and are 1
    // wide, so their tops are at 0.6.
    const Rgb far_end = at(scene.pixel_of(Vec3(-6.0f, 0.6f, -10.6f)));
    EXPECT_GT(far_end.r, far_end.g + 60) << "the farthest rows, red, are in the last part";
    EXPECT_GT(renderer.stats().instances, 1700);
}

TEST_F(RenderFrame, CastersCulledPerCascadeStillCastTheirShadows) {
    // A multi-mesh past 64 instances and 80 separate boxes: both are culled against each cascade.
    TestScene scene;
    // Hidden so that its shadow cannot stand in for that of the multi-mesh box, which is put in
    // exactly the same place with the same size.
    dynamic_cast<Node3D*>(scene.root->child(3))->set_visible(false);  // the scene's own floating box
    std::vector<Transform3D> xforms;
    // Instance 0 is the one whose shadow is checked. The other 99 stand far off at z = -150; they
    // take the multi-mesh past 64 instances and give the culling something to leave out.
    for (int i = 0; i < 100; ++i)
        xforms.push_back(
            Transform3D::translated(i == 0 ? Vec3(0, 3.0f, 0) : Vec3(-60.0f + i, 1.0f, -150.0f)));
    auto* mm = scene.root->emplace_child<MultiMeshInstance3D>("boxes", PrimitiveMesh::box(Vec3(2.0f)));
    mm->set_material_override(matte(Color(0.8f, 0.3f, 0.2f)));
    mm->set_instances(xforms);
    auto box = PrimitiveMesh::box(Vec3(1.0f));
    auto look = matte(Color(0.3f, 0.3f, 0.8f));
    // The same arrangement with separate nodes: the first box hangs over the ground near the
    // camera and the other 79 stand at z = -100.
    for (int i = 0; i < 80; ++i)
        add_mesh(scene.root.get(), box, look,
                 i == 0 ? Vec3(3.5f, 2.5f, 4.5f) : Vec3(-40.0f + i, 0.5f, -100.0f));
    draw(scene.root.get());
    save("culled_casters.png");
    // The mirrored spot at x = -3.5 serves as lit ground here, because the one at x = 3.5 used in
    // other tests now lies under the first separate box.
    const Rgb open = at(scene.pixel_of(Vec3(-3.5f, 0, 4.5f)));
    EXPECT_LT(at(scene.pixel_of(Vec3(0.1f, 0, 0.4f))).luma() * 10, open.luma() * 7) << "the multi-mesh box";
    EXPECT_LT(at(scene.pixel_of(Vec3(3.55f, 0, 4.55f))).luma() * 10, open.luma() * 7) << "the separate box";
}

TEST_F(RenderFrame, OverlayLayersDrawByOrderNumber) {
    TestScene scene;
    Canvas canvas;
    // The layer with the higher number is recorded first, so drawing in the order of the calls
    // would leave blue on top and fail.
    canvas.begin_layer(10);
    canvas.draw_rect(Rect2(0, 0, W / 2.0f, H), Color(1, 0, 0));
    canvas.begin_layer(6);
    canvas.draw_rect(Rect2(0, 0, W, H), Color(0, 0, 1));
    draw(scene.root.get(), &canvas);
    save("overlay_order.png");
    EXPECT_EQ(at(10, H / 2).r, 255) << "the layer at 10 covers the one at 6";
    EXPECT_EQ(at(10, H / 2).b, 0);
    EXPECT_EQ(at(W - 10, H / 2).b, 255);
}

TEST_F(RenderFrame, ScreenEffectChangesOnlyWhatLiesBelowIt) {
    TestScene scene;
    auto* fx = scene.root->emplace_child<ScreenEffect>("invert");
    // Places the effect between the two canvas layers below, which are at 5 and 10.
    fx->order = 6;
    // With amount at 1 this inverts what has been drawn so far: red (1, 0, 0) becomes (0, 1, 1).
    // The uniform is part of the check, since an amount of 0 would give no positive colour at all.
    fx->code =
        "uniform float amount;\nvoid main() { COLOR = vec4(vec3(amount) - texture(SCREEN_TEXTURE, uv).rgb, "
        "1.0); }";
    fx->set_uniform("amount", 1.0f);
    Canvas canvas;
    canvas.begin_layer(5);
    canvas.draw_rect(Rect2(0, 0, W / 2.0f, H / 2.0f), Color(1, 0, 0));
    canvas.begin_layer(10);
    canvas.draw_rect(Rect2(W / 2.0f, 0, W / 2.0f, H / 2.0f), Color(0, 1, 0));
    draw(scene.root.get(), &canvas);
    save("screen_effect.png");
    const Rgb below = at(10, 10), above = at(W - 10, 10);
    EXPECT_EQ(below.r, 0) << "red at 5 lies below the effect at 6 and is inverted";
    EXPECT_EQ(below.g, 255);
    EXPECT_EQ(above.g, 255) << "green at 10 lies above it and stays";
    EXPECT_EQ(above.r, 0);
    // The 3-D image is below every layer: the sky turns from blue to orange.
    const Rgb sky = at(W / 2, H / 2 + 2);
    fx->visible = false;
    draw(scene.root.get(), &canvas);
    const Rgb plain = at(W / 2, H / 2 + 2);
    // The inverted and the plain value add up to 255, give or take 2 for rounding.
    EXPECT_NEAR(sky.r, 255 - plain.r, 2);
    EXPECT_NEAR(sky.b, 255 - plain.b, 2);
}

TEST_F(RenderFrame, FrameReadBackWritesAPng) {
    TestScene scene;
    for (bool fxaa : {false, true}) {
        // A screenshot of a dark scene must not come out see-through.
        renderer.set_options({fxaa, true, true});
        draw(scene.root.get());
        int clear = 0;
        // Starts at byte 3 and steps by 4, so it looks at alpha alone and counts every pixel that
        // is not fully opaque.
        for (size_t i = 3; i < pixels.size(); i += 4) clear += pixels[i] != 255;
        EXPECT_EQ(clear, 0) << (fxaa ? "with FXAA" : "without FXAA");
    }
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kestro_shot_" + std::to_string(::getpid()));
    // The test has not created either directory in this path, so save_png has to make them for the
    // write to succeed.
    const std::string path = (dir / "shots" / "frame.png").string();
    ASSERT_TRUE(FrameCapture::save_png(path, W, H, pixels));
    auto bytes = Files::read_bytes(path);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GT(bytes->size(), 8u);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the letters begin at
    // index 1. The size check above covers the eight bytes of the signature.
    EXPECT_EQ((*bytes)[1], 'P');
    EXPECT_EQ((*bytes)[2], 'N');
    EXPECT_FALSE(FrameCapture::save_png(path, 0, H, pixels)) << "an empty frame writes nothing";
    std::filesystem::remove_all(dir);
}

namespace {

// Builds a w by h RGBA image with the same value in each texel, so the result does not depend on
// texture coordinates or filtering. Alpha is opaque unless given.
std::shared_ptr<Texture> solid_texture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    auto img = std::make_shared<Image>();
    img->width = w;
    img->height = h;
    img->channels = 4;
    for (int i = 0; i < w * h; ++i) img->pixels.insert(img->pixels.end(), {r, g, b, a});
    return std::make_shared<Texture>(img);
}

// A see-through quad, 3 units wide, whose light and fog are switched off, so the pixel depends on
// its colour, its alpha and the blending order.
MeshInstance3D* facing_quad(Node* parent, Color c, Vec3 pos, float alpha) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c.with_alpha(alpha);
    m->unshaded = true;
    m->fog_disabled = true;
    m->transparency = Transparency::AlphaBlend;
    return add_mesh(parent, PrimitiveMesh::quad(Vec2(3.0f)), m, pos);
}

}  // namespace

TEST_F(RenderFrame, MetalAndRoughnessAreReadFromTheChannelsTheMaterialNames) {
    // A glTF metal/rough picture: roughness in green, metalness in blue (red 0 would read mirror-smooth).
    // Rough and not metal at all, the surface must look like the plain rough dielectric.
    TestScene scene;
    auto plain = matte(Color(0.7f, 0.7f, 0.7f));
    plain->roughness = 1.0f;
    // A copy, so that the changes below leave `plain` as the reference.
    auto packed = plain->copy();
    // The factor is set to full metal and the texture has to bring it down: with blue at 0 the
    // surface must end up not metal at all. If the channel setting were ignored, red would be read
    // as 0 and make the surface smooth.
    packed->metallic = 1.0f;
    packed->roughness_texture = packed->metallic_texture = solid_texture(4, 4, 0, 255, 0);
    packed->roughness_texture_channel = TextureChannel::Green;
    packed->metallic_texture_channel = TextureChannel::Blue;
    MeshInstance3D* box = add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(1.5f)), plain, Vec3(0, 1.5f, 4));
    const glm::ivec2 face = scene.pixel_of(Vec3(0.3f, 1.5f, 4.75f));
    draw(scene.root.get());
    const Rgb dielectric = at(face);
    box->set_material_override(packed);
    draw(scene.root.get());
    EXPECT_LT(at(face).distance(dielectric), 12) << "metalness 0 and roughness 1 from their channels";
    // Full metalness in blue: a rough metal of this colour loses its diffuse light and reads darker.
    packed->roughness_texture = packed->metallic_texture = solid_texture(4, 4, 0, 255, 255);
    // The textures were exchanged on a material that has already been drawn, so the change is
    // announced before the next frame.
    packed->mark_changed();
    draw(scene.root.get());
    EXPECT_LT(at(face).luma() + 20, dielectric.luma()) << "the blue channel makes it metal";
}

TEST_F(RenderFrame, TransparentSurfacesBlendFarthestFirst) {
    // Blending is linear, so the far colour keeps a clear share of the display value: what shows the
    // order is which colour leads, whichever of the two quads the tree holds first.
    const struct {
        const char* name;
        bool near_first;
        bool blue_near;
    } cases[] = {{"transparent_near_first", true, true},
                 {"transparent_far_first", false, true},
                 {"transparent_red_in_front", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.camera->set_transform(Transform3D::translated(Vec3(0, 1.5f, 12)));
        const Color near_col = c.blue_near ? Color(0, 0, 1) : Color(1, 0, 0);
        const Color far_col = c.blue_near ? Color(1, 0, 0) : Color(0, 0, 1);
        // The camera is at z = 12, so the quads are 6 and 9 units away and the near one hides the
        // far one completely.
        const Vec3 near_pos(0, 1.5f, 6), far_pos(0, 1.5f, 3);
        // Adds the near quad either before or after the far one, so a renderer that blends in tree
        // order fails one of the cases. The third case swaps the colours, to show that depth
        // decides and not the colour.
        if (c.near_first) facing_quad(scene.root.get(), near_col, near_pos, 0.8f);
        facing_quad(scene.root.get(), far_col, far_pos, 0.8f);
        if (!c.near_first) facing_quad(scene.root.get(), near_col, near_pos, 0.8f);
        draw(scene.root.get());
        save(std::string(c.name) + ".png");
        const Rgb px = at(W / 2, H / 2);
        // At alpha 0.8 the near quad gives 0.8 of the linear light and the far one 0.2 * 0.8 =
        // 0.16. Display encoding raises that small share, which is why the range for the far
        // colour is as high as 100 to 190. In the wrong order the two would change places.
        const int front = c.blue_near ? px.b : px.r, behind = c.blue_near ? px.r : px.b;
        EXPECT_GT(front, 240) << "the near quad leads: " << px.r << " " << px.b;
        EXPECT_LT(behind, 190) << "the far quad is covered by the near one";
        EXPECT_GT(behind, 100) << "and still shows through it";
    }
}

TEST_F(RenderFrame, CustomSurfaceShadersTakeTheirUniformsAndFailSafely) {
    // Shaders are registered by name, and a ShaderMaterial refers to that name; the names here
    // start with test_ to keep them apart from others.
    SurfaceShaders::add("test_tint",
                        {"", "uniform vec4 tint;\nvoid surface(inout Surface s) { s.albedo = tint.rgb; }"});
    // Uses an undeclared name on purpose, so that compiling it fails.
    SurfaceShaders::add("test_broken", {"", "void surface(inout Surface s) { s.albedo = undefined_thing; }"});
    TestScene scene;
    scene.camera->set_transform(Transform3D::translated(Vec3(0, 1.5f, 12)));
    auto tinted = std::make_shared<ShaderMaterial>("test_tint");
    tinted->unshaded = true;
    tinted->set_uniform("tint", Color(0.0f, 1.0f, 0.0f));
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(2.0f)), tinted, Vec3(-2.5f, 1.5f, 4));
    auto broken = std::make_shared<ShaderMaterial>("test_broken");
    broken->unshaded = true;
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(2.0f)), broken, Vec3(2.5f, 1.5f, 4));
    draw(scene.root.get());
    save("custom_shader.png");
    const Rgb green = at(scene.pixel_of(Vec3(-2.5f, 1.5f, 5)));
    EXPECT_GT(green.g, 200);
    EXPECT_LT(green.r, 60);
    const Rgb plain = at(scene.pixel_of(Vec3(2.5f, 1.5f, 5)));
    EXPECT_GT(plain.luma(), 200) << "a shader that does not build draws as a plain white surface";
    // The second frame shows that the failure is remembered: nothing is compiled again, and the
    // box keeps its white replacement.
    draw(scene.root.get());
    EXPECT_EQ(renderer.stats().programs_compiled, 0) << "the broken shader was compiled again";
    EXPECT_GT(at(scene.pixel_of(Vec3(2.5f, 1.5f, 5))).luma(), 200);
}

TEST_F(RenderFrame, CustomSurfaceShadersSeeTheTime) {
    // Bright at 0.5 s, dark at 1.5 s.
    SurfaceShaders::add("test_pulse",
                        {"",
                         "void surface(inout Surface s) { s.albedo = vec3(0.5 + 0.5 * sin(u_camera.w * "
                         "3.14159265)); }"});
    TestScene scene;
    scene.env->fog.enabled = false;  // the shader's own colour, not the air in front of it
    scene.camera->set_transform(Transform3D::translated(Vec3(0, 1.5f, 12)));
    auto pulse = std::make_shared<ShaderMaterial>("test_pulse");
    pulse->unshaded = true;
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(2.0f)), pulse, Vec3(0, 1.5f, 4));
    const glm::ivec2 face = scene.pixel_of(Vec3(0, 1.5f, 5));
    // The shader time is the sum of the frame steps since the renderer started: 0.5 after this
    // frame, and 0.5 + 1.0 = 1.5 after the next one. An extra draw before or between them would
    // shift both samples.
    draw(scene.root.get(), nullptr, 0.5);
    const Rgb early = at(face);
    draw(scene.root.get(), nullptr, 1.0);
    const Rgb late = at(face);
    EXPECT_GT(early.luma(), 180);
    EXPECT_LT(late.luma(), 40);
}

// Programs linked from the renderer's own recipes, as another context would, are the ones it then
// draws with: nothing is compiled again and the picture is the same as when it compiles them itself.
TEST_F(RenderFrame, ProgramsLinkedFromItsRecipesAreTakenAndDrawTheSame) {
    TestScene scene;
    // A blended material joins the scene so that the recipes have to cover transparent surfaces as
    // well as opaque ones.
    auto glass = std::make_shared<StandardMaterial>();
    glass->transparency = Transparency::AlphaBlend;
    glass->albedo = Color(0.2f, 0.6f, 1.0f, 0.5f);
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(1.5f)), glass, Vec3(2, 1.0f, 4));
    // This renderer compiles everything itself and supplies the reference picture. The fixture's
    // renderer has drawn nothing yet, so its list of missing programs is still full afterwards.
    Renderer self;
    ASSERT_TRUE(self.init());
    self.render(scene.root.get(), W, H, 1.0 / 60.0, target.framebuffer());
    EXPECT_GT(self.stats().programs_compiled, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    const std::vector<uint8_t> compiled_here = FrameCapture::read_pixels(W, H);

    const auto recipes = renderer.missing_programs(scene.root.get());
    ASSERT_FALSE(recipes.empty());
    for (const auto& r : recipes) {
        std::string error;
        // GL has no program with the name 0, so 0 stands for a failed link, with the reason in
        // `error`.
        const GLuint id = ShaderProgram::link(r.vertex, r.fragment, r.defines, error);
        ASSERT_NE(id, 0u) << error;
        // Hands the program over to the renderer under the recipe's key; the test does not delete
        // it.
        renderer.adopt_program(r.key, id);
    }
    // With all recipes adopted the list must be empty. A key that did not match would leave its
    // recipe listed here, or show up as a compilation in the next frame.
    EXPECT_TRUE(renderer.missing_programs(scene.root.get()).empty());
    draw(scene.root.get());
    EXPECT_EQ(renderer.stats().programs_compiled, 0);
    EXPECT_EQ(changed(pixels, compiled_here, 3), 0);

    // One that comes after the cache has its own is dropped, not leaked.
    std::string error;
    const GLuint late =
        ShaderProgram::link(recipes[0].vertex, recipes[0].fragment, recipes[0].defines, error);
    renderer.adopt_program(recipes[0].key, late);
    // The key was already taken, so the renderer has to delete the newcomer; GL then no longer
    // knows the name. The frame after it shows that the program in use was left alone.
    EXPECT_FALSE(glIsProgram(late));
    draw(scene.root.get());
    EXPECT_EQ(changed(pixels, compiled_here, 3), 0);
}

TEST_F(RenderFrame, PanoramaSkyFollowsItsEnergyAndYaw) {
    // Red faces -z (the middle of the picture), blue the other way.
    auto img = std::make_shared<Image>();
    img->width = 64;
    img->height = 32;
    img->channels = 3;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // Columns 16 to 47, the middle half of the 64, are red and the outer quarters blue, so
            // each colour covers half of the horizon. The value 0.15 leaves room to grow: doubled
            // energy gives 0.30, which is still visibly below white.
            const bool front = x >= 16 && x < 48;
            img->hdr_pixels.insert(img->hdr_pixels.end(), {front ? 0.15f : 0.0f, 0.0f, front ? 0.0f : 0.15f});
        }
    TestScene scene;
    scene.env->fog.enabled = false;
    scene.env->sky.kind = SkyKind::Panorama;
    scene.env->sky.panorama = std::make_shared<Texture>(img);
    // Aimed upward by about 16 degrees, so the sampled point at a third of the height lies well
    // above the horizon.
    scene.camera->set_transform(Transform3D(Mat3(1.0f), Vec3(0, 2, 0)).looking_at(Vec3(0, 30, -100)));
    draw(scene.root.get());
    save("panorama.png");
    const Rgb front = at(W / 2, H / 3);
    EXPECT_GT(front.r, front.b + 60);
    scene.env->sky.energy = 2.0f;
    draw(scene.root.get());
    EXPECT_GT(at(W / 2, H / 3).r, front.r + 20) << "more energy, brighter sky";
    // The energy is still doubled here; only which colour leads is compared.
    scene.env->sky.yaw = PI;
    draw(scene.root.get());
    const Rgb turned = at(W / 2, H / 3);
    EXPECT_GT(turned.b, turned.r + 60) << "half a turn brings the blue half ahead";
}

TEST_F(RenderFrame, LabelsSpritesAndParticlesShowInTheWorld) {
    TestScene scene;
    scene.sun->shadow_enabled = false;
    scene.camera->set_transform(Transform3D::translated(Vec3(0, 1.5f, 12)));
    draw(scene.root.get());
    // The view with nothing added. The label and the rain are compared with it, so each node is
    // hidden again before the next one is tried.
    const std::vector<uint8_t> empty = pixels;

    // Cyrillic first, then a symbol that only a fallback face holds, in an atlas of its own.
    const std::string text = "№ 7 ЛЕС ✕✕✕";
    auto* label = scene.root->emplace_child<Label3D>("label", text);
    label->set_position(Vec3(-2.0f, 2.5f, 6.0f));
    label->font_size = 48;
    label->pixel_size = 0.01f;
    label->billboard = BillboardMode::Enabled;
    label->outline_size = 6;
    draw(scene.root.get());
    save("label.png");
    // Shapes the same text at the same size as the label, to learn its width and which font faces
    // supplied the glyphs.
    const ShapedText shaped = Font::default_font()->shape(text, 48);
    std::set<const FontFile*> faces;
    for (const ShapedGlyph& g : shaped.glyphs) {
        // Glyph 0 is what a font shows for a character it does not have.
        EXPECT_NE(g.glyph_id, 0u) << "every character has a glyph, at byte " << g.cluster;
        faces.insert(g.file);
    }
    // With a single face the fallback would not be tested at all, so the check of the last quarter
    // would prove nothing.
    ASSERT_GE(faces.size(), 2u);
    // Ink along the label, by quarters: the symbols fill the last one.
    const glm::ivec2 centre = scene.pixel_of(Vec3(-2.0f, 2.5f, 6.0f));
    // Half the width in pixels: the label is width * 0.01 world units long, so half of it is width
    // * 0.005. Both ends of the measurement go through the same projection at the label's depth.
    const int half = scene.pixel_of(Vec3(-2.0f + shaped.width * 0.005f, 2.5f, 6.0f)).x - centre.x;
    int ink[4] = {0, 0, 0, 0};
    for (int y = centre.y - 12; y <= centre.y + 12; ++y)
        for (int x = centre.x - half; x < centre.x + half; ++x) {
            const size_t i = (static_cast<size_t>(y) * W + x) * 4;
            const bool inked = std::abs(pixels[i] - empty[i]) + std::abs(pixels[i + 1] - empty[i + 1]) > 40;
            // Sorts a column into a quarter by its distance from the left end. With half = 40 the
            // offsets 0 to 79 give 0 to 3: offset 39 is 78 / 40 = 1 and offset 40 is 2.
            ink[std::clamp((x - centre.x + half) * 2 / half, 0, 3)] += inked;
        }
    for (int q = 0; q < 4; ++q) EXPECT_GT(ink[q], 40) << "quarter " << q << " of the label";
    label->set_visible(false);

    auto* sprite = scene.root->emplace_child<Sprite3D>("sprite");
    sprite->texture = solid_texture(4, 4, 255, 0, 255);
    sprite->size = Vec2(1.0f);
    sprite->set_position(Vec3(2.0f, 1.5f, 8.0f));
    draw(scene.root.get());
    const Rgb magenta = at(scene.pixel_of(Vec3(2.0f, 1.5f, 8.0f)));
    EXPECT_GT(magenta.r, 200);
    EXPECT_GT(magenta.b, 200);
    EXPECT_LT(magenta.g, 80);
    sprite->set_visible(false);

    auto* rain = scene.root->emplace_child<Particles3D>("rain");
    rain->amount = 3000;
    rain->lifetime = 1.1f;
    rain->emission_box_extents = Vec3(4, 1, 2);
    rain->direction = Vec3(0.12f, -1, 0.05f);
    rain->spread_deg = 3.0f;
    rain->initial_velocity_min = 16.0f;
    rain->initial_velocity_max = 21.0f;
    rain->quad_size = Vec2(0.05f, 0.55f);
    rain->set_position(Vec3(0, 8, 6));
    auto drop = std::make_shared<StandardMaterial>();
    drop->unshaded = true;
    drop->albedo = Color(0.82f, 0.86f, 0.92f, 1.0f);
    drop->billboard = BillboardMode::FixedY;
    drop->transparency = Transparency::AlphaBlend;
    rain->material = drop;
    // The drops start between heights 7 and 9, above the view, and need time to fall into it.
    // Forty steps of 1/60 s are about 0.67 s, in which drops at 16 to 21 units per second cover 10
    // units or more. These frames go to the renderer directly, since nobody reads them.
    for (int i = 0; i < 40; ++i) renderer.render(scene.root.get(), W, H, 1.0 / 60.0, target.framebuffer());
    draw(scene.root.get());
    save("rain.png");
    EXPECT_GT(changed(empty, pixels), 200) << "falling drops";
}

// A label drawn without the depth test shows through the box in front of it; a fixed-size one covers
// the same width on screen near and far.
TEST_F(RenderFrame, LabelsThroughWallsAndAtAFixedSize) {
    TestScene scene;
    scene.sun->shadow_enabled = false;
    scene.camera->set_transform(Transform3D::translated(Vec3(0, 3.0f, 12)));
    draw(scene.root.get());
    // The scene without the label; every measurement below counts the difference from this frame.
    const std::vector<uint8_t> bare = pixels;
    auto* label = scene.root->emplace_child<Label3D>("label", "ПРИЗРАК");
    label->set_position(Vec3(0, 3.0f, -3.0f));  // behind the red box
    label->billboard = BillboardMode::Enabled;
    label->font_size = 36;
    label->pixel_size = 0.012f;
    label->color = Color(0.2f, 0.9f, 1.0f);
    draw(scene.root.get());
    // The camera and the label are both at height 3, and the floating box between them spans 2 to
    // 4, so the depth test hides the text.
    EXPECT_LT(changed(bare, pixels), 20) << "hidden behind the box";
    label->no_depth_test = true;
    draw(scene.root.get());
    EXPECT_GT(changed(bare, pixels), 80) << "seen through the box";

    // Ink columns of the label at 6 m and at 24 m from the camera.
    label->fixed_size = true;
    label->pixel_size = 0.003f;
    // Moves the label, draws, and returns the distance between the leftmost and rightmost columns
    // that differ from the bare frame. If nothing differs the result is -1 - 320 = -321, which
    // fails the lower limit below. The depth test is still off, and the far position needs that:
    // the line of sight to (0, 4, -12) passes through the red box.
    auto width_at = [&](float z) {
        label->set_position(Vec3(0, 4.0f, z));
        draw(scene.root.get());
        int lo = W, hi = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = (static_cast<size_t>(y) * W + x) * 4;
                // Adds up red and blue only; pixels that differ by 60 or less are taken as
                // background.
                if (std::abs(pixels[i] - bare[i]) + std::abs(pixels[i + 2] - bare[i + 2]) <= 60) continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        return hi - lo;
    };
    const int near_w = width_at(6.0f), far_w = width_at(-12.0f);
    EXPECT_GT(near_w, 20);
    // The second position is four times as far away, so a label with ordinary perspective would
    // shrink to about a quarter of the width.
    EXPECT_NEAR(far_w, near_w, near_w * 0.1) << "the same size on screen";
}

TEST_F(RenderFrame, GlowSpreadsAroundBrightSurfacesOnly) {
    TestScene scene;
    scene.sun->shadow_enabled = false;
    scene.camera->set_transform(Transform3D::translated(Vec3(0, 1.5f, 12)));
    auto hot = std::make_shared<StandardMaterial>();
    hot->albedo = Color(1.0f, 0.9f, 0.6f);
    hot->unshaded = true;
    hot->emission_enabled = true;
    hot->emission = hot->albedo;
    // Six times its own colour makes the box far brighter than white, which is what the glow
    // responds to.
    hot->emission_energy = 6.0f;
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(0.3f)), hot, Vec3(2.0f, 1.5f, 4));
    const glm::ivec2 spot = scene.pixel_of(Vec3(2.0f, 1.5f, 4.15f));
    // At this distance one unit covers about 20 pixels, so the box is some 6 pixels high and a
    // point 8 below its centre is clear of it. Any change there comes from light that has spread.
    const glm::ivec2 beside = spot + glm::ivec2(0, 8);  // on the grey horizon just below the box
    const glm::ivec2 far_off = scene.pixel_of(Vec3(-4.0f, 1.5f, 4.0f));
    // The frame without glow comes first and is the reference for both spots.
    scene.env->glow.enabled = false;
    draw(scene.root.get());
    const Rgb plain_beside = at(beside), plain_far = at(far_off);
    scene.env->glow.enabled = true;
    draw(scene.root.get());
    save("glow.png");
    EXPECT_GT(at(beside).luma(), plain_beside.luma() + 6) << "the bright box lights the air around it";
    EXPECT_LT(at(far_off).distance(plain_far), 9) << "far from it the picture stays";
}

TEST_F(RenderFrame, AntiAliasingSoftensEdgesAndDitherOnlyGrains) {
    TestScene scene;
    // Draws the same scene with the two switches set and returns a copy, so several versions can
    // be held side by side.
    auto frame = [&](bool fxaa, bool deband) {
        renderer.set_options({fxaa, deband, true});
        return draw(scene.root.get());
    };
    const std::vector<uint8_t> plain = frame(false, false);
    save("plain.png");
    // Reads the plain frame, not the latest one, because edges are judged before any smoothing.
    auto luma = [&](int x, int y) {
        const uint8_t* p = &plain[(static_cast<size_t>(y) * W + x) * 4];
        return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
    };
    // FXAA touches only pixels on an edge of the plain frame.
    const std::vector<uint8_t> smoothed = frame(true, false);
    save("fxaa.png");
    int softened = 0;
    // The outermost pixels are left out, since the four neighbours of each pixel are read below.
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            const size_t i = (static_cast<size_t>(y) * W + x) * 4;
            const int d = std::abs(smoothed[i] - plain[i]) + std::abs(smoothed[i + 1] - plain[i + 1]) +
                          std::abs(smoothed[i + 2] - plain[i + 2]);
            if (d <= 6) continue;
            ++softened;
            // Contrast in the plain frame over the pixel and its four direct neighbours. A
            // smoothed pixel must have more than 6 steps of it; a flat area that changed would
            // mean the filter blurs the picture.
            const auto [lo, hi] =
                std::minmax({luma(x, y), luma(x - 1, y), luma(x + 1, y), luma(x, y - 1), luma(x, y + 1)});
            EXPECT_GT(hi - lo, 6) << "a flat pixel changed at " << x << "," << y;
        }
    EXPECT_GT(softened, 30) << "the box and gate edges are smoothed";

    // Dither: a grain of at most one step on most pixels, with or without FXAA.
    for (bool fxaa : {false, true}) {
        SCOPED_TRACE(fxaa ? "after FXAA" : "in the tone map");
        // The base frame has the same FXAA setting as the grained one, so the dither is the only
        // difference between them.
        const std::vector<uint8_t> base = fxaa ? smoothed : plain;
        const std::vector<uint8_t> grained = frame(fxaa, true);
        int moved = 0, most = 0;
        for (size_t i = 0; i < base.size(); ++i) {
            if (i % 4 == 3) continue;
            const int d = std::abs(grained[i] - base[i]);
            // Counts colour bytes, not pixels: the limit is 28,800 out of 172,800.
            moved += d > 0;
            most = std::max(most, d);
        }
        EXPECT_GT(moved, W * H / 2) << "the grain covers the picture";
        EXPECT_LE(most, 2) << "and never shows as noise";
    }
}

TEST_F(RenderFrame, AmbientOcclusionDarkensCornersNotOpenGround) {
    TestScene scene;
    scene.sun->shadow_enabled = false;
    // The shadow is off and the sun nearly so, so that the wall's foot cannot be dark for any
    // reason other than occlusion.
    scene.sun->energy = 0.1f;  // sky light alone: occlusion dims only that
    scene.env->ssao = {true, 1.2f, 1.8f};
    // A wall standing on the ground: the ground at its foot gets less sky.
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(4.0f, 2.0f, 0.4f)), matte(Color(0.6f, 0.6f, 0.6f)),
             Vec3(-2.0f, 1.0f, 2.0f));
    // The wall is 0.4 thick and its front is at z = 2.2, so this spot is 0.25 in front of it. The
    // open spot is several units away from the wall.
    const glm::ivec2 foot = scene.pixel_of(Vec3(-2.0f, 0.0f, 2.45f));
    const glm::ivec2 open = scene.pixel_of(Vec3(4.0f, 0.0f, 6.0f));
    draw(scene.root.get());
    save("ssao.png");
    // Both samples are taken with occlusion on; the next draw replaces the frame, and the same two
    // spots are read again without it.
    const Rgb with_ao = at(foot), open_ao = at(open);
    scene.env->ssao.enabled = false;
    draw(scene.root.get());
    EXPECT_LT(with_ao.luma() + 6, at(foot).luma()) << "the corner darkens";
    EXPECT_LT(open_ao.distance(at(open)), 10) << "open ground keeps its light";
}

// Needs a window but no renderer, so it stands outside the fixture and repeats its check for a
// context.
TEST(Window, VsyncSwitchesTheSwapInterval) {
    Window* window = render_test_window();
    if (!window) GTEST_SKIP() << "no headless GL context";
    window->set_vsync(false);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    window->set_vsync(true);
    // An interval that stays 0 after the request means that vertical sync is not to be had here,
    // which is no failure of the window.
    if (SDL_GL_GetSwapInterval() == 0) GTEST_SKIP() << "this display has no vertical sync";
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    window->set_vsync(false);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}
TEST_F(RenderFrame, TheFirstFrameAtASizeIsTheSameAsTheNext) {
    // Targets made on the first frame (and after a resize) must not change what that frame shows.
    TestScene scene;
    // The second size makes the renderer change its own targets while the framebuffer keeps its
    // full size; only the part that was drawn is read back.
    for (const glm::ivec2 size : {glm::ivec2(W, H), glm::ivec2(W / 2, H / 2)}) {
        SCOPED_TRACE(size.x);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 2; ++i) {
            renderer.render(scene.root.get(), size.x, size.y, 1.0 / 60.0, target.framebuffer());
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            frames.push_back(FrameCapture::read_pixels(size.x, size.y));
        }
        // Compares every byte with no tolerance. Nothing in the scene moves, so the 1/60 s between
        // the frames must not show.
        EXPECT_TRUE(frames[0] == frames[1]);
    }
}

TEST_F(RenderFrame, AlphaScissorAndHashCutSurfacesWithoutBlending) {
    // A quad whose picture is clear on its left half; with hash, an even half alpha all over.
    auto img = std::make_shared<Image>();
    img->width = 8;
    img->height = 8;
    img->channels = 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img->pixels.insert(img->pixels.end(), {255, 0, 0, uint8_t(x < 4 ? 0 : 255)});
    const struct {
        const char* name;
        Transparency mode;
        float alpha;
    } cases[] = {{"scissor", Transparency::AlphaScissor, 1.0f}, {"hash", Transparency::AlphaHash, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.camera->set_transform(Transform3D::translated(Vec3(0, 1.5f, 12)));
        auto m = std::make_shared<StandardMaterial>();
        m->unshaded = true;
        m->fog_disabled = true;
        m->transparency = c.mode;
        m->albedo = Color(1, 0, 0, c.alpha);
        // The hash case goes without the picture and takes its alpha of 0.5 from the albedo.
        if (c.mode == Transparency::AlphaScissor) m->albedo_texture = std::make_shared<Texture>(img);
        // Linear filtering would mix the alpha of columns 3 and 4 and blur the place of the cut.
        m->texture_filter = TextureFilter::Nearest;
        add_mesh(scene.root.get(), PrimitiveMesh::quad(Vec2(4.0f)), m, Vec3(0, 1.5f, 4));
        draw(scene.root.get());
        save(std::string("alpha_") + c.name + ".png");
        const glm::ivec2 centre = scene.pixel_of(Vec3(0, 1.5f, 4));
        int red_left = 0, red_right = 0, total = 0;
        // Takes pairs of pixels to the left and right of the centre, 21 rows by 18 columns, which
        // is 378 pairs. The 2 pixels next to the middle on each side are left out, and the quad
        // reaches about 39 pixels to each side, so all samples lie on it.
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = 3; dx <= 20; ++dx) {
                const Rgb l = at(centre.x - dx, centre.y + dy), r = at(centre.x + dx, centre.y + dy);
                red_left += l.r > 200 && l.g < 60;
                red_right += r.r > 200 && r.g < 60;
                ++total;
            }
        if (c.mode == Transparency::AlphaScissor) {
            EXPECT_EQ(red_left, 0) << "the clear half is cut away";
            EXPECT_EQ(red_right, total) << "the solid half stays whole";
        } else {
            // 756 pixels are sampled, so between 189 and 567 of them must be red, a wide band
            // around the half that alpha 0.5 asks for. Blending would instead give a mixed colour
            // that does not count as red.
            EXPECT_GT(red_left + red_right, total * 2 / 4) << "about half the pixels stay";
            EXPECT_LT(red_left + red_right, total * 2 * 3 / 4);
        }
    }
}

TEST_F(RenderFrame, OmniLightsLightWhatTheyReachAndFogSparesNoFogMaterials) {
    TestScene scene;
    // With the sun out and little ambient light, the lamps are what lights the ground.
    scene.sun->energy = 0.0f;
    scene.env->ambient.energy = 0.05f;
    // About three and a half times as dense as in the standard scene, so boxes some 44 units away
    // are clearly fogged.
    scene.env->fog.density = 0.9f / 40.0f;
    scene.camera->set_transform(Transform3D(Mat3(1.0f), Vec3(0, 6, 14)).looking_at(Vec3(0, 0, 4)));
    // The scene's two lamps stand at x = -3 and 3, z = 7, range 6.
    const glm::ivec2 under_lamp = scene.pixel_of(Vec3(3.0f, 0, 7.0f));
    // About 8.6 units from each lamp, past their range of 6.
    const glm::ivec2 out_of_range = scene.pixel_of(Vec3(0.0f, 0, -1.0f));
    auto bright = std::make_shared<StandardMaterial>();
    bright->albedo = Color(1.0f, 0.1f, 0.9f);
    bright->unshaded = true;
    // A copy that differs in the fog switch alone, so any difference between the two boxes comes
    // from the fog.
    auto clear = std::make_shared<StandardMaterial>(*bright);
    clear->fog_disabled = true;
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(1.0f)), bright, Vec3(-4.0f, 0.5f, -30.0f));
    add_mesh(scene.root.get(), PrimitiveMesh::box(Vec3(1.0f)), clear, Vec3(4.0f, 0.5f, -30.0f));
    draw(scene.root.get());
    save("lamps.png");
    const Rgb lit = at(under_lamp), beyond = at(out_of_range);
    const Rgb fogged = at(scene.pixel_of(Vec3(-4.0f, 0.5f, -29.5f)));
    const Rgb kept = at(scene.pixel_of(Vec3(4.0f, 0.5f, -29.5f)));
    // Goes through the scene's nodes and puts out each omni light. The frame drawn afterwards is
    // the dark reference for both ground spots; the colours of the two boxes were read before it.
    for (const auto& n : scene.root->children())
        if (auto* lamp = dynamic_cast<OmniLight3D*>(n.get())) lamp->energy = 0.0f;
    draw(scene.root.get());
    EXPECT_GT(lit.luma(), at(under_lamp).luma() + 40) << "the ground under a lamp is lit";
    EXPECT_LT(beyond.distance(at(out_of_range)), 4) << "past its range a lamp adds nothing";
    EXPECT_GT(kept.r, 200) << "a no-fog material keeps its colour in fog";
    EXPECT_LT(kept.g, 80);
    EXPECT_GT(fogged.g, kept.g + 60) << "a fogged one takes the fog colour";
}

TEST_F(RenderFrame, ScreenEffectsReadABlurredCopyOnlyWhenAskedForMipmaps) {
    TestScene scene;
    Canvas canvas;
    canvas.begin_layer(1);
    canvas.draw_rect(Rect2(0, 0, W, H), Color(0, 0, 0));
    // Stripes of 4 white and 4 black pixels, so the pattern repeats every 8.
    for (int x = 0; x < W; x += 8) canvas.draw_rect(Rect2(x, 0, 4, H), Color(1, 1, 1));
    auto* fx = scene.root->emplace_child<ScreenEffect>("blur");
    fx->order = 2;
    // Mip level 3 is an eighth of the size, so each of its texels averages 8 pixels across, one
    // full period of the stripes, and should come out grey. Without mipmaps the sharp image is all
    // there is to read.
    fx->code = "void main() { COLOR = vec4(textureLod(SCREEN_TEXTURE, uv, 3.0).rgb, 1.0); }";
    for (bool mipmaps : {false, true}) {
        SCOPED_TRACE(mipmaps ? "with mipmaps" : "without");
        fx->mipmaps = mipmaps;
        draw(scene.root.get(), &canvas);
        int lo = 255, hi = 0;
        // Columns 40 to 55 cover two whole periods, so black and white are both among them if the
        // stripes are still there.
        for (int x = 40; x < 56; ++x) {
            lo = std::min(lo, at(x, H / 2).luma());
            hi = std::max(hi, at(x, H / 2).luma());
        }
        if (mipmaps)
            EXPECT_LT(hi - lo, 60) << "stripes four pixels wide blur together";
        else
            EXPECT_GT(hi - lo, 150) << "the sharp copy keeps the stripes";
    }
}

// Fixtures hold renderers that a test without GL skips before starting: they must go without a context.
TEST(Renderer, ThatNeverStartedNeedsNoContextToGo) {
    // init() is not called, so the destructor must manage without any GL objects. This is a plain
    // TEST that asks for no window, and reaching the end is the whole check.
    auto renderer = std::make_unique<Renderer>();
    renderer.reset();
    SUCCEED();
}
