/*
 * Decides which asset generators have work to do, runs them and sorts the outcome into a report.
 * Pool jobs only do the writing; the closure each one returns is run on the calling thread while
 * the scene tree is pumped, so the report needs no lock. Generators bound to the main thread
 * follow once the pool is gone.
 */
#include "tools/assets/content_tool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/worker_pool.h"

namespace kestro::content {

bool ContentTool::complete(const Generator& g, const AssetFolder& folder) {
    // A generator that lists no outputs counts as complete, since all_of is true on an empty
    // range, so it runs only when forced.
    return std::all_of(g.outputs.begin(), g.outputs.end(),
                       [&](const std::string& out) { return Files::exists(folder.path(out)); });
}

ContentTool::Report ContentTool::run(const AssetFolder& folder, bool force, int threads,
                                     const std::vector<Generator>& generators) {
    const auto start = std::chrono::steady_clock::now();
    Report report;
    std::vector<Generator> todo, after;  // `after`: the main-thread ones, once the pool is done
    for (const Generator& g : generators) {
        if (!force && complete(g, folder))
            report.skipped.push_back(g.name);
        else
            (g.main_thread ? after : todo).push_back(g);
    }
    // Results come back to this thread through the tree, which is pumped until every job has answered.
    SceneTree tree;
    size_t answered = 0;
    {
        WorkerPool pool(tree, std::max(1, threads));
        for (const Generator& g : todo)
            pool.submit([&report, &answered, g, &folder] {
                bool ok = g.write(folder);
                return [&report, &answered, ok, name = g.name] {
                    (ok ? report.written : report.failed).push_back(name);
                    ++answered;
                };
            });
        // Failed writes are counted as answers too, so they also end the loop; with nothing
        // queued, 0 < 0 skips it.
        while (answered < todo.size()) {
            tree.frame(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    for (const Generator& g : after) (g.write(folder) ? report.written : report.failed).push_back(g.name);
    // Jobs may finish in a different order on each run; sorting keeps the lists stable.
    std::sort(report.written.begin(), report.written.end());
    std::sort(report.failed.begin(), report.failed.end());
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace kestro::content
