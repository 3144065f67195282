#pragma once

#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kestro {

class Button;

// The pause menu: a dim over the whole screen and a centred panel with the title and the buttons.
// Buttons that lead to screens or modes the game does not have yet are not offered.
class PauseMenu : public Control {
public:
    enum class Action { Resume, Restart, Replay, Demo, Editor, Settings, ExitToMenu };

    static constexpr float PANEL_WIDTH = 460.0f;
    static constexpr Color DIM{0.0f, 0.0f, 0.0f, 0.6f};

    PauseMenu();

    // Shows the menu with the buttons that make sense there (some only offline); the keys start on the
    // first button unless the player is on the mouse.
    void open(bool offline);
    // Shows or hides the buttons that make sense only offline.
    void set_offline(bool offline);
    // Shows or hides the way back to the track editor (a flight on a user track).
    void set_custom_track(bool on);
    Button* button(Action action) const;

    Signal<Action> chosen;

private:
    struct Row {
        const char* text;
        bool offline_only;
        bool custom_only;  // only during a flight on a user track
        Action action;
    };
    static const Row ROWS[];

    struct Entry {
        const Row* row;
        Button* button;
    };
    std::vector<Entry> _entries;
};

}  // namespace kestro
