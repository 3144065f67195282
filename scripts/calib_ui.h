#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/io/json_io.h"
#include "engine/ui/control.h"
#include "scripts/controls.h"

namespace kestro {

class BoxContainer;
class Button;
class Label;
class OptionButton;

// The transmitter calibration wizard: choose the device, watch its axes, capture roll, pitch, yaw and
// throttle from the pilot's stick movement, detect the arm button, check the result live (with manual
// re-binding) and store the channel binding. It reads the raw joystick axes and buttons, so a radio that
// a game-controller mapping would halve still calibrates to its full travel.
class CalibUI : public Control {
public:
    static constexpr int STEPS = 8;
    static constexpr int STEP_DEVICE = 1, STEP_AXES = 2, STEP_FIRST_CHANNEL = 3, STEP_ARM = 7, STEP_CHECK = 8;
    static constexpr int AXES = Controls::JOY_AXES_MAX;
    static constexpr int BUTTONS = Controls::JOY_BTNS_MAX;
    static constexpr double SILENCE_S = 1.0;
    static constexpr float SILENCE_EPS = 0.0001f;
    static constexpr float MIN_CAPTURE_RANGE = 0.15f;
    static constexpr float MIN_HALF = 0.05f;
    static constexpr float SIGN_SHARE = 0.3f;  // of half the travel: the stick held away from the centre
    static constexpr float MANUAL_HALF = 0.4f;
    static constexpr float MANUAL_MIN_RANGE = 0.12f;
    static constexpr Color BACKDROP{0.04f, 0.05f, 0.08f, 0.97f};
    static constexpr Color HINT_COLOR{1.0f, 0.8f, 0.3f};
    static constexpr Color WARN_COLOR{1.0f, 0.35f, 0.25f};
    static constexpr Color AXIS_FILL{0.3f, 0.7f, 1.0f};
    static constexpr Color CHECK_FILL{1.0f, 0.7f, 0.1f};

    struct ChannelStep {
        const char* key;
        const char* title;
        const char* hint;
    };
    static const ChannelStep CHANNEL_STEPS[4];
    // The check rows' order; also the channel names the wizard knows.
    static const char* const CHECK_ORDER[4];
    static std::string channel_name(const std::string& key);

    CalibUI();

    // Starts from nothing on step 1 and shows the wizard; the stored binding is not loaded.
    void open();
    // The three buttons of the bottom row and "ОБНОВИТЬ".
    void go_back();
    void go_next();
    void cancel();
    void refill_devices();

    int step() const { return _step; }
    int device() const { return _device; }
    const Json& channels() const { return _channels; }
    int arm_button() const { return _arm_button; }
    const std::string& instruction() const;
    const std::string& hint() const;
    const std::string& warning() const;
    OptionButton* device_list() const { return _device_list; }
    // The check row's axis list of a channel ("roll", ...).
    OptionButton* axis_list(const std::string& channel) const;
    // The value the check bar of a channel shows: throttle 0..1, the others -1..1.
    double check_value(const std::string& channel) const;

    // Sent after the wizard hid itself: cancelled or saved.
    Signal<> closed;

    void process(double dt) override;
    bool input(const InputEvent& ev) override;

private:
    struct Range {
        float lo = 1e9f, hi = -1e9f;
        void see(float v);
        float span() const { return hi >= lo ? hi - lo : 0.0f; }
        float middle() const { return (lo + hi) * 0.5f; }
        bool seen() const { return hi >= lo; }
    };
    using Ranges = std::array<Range, AXES>;

    void _build();
    void _enter(int step);
    void _set_instruction(const std::string& text);
    void _set_hint(const std::string& text);
    bool _is_channel_step(int step) const { return step >= STEP_FIRST_CHANNEL && step < STEP_ARM; }
    const ChannelStep& _channel_of(int step) const { return CHANNEL_STEPS[step - STEP_FIRST_CHANNEL]; }
    const char* _entry_hint() const;
    // A refusal or an alarm in place of the step's own hint until the cause is gone.
    void _alarm_hint(const char* text);
    bool _device_absent() const;
    // True once the transmitter has sent nothing for longer than SILENCE_S.
    bool _silent(double dt);
    void _watch_axes();
    void _watch_buttons();
    void _watch_check();
    // The free axis that moved the most since the step began, or -1.
    int _best_free_axis() const;
    bool _capture();
    void _bind_manual(const std::string& channel, int axis);
    void _save();
    void _close();
    void _fill_axis_lists();

    int _step = STEP_DEVICE;
    int _device = -1;
    Ranges _ranges;
    Ranges _check;
    std::set<int> _taken;
    Json _channels = Json::object();
    double _silent_t = 0.0;
    std::string _feedback;  // the live feedback last shown on this step
    bool _alarm = false;    // the hint shows the silence or the unplugged device instead of the step's own
    int _arm_button = -1;
    std::vector<int> _device_ids;
    std::array<float, AXES> _axis_values{};
    std::array<double, 4> _check_values{};

    Label* _instruction = nullptr;
    Label* _hint = nullptr;
    Label* _warning = nullptr;
    Control* _device_row = nullptr;
    OptionButton* _device_list = nullptr;
    Control* _axes_box = nullptr;
    Control* _check_box = nullptr;
    std::array<OptionButton*, 4> _axis_lists{};
    Button* _next = nullptr;
};

}  // namespace kestro
