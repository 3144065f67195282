/*
 * Runs submitted jobs on a fixed set of threads and hands each non-empty continuation to the scene
 * tree, with one mutex guarding the queue and the stop flag.
 */
#include "engine/os/worker_pool.h"

#include "engine/core/scene_tree.h"

namespace kestro {

WorkerPool::WorkerPool(SceneTree& tree, int threads) : _tree(tree) {
    for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        // Jobs still queued are dropped; one already running finishes, and may still post, before
        // its thread is joined.
        _jobs.clear();
    }
    _wake.notify_all();
    for (auto& t : _threads) t.join();
}

void WorkerPool::submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void WorkerPool::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // The lock is released by now, so a slow job holds up neither submit nor the other
        // workers.
        if (auto done = job()) _tree.post_from_thread(std::move(done));
    }
}

}  // namespace kestro
