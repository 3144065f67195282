/*
 * Builds the pause screen once from a table of rows, then only toggles button visibility. A press
 * emits the row's action through chosen; acting on it and hiding the menu are left to the
 * listener.
 */
#include "scripts/pause_menu.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/ui_manager.h"
#include "scripts/ui_kit.h"

namespace kestro {

// Row order is button order, and open() offers focus to the first, so that row must carry neither
// flag. No row sets both: each setter writes visibility on its own, so the later call would win.
const PauseMenu::Row PauseMenu::ROWS[] = {
    {"ПРОДОЛЖИТЬ", false, false, Action::Resume},         {"ПЕРЕЗАПУСК", true, false, Action::Restart},
    {"ПОВТОР ПОЛЁТА  (V)", true, false, Action::Replay},  {"ДЕМО-ПРОЛЁТ ТРАССЫ", true, false, Action::Demo},
    {"← В РЕДАКТОР ТРАССЫ", false, true, Action::Editor}, {"НАСТРОЙКИ", false, false, Action::Settings},
    {"ВЫХОД В МЕНЮ", false, false, Action::ExitToMenu},
};

PauseMenu::PauseMenu() : Control("PauseMenu") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_theme(UIKit::theme());
    auto* dim = add(std::make_unique<ColorRect>(DIM, "Dim"));
    dim->set_anchors_preset(LayoutPreset::FullRect);
    UIKit::CenterPanel centre = UIKit::center_panel(PANEL_WIDTH);
    auto* column = UIKit::vbox(centre.panel, 12);
    UIKit::title(column, "ПАУЗА", 28)->set_horizontal_alignment(HAlign::Center);
    for (const Row& row : ROWS) {
        const Action action = row.action;
        Button* b = UIKit::btn(column, row.text, [this, action] { chosen.emit(action); });
        // Space is the arm key: a pilot's reflex under the pause must not press the focused button.
        b->set_space_activates(false);
        _entries.push_back({&row, b});
        // Offline rows need no such start, since open() sets them before showing.
        if (row.custom_only) b->set_visible(false);
    }
    add(std::move(centre.center_root));
    hide();
}

void PauseMenu::open(bool offline) {
    set_offline(offline);
    show();
    if (UIManager* m = ui()) m->offer_focus(_entries.front().button);
}

// For example, false hides Restart, Replay and Demo but leaves Editor as set_custom_track last put
// it, so that choice survives reopening.
void PauseMenu::set_offline(bool offline) {
    for (const Entry& e : _entries)
        if (e.row->offline_only) e.button->set_visible(offline);
}

void PauseMenu::set_custom_track(bool on) {
    for (const Entry& e : _entries)
        if (e.row->custom_only) e.button->set_visible(on);
}

// Returns hidden buttons too; null means no row has the action.
Button* PauseMenu::button(Action action) const {
    for (const Entry& e : _entries)
        if (e.row->action == action) return e.button;
    return nullptr;
}

}  // namespace kestro
