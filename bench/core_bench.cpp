#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"

using namespace kestro;

namespace {
struct Ticking : Node {
    Ticking() { set_physics_process(true); }
    void physics_process(double dt) override { acc += dt; }
    double acc = 0.0;
};
}  // namespace

// An empty physics tick over 1,000 nodes: the cost the tree itself adds to every tick.
static void BM_SceneTreeEmptyPhysicsTick(benchmark::State& state) {
    SceneTree tree;
    Node* parent = tree.root();
    for (int i = 0; i < 1000; ++i) {
        Node* n = parent->add_child(std::make_unique<Ticking>());
        if (i % 10 == 0) parent = n;
    }
    for (auto _ : state) tree.physics_tick();
}
BENCHMARK(BM_SceneTreeEmptyPhysicsTick);
