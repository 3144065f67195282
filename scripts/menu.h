#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kestro {

class BoxContainer;
class Button;
class ColorRect;
class Label;
class OptionButton;
class TextureRect;
class Tween;

// The front screen: the main column, the map selection (for a race, freestyle or the track editor) and
// the help page, one at a time. It starts nothing itself: it switches its own view or notifies.
class MenuUI : public Control {
public:
    static constexpr float LEFT_W = 440.0f;
    static constexpr float DIM_MAIN = 0.35f;
    static constexpr float DIM_SUB = 0.74f;
    static constexpr double FADE_SEC = 0.22;
    static constexpr const char* BACKDROP = "assets/ui/menu_bg.png";
    // "assets/ui/covers/cover_<id>.png", the picture on a map's card.
    static std::string cover_path(int map_id);

    MenuUI();

    // "race", "freestyle" or "editor": what the next play_map asks for.
    std::string pick_mode = "race";

    Signal<int> play_map;
    Signal<> open_settings;
    Signal<> open_builder;
    Signal<> open_calib;
    Signal<> quit_app;
    Signal<> start_training;
    Signal<> open_online;

    // The online entry takes presses only where a root can open the online screens.
    void offer_online(bool on);
    void show_main();
    void show_maps_for(const std::string& mode);
    void show_maps() { show_maps_for("race"); }
    bool is_main_screen() const;

    // What the tests and the root read back.
    enum class View { Main, Maps, Help };
    View view() const { return _view; }
    const std::string& last_map_text() const;
    const std::string& source_chip_text() const;
    Color source_chip_color() const;

    void enter_tree() override;

private:
    struct Card {
        Control* button = nullptr;
        Label* mark = nullptr;
        Label* record = nullptr;
    };
    struct Picker {
        Control* box = nullptr;
        OptionButton* list = nullptr;
        const char* key = nullptr;
        std::vector<std::string> ids;
    };

    Button* _online_entry = nullptr;
    void _build_once();
    void _build_backdrop();
    void _build_main_column();
    void _build_map_selection();
    void _build_help();
    void _add_card(Control* row, int map_id, const std::string& name, const std::string& desc);
    Picker _add_picker(Control* row, const char* caption, const char* key, std::vector<std::string> ids,
                       const std::vector<std::string>& entries);
    void _switch_to(View view);
    // The view's first entry takes the keys, unless the player is on the mouse.
    void _offer_focus();
    void _refresh_source_chip();
    void _refresh_last_map();
    void _refresh_selection();

    bool _built = false;
    View _view = View::Main;
    std::vector<std::string> _map_names;
    std::vector<Card> _cards;
    std::vector<Picker> _pickers;
    bool _has_backdrop = false;
    // All owned through the control tree.
    ColorRect* _dim = nullptr;
    Control* _gradient = nullptr;
    Control* _main_view = nullptr;
    Control* _maps_view = nullptr;
    Control* _help_view = nullptr;
    Label* _last_map = nullptr;
    Label* _source_chip = nullptr;
    Label* _maps_title = nullptr;
    Label* _maps_subtitle = nullptr;
    // Per view: the entry the keys start on (the fly button, the first map card, the way back).
    Control* _first_entry[3] = {nullptr, nullptr, nullptr};
    // The running fade, if any: it frees itself when done, so it is checked through its lifetime.
    Tween* _fade = nullptr;
    std::weak_ptr<void> _fade_life;
};

}  // namespace kestro
