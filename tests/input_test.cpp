/*
 * Checks input on two levels. An SdlInput object turns raw SDL events into InputEvents, while the
 * static Input class is fed such events and answers questions about keys and joypads. Most tests
 * call translate or feed directly with hand-built events; the last two push events into SDL's own
 * queue and let Input::poll run the full path into a SceneTree. Input's state and the SDL queue
 * outlive a single test, so tests that depend on them empty them first.
 */
#include "engine/input/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/input/sdl_input.h"

using namespace kestro;
using K = InputEvent::Kind;

namespace {

InputEvent event(K kind, int device = -1) {
    InputEvent ev;
    ev.kind = kind;
    ev.device = device;
    return ev;
}

// Builds a plug or unplug event: the JoyDevice kind carries the connection state in `pressed` and
// the device name in `text`.
InputEvent joy_connect(int id, const char* name, bool connected = true) {
    InputEvent ev = event(K::JoyDevice, id);
    ev.pressed = connected;
    ev.text = name;
    return ev;
}

SDL_Event sdl_key(Uint32 type, SDL_Scancode sc, bool repeat = false) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.keysym.scancode = sc;
    ev.key.repeat = repeat ? 1 : 0;
    return ev;
}

// The finger id is SDL's own and may be any number; x and y are fractions of the window, from 0 to
// 1.
SDL_Event sdl_finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event ev{};
    ev.type = type;
    ev.tfinger.fingerId = id;
    ev.tfinger.x = x;
    ev.tfinger.y = y;
    return ev;
}

// Keeps a copy of every event it receives, in order of arrival, so a test can look at them after
// poll has returned.
struct Recorder : Node {
    Recorder() { set_process_input(true); }
    bool input(const InputEvent& ev) override {
        seen.push_back(ev);
        return false;
    }
    std::vector<InputEvent> seen;
};

}  // namespace

TEST(Input, StateFollowsFedEventsAndForgetsUnpluggedDevices) {
    Input::clear();
    InputEvent key = event(K::Key);
    key.scancode = SDL_SCANCODE_W;
    key.pressed = true;
    Input::feed(key);
    EXPECT_TRUE(Input::is_key_pressed(SDL_SCANCODE_W));
    key.pressed = false;
    Input::feed(key);
    EXPECT_FALSE(Input::is_key_pressed(SDL_SCANCODE_W));

    Input::feed(joy_connect(3, "Radio"));
    InputEvent axis = event(K::JoyAxis, 3);
    // With ten axes scanned, 9 is the last valid index; the check with JOY_AXES below is the first
    // one past it.
    axis.axis = 9;
    axis.value = -0.5f;
    Input::feed(axis);
    InputEvent button = event(K::JoyButton, 3);
    button.button = 19;
    button.pressed = true;
    Input::feed(button);
    EXPECT_EQ(Input::connected_joypads(), std::vector<int>{3});
    EXPECT_EQ(Input::joy_name(3), "Radio");
    EXPECT_FLOAT_EQ(Input::joy_axis(3, 9), -0.5f);
    EXPECT_TRUE(Input::is_joy_button_pressed(3, 19));
    EXPECT_EQ(Input::joy_axis(3, Input::JOY_AXES), 0.0f) << "axes past the scanned ten read 0";
    EXPECT_FALSE(Input::is_joy_button_pressed(3, Input::JOY_BUTTONS));
    EXPECT_EQ(Input::joy_axis(4, 0), 0.0f) << "an unknown device reads 0";

    // The device goes away with axis 9 at -0.5 and button 19 held. Both must read as at rest
    // afterwards, or a control would stay stuck with no device left to release it.
    Input::feed(joy_connect(3, "", false));
    EXPECT_FALSE(Input::is_joy_connected(3));
    EXPECT_EQ(Input::joy_axis(3, 9), 0.0f);
    EXPECT_FALSE(Input::is_joy_button_pressed(3, 19));
    EXPECT_EQ(Input::joy_name(3), "");
}

TEST(Input, TranslatesKeysBackRequestAndFingers) {
    SdlInput sdl;
    // A held key arrives as further SDL_KEYDOWN events with the repeat flag set. They still say
    // `pressed`, so code that wants one action per press has to ask is_key_press, which refuses an
    // echo.
    auto down = sdl.translate(sdl_key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_TRUE(down[0].is_key(SDL_SCANCODE_SPACE));
    EXPECT_TRUE(down[0].pressed);
    EXPECT_TRUE(down[0].echo);
    EXPECT_FALSE(down[0].is_key_press(SDL_SCANCODE_SPACE)) << "a key repeat is no press";

    // The back key becomes one Back event on the way down and nothing on the way up, so a single
    // press cannot go back twice.
    auto back = sdl.translate(sdl_key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].kind, K::Back);
    EXPECT_TRUE(sdl.translate(sdl_key(SDL_KEYUP, SDL_SCANCODE_AC_BACK)).empty());

    // Fingers get the lowest free small index, and keep it while they stay down.
    const SDL_FingerID a = 9001, b = 77, c = 123456;
    EXPECT_EQ(sdl.translate(sdl_finger(SDL_FINGERDOWN, a, 0.1f, 0.2f))[0].index, 0);
    EXPECT_EQ(sdl.translate(sdl_finger(SDL_FINGERDOWN, b, 0.5f, 0.5f))[0].index, 1);
    auto drag = sdl.translate(sdl_finger(SDL_FINGERMOTION, b, 0.6f, 0.5f));
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(drag[0].kind, K::TouchDrag);
    EXPECT_EQ(drag[0].index, 1);
    // The release still carries index 0, so the receiver can tell which touch ended; the index
    // becomes free after that. Finger b keeps 1 meanwhile, and c takes 0.
    auto up = sdl.translate(sdl_finger(SDL_FINGERUP, a, 0.1f, 0.2f));
    EXPECT_EQ(up[0].index, 0);
    EXPECT_FALSE(up[0].pressed);
    EXPECT_EQ(sdl.translate(sdl_finger(SDL_FINGERDOWN, c, 0.3f, 0.3f))[0].index, 0) << "index 0 was freed";
    EXPECT_TRUE(sdl.translate(sdl_finger(SDL_FINGERMOTION, 5, 0.3f, 0.3f)).empty()) << "unknown finger";
}

// SDL can send mouse events of its own for a touch, marked with SDL_TOUCH_MOUSEID. Passing them on
// beside the finger events would make one tap act twice.
TEST(Input, DropsTheMouseEventsMadeUpFromTouches) {
    SdlInput sdl;
    struct Case {
        Uint32 type;
        bool from_touch;
        size_t events;
    };
    const Case cases[] = {
        {SDL_MOUSEBUTTONDOWN, true, 0}, {SDL_MOUSEBUTTONUP, true, 0},    {SDL_MOUSEMOTION, true, 0},
        {SDL_MOUSEWHEEL, true, 0},      {SDL_MOUSEBUTTONDOWN, false, 1}, {SDL_MOUSEMOTION, false, 1},
    };
    for (const Case& c : cases) {
        SDL_Event ev{};
        ev.type = c.type;
        const Uint32 which = c.from_touch ? SDL_TOUCH_MOUSEID : 0;
        // SDL_Event is a union, and `which` shares its place among these mouse structs. The 0
        // written here for motion and wheel events must therefore come before the two lines that
        // set their real value, or it would wipe out the touch mark.
        ev.button.which = ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP ? which : 0;
        if (ev.type == SDL_MOUSEMOTION) ev.motion.which = which;
        if (ev.type == SDL_MOUSEWHEEL) ev.wheel.which = which;
        ev.button.button = SDL_BUTTON_LEFT;
        EXPECT_EQ(sdl.translate(ev).size(), c.events) << c.type << (c.from_touch ? " from a touch" : "");
    }
}

// The 16-bit range is lopsided: -32768 / 32767 is about -1.00003, so the lower end needs limiting
// to stay at -1.
TEST(Input, AxisValuesStayWithinOne) {
    EXPECT_FLOAT_EQ(SdlInput::axis_value(0), 0.0f);
    EXPECT_FLOAT_EQ(SdlInput::axis_value(32767), 1.0f);
    EXPECT_FLOAT_EQ(SdlInput::axis_value(-32768), -1.0f);
}

// A virtual device stands in for a transmitter: unplugged and plugged back it keeps its id, so the
// calibrated "control.joy_id" still finds it.
TEST(Input, ReconnectedDeviceKeepsItsId) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS), 0);
    SdlInput sdl;
    // Drains the SDL queue through the same SdlInput each time; its memory of earlier devices is
    // what the test is about.
    auto pump = [&]() {
        std::vector<InputEvent> out;
        SDL_Event ev;
        while (SDL_PollEvent(&ev))
            for (const InputEvent& e : sdl.translate(ev)) out.push_back(e);
        return out;
    };
    // Reduces a batch to (device id, connected) pairs, so axis and other events in it don't
    // disturb the comparison.
    auto connects = [](const std::vector<InputEvent>& evs) {
        std::vector<std::pair<int, bool>> out;
        for (const InputEvent& e : evs)
            if (e.kind == K::JoyDevice) out.push_back({e.device, e.pressed});
        return out;
    };
    // Clears what start-up queued, so the next batch holds the news of the virtual device.
    pump();
    // Eight axes, twelve buttons, no hats. The result is SDL's device index, negative on failure,
    // and is a different number from the id the engine hands out.
    const int radio = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 12, 0);
    ASSERT_GE(radio, 0) << SDL_GetError();
    auto first = pump();
    ASSERT_EQ(connects(first), (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](auto& e) { return e.kind == K::JoyAxis; }), 8)
        << "a new device reports where its axes stand";

    // A second device of another type and shape stays plugged in with id 1 while the first one
    // leaves and returns.
    const int other = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 2, 0);
    EXPECT_EQ(connects(pump()), (std::vector<std::pair<int, bool>>{{1, true}}));

    SDL_JoystickDetachVirtual(radio);
    EXPECT_EQ(connects(pump()), (std::vector<std::pair<int, bool>>{{0, false}}));
    // SDL gives the returning device a new instance id, so id 0 can't come from that number; the
    // engine has to recognise the device by other means.
    SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 12, 0);
    EXPECT_EQ(connects(pump()), (std::vector<std::pair<int, bool>>{{0, true}}));
    (void)other;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST(Input, PollPushesIntoTheTreeAndLetsGoOfKeysOnFocusLoss) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    Input::clear();
    SceneTree tree;
    auto* rec = tree.root()->emplace_child<Recorder>();
    // Events left in the process-wide queue by earlier tests would otherwise reach the recorder
    // and upset the counts.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    SDL_Event w = sdl_key(SDL_KEYDOWN, SDL_SCANCODE_W);
    SDL_PushEvent(&w);
    EXPECT_TRUE(Input::poll(tree));
    ASSERT_EQ(rec->seen.size(), 1u);
    EXPECT_TRUE(rec->seen[0].is_key_press(SDL_SCANCODE_W));
    EXPECT_TRUE(Input::is_key_pressed(SDL_SCANCODE_W));

    // Once the window has lost focus, the key's release may go to another program. Poll therefore
    // has to produce the release of W itself: the state is cleared and the tree receives a second
    // event, W with `pressed` false.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    Input::poll(tree);
    EXPECT_FALSE(Input::is_key_pressed(SDL_SCANCODE_W));
    ASSERT_EQ(rec->seen.size(), 2u);
    EXPECT_TRUE(rec->seen[1].is_key(SDL_SCANCODE_W));
    EXPECT_FALSE(rec->seen[1].pressed);

    // A false result from poll is the signal to leave the main loop.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(Input::poll(tree));
}

// SDL sends its quit event only once the last window is closed: with a hidden window open (the
// background linking's), the close request of the game's window must end the loop by itself.
TEST(Input, WindowCloseRequestEndsTheLoopWhileAnotherWindowStaysOpen) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SceneTree tree;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The close request comes first on purpose of the order check: the two later cases expect true
    // again, which shows that one false result doesn't stick to the following polls.
    const struct {
        Uint8 window_event;
        bool keeps_running;
    } cases[] = {
        {SDL_WINDOWEVENT_CLOSE, false},
        {SDL_WINDOWEVENT_HIDDEN, true},
        {SDL_WINDOWEVENT_MINIMIZED, true},
    };
    // One event per poll, so each result belongs to exactly one window event.
    for (const auto& c : cases) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = c.window_event;
        SDL_PushEvent(&ev);
        EXPECT_EQ(Input::poll(tree), c.keeps_running) << int(c.window_event);
    }
}
