#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/render/canvas.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/screen_effect.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/controls.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/settings.h"
#include "scripts/video_fx.h"
#include "tests/render_gl_context.h"
#include "tests/window_frame.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {

// A hangar flight drawn by the real renderer at the reference size, the drone standing still and the
// camera steady, so two frames differ only where the display or the video link differs. Shots go to
// $KESTRO_RENDER_SHOTS when set, else into the test's own folder.
struct FlightShots {
    static constexpr int W = 1280, H = 720;
    fs::path dir;
    SceneTree tree;
    UIManager ui{&tree};
    Settings* settings = nullptr;
    Main* main = nullptr;
    Renderer renderer;
    RenderTarget target;
    bool ok = false;

    FlightShots() : dir(fs::temp_directory_path() / ("kestro_osd_shots_" + std::to_string(::getpid()))) {
        if (!render_test_window()) return;
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        // An empty asset folder: the generated content (the hangar's hall above all) would change the
        // picture the effects are measured against.
        setenv("KESTRO_DATA", (dir / "data").c_str(), 1);
        Paths::reload();
        settings = tree.root()->emplace_child<Settings>();
        tree.root()->emplace_child<Controls>();
        tree.root()->emplace_child<AudioSys>();
        main = tree.root()->emplace_child<Main>();
        settings->setv("camera.shake", false);
        settings->setv("ui.race_demo", false);  // the display and the link, not the demo's overlay
        settings->setv("control.auto_arm", false);
        settings->setv("drone.wind", 4.0);
        main->start_flight(0);
        ui.set_window_size(Vec2(W, H));
        ok = renderer.init() && target.create(W, H, GL_RGBA8, false);
    }
    ~FlightShots() {
        if (dir.empty()) return;
        unsetenv("KESTRO_DATA");
        Paths::reload();
        fs::remove_all(dir);
    }
    std::vector<uint8_t> shot(const std::string& name) {
        for (int i = 0; i < 3; ++i) tree.frame(1.0 / 60.0);
        std::vector<uint8_t> px = test::window_frame(tree, ui, renderer, target, W, H);
        const char* keep = std::getenv("KESTRO_RENDER_SHOTS");
        FrameCapture::save_png(((keep ? fs::path(keep) : dir) / name).string(), W, H, px);
        return px;
    }
};

// Pixels inside r (top-down rows) that differ from the other frame.
int changed_in(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const Rect2& r) {
    int n = 0;
    for (int y = std::max(0, int(r.pos.y)); y < std::min(FlightShots::H, int(r.end().y)); ++y)
        for (int x = std::max(0, int(r.pos.x)); x < std::min(FlightShots::W, int(r.end().x)); ++x) {
            const size_t i = (size_t(y) * FlightShots::W + size_t(x)) * 4;
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24;
        }
    return n;
}

struct Stats {
    double brightness = 0.0;  // mean of r, g, b in 0..1
    double saturation = 0.0;  // mean of max - min channel
};

Stats stats(const std::vector<uint8_t>& px) {
    Stats s;
    const size_t n = px.size() / 4;
    for (size_t i = 0; i < px.size(); i += 4) {
        const int r = px[i], g = px[i + 1], b = px[i + 2];
        s.brightness += (r + g + b) / (3.0 * 255.0);
        s.saturation += (std::max({r, g, b}) - std::min({r, g, b})) / 255.0;
    }
    s.brightness /= double(n);
    s.saturation /= double(n);
    return s;
}

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); i += 4)
        sum +=
            (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2])) / 765.0;
    return sum / double(a.size() / 4);
}

}  // namespace

TEST(HUD, ScreenshotsOfAFlightInEachPreset) {
    FlightShots f;
    if (!f.ok) GTEST_SKIP() << "no headless GL context";
    f.settings->setv("video.mode", "clean");
    f.main->video_fx->override_q = 0.62f;
    f.main->map_meta.gates = {{{0, 2, -20}, {0, 0, -1}, 3.0f}};
    f.main->restart();
    f.main->drone->phys.motor_temp[2] = 92.0;
    f.main->hud->set_visible(false);
    const std::vector<uint8_t> bare = f.shot("osd_none.png");
    f.main->hud->set_visible(true);
    for (const HUD::Preset& p : HUD::PRESETS) {
        f.settings->setv("osd.preset", p.id);
        const std::vector<uint8_t> px = f.shot(std::string("osd_") + p.id + ".png");
        for (const HUD::Item& row : HUD::ITEMS) {
            const bool on = std::string(row.letters).find(p.letter) != std::string::npos;
            const Control* c = f.main->hud->element(row.id);
            // The horizon draws about its origin; every other item inside its own rect.
            const Rect2 r = std::string(row.id) == "horizon"
                                ? Rect2(c->global_position() - Vec2(140.0f), Vec2(280.0f))
                                : c->global_rect();
            EXPECT_EQ(c->is_visible(), on) << p.id << " " << row.id;
            if (on) EXPECT_GT(changed_in(px, bare, r), 10) << p.id << " " << row.id;
        }
    }
}

TEST(VideoFx, ScreenshotsAtFullHalfAndLostQuality) {
    FlightShots f;
    if (!f.ok) GTEST_SKIP() << "no headless GL context";
    f.main->hud->unbind();  // the picture alone
    f.settings->setv("video.mode", "clean");
    const std::vector<uint8_t> clean = f.shot("video_clean.png");
    const Stats base = stats(clean);
    struct Case {
        const char* mode;
        float q;
        const char* file;
    };
    const Case cases[] = {
        {"analog", 1.0f, "video_analog_full.png"},   {"analog", 0.5f, "video_analog_half.png"},
        {"analog", 0.0f, "video_analog_lost.png"},   {"digital", 1.0f, "video_digital_full.png"},
        {"digital", 0.5f, "video_digital_half.png"}, {"digital", 0.0f, "video_digital_lost.png"},
    };
    std::map<std::string, double> full_diff;  // per mode, at a good link
    for (const Case& c : cases) {
        f.settings->setv("video.mode", c.mode);
        f.main->video_fx->override_q = c.q;
        const std::vector<uint8_t> px = f.shot(c.file);
        const Stats s = stats(px);
        const double diff = mean_difference(px, clean);
        const bool analog = std::string(c.mode) == "analog";
        SCOPED_TRACE(c.file);
        EXPECT_EQ(f.main->video_fx->lost_label()->is_visible(), c.q == 0.0f);
        if (c.q == 1.0f) {
            // A good link: analog keeps a little snow, its scan lines and vignette; digital is clean.
            EXPECT_LT(diff, analog ? 0.12 : 0.01);
            EXPECT_GT(s.saturation, base.saturation * 0.8);
            full_diff[c.mode] = diff;
        } else if (c.q == 0.5f) {
            EXPECT_GT(diff, analog ? 0.08 : 0.003);
            EXPECT_GT(diff, full_diff[c.mode] * 1.2) << "a fair link is plainly worse than a good one";
            EXPECT_GT(s.saturation, base.saturation * 0.3) << "colour stays on a fair link";
        } else {
            // Lost: the colour is gone; analog fades under snow, digital goes grey and darker.
            EXPECT_LT(s.saturation, base.saturation * 0.15);
            EXPECT_LT(s.brightness, base.brightness * (analog ? 0.45 : 0.75));
        }
    }

    // The pause menu stands in front of a lost link: its amber title keeps its colour.
    f.settings->setv("video.mode", "analog");
    f.main->pause();
    const std::vector<uint8_t> paused = f.shot("video_pause_lost.png");
    int amber = 0;
    for (size_t i = 0; i < paused.size(); i += 4)
        amber += paused[i] > 230 && paused[i + 1] > 160 && paused[i + 1] < 215 && paused[i + 2] < 90;
    EXPECT_GT(amber, 300);
    EXPECT_TRUE(f.main->video_fx->effect()->visible) << "the link stays on behind the pause menu";
}
