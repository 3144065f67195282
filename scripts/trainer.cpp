/*
 * Runs a flying course as a small state machine: process measures the drone against the open
 * lesson's goal, a met goal starts a timed pause of praise, and the end of that pause opens the
 * next lesson or closes the course. Lesson index, hold and turn counters, pause timer and finished
 * flag are the shared state, and _show_lesson clears the counters. A crash arrives by signal
 * rather than through process; it cancels the pause and reopens a lesson. The overlay must exist
 * before anything writes to its labels or bar.
 */
#include "scripts/trainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/render/canvas.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/ui_layer.h"
#include "scripts/audio.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

// Order matters: _lesson indexes this table, and a crash in the Gate3 lesson steps back one entry,
// so the Gate1 lesson has to stand directly before it.
const Trainer::Lesson Trainer::LESSONS[LESSON_COUNT] = {
    {"АРМ И ВЗЛЁТ",
     "Включи моторы: Пробел, тумблер на пульте или кнопка АРМ на экране. Плавно добавь газ и поднимись "
     "примерно на два метра.",
     Kind::Alt, "Добавляй газ плавнее."},
    {"ВИСЕНИЕ",
     "Держи высоту около двух метров над стартовой площадкой пять секунд. Поправляй стики маленькими "
     "движениями.",
     Kind::Hover, "Не дёргай стики — поправляй их понемногу."},
    {"РАЗВОРОТ НА МЕСТЕ", "Повернись на месте на полный круг: рыскание — клавиши A/D или левый стик вбок.",
     Kind::Yaw, "Крути рыскание медленнее и держи газ."},
    {"ВПЕРЁД ЧЕРЕЗ КОЛЬЦО", "Наклони дрон вперёд и пролети через кольцо, следуя синей линии.", Kind::Gate1,
     "Наклоняйся вперёд плавно и следи за высотой."},
    {"СЛАЛОМ", "Пролети ещё два кольца. В поворотах добавляй газ, чтобы не терять высоту.", Kind::Gate3,
     "Сбрасывай скорость перед поворотом."},
    {"ПОСАДКА", "Вернись к оранжевой стартовой площадке, погаси скорость и мягко сядь.", Kind::Land,
     "Заходи медленно и у земли убирай газ понемногу."},
};

namespace {

constexpr double FULL_TURN = glm::two_pi<double>();
// Goals.
constexpr double TAKEOFF_ALT = 1.5;
constexpr double TAKEOFF_HOLD = 1.0;
constexpr double TAKEOFF_ALT_SHOWN = 2.0;  // the height the text asks for fills the bar's first part
// The other 0.3 of the take-off bar fills with the hold time.
constexpr double TAKEOFF_ALT_SHARE = 0.7;
constexpr double HOVER_LOW = 1.5;
constexpr double HOVER_HIGH = 3.5;
constexpr double HOVER_RADIUS = 3.0;
constexpr double HOVER_HOLD = 5.0;
constexpr double HOVER_LOSS = 2.0;  // time outside counts back double
constexpr double YAW_MIN_ALT = 1.0;
constexpr double LAND_RADIUS = 2.5;
constexpr double LAND_SPEED = 1.0;
constexpr double LAND_HOLD = 0.6;
constexpr double LAND_APPROACH_M = 40.0;
constexpr double LAND_APPROACH_SHARE = 0.8;
constexpr int GATE3_PASSED = 3;

constexpr const char* COMFORT = "Ничего страшного — так учатся все. ";
constexpr const char* BACK_TO_START = " Дрон вернётся на старт.";
constexpr const char* DONE_STEP = "ОБУЧЕНИЕ ПРОЙДЕНО";
constexpr const char* DONE_TITLE = "ТЫ ГОТОВ К ПОЛЁТАМ!";
constexpr const char* DONE_TEXT =
    "Дальше попробуй гонку на набережной — под арками моста. Потом включи в настройках режим полёта "
    "АКРО: так летают настоящие пилоты. Escape — назад в меню.";

constexpr float PANEL_LEFT = 24.0f;
constexpr float PANEL_TOP = 96.0f;  // below the display's mode, arming and wind lines
constexpr float BAR_HEIGHT = 6.0f;
constexpr Color BAR_TRACK{1.0f, 1.0f, 1.0f, 0.12f};
constexpr Color BOX_FILL{0.0f, 0.0f, 0.0f, 0.55f};
constexpr Color BOX_FRAME{0.85f, 0.88f, 0.95f, 0.8f};
constexpr Color BOX_CROSS{1.0f, 1.0f, 1.0f, 0.18f};
constexpr float STICKS_BOTTOM = 56.0f;  // clear of the display's throttle bar

void beep(int count, double hz) {
    if (AudioSys* a = AudioSys::instance()) a->beep(count, hz);
}

// Horizontal distance from the spawn point. Height is left out, so hovering straight above the pad
// counts as zero.
double off_spawn(const Drone& d) {
    const DVec3 p = d.pos(), s = d.spawn_pos;
    return std::hypot(p.x - s.x, p.z - s.z);
}

}  // namespace

Trainer::Trainer() : PlayMode("Trainer", WhilePaused::Stops) {
    set_process(true);
}

void Trainer::enter_tree() {
    // Built once, so a second entry to the tree does not stack another panel. _show_lesson below
    // writes to these labels, hence the order.
    if (!_layer) _build_overlay();
    if (main && main->drone) main->drone->crashed.connect(this, [this] { _on_crashed(); });
    // The root re-applies the settings to the drone first; the lesson's conditions win again.
    if (Settings* s = Settings::instance()) s->changed.connect(this, [this] { _force_conditions(); });
    _show_lesson();
}

// Gives the drone when its flight counts towards the lesson, and null during a replay, a race demo
// or a paused tree. Null freezes the whole course, the praise countdown included.
Drone* Trainer::_watched() const {
    if (!main || !main->drone || main->replay || main->race_demo) return nullptr;
    if (tree() && tree()->paused()) return nullptr;
    return main->drone;
}

void Trainer::_force_conditions() {
    if (!main || !main->drone || main->replay || main->race_demo) return;
    main->drone->set_mode("angle");
    main->drone->phys.wind_speed = 0.0;
}

void Trainer::process(double dt) {
    Drone* d = _watched();
    if (!d) return;
    // Stands before the finished test, so angle mode and calm air hold after the course has ended
    // too.
    _force_conditions();
    if (_finished) return;
    // A timer at or above zero means the goal is already met, so goals are not checked while it
    // runs.
    if (_pause >= 0.0) {
        _pause -= dt;
        if (_pause < 0.0) {
            // This test keeps the index inside the table: at the last lesson, 5, the comparison 6
            // < 6 fails and the course finishes instead.
            if (_lesson + 1 < LESSON_COUNT) {
                ++_lesson;
                _show_lesson();
            } else {
                _finish_course();
            }
        }
        return;
    }
    if (d->is_crashed()) return;
    _check(*d, dt);
}

void Trainer::_check(const Drone& d, double dt) {
    const double alt = d.pos().y;
    const double off = off_spawn(d);
    bool done = false;
    switch (LESSONS[_lesson].kind) {
        case Kind::Alt:
            // Sinking too low or disarming resets the hold, so the second must be unbroken. At 1.6
            // m with 0.5 s held the bar shows 0.8 * 0.7 + 0.5 * 0.3 = 0.71.
            _hold = d.armed && alt > TAKEOFF_ALT ? _hold + dt : 0.0;
            _progress = std::clamp(alt / TAKEOFF_ALT_SHOWN, 0.0, 1.0) * TAKEOFF_ALT_SHARE +
                        _hold / TAKEOFF_HOLD * (1.0 - TAKEOFF_ALT_SHARE);
            done = _hold >= TAKEOFF_HOLD;
            break;
        case Kind::Hover:
            if (alt > HOVER_LOW && alt < HOVER_HIGH && off < HOVER_RADIUS) {
                _hold += dt;
            } else {
                // A slip costs time, not the whole attempt: 3 s held and then 1 s outside leaves 1
                // s.
                _hold = std::max(_hold - HOVER_LOSS * dt, 0.0);
            }
            _progress = _hold / HOVER_HOLD;
            done = _hold >= HOVER_HOLD;
            break;
        case Kind::Yaw:
            // Adds up the size of the turn rate, so either direction counts. Below 1 m the sum
            // waits but is kept. At a steady 1.5 rad/s the circle takes about 4.2 s.
            if (alt > YAW_MIN_ALT) _yaw += std::abs(d.omega().y) * dt;
            _progress = _yaw / FULL_TURN;
            done = _yaw >= FULL_TURN;
            break;
        case Kind::Gate1:
            // main cannot be null here, since _watched took the drone from it. The race's own
            // counter is read, not the change since the lesson opened, so a ring already counted
            // there completes the lesson at once.
            done = main->race().next >= 1;
            _progress = done ? 1.0 : 0.0;
            break;
        case Kind::Gate3: {
            const int n = main->race().next;
            // One ring passed gives an empty bar, two give half and three a full one; the clamp
            // covers a counter still at 0.
            _progress = std::clamp((n - 1) / 2.0, 0.0, 1.0);
            done = n >= GATE3_PASSED;
            break;
        }
        case Kind::Land:
            _hold =
                d.on_ground() && off < LAND_RADIUS && glm::length(d.vel()) < LAND_SPEED ? _hold + dt : 0.0;
            // At 20 m out the bar shows 0.5. From 8 m inwards the distance part stays at 0.8, and
            // the last 0.2 comes from resting on the pad.
            _progress = std::clamp(1.0 - off / LAND_APPROACH_M, 0.0, LAND_APPROACH_SHARE) +
                        _hold / LAND_HOLD * (1.0 - LAND_APPROACH_SHARE);
            done = _hold >= LAND_HOLD;
            break;
    }
    if (done) {
        _succeed();
        return;
    }
    _set_bar(_progress);
}

void Trainer::_show_lesson() {
    _hold = 0.0;
    _yaw = 0.0;
    _progress = 0.0;
    const Lesson& l = LESSONS[_lesson];
    _step->set_text(UIKit::format("ОБУЧЕНИЕ · УРОК %d / %d", _lesson + 1, LESSON_COUNT));
    _title->set_text(l.title);
    _text->set_text(l.text);
    _praise->hide();
    _set_bar(0.0);
}

void Trainer::_succeed() {
    _praise->show();
    _progress = 1.0;
    _set_bar(1.0);
    // Arming the timer keeps process from checking the same goal again on the next frame, so the
    // praise and the beep come once.
    _pause = SUCCESS_PAUSE;
    beep(2, PASS_BEEP_HZ);
}

void Trainer::_finish_course() {
    _finished = true;
    _step->set_text(DONE_STEP);
    _title->set_text(DONE_TITLE);
    _text->set_text(DONE_TEXT);
    _praise->hide();
    _progress = 1.0;
    _set_bar(1.0);
    beep(3, DONE_BEEP_HZ);
}

void Trainer::_on_crashed() {
    if (_finished) return;
    // A crash during the praise drops the pause, so the lesson just passed has to be flown again.
    _pause = -1.0;
    // The race starts again from its first ring, so the slalom cannot go on where it was.
    if (LESSONS[_lesson].kind == Kind::Gate3) --_lesson;
    // Has to run before the comfort line is set, because it writes the lesson's own text. After a
    // slalom crash the tip is that of the lesson stepped back to.
    _show_lesson();
    _text->set_text(std::string(COMFORT) + LESSONS[_lesson].tip + BACK_TO_START);
}

std::string Trainer::step_text() const {
    return _step ? _step->text() : "";
}
std::string Trainer::title_text() const {
    return _title ? _title->text() : "";
}
std::string Trainer::lesson_text() const {
    return _text ? _text->text() : "";
}
bool Trainer::praise_shown() const {
    return _praise && _praise->is_visible();
}

void Trainer::_set_bar(double share) {
    auto* track = _bar_fill->parent_control();
    // The track may have no width before its first layout, for example when _show_lesson follows
    // straight after the build; its minimum width is used then.
    const float w = track->size().x > 0.0f ? track->size().x : TEXT_WIDTH;
    _bar_fill->set_size({w * static_cast<float>(std::clamp(share, 0.0, 1.0)), BAR_HEIGHT});
}

void Trainer::_build_overlay() {
    _layer = add_child(std::make_unique<UILayer>(LAYER, "TrainerOverlay"));
    auto* root = UIKit::overlay_root(_layer, "Trainer");

    auto* panel = root->add(std::make_unique<PanelContainer>());
    panel->set_theme_type_variation("GlassPanel");
    panel->set_mouse_filter(MouseFilter::Ignore);
    panel->set_position({PANEL_LEFT, PANEL_TOP});
    auto* column = UIKit::vbox(panel, 8);
    column->set_mouse_filter(MouseFilter::Ignore);
    // The column stacks its children in the order they are added, so this sequence is the panel's
    // order from top to bottom.
    _step = UIKit::text_px(column, "", UIKit::fs(11), UIKit::C_MUTED, "bold");
    _title = UIKit::text_px(column, "", UIKit::fs(22), UIKit::C_AMBER_HI, "title");
    _text = UIKit::text_px(column, "", UIKit::fs(13));
    _text->set_autowrap(true);
    _text->set_custom_minimum_size({TEXT_WIDTH, 0.0f});
    auto* track = column->add(std::make_unique<ColorRect>(BAR_TRACK, "Bar"));
    track->set_custom_minimum_size({TEXT_WIDTH, BAR_HEIGHT});
    track->set_mouse_filter(MouseFilter::Ignore);
    _bar_fill = track->add(std::make_unique<ColorRect>(UIKit::C_AMBER_HI, "Fill"));
    _bar_fill->set_mouse_filter(MouseFilter::Ignore);
    _praise = UIKit::text_px(column, "ОТЛИЧНО!", UIKit::fs(22), UIKit::C_OK, "title");
    _praise->hide();

    _sticks = root->add(std::make_unique<Control>("Sticks"));
    _sticks->set_mouse_filter(MouseFilter::Ignore);
    const float w = 2 * STICK_BOX + STICK_GAP;
    _sticks->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
    // Two boxes and the gap make 190 px, so the strip runs from -95 to 95 around the screen's
    // middle.
    _sticks->set_offsets(-w / 2, -STICKS_BOTTOM - STICK_BOX, w / 2, -STICKS_BOTTOM);
    _sticks->on_draw = [this](Control&, Canvas& canvas) { _draw_sticks(canvas); };
}

void Trainer::_draw_sticks(Canvas& canvas) const {
    const Drone* d = main ? main->drone : nullptr;
    // Without a drone the sticks are drawn from a default Sticks value, so the boxes stay on
    // screen.
    const Sticks s = d ? d->sticks : Sticks{};
    // Left: yaw across, throttle 0..1 up and down; right: roll across, pitch up and down.
    const Vec2 values[2] = {{static_cast<float>(s.yaw), static_cast<float>(s.throttle * 2.0 - 1.0)},
                            {static_cast<float>(s.roll), static_cast<float>(s.pitch)}};
    for (int i = 0; i < 2; ++i) {
        const Vec2 at(i * (STICK_BOX + STICK_GAP), 0.0f);
        const Rect2 box{at, {STICK_BOX, STICK_BOX}};
        const Vec2 c = at + Vec2(STICK_BOX / 2);
        canvas.draw_rect(box, BOX_FILL);
        canvas.draw_line(c - Vec2(STICK_BOX / 2, 0), c + Vec2(STICK_BOX / 2, 0), BOX_CROSS);
        canvas.draw_line(c - Vec2(0, STICK_BOX / 2), c + Vec2(0, STICK_BOX / 2), BOX_CROSS);
        const Vec2 corners[4] = {at, at + Vec2(STICK_BOX, 0), at + Vec2(STICK_BOX), at + Vec2(0, STICK_BOX)};
        for (int k = 0; k < 4; ++k) canvas.draw_line(corners[k], corners[(k + 1) % 4], BOX_FRAME);
        // The canvas's y grows downwards, so it is negated below. Throttle 0.75 maps to 0.5 and
        // puts the dot 18 px above the centre.
        const Vec2 v = glm::clamp(values[i], Vec2(-1.0f), Vec2(1.0f));
        canvas.draw_circle(c + Vec2(v.x, -v.y) * STICK_REACH, STICK_DOT_R, UIKit::C_AMBER_HI);
    }
}

}  // namespace kestro
