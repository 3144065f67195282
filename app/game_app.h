#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/os/window.h"
#include "engine/render/canvas.h"
#include "engine/ui/ui_manager.h"

namespace kestro {

class Main;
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
    SceneTree& tree() { return _tree; }

private:
    void _open_renderer();
    void _draw(int width, int height, double dt);

    Window _window;
    SceneTree _tree;
    UIManager _ui{&_tree};
    Canvas _canvas;
    // Released before the window closes: its GL objects need the context.
    std::unique_ptr<Renderer> _renderer;
    Main* _main = nullptr;
    int64_t _last_us = 0;
};

}  // namespace kestro
