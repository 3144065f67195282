#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestro {

class SceneTree;

// Background jobs whose results come back to the main thread through the tree's deferred calls.
// A job returns the continuation to run on the main thread (or an empty function).
class WorkerPool {
public:
    using Job = std::function<std::function<void()>()>;

    WorkerPool(SceneTree& tree, int threads = 2);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(Job job);

private:
    void run();

    SceneTree& _tree;  // not owned
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;  // guarded by _mutex
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

}  // namespace kestro
