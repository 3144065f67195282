#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/input_event.h"

namespace kestro {

// Turns SDL events into the game's InputEvents. It owns the open joysticks and gives each a stable
// id: the lowest free one, or the id the same kind of device had before it was unplugged, so a
// transmitter that reconnects keeps matching the calibrated "control.joy_id". Touch fingers get small
// indices (the lowest free one) in place of SDL's large finger ids.
class SdlInput {
public:
    SdlInput() = default;
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Starts SDL's joystick subsystem; devices already plugged in then arrive as connect events.
    bool init();
    // The events one SDL event stands for: none for what the game ignores; a connected device brings
    // its connect event followed by its axes' starting values.
    std::vector<InputEvent> translate(const SDL_Event& ev);

    static float axis_value(Sint16 raw);

private:
    struct Pad {
        SDL_Joystick* handle = nullptr;  // owned
        int id = -1;
        std::string guid;
    };
    std::vector<InputEvent> _joy_added(int device_index);
    std::vector<InputEvent> _joy_removed(SDL_JoystickID instance);
    int _free_pad_id(const std::string& guid) const;
    bool _pad_id_in_use(int id) const;
    int _pad_id(SDL_JoystickID instance) const;
    int _finger_index(SDL_FingerID finger, bool create);
    static void _window_size(Uint32 window_id, float& w, float& h);

    std::map<SDL_JoystickID, Pad> _pads;
    std::map<std::string, int> _last_id_of_guid;
    std::map<SDL_FingerID, int> _fingers;
};

}  // namespace kestro
