/*
 * Feeds synthetic key, axis, button and device events into Input and checks what Controls makes of
 * them: four stick values, the arm edge and the silence state. The fixture builds Settings and
 * Controls over an empty user folder; a test then edits settings->data in place, feeds events and
 * calls get_sticks with a time step of its choosing. Input is shared static state, and Controls
 * keeps ramps, timers and the last button state between calls, so the order of events and calls
 * inside a test matters.
 */
#include "scripts/controls.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "scripts/settings.h"

using kestro::Input;
using kestro::InputEvent;
using kestro::Json;
using kestro::Paths;
using kestro::Settings;
using kestro::Sticks;
namespace fs = std::filesystem;

namespace {

// Device id used by the fed pad events and by joy_id, which must agree for the pad to count; PAD +
// 1 later stands for a different device.
constexpr int PAD = 2;

// Settings in an empty user folder, a fresh Controls and a clean input state; settings are changed in
// memory only.
class Controls : public ::testing::Test {
protected:
    Controls() {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("kestro_controls_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The variable has to be set before Paths::reload, and both before Settings is built, or
        // Settings would start from another user folder.
        setenv("KESTRO_USER_DIR", dir.c_str(), 1);
        Paths::reload();
        settings = std::make_unique<Settings>();
        // Qualified in full, because inside this file the plain name Controls is the fixture.
        controls = std::make_unique<kestro::Controls>();
        Input::clear();
    }
    ~Controls() override {
        // Controls goes before the Settings it was built after, and Paths is reloaded last, once
        // the variable is gone, so that later tests do not resolve to the deleted folder.
        controls.reset();
        settings.reset();
        Input::clear();
        fs::remove_all(dir);
        unsetenv("KESTRO_USER_DIR");
        Paths::reload();
    }
    void key(int sc, bool down) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.scancode = sc;
        ev.pressed = down;
        Input::feed(ev);
    }
    // For a device event, pressed carries the connection state: true plugs the pad in, false pulls
    // it out.
    void plug_pad(bool connected = true) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::JoyDevice;
        ev.device = PAD;
        ev.pressed = connected;
        ev.text = "TX16";
        Input::feed(ev);
    }
    void axis(int a, float v) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::JoyAxis;
        ev.device = PAD;
        ev.axis = a;
        ev.value = v;
        Input::feed(ev);
    }
    void button(int b, bool down) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::JoyButton;
        ev.device = PAD;
        ev.button = b;
        ev.pressed = down;
        Input::feed(ev);
    }
    // Replaces the whole channels object, so bindings from an earlier call do not linger;
    // deadband, base and invert keep what the test set.
    void use_joy(const Json& channels) {
        settings->data["control"]["source"] = "joy";
        settings->data["control"]["joy_id"] = PAD;
        settings->data["control"]["channels"] = channels;
        plug_pad();
    }

    fs::path dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<kestro::Controls> controls;
};

}  // namespace

TEST_F(Controls, KeyboardThrottleRampsAsTable) {
    struct Case {
        const char* what;
        bool w, s;
        double from, to, seconds;
    };
    const Case cases[] = {
        {"W climbs from zero", true, false, 0.0, 1.0, 1.0 / 1.3},
        {"released W sinks from full", false, false, 1.0, 0.0, 1.0 / 1.8},
        {"S sinks from full", false, true, 1.0, 0.0, 1.0 / 3.0},
        {"W wins over S", true, true, 0.0, 1.0, 1.0 / 1.3},
    };
    // One tick is much shorter than the ramps: climbing at 1.3 per second takes 0.769 s, about 462
    // ticks, so an error of one tick is a fraction of a percent.
    const double dt = 1.0 / 600.0;
    for (const Case& c : cases) {
        key(SDL_SCANCODE_W, c.w);
        key(SDL_SCANCODE_S, c.s);
        // Each row starts from its own throttle, not from where the previous ramp ended.
        controls->kb_throttle = c.from;
        // Counts the calls that have not reached the target yet, so the call that does is added as
        // ticks + 1 below. The exact comparison relies on the ramp being clamped to exactly 0 or
        // 1; the cap of 10000 ends the loop if it is not.
        int ticks = 0;
        while (controls->get_sticks(dt).throttle != c.to && ticks < 10000) ++ticks;
        EXPECT_NEAR((ticks + 1) * dt, c.seconds, dt) << c.what;
    }
}

TEST_F(Controls, KeyboardSticksAreSmoothedTowardTheKeys) {
    key(SDL_SCANCODE_RIGHT, true);
    key(SDL_SCANCODE_UP, true);
    key(SDL_SCANCODE_DOWN, true);  // opposite keys cancel
    key(SDL_SCANCODE_A, true);
    const double dt = 0.001;
    Sticks s;
    // 70 steps of 1 ms make one time constant of 0.07 s. The tolerance of 1e-9 demands a true
    // exponential step: a plain dt / 0.07 blend would give 0.6347 instead of 0.6321.
    for (int i = 0; i < 70; ++i) s = controls->get_sticks(dt);
    EXPECT_NEAR(s.roll, 1.0 - std::exp(-1.0), 1e-9) << "63 % after 0.07 s";
    EXPECT_NEAR(s.yaw, -(1.0 - std::exp(-1.0)), 1e-9);
    EXPECT_EQ(s.pitch, 0.0);
    // Continues from the state reached above up to 210 steps, three time constants: 1 - exp(-3) =
    // 0.9502.
    for (int i = 70; i < 210; ++i) s = controls->get_sticks(dt);
    EXPECT_NEAR(s.roll, 0.95, 0.001) << "about 95 % after 0.21 s";
}

TEST_F(Controls, DeadbandStartsAtItsEdgeAndStillReachesFull) {
    // What is left beyond the band is stretched back to the full range: 0.525 gives (0.525 - 0.05)
    // / 0.95 = 0.5, so there is no jump at the edge and 1.0 still gives 1.0.
    const struct {
        double in, out;
    } cases[] = {{0.05, 0.0}, {-0.04, 0.0}, {0.525, 0.5}, {-0.525, -0.5}, {1.0, 1.0}, {-1.0, -1.0}};
    for (auto c : cases) EXPECT_NEAR(kestro::Controls::deadband(c.in, 0.05), c.out, 1e-12) << c.in;
}

TEST_F(Controls, ControllerChannelsFollowTheirCalibration) {
    settings->data["control"]["deadband"] = 0.0;
    // Rest position by axis number, used by the legacy yaw binding below, which has a scale
    // instead of center and half. Raw 0.45 on axis 5 gives (0.45 - 0.2) * 2 * -1 = -0.5.
    settings->data["control"]["base"] = {{"5", 0.2}};
    use_joy({{"roll", {{"axis", 0}, {"center", 0.1}, {"half", 0.5}, {"sign", 1}}},
             {"pitch", {{"axis", 1}, {"center", -0.2}, {"half", 0.4}, {"sign", -1}}},
             {"throttle", {{"axis", 2}, {"center", 0.0}, {"half", 0.8}, {"sign", 1}}},
             {"yaw", {{"axis", 5.0}, {"scale", 2.0}, {"sign", -1}}}});  // a legacy binding
    struct Case {
        const char* what;
        float raw[6];
        bool invert_throttle, invert_roll;
        Sticks expect;
    };
    // A calibrated channel is (raw - center) / half * sign, clamped to -1..1: roll 0.35 gives 0.25
    // / 0.5 = 0.5. Throttle is then moved to 0..1, so its centre reads 0.5; inversion swaps its
    // ends rather than its sign.
    const Case cases[] = {
        {"all at centre and rest", {0.1f, -0.2f, 0.0f, 0, 0, 0.2f}, false, false, {0, 0, 0, 0.5}},
        {"offset centres and signs", {0.35f, -0.4f, 0.8f, 0, 0, 0.45f}, false, false, {0.5, 0.5, -0.5, 1.0}},
        {"beyond the travel is clamped", {1.0f, 1.0f, -1.0f, 0, 0, -1.0f}, false, false, {1, -1, 1, 0}},
        {"inverted throttle: full reads 0", {0.1f, -0.2f, 0.8f, 0, 0, 0.2f}, true, false, {0, 0, 0, 0}},
        {"inverted throttle: low reads 1", {0.1f, -0.2f, -0.8f, 0, 0, 0.2f}, true, false, {0, 0, 0, 1}},
        {"inverted roll", {0.35f, -0.2f, 0.0f, 0, 0, 0.2f}, false, true, {-0.5, 0, 0, 0.5}},
    };
    for (const Case& c : cases) {
        // All six axes are fed for each row, so no value is left over from the row before.
        for (int a = 0; a < 6; ++a) axis(a, c.raw[a]);
        settings->data["control"]["invert"]["throttle"] = c.invert_throttle;
        settings->data["control"]["invert"]["roll"] = c.invert_roll;
        const Sticks s = controls->get_sticks(1.0 / 60);
        EXPECT_NEAR(s.roll, c.expect.roll, 1e-6) << c.what;
        EXPECT_NEAR(s.pitch, c.expect.pitch, 1e-6) << c.what;
        EXPECT_NEAR(s.yaw, c.expect.yaw, 1e-6) << c.what;
        EXPECT_NEAR(s.throttle, c.expect.throttle, 1e-6) << c.what;
    }
}

TEST_F(Controls, UnboundOrBrokenBindingsReadZero) {
    // Three kinds of bad binding: roll is a string, pitch is an object with unusable fields, and
    // yaw is absent.
    use_joy({{"roll", "not a binding"}, {"pitch", {{"axis", "x"}, {"center", 0.0}, {"half", 0.0}}}});
    axis(0, 0.03f);
    EXPECT_EQ(controls->raw_channel(PAD, "roll"), 0.0);
    EXPECT_EQ(controls->raw_channel(PAD, "yaw"), 0.0);
    // Replacing a half of zero keeps the division finite, here 0.03 / 0.05 = 0.6.
    EXPECT_NEAR(controls->raw_channel(PAD, "pitch"), 0.03 / 0.05, 1e-6)
        << "axis falls back to 0, half to 0.05";
    settings->data["control"]["channels"] = "garbage";
    EXPECT_EQ(controls->raw_channel(PAD, "pitch"), 0.0);
}

// A binding left from another transmitter can name an axis this one lacks: it reads as unbound, so the
// drone neither rolls by itself nor refuses to arm, and it does not keep the silence check from seeing a
// switched-off transmitter.
TEST_F(Controls, BindingToAnAxisTheDeviceLacksReadsAsUnbound) {
    // Reporting axes 0 to 5 is what tells the input layer how many axes this device has; without
    // it a missing axis could not be told from one at rest.
    auto six_axis_transmitter = [&](const Json& channels) {
        use_joy(channels);
        for (int a = 0; a < 6; ++a) axis(a, 0.0f);  // as the device reports itself on connecting
    };
    struct Case {
        const char* channel;
        int bound_axis;
        double center, half;
    };
    // The values in the comments come from reading a missing axis as 0: roll (0 - 0.3) / 0.5 =
    // -0.6, or -0.58 after a 0.05 deadband; throttle (0 - 0.1) / 0.9 = -0.11, or 0.44 on the 0..1
    // scale.
    const Case cases[] = {
        {"roll", 99, 0.3, 0.5},      // would read -0.58
        {"throttle", 99, 0.1, 0.9},  // would read 0.44 and refuse arming
        {"pitch", 6, 0.2, 0.4},      // within the axes the input layer keeps, beyond this device's
        {"yaw", -1, -0.2, 0.4},
    };
    for (const Case& c : cases) {
        six_axis_transmitter(
            {{c.channel, {{"axis", c.bound_axis}, {"center", c.center}, {"half", c.half}, {"sign", 1}}}});
        EXPECT_EQ(controls->raw_channel(PAD, c.channel), 0.0) << c.channel << " on axis " << c.bound_axis;
        const Sticks s = controls->get_sticks(1.0 / 60);
        EXPECT_EQ(s.roll, 0.0) << c.channel;
        EXPECT_EQ(s.pitch, 0.0) << c.channel;
        EXPECT_EQ(s.yaw, 0.0) << c.channel;
        // An unbound throttle has to come out as 0, not as the 0.5 that a centred channel gives,
        // or arming would be refused.
        EXPECT_EQ(s.throttle, 0.0) << c.channel;
        // One second in total, well past the 0.6 s after which exact zeros on a bound axis count
        // as silence.
        for (int i = 0; i < 60; ++i) controls->get_sticks(1.0 / 60);
        EXPECT_FALSE(controls->joy_silent) << c.channel << ": no usable binding, never silent";
    }
    // Beside a real channel the missing axis does not count: exact zeros on axis 2 are silence.
    six_axis_transmitter({{"roll", {{"axis", 99}, {"center", 0.3}, {"half", 0.5}}},
                          {"throttle", {{"axis", 2}, {"center", 0.0}, {"half", 0.5}}}});
    for (int i = 0; i < 60; ++i) controls->get_sticks(1.0 / 60);
    EXPECT_TRUE(controls->joy_silent);
}

TEST_F(Controls, SilentTransmitterHandsOverToTheKeyboardAndBack) {
    use_joy({{"throttle", {{"axis", 2}, {"center", 0.0}, {"half", 0.5}}}});
    key(SDL_SCANCODE_W, true);
    axis(2, 0.0f);
    // An eighth of a second is exact in binary, so four ticks add up to exactly 0.5 s and the
    // fifth, at 0.625 s, is the first past the limit.
    const double dt = 0.125;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(controls->get_sticks(dt).throttle, 0.5) << "silent only after 0.6 s";
    EXPECT_FALSE(controls->joy_silent);
    // W has been held all along, yet the result is a single step of 1.3 * 0.125 = 0.1625: the
    // keyboard ramp stood still while the transmitter was in charge.
    const Sticks kb = controls->get_sticks(dt);
    EXPECT_TRUE(controls->joy_silent);
    EXPECT_NEAR(kb.throttle, 1.3 * dt, 1e-9) << "the keyboard drives";
    // Any value other than exact zero ends the silence; 0.25 / 0.5 = 0.5 on the channel is 0.75 as
    // throttle.
    axis(2, 0.25f);
    EXPECT_EQ(controls->get_sticks(dt).throttle, 0.75) << "the transmitter is back in the same tick";
    EXPECT_FALSE(controls->joy_silent);

    plug_pad(false);
    axis(2, 0.0f);
    controls->get_sticks(dt);
    EXPECT_FALSE(controls->joy_ok());
    EXPECT_EQ(controls->joy_name(), "");
    EXPECT_FALSE(controls->joy_silent) << "no silence check runs without the device";
}

TEST_F(Controls, TouchSourceReturnsACopyOfTheTouchSticks) {
    settings->data["control"]["source"] = "touch";
    controls->touch = {0.1, -0.2, 0.3, 0.4};
    Sticks s = controls->get_sticks(0.01);
    EXPECT_EQ(s.pitch, -0.2);
    EXPECT_EQ(s.throttle, 0.4);
    // Changing the returned sticks must not reach the stored touch state.
    s.throttle = 1.0;
    EXPECT_EQ(controls->touch.throttle, 0.4);
}

TEST_F(Controls, ArmEdgeOncePerPressOrTouchRequest) {
    settings->data["control"]["arm_button"] = 4;
    plug_pad();
    settings->data["control"]["joy_id"] = PAD;
    button(4, true);
    EXPECT_FALSE(controls->arm_button_edge()) << "the button counts only with source joy";

    settings->data["control"]["source"] = "joy";
    // The button has been down since before the source changed. The call made under the other
    // source did not use up the press, so it still counts as new here.
    EXPECT_TRUE(controls->arm_button_edge());
    EXPECT_FALSE(controls->arm_button_edge()) << "held is no new edge";
    button(4, false);
    EXPECT_FALSE(controls->arm_button_edge()) << "moving the switch back does nothing";
    button(4, true);
    EXPECT_TRUE(controls->arm_button_edge());
    EXPECT_EQ(controls->joy_name(), "TX16");

    button(4, false);
    // This poll records the button as up, so the press that follows would be an edge if joy_id
    // still named this pad.
    controls->arm_button_edge();
    plug_pad(false);
    plug_pad();
    button(4, true);
    settings->data["control"]["joy_id"] = PAD + 1;
    EXPECT_FALSE(controls->arm_button_edge()) << "another device's button is not ours";

    for (const char* src : {"keyboard", "joy", "touch"}) {
        settings->data["control"]["source"] = src;
        // The touch request is a one-shot flag: the call that reports it also clears it, whichever
        // source is selected.
        controls->touch_arm = true;
        EXPECT_TRUE(controls->arm_button_edge()) << src;
        EXPECT_FALSE(controls->touch_arm);
        EXPECT_FALSE(controls->arm_button_edge()) << src;
    }
}
