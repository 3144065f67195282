/*
 * Plays finger events against the touch overlay and checks the stick values it puts into Controls,
 * the button signals it sends and where it places things. Events go through the scene tree by
 * finger index, so several fingers can be down at once and each keeps what it took hold of on
 * landing. The stick tests measure travel from the landing point in multiples of the stick radius.
 * A last test renders the overlay and samples pixels, and is skipped without a GL context.
 */
#include "scripts/touch_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "scripts/controls.h"
#include "scripts/settings.h"
#include "tests/screen_fixture.h"
#include "tests/ui_shot.h"

using namespace kestro;

namespace {

// Holds the overlay together with the Controls node whose `touch` sticks it fills. The overlay is
// shown here because it takes no touches while hidden.
struct TouchFixture : test::ScreenFixture {
    explicit TouchFixture(const std::function<void(Settings&)>& stored = nullptr) : ScreenFixture(stored) {
        controls = ui.tree.root()->emplace_child<Controls>();
        overlay = ui.root->add(std::make_unique<TouchUI>());
        overlay->reset_pressed.connect([this] { log.push_back("reset"); });
        overlay->pause_pressed.connect([this] { log.push_back("pause"); });
        overlay->camera_pressed.connect([this] { log.push_back("camera"); });
        overlay->show();
        settle();
    }
    // A finger event in window pixels, through the tree as the main loop sends it.
    bool finger(InputEvent::Kind kind, int index, Vec2 p, bool pressed = true) {
        InputEvent ev;
        ev.kind = kind;
        ev.index = index;
        ev.pressed = pressed;
        ev.x = p.x * ui.ui.scale();
        ev.y = p.y * ui.ui.scale();
        return ui.tree.push_input(ev);
    }
    bool down(int i, Vec2 p) { return finger(InputEvent::Kind::Touch, i, p); }
    bool drag(int i, Vec2 p) { return finger(InputEvent::Kind::TouchDrag, i, p); }
    // Lifting is a Touch event with `pressed` false. The position defaults to zero, so a release
    // has to be matched by finger index and not by place.
    bool up(int i, Vec2 p = {}) { return finger(InputEvent::Kind::Touch, i, p, false); }
    const Sticks& touch() const { return controls->touch; }
    // Gives the zero point if no button has this action.
    Vec2 button_at(TouchUI::Action a) const {
        for (const auto& b : overlay->buttons())
            if (b.action == a) return b.centre;
        return {};
    }

    Controls* controls = nullptr;
    TouchUI* overlay = nullptr;
    std::vector<std::string> log;
};

// The stick radius at touch size 1.0, as the first layout case confirms. The two points are merely
// where thumbs land, one in each half of the screen, and not the sticks' rest centres.
constexpr float R = 210.0f;
const Vec2 LEFT_BASE{300.0f, 500.0f};
const Vec2 RIGHT_BASE{1000.0f, 500.0f};

}  // namespace

TEST(TouchUI, RestPositionsAndButtonsFollowTheScreen) {
    struct Case {
        Vec2 window;  // pixels
        double size;
        float radius;
        Vec2 left, right;  // rest centres in UI units
        float ui_width;
    };
    // In the first case the left centre is 40 + 210 = 250 across and 720 − 56 − 210 = 454 down.
    // With the same margins the second case gives 284.8 − 40 = 244.8 and 720 − 56 − 419.2 = 244.8,
    // so the rest position uses a smaller radius than the stick's full 336 (210 × 1.6).
    const Case cases[] = {
        {{1280, 720}, 1.0, 210.0f, {250.0f, 454.0f}, {1030.0f, 454.0f}, 1280.0f},
        // A wide phone: the UI grows along its width; the rest radius is limited by the height.
        {{2400, 1080}, 1.6, 336.0f, {284.8f, 419.2f}, {1315.2f, 419.2f}, 1600.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.x);
        TouchFixture f([&](Settings& s) { s.setv("control.touch_size", c.size); });
        f.ui.ui.set_window_size(c.window);
        f.settle();
        EXPECT_NEAR(f.overlay->stick_radius(), c.radius, 1e-3);
        EXPECT_NEAR(f.overlay->rest_centre(true).x, c.left.x, 1e-3);
        EXPECT_NEAR(f.overlay->rest_centre(true).y, c.left.y, 1e-3);
        EXPECT_NEAR(f.overlay->rest_centre(false).x, c.right.x, 1e-3);
        EXPECT_NEAR(f.overlay->rest_centre(false).y, c.right.y, 1e-3);
        // Distances from the right edge, 106 units apart. They do not change with the stick size
        // or the window's width.
        const float from_right[] = {64, 170, 276, 382};
        const auto buttons = f.overlay->buttons();
        ASSERT_EQ(buttons.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(buttons[i].centre.x, c.ui_width - from_right[i], 1e-3);
            EXPECT_NEAR(buttons[i].centre.y, 118.0f, 1e-3);
        }
        // The pause button is hit in window pixels at any scale: 50 px off its centre still counts.
        f.down(0, f.button_at(TouchUI::Action::Pause) + Vec2(0.0f, 50.0f));
        EXPECT_EQ(f.log, std::vector<std::string>{"pause"});
        // The button takes the touch for itself, so neither stick is grabbed by it.
        EXPECT_FALSE(f.overlay->left_held() || f.overlay->right_held());
    }
}

TEST(TouchUI, SticksFollowTheFingers) {
    TouchFixture f;
    // Both thumbs at once, each on its own stick.
    EXPECT_TRUE(f.down(0, LEFT_BASE));
    EXPECT_TRUE(f.down(1, RIGHT_BASE));
    // The left axes are limited separately: half a radius sideways is yaw 0.5, even though the
    // finger is far outside the ring. Throttle needs two radii for its full range, so 2R upwards
    // (negative y) takes it from 0 to 1.
    f.drag(0, LEFT_BASE + Vec2(0.5f * R, -2.0f * R));
    f.drag(1, RIGHT_BASE + Vec2(2.0f * R, 0.0f));
    EXPECT_NEAR(f.touch().yaw, 0.5, 1e-6);
    EXPECT_NEAR(f.touch().throttle, 1.0, 1e-6);
    EXPECT_NEAR(f.touch().roll, 1.0, 1e-6);
    EXPECT_NEAR(f.touch().pitch, 0.0, 1e-6);
    f.drag(0, LEFT_BASE + Vec2(0.0f, -3.0f * R));
    EXPECT_NEAR(f.touch().throttle, 1.0, 1e-6) << "further travel changes nothing";
    f.drag(1, RIGHT_BASE + Vec2(0.0f, -R));
    EXPECT_NEAR(f.touch().pitch, 1.0, 1e-6);
    EXPECT_NEAR(f.touch().roll, 0.0, 1e-6);
    // The offset is 5R long and is cut back to the ring along its direction: 3/5 = 0.6 roll and
    // 4/5 = 0.8, negative because pitch falls as the finger moves down.
    f.drag(1, RIGHT_BASE + Vec2(3.0f * R, 4.0f * R));
    EXPECT_NEAR(f.touch().roll, 0.6, 1e-6) << "the right stick's travel stops at the ring";
    EXPECT_NEAR(f.touch().pitch, -0.8, 1e-6);

    // A second finger in the held half takes nothing, and lifting it frees nothing.
    f.down(2, LEFT_BASE + Vec2(100.0f, 0.0f));
    // Had this finger been accepted, moving 300 units down would have lowered the throttle.
    f.drag(2, LEFT_BASE + Vec2(100.0f, 300.0f));
    EXPECT_NEAR(f.touch().throttle, 1.0, 1e-6);
    f.up(2);
    EXPECT_TRUE(f.overlay->left_held());

    // Lifting the thumbs: yaw, roll and pitch back to 0, the throttle stays without the spring.
    f.up(0);
    f.up(1);
    EXPECT_EQ(f.touch().yaw, 0.0);
    EXPECT_EQ(f.touch().roll, 0.0);
    EXPECT_EQ(f.touch().pitch, 0.0);
    EXPECT_NEAR(f.touch().throttle, 1.0, 1e-6);
    // The next thumb starts from that throttle wherever it lands.
    f.down(0, LEFT_BASE + Vec2(-100.0f, 150.0f));
    f.drag(0, LEFT_BASE + Vec2(-100.0f, 150.0f + R));
    // One radius down from the landing point takes away half the range: 1.0 − 0.5 = 0.5.
    EXPECT_NEAR(f.touch().throttle, 0.5, 1e-6);
}

// A finger that holds a stick keeps it until it lifts, even over a button, and lifting it there
// sends nothing.
TEST(TouchUI, AFingerCrossingOntoAButtonStaysOnItsStick) {
    TouchFixture f;
    f.down(0, RIGHT_BASE);
    const Vec2 pause = f.button_at(TouchUI::Action::Pause);
    f.drag(0, pause);
    f.up(0, pause);
    EXPECT_TRUE(f.log.empty()) << "only a touch-down presses a button";
    EXPECT_FALSE(f.overlay->right_held());
    EXPECT_EQ(f.touch().roll, 0.0);
}

TEST(TouchUI, ButtonsAndTheSpring) {
    // `sent` is the expected log entry, or null for the arm button, which sets a flag in Controls
    // instead of sending a signal. Reset clears the throttle in both cases; pause does so only
    // with the spring on.
    struct Case {
        TouchUI::Action action;
        bool spring;
        const char* sent;
        bool throttle_zeroed;
    };
    const Case cases[] = {
        {TouchUI::Action::Reset, false, "reset", true},    {TouchUI::Action::Reset, true, "reset", true},
        {TouchUI::Action::Pause, false, "pause", false},   {TouchUI::Action::Pause, true, "pause", true},
        {TouchUI::Action::Camera, false, "camera", false}, {TouchUI::Action::Arm, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sent ? c.sent : "arm") + (c.spring ? " with spring" : ""));
        TouchFixture f([&](Settings& s) { s.setv("control.touch_thr_spring", c.spring); });
        f.down(0, LEFT_BASE);
        f.drag(0, LEFT_BASE + Vec2(0.0f, -R));
        ASSERT_NEAR(f.touch().throttle, 0.5, 1e-6);
        // A second finger presses while the first still holds the left stick at half throttle, so
        // the button's effect on a held stick can be seen.
        f.down(1, f.button_at(c.action));
        EXPECT_EQ(f.log, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
        EXPECT_NEAR(f.touch().throttle, c.throttle_zeroed ? 0.0 : 0.5, 1e-6);
        // Reset and pause let go of the sticks although the thumb is still down. Camera and arm
        // must not interrupt the flying.
        const bool releases = c.action == TouchUI::Action::Reset || c.action == TouchUI::Action::Pause;
        EXPECT_EQ(f.overlay->left_held(), !releases);
        EXPECT_EQ(f.controls->touch_arm, c.action == TouchUI::Action::Arm);
    }
}

TEST(TouchUI, TouchesAreTakenOnlyWhileShownAndTheMousePassesBelow) {
    TouchFixture f;
    int clicks = 0;
    auto* below = f.ui.root->add(std::make_unique<Button>("Под"));
    // As the first child the button lies beneath the overlay. Its place in the left half is also
    // where a finger would take the left stick.
    f.ui.root->move_child(below, 0);
    below->set_position({20.0f, 600.0f});
    below->set_size({200.0f, 60.0f});
    below->pressed.connect([&] { ++clicks; });
    f.settle();
    EXPECT_TRUE(f.ui.click({100.0f, 630.0f}));
    EXPECT_EQ(clicks, 1) << "the overlay lets the mouse through";

    EXPECT_TRUE(f.down(0, LEFT_BASE));
    f.overlay->hide();
    f.overlay->release_all();
    EXPECT_FALSE(f.overlay->left_held());
    // push_input() returning false means that nothing took the event.
    EXPECT_FALSE(f.drag(0, LEFT_BASE + Vec2(0.0f, -R))) << "hidden, it takes no touch";
    EXPECT_EQ(f.touch().throttle, 0.0);
}

TEST(TouchUI, ReleaseAllLetsGoOfBothSticks) {
    for (bool spring : {false, true}) {
        SCOPED_TRACE(spring);
        TouchFixture f([&](Settings& s) { s.setv("control.touch_thr_spring", spring); });
        f.down(0, LEFT_BASE);
        f.down(1, RIGHT_BASE);
        f.drag(0, LEFT_BASE + Vec2(R, -R));
        f.drag(1, RIGHT_BASE + Vec2(R, 0.0f));
        // Both fingers are still down, so the overlay has to forget their indices as well as reset
        // the values. Otherwise the drag that follows would move the roll again.
        f.overlay->release_all();
        EXPECT_FALSE(f.overlay->left_held() || f.overlay->right_held());
        EXPECT_EQ(f.touch().yaw, 0.0);
        EXPECT_EQ(f.touch().roll, 0.0);
        EXPECT_NEAR(f.touch().throttle, spring ? 0.0 : 0.5, 1e-6);
        // The old fingers move nothing any more.
        f.drag(1, RIGHT_BASE + Vec2(-R, 0.0f));
        EXPECT_EQ(f.touch().roll, 0.0);
    }
}

TEST(TouchUI, ScreenshotInFlight) {
    test::OverlayShot shot(1280, 720);
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    TouchFixture f;
    f.down(0, LEFT_BASE);
    f.drag(0, LEFT_BASE + Vec2(-0.4f * R, -0.6f * R));
    f.down(1, RIGHT_BASE);
    f.drag(1, RIGHT_BASE + Vec2(0.5f * R, -0.5f * R));
    shot.take(
        f.ui, [&] { f.settle(); }, f.data.path, "touch_in_flight.png");
    // The held left knob: amber over the black clear, near the knob's centre.
    const Vec2 knob = LEFT_BASE + Vec2(float(f.touch().yaw), float(0.5 - f.touch().throttle)) * R;
    const Vec3 k = shot.at(int(knob.x), int(knob.y));
    EXPECT_GT(k.x, 0.6f);
    EXPECT_GT(k.x, k.z + 0.4f);
    // The arm button's disc is dark, its label light.
    const Vec2 arm = f.button_at(TouchUI::Action::Arm);
    // Samples 30 units below the centre to land on the disc and not on the label.
    EXPECT_LT(shot.at(int(arm.x), int(arm.y + 30)).x, 0.1f);
}
