#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/render/canvas.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/label_3d.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_layer.h"
#include "render_gl_context.h"
#include "scripts/drone.h"
#include "scripts/freestyle.h"
#include "scripts/gate_line.h"
#include "scripts/ghost_lap.h"
#include "scripts/hud.h"
#include "scripts/race_demo.h"
#include "scripts/track_editor.h"
#include "scripts/track_kit.h"
#include "scripts/ui_kit.h"
#include "tests/game_fixture.h"
#include "tests/trainer_course.h"
#include "tests/window_frame.h"

using namespace kestro;

namespace {

constexpr int W = 1280, H = 720;

// A flight drawn headless through the renderer and the interface, as the window shows it, over any of
// the game fixtures. KESTRO_RENDER_SHOTS keeps each frame for a look.
template <class Base>
struct ShotsOver : Base {
    template <class... A>
    explicit ShotsOver(A&&... args) : Base(std::forward<A>(args)...) {
        ok = render_test_window() && renderer.init() && target.create(W, H, GL_RGBA8, false);
        this->settings->setv("camera.shake", false);
        this->settings->setv("control.auto_arm", false);
        this->settings->setv("video.mode", "clean");
    }
    std::vector<uint8_t> draw(const char* name, int frames_before = 1) {
        this->frames(frames_before);
        std::vector<uint8_t> px = test::window_frame(this->tree, this->ui, renderer, target, W, H);
        if (const char* keep = std::getenv("KESTRO_RENDER_SHOTS"))
            FrameCapture::save_png(std::string(keep) + "/" + name, W, H, px);
        return px;
    }
    bool ok = false;
    Renderer renderer;
    RenderTarget target;
};

struct Shots : ShotsOver<test::GameFixture> {
    Shots() : ShotsOver("kestro_play_shots") {}
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The median of each channel where two frames differ clearly: what the thing hidden in one covered.
Rgb median_where_differs(const std::vector<uint8_t>& with, const std::vector<uint8_t>& without, size_t* count,
                         int x0 = 0, int y0 = 0, int x1 = W, int y1 = H) {
    std::vector<int> ch[3];
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = 4 * (size_t(y) * W + x);
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(with[i + c] - without[i + c]);
            if (d <= 60) continue;
            for (int c = 0; c < 3; ++c) ch[c].push_back(with[i + c]);
        }
    }
    *count = ch[0].size();
    Rgb out;
    double* dst[3] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; ++c) {
        if (ch[c].empty()) continue;
        std::nth_element(ch[c].begin(), ch[c].begin() + ch[c].size() / 2, ch[c].end());
        *dst[c] = ch[c][ch[c].size() / 2];
    }
    return out;
}

double mean_brightness(const std::vector<uint8_t>& px, int y0, int y1) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = 4 * (size_t(y) * W + x);
            sum += (px[i] + px[i + 1] + px[i + 2]) / 3.0;
        }
    return sum / (double(y1 - y0) * W);
}

}  // namespace

// A race on the hangar with the best lap's ghost a few metres ahead of the pilot, its label and the
// split delta, through the chase camera.
TEST(GhostLap, RaceWithTheGhostOnScreen) {
    Shots s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    s.settings->setv("camera.view", "chase");
    s.main->start_flight(0, false);
    Drone* pilot = s.main->drone;
    pilot->set_physics_process(false);
    const Vec3 at(pilot->pos());
    const Vec3 ahead = Quat(pilot->rot_q()) * Vec3(0, 0, -1);
    GhostLap* ghost = s.main->ghost;
    ghost->use_key("map_0");
    ghost->best.clear();
    for (int i = 0; i < 3; ++i) {
        const Vec3 p = at + ahead * (1.6f + 4.0f * i) + Vec3(0, 0.5f, 0);
        const auto q = pilot->rot_q();
        ghost->best.insert(ghost->best.end(),
                           {float(i), p.x, p.y, p.z, float(q.x), float(q.y), float(q.z), float(q.w), 0.55f});
    }
    ghost->best_gates = {4.0f};
    ghost->best_time = 12.34;
    ghost->lap_started();
    ghost->gate(3.58);  // ahead by 0.42 s
    s.frames(60);       // the chase camera settles; the race step flies the ghost at lap time 0
    const std::vector<uint8_t> with = s.draw("ghost_race.png");
    ASSERT_TRUE(ghost->ghost_drone()->is_visible());
    EXPECT_EQ(ghost->delta_label()->text(), "−0.42");
    EXPECT_EQ(ghost->label()->text, "ПРИЗРАК  12.34");

    // The ghost drone alone: see-through cyan over the hall.
    ghost->ghost_drone()->set_visible(false);
    ghost->label()->set_visible(false);
    ghost->delta_label()->set_visible(false);
    const std::vector<uint8_t> without = s.draw("ghost_race_without.png", 0);
    size_t body_px = 0;
    const Rgb body = median_where_differs(with, without, &body_px, 0, 240, W, H);
    EXPECT_GT(body_px, 400u) << "the ghost drone covers part of the view";
    EXPECT_GT(body.b, body.r + 40.0) << "cyan, not the pilot's dark frame";
    EXPECT_GT(body.g, body.r + 40.0);
    // The delta line: UIKit's OK green (the pilot is ahead) in its black outline, 140..190 px below the top.
    int green = 0;
    for (int y = 140; y < 190; ++y)
        for (int x = 440; x < 840; ++x) {
            const uint8_t* p = &with[4 * (size_t(y) * W + x)];
            if (p[1] > 200 && p[1] > p[0] + 60 && p[1] > p[2] + 40) ++green;
        }
    EXPECT_GT(green, 300);
    // The label over the ghost, seen through everything, a readable size wherever the ghost is.
    size_t label_px = 0;
    median_where_differs(with, without, &label_px, 0, 0, W, 240);
    EXPECT_GT(label_px, 600u);
}

// The demo a few seconds in: its camera behind the drone, the line ahead and the overlay's dark band.
TEST(RaceDemo, DemoOnScreen) {
    Shots s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    s.main->start_flight(0);
    ASSERT_NE(s.main->race_demo, nullptr);
    s.frames(150);
    RaceDemo* demo = s.main->race_demo;
    ASSERT_NE(demo, nullptr);
    EXPECT_GT(demo->s(), 20.0f);
    const std::vector<uint8_t> with = s.draw("race_demo.png");
    EXPECT_EQ(Camera3D::find_current(s.main->world), demo->camera());

    demo->ribbon()->set_visible(false);
    const std::vector<uint8_t> without = s.draw("race_demo_no_ribbon.png", 0);
    size_t ribbon_px = 0;
    const Rgb ribbon = median_where_differs(with, without, &ribbon_px, 0, 64, W, H);
    EXPECT_GT(ribbon_px, 200u) << "the line ahead is drawn";
    EXPECT_GT(ribbon.b, ribbon.r + 50.0) << "light cyan";
    EXPECT_GT(ribbon.g, ribbon.r + 50.0);
    // The band across the top darkens what lies under it.
    EXPECT_LT(mean_brightness(with, 0, 64), mean_brightness(with, 70, 140) * 0.8);
}

namespace {

// Share of the pixels of a region near a colour (channels 0..255 within tol).
double share_near(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, const Color& c,
                  int tol = 40) {
    int hits = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &px[4 * (size_t(y) * W + x)];
            hits += std::abs(p[0] - c.r * 255) < tol && std::abs(p[1] - c.g * 255) < tol &&
                    std::abs(p[2] - c.b * 255) < tol;
        }
    return double(hits) / (double(x1 - x0) * (y1 - y0));
}

}  // namespace

// A freestyle run in the air over the hangar: the score and clock top right, a combo of three tricks in
// the feed above the bottom centre; then the session's end with its panel.
TEST(Freestyle, RunWithTheFeedOnScreen) {
    Shots s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    s.settings->setv("ui.race_demo", false);
    s.main->start_freestyle(0);
    Drone* d = s.main->drone;
    d->set_physics_process(false);
    d->set_pos(d->pos() + DVec3(0, 2.5, 0));
    d->armed = true;
    d->phys.on_ground = false;
    d->_sync_transform();
    Freestyle* fs = s.main->freestyle;
    s.frames(2);
    ASSERT_TRUE(fs->running());
    fs->score = 1840;
    for (auto [label, pts] : {std::pair{"БОЧКА", 100}, {"БЭКФЛИП", 120}, {"ГЭП", 250}})
        fs->_trick(label, pts);
    const std::vector<uint8_t> run = s.draw("freestyle_run.png");
    // The feed's amber lines in their dark outline, above the bottom centre.
    EXPECT_GT(share_near(run, 440, 500, 840, 660, UIKit::C_AMBER_HI), 0.02);
    EXPECT_GT(share_near(run, 900, 20, 1260, 200, UIKit::C_TEXT), 0.01) << "the score and the clock";
    EXPECT_FALSE(fs->result_shown());

    fs->set_clock(0.01);
    const std::vector<uint8_t> end = s.draw("freestyle_end.png", 2);
    ASSERT_TRUE(fs->over());
    EXPECT_TRUE(fs->result_shown());
    EXPECT_GT(share_near(end, 400, 260, 880, 460, UIKit::C_TEXT), 0.01) << "the result panel's lines";
    const auto* panel_layer = dynamic_cast<const UILayer*>(fs->find_child("FreestyleResult"));
    ASSERT_NE(panel_layer, nullptr);
    EXPECT_GT(panel_layer->order(), HUD::LAYER) << "the display's crosshair stays under the panel";
}

// Each lesson's panel top left and the two stick boxes bottom centre, the sticks held somewhere.
TEST(Trainer, EachLessonsOverlayOnScreen) {
    ShotsOver<test::TrainerCourse> s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    for (int i = 0; i < Trainer::LESSON_COUNT; ++i) {
        if (i > 0) {
            s.fly_lesson(i - 1);
            s.run_for(Trainer::SUCCESS_PAUSE + 0.1);
        }
        s.d->sticks = {0.6, -0.4, 0.3, 0.7};
        const std::string name = "trainer_lesson_" + std::to_string(i + 1) + ".png";
        const std::vector<uint8_t> px = s.draw(name.c_str());
        ASSERT_EQ(s.trainer->lesson(), i);
        EXPECT_GT(share_near(px, 30, 110, 430, 200, UIKit::C_AMBER_HI), 0.01) << "the title, " << name;
        // The amber stick dots within the boxes at the bottom centre.
        EXPECT_GT(share_near(px, 540, 560, 740, 700, UIKit::C_AMBER_HI), 0.002) << name;
    }
}

namespace {

// The hangar's user track: a start pad, a frame on the ground, two rings and a cone.
Json shot_track() {
    return {{"items",
             {{{"t", "start"}, {"p", {0, 0, 4}}, {"y", PI}},
              {{"t", "arch"}, {"p", {0, 1.75, -14}}, {"y", PI}},
              {{"t", "ring"}, {"p", {-6, 4.5, -34}}, {"y", PI + 0.3}},
              {{"t", "ring_l"}, {"p", {6, 6, -56}}, {"y", PI - 0.4}},
              {{"t", "cone"}, {"p", {2.5, 0, -8}}, {"y", 0}}}}};
}

// What the track's holders add to a frame: drawn with and without them.
Rgb items_colour(Shots& s, const std::vector<uint8_t>& with, size_t* count, const char* name) {
    std::vector<Node3D*> holders = s.main->map_node->find_all_by_tag("track_item");
    for (Node3D* h : holders) h->set_visible(false);
    const std::vector<uint8_t> without = s.draw(name, 0);
    for (Node3D* h : holders) h->set_visible(true);
    return median_where_differs(with, without, count);
}

}  // namespace

// The editor over the hangar with a track: the orange gates, their labels, the path ribbon in light
// cyan and the overlay's panels, crosshair and help line.
TEST(TrackEditor, EditorWithATrackOnScreen) {
    Shots s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    Json track = shot_track();
    ASSERT_TRUE(TrackKit::save_track(0, track));
    s.main->start_editor(0);
    s.frames(2);
    TrackEditor* ed = s.main->editor;
    ASSERT_NE(ed, nullptr);
    ASSERT_EQ(ed->items.size(), 5u);
    ed->camera()->set_position(Vec3(14, 12, 12));
    ed->heading = 0.35f;
    ed->pitch = -0.3f;
    ed->_select(1);
    const std::vector<uint8_t> with = s.draw("track_editor.png", 2);
    EXPECT_EQ(ed->status(), "Ворот: 3   ·   предметов: 1");

    size_t item_px = 0;
    const Rgb items = items_colour(s, with, &item_px, "track_editor_no_items.png");
    EXPECT_GT(item_px, 1500u) << "the gates and the pad show";
    EXPECT_GT(items.r, items.b + 60.0) << "orange gates";
    ed->ribbon()->set_visible(false);
    const std::vector<uint8_t> no_ribbon = s.draw("track_editor_no_ribbon.png", 0);
    size_t ribbon_px = 0;
    const Rgb ribbon = median_where_differs(with, no_ribbon, &ribbon_px, 320, 0, W, H);
    EXPECT_GT(ribbon_px, 300u) << "the path from the start through every gate";
    EXPECT_GT(ribbon.b, ribbon.r + 40.0) << "light cyan";
    // The chosen palette row in the theme's amber.
    EXPECT_GT(share_near(with, 60, 272, 260, 306, UIKit::C_AMBER, 50), 0.5);
}

// A test flight of the same track from the editor: the first gate glows cyan, the others orange.
TEST(TrackEditor, FlightOnAUserTrackOnScreen) {
    Shots s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    s.settings->setv("camera.view", "chase");
    Json track = shot_track();
    ASSERT_TRUE(TrackKit::save_track(0, track));
    s.main->start_custom_flight(0, true);
    ASSERT_EQ(s.main->play_mode, PlayModes::CUSTOM);
    ASSERT_EQ(s.main->map_meta.gates.size(), 3u);
    s.main->drone->set_physics_process(false);
    s.frames(60);
    const std::vector<uint8_t> with = s.draw("track_flight.png");
    size_t item_px = 0;
    const Rgb items = items_colour(s, with, &item_px, "track_flight_no_items.png");
    EXPECT_GT(item_px, 1500u);
    // The next gate, the arch ahead of the pad, in the next-gate cyan.
    s.main->map_meta.gate_nodes[0]->set_visible(false);
    const std::vector<uint8_t> no_next = s.draw("track_flight_no_next.png", 0);
    s.main->map_meta.gate_nodes[0]->set_visible(true);
    size_t next_px = 0;
    const Rgb next = median_where_differs(with, no_next, &next_px);
    EXPECT_GT(next_px, 800u);
    EXPECT_GT(next.b, next.r + 60.0) << "cyan";
    EXPECT_GT(items.r, items.b) << "the other gates and the pad in orange";
}
