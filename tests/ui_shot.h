#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "tests/render_gl_context.h"
#include "tests/ui_fixture.h"

namespace kestro::test {

// A screen drawn by the real renderer into an offscreen target, read back as RGBA rows and saved as a
// PNG (into $KESTRO_RENDER_SHOTS when set).
struct OverlayShot {
    int w, h;
    bool ok = false;
    Renderer renderer;
    RenderTarget target;
    std::vector<uint8_t> pixels;

    OverlayShot(int width, int height) : w(width), h(height) {
        if (!render_test_window()) return;
        ok = renderer.init() && target.create(w, h, GL_RGBA8, true);
    }
    // `settle` runs the screen's frames once the window has the shot's size.
    void take(UIFixture& ui, const std::function<void()>& settle, const std::filesystem::path& fallback_dir,
              const std::string& name) {
        ui.ui.set_window_size({float(w), float(h)});
        settle();
        ui.canvas.set_scale(ui.ui.scale());
        ui.frame();
        target.bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer.draw_overlays(&ui.canvas, w, h, target.framebuffer());
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        pixels = FrameCapture::read_pixels(w, h);
        const char* dir = std::getenv("KESTRO_RENDER_SHOTS");
        FrameCapture::save_png(((dir ? std::filesystem::path(dir) : fallback_dir) / name).string(), w, h,
                               pixels);
    }
    Vec3 at(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return Vec3(p[0], p[1], p[2]) / 255.0f;
    }
    // Share of the pixels of a region close to a colour.
    float share_near(Rect2 r, const Color& c, float tol = 0.06f) const {
        int hits = 0, all = 0;
        for (int y = int(r.pos.y); y < int(r.end().y); ++y)
            for (int x = int(r.pos.x); x < int(r.end().x); ++x, ++all)
                hits += glm::distance(at(x, y), Vec3(c.r, c.g, c.b)) < tol;
        return all ? float(hits) / float(all) : 0.0f;
    }
};

}  // namespace kestro::test
