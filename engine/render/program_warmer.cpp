/*
 * Links shader programs on a worker thread and posts each result to the tree, whose queued call
 * hands it to the renderer under its key. The worker alone makes the shared context current and
 * releases it before ending.
 */
#include "engine/render/program_warmer.h"

#include "engine/core/scene_tree.h"
#include "engine/os/shared_gl_context.h"
#include "engine/render/shader_program.h"

namespace kestro {

ProgramWarmer::ProgramWarmer(SceneTree& tree, Renderer& renderer, std::unique_ptr<SharedGLContext> context,
                             std::vector<Renderer::ProgramRecipe> recipes)
    : _tree(tree),
      _context(std::move(context)),
      _recipes(std::move(recipes)),
      _renderer(std::make_shared<Renderer*>(&renderer)) {
    // Started last, once the members link_all() reads are built.
    _thread = std::thread([this] { link_all(); });
}

ProgramWarmer::~ProgramWarmer() {
    _stop = true;
    _thread.join();
}

void ProgramWarmer::link_all() {
    if (_context && _context->make_current()) {
        std::weak_ptr<Renderer*> target = _renderer;
        for (const auto& r : _recipes) {
            if (_stop) break;
            std::string error;
            const GLuint id = ShaderProgram::link(r.vertex, r.fragment, r.defines, error);
            if (!id) continue;
            // The main context may use the program only once it is complete here.
            glFinish();
            _tree.post_from_thread([target, key = r.key, id] {
                if (auto renderer = target.lock()) (*renderer)->adopt_program(key, id);
            });
        }
        _context->release();
    }
    // Also set when the context could not be made current or the loop was stopped early.
    _finished = true;
}

}  // namespace kestro
