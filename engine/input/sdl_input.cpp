/*
 * Translates raw SDL events into InputEvents and owns the open joystick handles.
 * SdlInput::translate switches on the event type and leaves controllers and fingers to helpers.
 * Three maps carry memory between events: open pads by SDL instance id, the last id given to each
 * GUID, and the indices of fingers now down. Axis, button and removal events need an earlier
 * device-added event, and finger motion or release an earlier finger-down; otherwise they yield
 * nothing. Wheel events take their position from Input, so the caller has to feed the results back
 * there.
 */
#include "engine/input/sdl_input.h"

#include <algorithm>

#include "engine/input/input.h"

namespace kestro {

// Key values are the scancodes SDL reports, so events carry them unchanged.
static_assert(static_cast<int>(Key::A) == SDL_SCANCODE_A && static_cast<int>(Key::Z) == SDL_SCANCODE_Z);
// Only the two ends of a run are compared, which catches a shifted block at build time. SDL orders
// the digit row 1 to 9 and then 0, hence this pair.
static_assert(static_cast<int>(Key::Num1) == SDL_SCANCODE_1 && static_cast<int>(Key::Num0) == SDL_SCANCODE_0);
static_assert(static_cast<int>(Key::Escape) == SDL_SCANCODE_ESCAPE &&
              static_cast<int>(Key::Space) == SDL_SCANCODE_SPACE);
static_assert(static_cast<int>(Key::F1) == SDL_SCANCODE_F1 && static_cast<int>(Key::F12) == SDL_SCANCODE_F12);
static_assert(static_cast<int>(Key::Home) == SDL_SCANCODE_HOME &&
              static_cast<int>(Key::Up) == SDL_SCANCODE_UP);
static_assert(static_cast<int>(Key::KeypadEnter) == SDL_SCANCODE_KP_ENTER);
static_assert(static_cast<int>(Key::LeftCtrl) == SDL_SCANCODE_LCTRL &&
              static_cast<int>(Key::RightAlt) == SDL_SCANCODE_RALT);

SdlInput::~SdlInput() {
    // After SDL_Quit the joysticks are closed already.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    for (auto& [instance, pad] : _pads) SDL_JoystickClose(pad.handle);
}

// Cheap enough for every frame: once the joystick subsystem runs it returns at once, and after a
// failure the next call tries again.
bool SdlInput::init() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) return true;
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) == 0;
}

// SDL axes span -32768 to 32767. Dividing by 32767 makes full positive travel exactly 1, and the
// clamp pulls -32768, about -1.00003, back to -1.
float SdlInput::axis_value(Sint16 raw) {
    return std::clamp(raw / 32767.0f, -1.0f, 1.0f);
}

static InputEvent make(InputEvent::Kind kind) {
    InputEvent ev;
    ev.kind = kind;
    return ev;
}

// The mouse events the platform makes up from touches: a finger on a stick must never click the UI
// below, and the fingers arrive as touch events of their own.
static bool from_touch(const SDL_Event& sdl) {
    switch (sdl.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return sdl.button.which == SDL_TOUCH_MOUSEID;
        case SDL_MOUSEMOTION:
            return sdl.motion.which == SDL_TOUCH_MOUSEID;
        case SDL_MOUSEWHEEL:
            return sdl.wheel.which == SDL_TOUCH_MOUSEID;
        default:
            return false;
    }
}

std::vector<InputEvent> SdlInput::translate(const SDL_Event& sdl) {
    using K = InputEvent::Kind;
    if (from_touch(sdl)) return {};
    switch (sdl.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = sdl.type == SDL_KEYDOWN;
            // The system back key gives one Back event on its first press. Its release and repeats
            // give nothing, so it never enters the held keys.
            if (sdl.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
                if (!down || sdl.key.repeat) return {};
                InputEvent ev = make(K::Back);
                ev.pressed = true;
                return {ev};
            }
            InputEvent ev = make(K::Key);
            ev.pressed = down;
            ev.echo = sdl.key.repeat != 0;
            ev.scancode = sdl.key.keysym.scancode;
            return {ev};
        }
        case SDL_TEXTINPUT: {
            InputEvent ev = make(K::Text);
            ev.text = sdl.text.text;
            return {ev};
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            InputEvent ev = make(K::MouseButton);
            ev.pressed = sdl.type == SDL_MOUSEBUTTONDOWN;
            ev.button = sdl.button.button;
            ev.x = static_cast<float>(sdl.button.x);
            ev.y = static_cast<float>(sdl.button.y);
            return {ev};
        }
        case SDL_MOUSEMOTION: {
            InputEvent ev = make(K::MouseMotion);
            ev.x = static_cast<float>(sdl.motion.x);
            ev.y = static_cast<float>(sdl.motion.y);
            ev.dx = static_cast<float>(sdl.motion.xrel);
            ev.dy = static_cast<float>(sdl.motion.yrel);
            return {ev};
        }
        case SDL_MOUSEWHEEL: {
            InputEvent ev = make(K::MouseWheel);
            // Natural scrolling reports flipped steps; the game wants "away from the user" positive.
            const float flip = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // A flipped step of -1 becomes +1; preciseY also keeps fractions of a step.
            ev.value = sdl.wheel.preciseY * flip;
            const Vec2 at = Input::mouse_position();
            ev.x = at.x;
            ev.y = at.y;
            return {ev};
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const bool motion = sdl.type == SDL_FINGERMOTION;
            // Only a finger-down may create an index. Motion or release of a finger that is not in
            // the map gets -1 and is dropped.
            const int index = _finger_index(sdl.tfinger.fingerId, sdl.type == SDL_FINGERDOWN);
            if (index < 0) return {};
            float w, h;
            _window_size(sdl.tfinger.windowID, w, h);
            InputEvent ev = make(motion ? K::TouchDrag : K::Touch);
            ev.pressed = sdl.type != SDL_FINGERUP;
            ev.index = index;
            // SDL gives finger positions and movement as fractions of the window, so x = 0.5 in a
            // window 1280 wide becomes 640.
            ev.x = sdl.tfinger.x * w;
            ev.y = sdl.tfinger.y * h;
            ev.dx = sdl.tfinger.dx * w;
            ev.dy = sdl.tfinger.dy * h;
            // Erased only after the index has gone into the event; from here on a new finger can
            // take it.
            if (sdl.type == SDL_FINGERUP) _fingers.erase(sdl.tfinger.fingerId);
            return {ev};
        }
        // For an added device, which is a device index valid for opening it; the removal, axis and
        // button events carry the instance id instead.
        case SDL_JOYDEVICEADDED:
            return _joy_added(sdl.jdevice.which);
        case SDL_JOYDEVICEREMOVED:
            return _joy_removed(sdl.jdevice.which);
        case SDL_JOYAXISMOTION: {
            const int id = _pad_id(sdl.jaxis.which);
            // Indices beyond Input's fixed arrays are dropped here, so with JOY_AXES at 10 the
            // last axis passed on is 9.
            if (id < 0 || sdl.jaxis.axis >= Input::JOY_AXES) return {};
            InputEvent ev = make(K::JoyAxis);
            ev.device = id;
            ev.axis = sdl.jaxis.axis;
            ev.value = axis_value(sdl.jaxis.value);
            return {ev};
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const int id = _pad_id(sdl.jbutton.which);
            if (id < 0 || sdl.jbutton.button >= Input::JOY_BUTTONS) return {};
            InputEvent ev = make(K::JoyButton);
            ev.device = id;
            ev.button = sdl.jbutton.button;
            ev.pressed = sdl.type == SDL_JOYBUTTONDOWN;
            return {ev};
        }
        default:
            return {};
    }
}

std::vector<InputEvent> SdlInput::_joy_added(int device_index) {
    SDL_Joystick* handle = SDL_JoystickOpen(device_index);
    if (!handle) return {};
    const SDL_JoystickID instance = SDL_JoystickInstanceID(handle);
    if (_pads.count(instance)) return {};  // already announced (devices present at start come twice)
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(handle), guid, sizeof(guid));
    // The id is chosen before the pad enters _pads, because _free_pad_id scans that map for ids in
    // use.
    Pad pad{handle, _free_pad_id(guid), guid};
    _pads[instance] = pad;
    // This entry outlives the pad: _joy_removed leaves it in place, which is how a reconnecting
    // device finds its old id.
    _last_id_of_guid[pad.guid] = pad.id;

    InputEvent connected = make(InputEvent::Kind::JoyDevice);
    connected.pressed = true;
    connected.device = pad.id;
    const char* name = SDL_JoystickName(handle);
    connected.text = name ? name : "";
    std::vector<InputEvent> out{connected};
    // Starting values go out as ordinary axis events behind the connect event, since Input::feed
    // drops axes of a pad it does not know yet. Axes at zero are sent too, so Input learns how
    // many there are.
    const int axes = std::min(SDL_JoystickNumAxes(handle), Input::JOY_AXES);
    for (int a = 0; a < axes; ++a) {
        InputEvent ev = make(InputEvent::Kind::JoyAxis);
        ev.device = pad.id;
        ev.axis = a;
        ev.value = axis_value(SDL_JoystickGetAxis(handle, a));
        out.push_back(ev);
    }
    return out;
}

std::vector<InputEvent> SdlInput::_joy_removed(SDL_JoystickID instance) {
    auto it = _pads.find(instance);
    if (it == _pads.end()) return {};
    InputEvent ev = make(InputEvent::Kind::JoyDevice);
    ev.pressed = false;
    // The id has to be read before the erase below invalidates the iterator.
    ev.device = it->second.id;
    SDL_JoystickClose(it->second.handle);
    _pads.erase(it);
    return {ev};
}

bool SdlInput::_pad_id_in_use(int id) const {
    return std::any_of(_pads.begin(), _pads.end(), [id](const auto& p) { return p.second.id == id; });
}

// Devices with the same GUID share one remembered id. With the first still on 0, a second one
// finds 0 in use, gets 1, and 1 becomes the remembered id.
int SdlInput::_free_pad_id(const std::string& guid) const {
    auto last = _last_id_of_guid.find(guid);
    if (last != _last_id_of_guid.end() && !_pad_id_in_use(last->second)) return last->second;
    int id = 0;
    while (_pad_id_in_use(id)) ++id;
    return id;
}

int SdlInput::_pad_id(SDL_JoystickID instance) const {
    auto it = _pads.find(instance);
    return it == _pads.end() ? -1 : it->second.id;
}

// A known finger keeps its index until it lifts. With 0, 1 and 2 down, lifting 1 leaves a gap that
// the next finger fills, while 2 stays 2.
int SdlInput::_finger_index(SDL_FingerID finger, bool create) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) return it->second;
    if (!create) return -1;
    int index = 0;
    while (
        std::any_of(_fingers.begin(), _fingers.end(), [index](const auto& f) { return f.second == index; }))
        ++index;
    _fingers[finger] = index;
    return index;
}

// Falls back to the window with keyboard focus when the event names no window or an unknown one.
// With no window at all the size is 1 by 1, which leaves finger coordinates as fractions.
void SdlInput::_window_size(Uint32 window_id, float& w, float& h) {
    SDL_Window* window = window_id ? SDL_GetWindowFromID(window_id) : nullptr;
    if (!window) window = SDL_GetKeyboardFocus();
    int iw = 1, ih = 1;
    if (window) SDL_GetWindowSize(window, &iw, &ih);
    w = static_cast<float>(iw);
    h = static_cast<float>(ih);
}

}  // namespace kestro
