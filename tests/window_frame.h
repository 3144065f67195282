#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/canvas.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_manager.h"

namespace kestro::test {

// What the game's window shows of the tree: the 3-D view, then the interface and the screen effects
// over it, read back as RGBA rows from the top.
inline std::vector<uint8_t> window_frame(SceneTree& tree, UIManager& ui, Renderer& renderer,
                                         RenderTarget& target, int w, int h) {
    Canvas canvas;
    ui.layout();
    ui.draw(canvas);
    renderer.render(tree.root(), w, h, 1.0 / 60.0, target.framebuffer());
    renderer.draw_overlays(&canvas, w, h, target.framebuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    return FrameCapture::read_pixels(w, h);
}

}  // namespace kestro::test
