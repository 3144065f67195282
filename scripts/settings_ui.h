#pragma once

#include <span>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kestro {

class BoxContainer;
class Label;
class TabContainer;

// The settings screen: eight tabs of rows, each bound to one settings key and written at once through
// setv (no apply or cancel). Created hidden by the root; hosts the drone builder and the OSD layout
// editor as overlays of its own. The rows are built by open() and by the few events that rebuild, never
// by a settings change.
class SettingsUI : public Control {
public:
    static constexpr Color BACKDROP{0.04f, 0.05f, 0.08f, 0.97f};
    static constexpr float PANEL_WIDTH = 1040.0f;
    static constexpr float PAGE_HEIGHT = 440.0f;

    // One entry of an option list: the stored id and the text shown.
    struct Choice {
        const char* id;
        const char* text;
    };
    using Choices = std::span<const Choice>;
    static constexpr Choice OSD_COLORS[] = {{"white", "Белый"}, {"mint", "Мятный"}, {"amber", "Янтарный"}};
    // The entry of the stored id; an unknown id shows the entry of the key's default, which is what the
    // game then uses.
    static int stored_choice(const std::string& key, Choices choices);
    // One row of a tab (the tables are in the source).
    struct Row;

    SettingsUI();

    Signal<> closed;      // "НАЗАД", after the screen has hidden itself
    Signal<> open_calib;  // "КАЛИБРОВКА ПУЛЬТА…"

    // Rebuilds from the stored values, then shows, on the first tab.
    void open();
    // The drone builder over the tabs: the one way into it, also from the main menu.
    void open_builder();
    void open_osd_editor();

    // Highest rotation rate in degrees per second of an RC rate and a super rate (expo does not count).
    static double max_rate(double rc, double super_rate);
    // Drops the best-lap ghosts of every map, standard course and user track, with the records they fly.
    static void erase_best_lap_ghosts();

    TabContainer* tabs() const { return _tabs; }
    Label* rates_readout() const { return _rates_readout; }
    // The "СБРОСИТЬ ВСЁ" question, or nullptr while it is not asked.
    Control* reset_question() const { return _reset_question; }

    void enter_tree() override;
    bool input(const InputEvent& ev) override;

private:
    void _build_frame();
    void _rebuild();
    void _build_tab(const Row* rows, size_t count, Control* page);
    void _build_row(const Row& row, Control* box);
    void _build_bottom_row();
    void _on_option(const Row& row, const std::string& id);
    void _on_press(const Row& row);
    void _refresh_rates();
    void _ask_reset();
    void _close_reset_question();
    void _reset_all();

    bool _built = false;
    // All owned through the control tree.
    BoxContainer* _content = nullptr;
    TabContainer* _tabs = nullptr;
    Label* _rates_readout = nullptr;
    Control* _reset_question = nullptr;
};

}  // namespace kestro
