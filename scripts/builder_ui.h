#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/io/json_io.h"
#include "engine/ui/control.h"

namespace kestro {

class Button;
class CheckBox;
class Label;
class LineEdit;
class OptionButton;

// The drone builder screen: four part pickers, the action camera and the camera tilt, the build's
// figures and a top view to scale, named saved builds, and the button that flies the build. An overlay
// of the settings screen, made anew every time it opens; it frees itself when left, after `closed`.
// Every edit lands in the settings tree at "builder.parts" without a save; only flying changes the
// drone that is flown.
class BuilderUI : public Control {
public:
    static constexpr int NAME_LENGTH = 24;
    static constexpr const char* DEFAULT_NAME = "Моя сборка";
    static constexpr const char* NO_SAVED = "сохранённых сборок нет";
    static constexpr float LEFT_WIDTH = 540.0f;  // holds every catalogue title and the empty list
    static constexpr float SCHEME_HEIGHT = 230.0f;
    static constexpr double OK_TWR = 4.0;  // the ratio reads green from here
    static constexpr int FIGURE_COUNT = 6;

    // The picker order; each names its key in the parts record.
    enum Picker { FRAME, MOTOR, PROP, BATTERY, PICKER_COUNT };

    BuilderUI();

    Signal<> closed;

    const Json& parts() const { return _parts; }
    OptionButton* picker(Picker p) const { return _pickers[size_t(p)]; }
    CheckBox* camera_box() const { return _camera; }
    LineEdit* name_field() const { return _name; }
    OptionButton* saved_picker() const { return _saved; }
    Label* figure_value(int row) const { return _values[size_t(row)]; }
    Label* warning_line() const { return _warn; }
    Label* info_line() const { return _info; }
    Control* scheme() const { return _scheme; }

    // Length of the battery drawn in the top view, in pixels, for an arm of `arm_px`.
    static float battery_length(double mah, int cells, float arm_px);

    void enter_tree() override;

private:
    void _build();
    void _build_head(Control* parent);
    void _build_parts(Control* parent);
    void _build_names(Control* parent);
    void _build_figures(Control* parent);
    void _choose(Picker p, int index);
    void _changed();
    void _refill_pickers();
    void _show_figures(const Json& figures);
    void _show_info();
    void _fill_saved();
    void _save_build();
    void _load_build();
    void _delete_build();
    void _fly();
    void _leave();
    void _draw_scheme(Canvas& canvas) const;
    std::string _typed_name() const;
    // The saved builds that are records, by name in stored order.
    std::vector<std::string> _saved_names() const;

    bool _built = false;
    Json _parts;
    std::array<std::vector<std::string>, PICKER_COUNT> _offered;
    // All owned through the control tree.
    std::array<OptionButton*, PICKER_COUNT> _pickers{};
    std::array<Label*, FIGURE_COUNT> _values{};
    CheckBox* _camera = nullptr;
    LineEdit* _name = nullptr;
    OptionButton* _saved = nullptr;
    Label* _warn = nullptr;
    Label* _info = nullptr;
    Control* _scheme = nullptr;
};

}  // namespace kestro
