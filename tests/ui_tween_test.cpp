/*
 * Checks a value that runs from a start to an end over time, first stepped by hand and then as a
 * node driven by the scene tree's frames. The setter gets each new value, and the finished signal
 * marks the end. The tree tests cover pausing, removal after the end, and a handler that destroys
 * the tween while it is being notified.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/ui/tween.h"

using namespace kestro;

TEST(Tween, MovesTheValueAndEndsOnce) {
    const struct {
        const char* name;
        Tween::Ease ease;
        double seconds;
        // The fifth step goes past the end, where the value must hold. The eased values follow 3t²
        // - 2t³: at t = 0.25 that is 0.15625, or 1.5625 of 10.
        std::vector<float> after_quarters;  // the value after each 0.25 s step
    } cases[] = {
        {"linear", Tween::Ease::Linear, 1.0, {2.5f, 5.0f, 7.5f, 10.0f, 10.0f}},
        {"eased in and out", Tween::Ease::InOut, 1.0, {1.5625f, 5.0f, 8.4375f, 10.0f, 10.0f}},
        {"no time at all jumps to the end", Tween::Ease::Linear, 0.0, {10.0f, 10.0f, 10.0f, 10.0f, 10.0f}},
    };
    for (const auto& k : cases) {
        std::vector<float> seen;
        Tween t(
            0.0f, 10.0f, k.seconds, [&](float v) { seen.push_back(v); }, k.ease);
        int ends = 0;
        t.finished.connect([&] { ++ends; });
        ASSERT_EQ(seen, std::vector<float>{0.0f}) << k.name;  // the start value at once
        std::vector<float> values;
        for (size_t i = 0; i < k.after_quarters.size(); ++i) {
            t.step(0.25);
            // Takes the latest value seen, so it works whether or not a finished tween still calls
            // its setter.
            values.push_back(seen.back());
        }
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], k.after_quarters[i], 1e-4f) << k.name;
        EXPECT_TRUE(t.done()) << k.name;
        // Steps after the end must not signal again; with zero duration four of the five come
        // after it.
        EXPECT_EQ(ends, 1) << k.name;
    }
}

TEST(Tween, RunsOnTheFrameClockAsItsParentAllowsAndLeavesWhenDone) {
    SceneTree tree;
    auto* menu = tree.root()->add_child(std::make_unique<Node>("Menu"));
    menu->set_process_mode(ProcessMode::Always);
    auto* flight = tree.root()->add_child(std::make_unique<Node>("Flight"));
    flight->set_process_mode(ProcessMode::Pausable);
    float menu_alpha = 0.0f, flight_alpha = 0.0f;
    auto* fade = menu->add_child(std::make_unique<Tween>(0.0f, 1.0f, 0.2, [&](float a) { menu_alpha = a; }));
    // Tells whether the node still exists without touching its pointer, which dangles once the
    // tween is freed.
    const auto fade_life = fade->lifetime();
    auto* kept =
        flight->add_child(std::make_unique<Tween>(0.0f, 1.0f, 0.2, [&](float a) { flight_alpha = a; }));
    kept->set_keep_when_done(true);
    tree.set_paused(true);
    tree.frame(0.1);
    EXPECT_NEAR(menu_alpha, 0.5f, 1e-4f);  // the menu fades in while the flight is paused
    EXPECT_EQ(flight_alpha, 0.0f);
    // Brings the total to 0.25, beyond the 0.2 it lasts, and the value must land on exactly 1.
    tree.frame(0.15);
    EXPECT_EQ(menu_alpha, 1.0f);
    EXPECT_TRUE(fade_life.expired());  // freed at the end of the frame it finished in
    tree.set_paused(false);
    for (int i = 0; i < 3; ++i) tree.frame(0.1);
    EXPECT_EQ(flight_alpha, 1.0f);
    EXPECT_EQ(flight->child_count(), 1u);  // kept when asked
}

// The signal is sent from inside the tween's own step, so neither the tween nor the tree may touch
// the freed node after the handler returns.
TEST(Tween, AHandlerMayFreeTheFadeItListensTo) {
    SceneTree tree;
    auto* view = tree.root()->add_child(std::make_unique<Node>("View"));
    // A null setter is allowed: this tween serves only as a timer.
    auto* fade = view->add_child(std::make_unique<Tween>(0.0f, 1.0f, 0.1, nullptr));
    fade->finished.connect([&] { tree.root()->remove_child(view); });  // the view goes, its fade with it
    tree.frame(0.2);
    EXPECT_EQ(tree.root()->child_count(), 0u);
}
