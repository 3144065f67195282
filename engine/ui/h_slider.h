#pragma once

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kestro {

// A horizontal slider from `min` to `max` in steps of `step` (0: no snapping). Theme ("HSlider"):
// "slider" track box, "grabber_area" / "grabber_area_highlight" filled part left of the knob, knob icons
// "grabber" / "grabber_highlight" / "grabber_disabled". Click or drag sets the value, Left / Right step
// it while focused. `value_changed` fires once per change made by the user, never from set_value().
class HSlider : public Control {
public:
    explicit HSlider(std::string name = "HSlider");
    std::string_view theme_type() const override { return "HSlider"; }

    void set_range(double min, double max, double step);
    double min_value() const { return _min; }
    double max_value() const { return _max; }
    double step() const { return _step; }
    // Clamps into the range and snaps to the step; notifies nobody.
    void set_value(double v) { _value = snapped(v); }
    double value() const { return _value; }
    void set_editable(bool e) { _editable = e; }
    bool editable() const { return _editable; }
    double snapped(double v) const;

    Signal<double> value_changed;

    void draw(Canvas& canvas) override;
    bool gui_input(const InputEvent& ev, Vec2 local) override;
    void mouse_entered() override { _hover = true; }
    void mouse_exited() override { _hover = false; }
    void press_cancelled() override { _dragging = false; }
    // The knob's centre x for a value, in local pixels.
    float knob_x(double v) const;

protected:
    Vec2 content_minimum_size() const override;

private:
    Vec2 knob_size() const;
    void set_from_user(double v);
    double value_at(float x) const;

    double _min = 0.0, _max = 100.0, _step = 1.0, _value = 0.0;
    bool _editable = true;
    bool _hover = false;
    bool _dragging = false;
};

}  // namespace kestro
