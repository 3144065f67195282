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
    // True once the programs of the first flight were linked in the background and handed over
    // (or when there is nothing to link them with).
    bool programs_warm() const;
    SceneTree& tree() { return _tree; }

private:
    void _open_renderer();
    void _draw(int width, int height, double dt);
    void _warm_programs();
    void _set_vsync(bool on);
    void _pace();

    Window _window;
    FramePacer _pacer;
    SceneTree _tree;
    UIManager _ui{&_tree};
    Canvas _canvas;
    // Released before the window closes: its GL objects need the context.
    std::unique_ptr<Renderer> _renderer;
    // Stopped before the renderer goes: its results land in the renderer's cache.
    std::unique_ptr<ProgramWarmer> _warmer;
    bool _warm_up_due = false;
    Main* _main = nullptr;
    int64_t _last_us = 0;
};

}  // namespace kestro
