/*
 * Drives a small tree of logging nodes through ticks, frames, input events and deferred work, and
 * checks which callbacks run and in what order. The probes append to one log that the fixture
 * clears after building the tree, so a test sees what its own calls caused. The helper that
 * filters the log by suffix leaves bare node names to compare. Tests call physics_tick,
 * process_frame and end_frame separately where the stage matters, and frame where the whole loop
 * does. The Signal tests build their own objects and check listener order, lifetime and re-entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"

using namespace kestro;

namespace {

// Records every callback into a shared log as "<name>.<callback>".
struct Probe : Node {
    // In log(log) the outer name is the member and the inner one the parameter. All four callback
    // kinds are switched on, so a missing log entry means the tree skipped the node, not that the
    // node had opted out.
    Probe(std::string n, std::vector<std::string>* log) : Node(std::move(n)), log(log) {
        set_process(true);
        set_physics_process(true);
        set_process_input(true);
        set_process_unhandled_input(true);
    }
    void enter_tree() override { log->push_back(name() + ".enter"); }
    void exit_tree() override { log->push_back(name() + ".exit"); }
    void process(double) override { log->push_back(name() + ".process"); }
    void physics_process(double) override {
        log->push_back(name() + ".physics");
        // Runs after the entry is logged, so a hook that queues this very node for freeing still
        // leaves its ".physics" line behind.
        if (on_physics) on_physics();
    }
    bool input(const InputEvent&) override {
        log->push_back(name() + ".input");
        // Returning true marks the event as consumed, which ends its walk through the tree.
        return consume_input;
    }
    bool unhandled_input(const InputEvent&) override {
        log->push_back(name() + ".unhandled");
        return consume_unhandled;
    }
    std::vector<std::string>* log;
    std::function<void()> on_physics;
    bool consume_input = false;
    bool consume_unhandled = false;
};

// Keeps the entries that end in suffix and cuts it off: "A1.physics" with ".physics" gives "A1".
// The size test comes first because the unsigned subtraction would wrap for entries shorter than
// the suffix, such as "ui".
std::vector<std::string> only(const std::vector<std::string>& log, const std::string& suffix) {
    std::vector<std::string> out;
    for (auto& s : log)
        if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(s.substr(0, s.size() - suffix.size()));
    return out;
}

// root -> [A -> [A1, A2], B]
struct SceneTreeTest : ::testing::Test {
    void SetUp() override {
        a = tree.root()->add_child(std::make_unique<Probe>("A", &log));
        a1 = a->add_child(std::make_unique<Probe>("A1", &log));
        a2 = a->add_child(std::make_unique<Probe>("A2", &log));
        b = tree.root()->add_child(std::make_unique<Probe>("B", &log));
        // Drops whatever the probes logged while they were being added, such as their enter
        // callbacks.
        log.clear();
    }
    SceneTree tree;
    std::vector<std::string> log;
    // Borrowed pointers: the nodes were handed to the tree as unique_ptr. A test that queues one
    // for freeing must not use it after end_frame.
    Probe *a, *a1, *a2, *b;
};

}  // namespace

TEST_F(SceneTreeTest, TicksAndFramesRunParentFirstInTreeOrder) {
    tree.physics_tick();
    tree.process_frame(0.016);
    EXPECT_EQ(only(log, ".physics"), (std::vector<std::string>{"A", "A1", "A2", "B"}));
    EXPECT_EQ(only(log, ".process"), (std::vector<std::string>{"A", "A1", "A2", "B"}));
}

// Lower priorities run first: B at -1, then A and A2, which keep their default and their tree
// order, then A1 at 100. A1 thus runs after its sibling A2, while physics ticks still follow tree
// order.
TEST_F(SceneTreeTest, HigherProcessPriorityRunsLaterInTheFrameOnly) {
    a1->set_process_priority(100);
    b->set_process_priority(-1);
    tree.physics_tick();
    tree.process_frame(0.016);
    EXPECT_EQ(only(log, ".physics"), (std::vector<std::string>{"A", "A1", "A2", "B"}));
    EXPECT_EQ(only(log, ".process"), (std::vector<std::string>{"B", "A", "A2", "A1"}));
}

// Inherit takes the parent's mode, and with no explicit mode above it a node stops on pause. A
// stopped parent does not cut off its subtree: in the Pausable/Always row A is silent while A1
// still ticks.
TEST_F(SceneTreeTest, PauseFollowsEachProcessMode) {
    struct Case {
        ProcessMode parent_mode, child_mode;
        bool paused, parent_runs, child_runs;
    };
    const Case cases[] = {
        {ProcessMode::Inherit, ProcessMode::Inherit, false, true, true},
        {ProcessMode::Inherit, ProcessMode::Inherit, true, false, false},
        {ProcessMode::Always, ProcessMode::Inherit, true, true, true},
        {ProcessMode::Always, ProcessMode::Pausable, true, true, false},
        {ProcessMode::Pausable, ProcessMode::Always, true, false, true},
        {ProcessMode::Pausable, ProcessMode::Inherit, false, true, true},
    };
    for (const Case& c : cases) {
        a->set_process_mode(c.parent_mode);
        a1->set_process_mode(c.child_mode);
        tree.set_paused(c.paused);
        log.clear();
        tree.physics_tick();
        auto ran = only(log, ".physics");
        // Compares whole names, so finding "A1" does not count as finding "A".
        auto has = [&](const char* n) { return std::find(ran.begin(), ran.end(), n) != ran.end(); };
        EXPECT_EQ(has("A"), c.parent_runs) << int(c.parent_mode) << int(c.child_mode) << c.paused;
        EXPECT_EQ(has("A1"), c.child_runs) << int(c.parent_mode) << int(c.child_mode) << c.paused;
    }
}

// A frame may owe several ticks or none: at 240 ticks per second a 1/60 s frame owes 4, so 60
// frames give 240, while at 60 a 1/120 s frame owes half a tick, so 120 frames give 60.
TEST_F(SceneTreeTest, FrameRunsOwedPhysicsTicksAtTheSetRate) {
    struct Case {
        int rate;
        double dt;
        int frames;
        uint64_t ticks;
    };
    const Case cases[] = {{60, 1.0 / 60, 60, 60}, {240, 1.0 / 60, 60, 240}, {60, 1.0 / 120, 120, 60}};
    for (const Case& c : cases) {
        SceneTree t;
        t.set_physics_ticks_per_second(c.rate);
        // The extra nanosecond keeps rounding from leaving the summed time just short of a tick.
        // Over 120 frames it adds 0.12 microseconds, far too little to cause an extra tick.
        for (int i = 0; i < c.frames; ++i) t.frame(c.dt + 1e-9);
        EXPECT_EQ(t.physics_ticks_done(), c.ticks) << c.rate;
    }
}

// 47 frames are about 0.783 s, short of 0.8. Frame 48 lands on the limit, where rounding decides,
// so the check waits until frame 49, at about 0.817 s. The last 100 frames show that the timer
// fires once and does not repeat.
TEST_F(SceneTreeTest, TimerFiresWhilePausedOnTheFrameClock) {
    int fired = 0;
    tree.set_paused(true);
    tree.create_timer(0.8, [&] { ++fired; });
    for (int i = 0; i < 47; ++i) tree.frame(1.0 / 60);
    EXPECT_EQ(fired, 0);
    for (int i = 0; i < 2; ++i) tree.frame(1.0 / 60);
    EXPECT_EQ(fired, 1);
    for (int i = 0; i < 100; ++i) tree.frame(1.0 / 60);
    EXPECT_EQ(fired, 1);
}

TEST_F(SceneTreeTest, QueueFreeDuringCallbackDetachesAtOnceAndFreesAfterFrame) {
    // Watches the node without keeping it alive, so expired() tells when the object is really
    // destroyed.
    auto alive = b->lifetime();
    a1->on_physics = [&] { b->queue_free(); };
    tree.physics_tick();
    // B was queued by A1 before its own turn came: no callback, gone from the tree, still in memory.
    EXPECT_EQ(only(log, ".physics"), (std::vector<std::string>{"A", "A1", "A2"}));
    EXPECT_EQ(tree.root()->find_child("B"), nullptr);
    EXPECT_FALSE(alive.expired());
    EXPECT_EQ(only(log, ".exit"), (std::vector<std::string>{"B"}));
    tree.end_frame(0.0);
    EXPECT_TRUE(alive.expired());
}

// Here the hook that calls queue_free belongs to the node being freed. Destroying the node at once
// would destroy the function while it is still running, so the memory must last until end_frame.
TEST_F(SceneTreeTest, QueueFreeOfSelfInsideOwnCallback) {
    auto alive = a->lifetime();
    a->on_physics = [&] { a->queue_free(); };
    tree.physics_tick();
    // A's children went with it; B still ticks.
    EXPECT_EQ(only(log, ".physics"), (std::vector<std::string>{"A", "B"}));
    // Nodes leave in the reverse of the order they entered: last child first, parent last.
    EXPECT_EQ(only(log, ".exit"), (std::vector<std::string>{"A2", "A1", "A"}));
    tree.end_frame(0.0);
    EXPECT_TRUE(alive.expired());
}

// An event visits the input callbacks, then the UI handler, then the unhandled callbacks. Both
// node passes run in reverse tree order, so B, the last node, is asked first. The consumer's own
// entry is the last one logged.
TEST_F(SceneTreeTest, InputGoesThroughThreePhasesAndStopsWhenConsumed) {
    struct Case {
        std::string consumer;  // "<node>.input", "ui", "<node>.unhandled" or "" for nobody
        std::vector<std::string> expected;
        bool consumed;
    };
    const std::vector<std::string> inputs = {"B.input", "A2.input", "A1.input", "A.input"};
    const std::vector<std::string> unhandled = {"B.unhandled", "A2.unhandled", "A1.unhandled", "A.unhandled"};
    auto concat = [](std::vector<std::string> x, const std::vector<std::string>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    const Case cases[] = {
        {"", concat(concat(inputs, {"ui"}), unhandled), false},
        {"A2.input", {"B.input", "A2.input"}, true},
        {"ui", concat(inputs, {"ui"}), true},
        {"A1.unhandled", concat(concat(inputs, {"ui"}), {"B.unhandled", "A2.unhandled", "A1.unhandled"}),
         true},
    };
    for (const Case& c : cases) {
        for (Probe* p : {a, a1, a2, b}) {
            // Each probe compares its own full entry with the consumer, so at most one callback in
            // a case returns true.
            p->consume_input = c.consumer == p->name() + ".input";
            p->consume_unhandled = c.consumer == p->name() + ".unhandled";
        }
        // Set again for each case because the handler captures that case by reference.
        tree.set_ui_input_handler([&](const InputEvent&) {
            log.push_back("ui");
            return c.consumer == "ui";
        });
        log.clear();
        InputEvent ev;
        EXPECT_EQ(tree.push_input(ev), c.consumed) << c.consumer;
        std::vector<std::string> seen;
        for (auto& s : log)
            if (s == "ui" || s.find(".input") != std::string::npos ||
                s.find(".unhandled") != std::string::npos)
                seen.push_back(s);
        EXPECT_EQ(seen, c.expected) << c.consumer;
    }
}

// The call that pushes 3 is queued while 1 runs, so it lands behind the waiting 2. The same
// end_frame still runs it, giving 1, 2, 3.
TEST_F(SceneTreeTest, DeferredCallsRunAfterTheFrameInOrder) {
    std::vector<int> order;
    a->on_physics = [&] {
        tree.call_deferred([&] {
            order.push_back(1);
            tree.call_deferred([&] { order.push_back(3); });
        });
        tree.call_deferred([&] { order.push_back(2); });
    };
    tree.physics_tick();
    EXPECT_TRUE(order.empty());
    tree.end_frame(0.0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The listener tied to owner goes with that node, so the second emit reaches the free listener
// alone. The count of 1 shows that the dead connection is removed, not merely skipped.
TEST(Signal, CallsInConnectionOrderAndNeverIntoAFreedOwner) {
    SceneTree tree;
    Signal<int> sig;
    std::vector<std::string> calls;
    auto* owner = tree.root()->add_child(std::make_unique<Node>("owner"));
    sig.connect([&](int v) { calls.push_back("free" + std::to_string(v)); });
    sig.connect(owner, [&](int v) { calls.push_back("owner" + std::to_string(v)); });
    sig.emit(1);
    owner->queue_free();
    tree.end_frame(0.0);
    sig.emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"free1", "owner1", "free2"}));
    EXPECT_EQ(sig.listener_count(), 1u);
}

// A child that tells its parent it goes, as a play mode tells the root: when the parent itself is
// being destroyed, its own members are gone by the time its children are, so it must hear nothing.
TEST(Signal, AParentBeingDestroyedHearsNothingFromItsDyingChildren) {
    struct Child : Node {
        Signal<> gone;
        Child() : Node("child") {}
        ~Child() override { gone.emit(); }
    };
    struct Parent : Node {
        std::vector<int>* heard;
        explicit Parent(std::vector<int>* h) : Node("parent"), heard(h) {
            auto* c = add_child(std::make_unique<Child>());
            // Passing this as the owner ties the connection to the parent's lifetime. The lambda
            // reads heard through this, so it must not run once the Parent part is destroyed.
            c->gone.connect(this, [this] { heard->push_back(1); });
        }
    };
    std::vector<int> heard;
    auto parent = std::make_unique<Parent>(&heard);
    parent.reset();
    EXPECT_TRUE(heard.empty());

    // A child freed while its parent lives still tells it.
    auto alive = std::make_unique<Parent>(&heard);
    // remove_child hands back ownership, and reset() destroys the child while the parent is still
    // whole, so its destructor's signal is heard once.
    alive->remove_child(alive->children().front().get()).reset();
    EXPECT_EQ(heard, std::vector<int>{1});
}

// The first emit runs listener one, which disconnects itself and emits again: the nested emit
// brings second to 1, and the outer one goes on to make it 2. The last emit makes it 3, while
// first stays at 1.
TEST(Signal, ListenerMayDisconnectOrEmitAgainWhileRunning) {
    Signal<> sig;
    int first = 0, second = 0;
    Signal<>::Id id = 0;
    // The lambda captures id by reference because connect returns the value only after the lambda
    // has been built.
    id = sig.connect([&] {
        ++first;
        sig.disconnect(id);
        sig.emit();  // nested: the disconnected listener does not run again
    });
    sig.connect([&] { ++second; });
    sig.emit();
    sig.emit();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
}
