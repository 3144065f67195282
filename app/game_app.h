#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/os/frame_pacer.h"
#include "engine/os/window.h"
#include "engine/render/canvas.h"
#include "engine/ui/ui_manager.h"

namespace kestro {

class Main;
class ProgramWarmer;
class Renderer;

// The game as the executable runs it: the window, the global services, the root and the frame loop.
// The start-up benchmarks run the same object, so they time what the player waits for.
class GameApp {
public:
    GameApp();
    ~GameApp();

    // The window (none when headless), the services in the top level ahead of the root, the renderer
    // with the render settings of this run, then the root. False when there is no window to draw into.
    bool open(bool headless);
    // One pass of the loop: input, the tree, the interface, the drawn and shown frame. False once the
    // window was closed or the game asked to quit.
    bool frame();

    Main* main() const { return _main; }
    const Renderer* renderer() const { return _renderer.get(); }
    // Frames drawn and shown (a frame that looks like the last one is neither).
    int64_t frames_shown() const { return _frames_shown; }
    // True once the programs of the first flight were linked in the background and handed over
    // (or when there is nothing to link them with).
    bool programs_warm() const;
    SceneTree& tree() { return _tree; }

private:
    void _open_renderer();
    void _draw(int width, int height, double dt);
    void _warm_programs();
    void _set_vsync(bool on);
    void _rest(int64_t rest_us);
    bool _looks_as_shown(int width, int height);

    Window _window;
    FramePacer _pacer;
    SceneTree _tree;
    UIManager _ui{&_tree};
    Canvas _canvas;
    // The drawing on screen now, and the size it was drawn at: a frame that would look the same is
    // not drawn again.
    Canvas _shown;
    int _shown_w = 0, _shown_h = 0;
    // Released before the window closes: its GL objects need the context.
    std::unique_ptr<Renderer> _renderer;
    // Stopped before the renderer goes: its results land in the renderer's cache.
    std::unique_ptr<ProgramWarmer> _warmer;
    bool _warm_up_due = false;
    Main* _main = nullptr;
    int64_t _last_us = 0;
    int64_t _frames_shown = 0;
};

}  // namespace kestro
