/*
 * Plays a synthetic flight back through the game's replay and checks the rendered pixels from each
 * camera. The fixture builds a scene tree with settings, controls, audio and the main scene, then
 * a renderer and an off-screen target. The test fills the main scene's recorder before it starts
 * the replay, freezes the replay at one moment and takes a picture per camera. Those pictures are
 * checked for interface colours at computed places, then compared in pairs.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/render/canvas.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/replay.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"
#include "tests/render_gl_context.h"
#include "tests/window_frame.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

constexpr int W = 1280, H = 720;
constexpr int HZ = 60;
constexpr int CRASH_FRAME = 420;

// A climb off the hangar's pad and on down the hall through its first ring at 6 m/s, with a crash
// flagged at 7 s, recorded as the root records it.
void record_flight(FlightRecorder& rec) {
    rec.clear();
    // 600 samples at 60 Hz run from 0 to about 9.98 s, so the crash at sample 420 leaves three
    // seconds of crashed samples after it.
    for (int i = 0; i < 600; ++i) {
        const float t = static_cast<float>(i) / HZ;
        FlightRecorder::Sample s;
        // The climb reaches its 3 m cap at t = 1.92 s. At the 3 s the test looks at, the position
        // is (0, 3, 24).
        s.pos = Vec3(0.0f, std::min(0.12f + 1.5f * t, 3.0f), 42.0f - 6.0f * t);
        s.rot = glm::angleAxis(-0.35f, Vec3(1, 0, 0));  // nose down, as it flies forward
        s.motors = {0.55f, 0.55f, 0.55f, 0.55f};
        s.armed = i >= 60;
        s.crashed = i >= CRASH_FRAME;  // to the end: a crash that is not yet reset stays in its take
        rec.push(s, HZ);
    }
}

// When there is no GL window the constructor returns early, leaving ok false and main null, so a
// test must check ok before using main. ui takes the address of tree, so tree has to be declared
// first.
struct Shots {
    fs::path dir;
    SceneTree tree;
    UIManager ui{&tree};
    Settings* settings = nullptr;
    Main* main = nullptr;
    Renderer renderer;
    RenderTarget target;
    bool ok = false;

    Shots() : dir(fs::temp_directory_path() / ("kestro_replay_shots_" + std::to_string(::getpid()))) {
        if (!render_test_window()) return;
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Set before Paths::reload() and before any node exists, so the nodes are created with the
        // scratch directory already in place.
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        Paths::reload();
        settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        settings->setv("camera.shake", false);
        settings->setv("control.auto_arm", false);
        settings->setv("ui.race_demo", false);
        main->start_flight(0);
        ui.set_window_size(Vec2(W, H));
        ok = renderer.init() && target.create(W, H, GL_RGBA8, false);
    }
    ~Shots() {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Steps the tree by `frames` ticks of 1/60 s, then draws once. The returned pixels come from
    // memory, not from the PNG. With KESTRO_RENDER_SHOTS set, the PNG goes to that directory
    // instead and outlives the fixture's cleanup.
    std::vector<uint8_t> shot(const std::string& name, int frames) {
        for (int i = 0; i < frames; ++i) tree.frame(1.0 / 60.0);
        std::vector<uint8_t> px = test::window_frame(tree, ui, renderer, target, W, H);
        const char* keep = std::getenv("KESTRO_RENDER_SHOTS");
        FrameCapture::save_png(((keep ? fs::path(keep) : dir) / name).string(), W, H, px);
        return px;
    }
};

// Pixels in r (top-down rows) within `tol` of colour c in every channel.
int count_colour(const std::vector<uint8_t>& px, const Rect2& r, const Color& c, int tol) {
    int n = 0;
    // The cast truncates: a channel of 0.32 becomes 81, which a tolerance of 40 widens to 41..121.
    const int want[3] = {int(c.r * 255), int(c.g * 255), int(c.b * 255)};
    for (int y = std::max(0, int(r.pos.y)); y < std::min(H, int(r.end().y)); ++y)
        for (int x = std::max(0, int(r.pos.x)); x < std::min(W, int(r.end().x)); ++x) {
            const size_t i = (size_t(y) * W + size_t(x)) * 4;
            bool near = true;
            for (int k = 0; k < 3; ++k) near = near && std::abs(px[i + k] - want[k]) <= tol;
            n += near;
        }
    return n;
}

// Average difference over rows from_y up to but not including to_y, ignoring alpha. Dividing by
// 765, three channels of 255, makes black against white count as 1. to_y must be greater than
// from_y.
double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int from_y, int to_y) {
    double sum = 0.0;
    for (size_t i = size_t(from_y) * W * 4; i < size_t(to_y) * W * 4; i += 4)
        sum +=
            (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2])) / 765.0;
    return sum / (double(to_y - from_y) * W);
}

}  // namespace

TEST(Replay, ScreenshotsOfEachCamera) {
    Shots s;
    if (!s.ok) GTEST_SKIP() << "no headless GL context";
    record_flight(s.main->recorder);
    s.main->start_replay();
    Replay* r = s.main->replay;
    ASSERT_NE(r, nullptr);
    // As a screenshot sequence does: a fixed moment, held still.
    r->t = 3.0;
    r->playing = false;
    std::vector<std::vector<uint8_t>> views;
    for (size_t c = 0; c < Replay::CAMS.size(); ++c) {
        while (r->cam() != static_cast<int>(c)) r->next_cam();
        const std::string name = "replay_cam" + std::to_string(c) + ".png";
        views.push_back(s.shot(name, 240));
        // Valid only until the next push_back, which may move the vector's elements.
        const std::vector<uint8_t>& px = views.back();
        SCOPED_TRACE(name);
        // The red title in the dark band, the amber share played and the crash mark on the bar.
        EXPECT_GT(count_colour(px, Rect2({0, 0}, {360, 56}), Color(1.0f, 0.32f, 0.28f), 40), 80);
        const Rect2 bar = r->seek_bar()->global_rect();
        const double span = r->length() - r->start();
        const float played = bar.size.x * float((r->t - r->start()) / span);
        // Asks for four amber pixels per played column on average.
        EXPECT_GT(count_colour(px, Rect2(bar.pos, {played, bar.size.y}), UIKit::C_AMBER, 30),
                  int(played * 4));
        const float mark = bar.pos.x + bar.size.x * float((CRASH_FRAME / double(HZ) - r->start()) / span);
        EXPECT_GE(
            count_colour(px, Rect2({mark - 3, bar.pos.y}, {6, bar.size.y}), Color(1.0f, 0.25f, 0.2f), 40),
            20);
    }
    // Every camera shows another picture of the hall.
    for (size_t a = 0; a < views.size(); ++a)
        for (size_t b = a + 1; b < views.size(); ++b)
            EXPECT_GT(mean_difference(views[a], views[b], 100, 560), 0.03) << a << " against " << b;
}
