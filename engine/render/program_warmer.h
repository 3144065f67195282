#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/render/renderer.h"

namespace kestro {

class SceneTree;
class SharedGLContext;

// Links surface programs on a thread of its own, in a context shared with the renderer's, while
// the main thread goes on drawing; each linked program goes back to the renderer's cache through
// the tree's deferred calls. A frame that needs a program not handed back yet builds it itself.
class ProgramWarmer {
public:
    ProgramWarmer(SceneTree& tree, Renderer& renderer, std::unique_ptr<SharedGLContext> context,
                  std::vector<Renderer::ProgramRecipe> recipes);
    // Waits for the program being linked, drops the rest; results not yet taken are dropped too.
    ~ProgramWarmer();
    ProgramWarmer(const ProgramWarmer&) = delete;
    ProgramWarmer& operator=(const ProgramWarmer&) = delete;

    // True once every recipe was linked (or failed) on the thread.
    bool finished() const { return _finished; }

private:
    void link_all();

    SceneTree& _tree;  // not owned
    std::unique_ptr<SharedGLContext> _context;
    std::vector<Renderer::ProgramRecipe> _recipes;
    // Results posted to the main thread hold only a weak hold on this, so none outlives the warmer.
    std::shared_ptr<Renderer*> _renderer;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _finished{false};
    std::thread _thread;
};

}  // namespace kestro
