#pragma once

#include <string>

#include "scripts/play_mode.h"

namespace kestro {

class Canvas;
class Control;
class Drone;
class Label;
class UILayer;

// The guided course of six lessons on the hangar, from arming to landing: the current lesson in a
// panel with a progress bar, the two sticks drawn live, each goal checked every frame, a short pause
// of praise before the next lesson, and after a crash the lesson again (the slalom steps back to the
// single ring) with a word of comfort. While it runs the drone flies in angle mode in calm air.
class Trainer : public PlayMode {
public:
    enum class Kind { Alt, Hover, Yaw, Gate1, Gate3, Land };
    struct Lesson {
        const char* title;
        const char* text;
        Kind kind;
        const char* tip;  // the comfort line's advice after a crash
    };
    static constexpr int LESSON_COUNT = 6;
    static const Lesson LESSONS[LESSON_COUNT];

    static constexpr int LAYER = 12;
    static constexpr double SUCCESS_PAUSE = 1.6;
    static constexpr double PASS_BEEP_HZ = 2400.0;
    static constexpr double DONE_BEEP_HZ = 2600.0;
    static constexpr float STICK_BOX = 84.0f;
    static constexpr float STICK_GAP = 22.0f;
    static constexpr float STICK_DOT_R = 7.0f;
    static constexpr float STICK_REACH = 36.0f;
    static constexpr float TEXT_WIDTH = 360.0f;

    Trainer();

    int lesson() const { return _lesson; }
    bool finished() const { return _finished; }
    bool in_success_pause() const { return _pause >= 0.0; }
    double progress() const { return _progress; }
    // The panel as shown.
    std::string step_text() const;
    std::string title_text() const;
    std::string lesson_text() const;
    bool praise_shown() const;

    void enter_tree() override;
    void process(double dt) override;

private:
    Drone* _watched() const;
    // Angle mode and calm air whatever the settings say.
    void _force_conditions();
    void _check(const Drone& d, double dt);
    void _show_lesson();
    void _succeed();
    void _finish_course();
    void _on_crashed();
    void _set_bar(double share);
    void _build_overlay();
    void _draw_sticks(Canvas& canvas) const;

    int _lesson = 0;
    double _hold = 0.0;
    double _yaw = 0.0;
    double _pause = -1.0;  // the success pause's time left, -1 when none
    bool _finished = false;
    double _progress = 0.0;

    UILayer* _layer = nullptr;  // child, owned by the tree
    Label* _step = nullptr;
    Label* _title = nullptr;
    Label* _text = nullptr;
    Control* _bar_fill = nullptr;
    Label* _praise = nullptr;
    Control* _sticks = nullptr;
};

}  // namespace kestro
