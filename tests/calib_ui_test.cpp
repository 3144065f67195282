/*
 * Walks the calibration wizard with a fake radio and checks what it captures, what it tells the
 * user and what it stores. CalibFixture places the radio, Controls and the wizard in one tree; a
 * test sets axis values, lets a frame pass so that the wizard samples them, and presses its
 * buttons by label. Captured channels stay inside the wizard until the final save, which is why
 * tests compare the wizard's channels with the stored ones separately. One test goes on to read
 * the sticks through Controls, so the stored binding is judged by what the flight would get.
 */
#include "scripts/calib_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/io/json_io.h"
#include "engine/ui/button.h"
#include "engine/ui/option_button.h"
#include "scripts/controls.h"
#include "scripts/settings.h"
#include "tests/radio_fixture.h"
#include "tests/screen_fixture.h"
#include "tests/ui_shot.h"

using namespace kestro;

namespace {

// The fake radio's axes: roll and pitch on the right stick, a throttle that runs the wrong way and off
// centre (its full-throttle end reads -0.6, idle +1.0), yaw, and a switch that rests a little off zero so
// the radio never reads as silent.
enum Axis { ROLL = 0, PITCH = 1, THROTTLE = 2, YAW = 3, AUX = 6 };
// These ends give a centre of (-0.6 + 1.0) / 2 = 0.2 and a half range of 0.8, the numbers expected
// wherever the throttle is captured.
constexpr float THR_FULL = -0.6f, THR_IDLE = 1.0f;
constexpr int ARM_BUTTON = 5;

// The hint texts are compared whole, so a change of wording in the wizard has to be repeated here.
const char* const SILENT_HINT =
    "!! Пульт молчит: все оси стоят ровно в центре. Включи передатчик, проверь кабель в тренерском "
    "разъёме и переподключи донгл. Проверка без игры: Win+R → joy.cpl → Свойства.";
const char* const NO_MOVEMENT =
    "!! Не вижу движения стика. Подвигай его сильнее (только в одной плоскости!) и жми «ДАЛЕЕ».";
const char* const UNPLUGGED = "!! Пульт отключён. Подключи его и нажми «ОБНОВИТЬ».";

struct CalibFixture : test::ScreenFixture {
    explicit CalibFixture(const std::function<void(Settings&)>& stored = nullptr) : ScreenFixture(stored) {
        // Input state is shared by the whole process. It is cleared here and again in the
        // destructor, so that axes and buttons of one test do not leak into the next.
        Input::clear();
        controls = ui.tree.root()->emplace_child<Controls>();
        wizard = ui.root->add(std::make_unique<CalibUI>());
        wizard->closed.connect([this] { ++closes; });
        settings->changed.connect([this] { ++changes; });
    }
    ~CalibFixture() { Input::clear(); }

    // The resting values follow the plug, before any frame runs, so the wizard never samples the
    // throttle at 0. A test wanting a silent transmitter calls radio.plug() directly and leaves
    // every axis at zero.
    void plug_radio() {
        radio.plug();
        radio.axis(AUX, 0.02f);
        radio.axis(THROTTLE, THR_IDLE);
    }
    // Time passes only in the tree frames; the single ui.frame() afterwards brings the interface
    // up to date once. At the default step, 60 frames make one second.
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) ui.tree.frame(dt);
        ui.frame();
    }
    // The axis to each value in turn, one frame apiece.
    void move(int axis, std::initializer_list<float> values) {
        for (float v : values) {
            radio.axis(axis, v);
            frames(1);
        }
    }
    Button* button(const std::string& text) {
        return test::find_control<Button>(wizard, [&](Button& b) { return b.text() == text; });
    }
    // The assertion leaves only this helper when the button is missing; the test itself goes on,
    // and its later checks then fail as well.
    void press(const std::string& text) {
        Button* b = button(text);
        ASSERT_NE(b, nullptr) << text;
        b->pressed.emit();
        frames(1);
    }
    // The last step has its own label on the forward button, so the label depends on the step the
    // wizard is on.
    void next() { press(wizard->step() == CalibUI::STEP_CHECK ? "СОХРАНИТЬ" : "ДАЛЕЕ ▶"); }
    // Stick to one end and back to the given end, then "ДАЛЕЕ".
    void capture(int axis, float lo, float hi, float hold) {
        move(axis, {lo, hi, hold});
        next();
    }
    // From open() to the given step, capturing the fake radio's four channels on the way.
    void run_to(int step) {
        wizard->open();
        frames(1);
        const std::vector<std::function<void()>> steps = {
            [&] { next(); },
            [&] { next(); },
            [&] { capture(ROLL, -1.0f, 1.0f, 1.0f); },
            [&] { capture(PITCH, 1.0f, -1.0f, -1.0f); },  // this radio's pitch reads negative forward
            [&] { capture(YAW, -1.0f, 1.0f, 1.0f); },
            [&] { capture(THROTTLE, THR_IDLE, THR_FULL, THR_FULL); },
            [&] {
                // Pressed and released before going on: the wizard has to remember a button seen
                // in an earlier frame.
                radio.button(ARM_BUTTON, true);
                frames(1);
                radio.button(ARM_BUTTON, false);
                next();
            },
        };
        for (int s = 1; s < step; ++s) steps[size_t(s - 1)]();
        ASSERT_EQ(wizard->step(), step);
    }
    Json stored_channels() const { return settings->getv("control.channels"); }

    // Built before the constructor body runs, but it stays unplugged until a test plugs it in.
    test::FakeRadio radio{ui.tree};
    Controls* controls = nullptr;
    CalibUI* wizard = nullptr;
    int closes = 0;
    int changes = 0;
};

// Axis values that arrive together: all of them are set before the wizard gets its next frame.
struct Frame {
    std::vector<std::pair<int, float>> axes;
};

// One recorded movement and the binding it must give. When axis is -1 the step must refuse, and
// center, half and sign are not looked at.
struct CaptureCase {
    const char* name;
    int taken;  // an axis an earlier channel took (-1 none)
    std::vector<Frame> recording;
    int axis;  // -1: refused
    float center, half;
    int sign;
};

// The resting position counts as part of the range: one move to 0.15 spans 0 to 0.15, so centre
// and half are both 0.075. The throttle rests at 1.0 and goes to -0.6, which gives 0.2 and 0.8.
// The sign turns negative only when the axis is clearly held at the low end: -0.8 does it, while
// -0.2 and the centre both count as positive.
const CaptureCase CAPTURE_CASES[] = {
    {"the largest range wins", -1, {{{{1, -0.5f}, {3, -0.9f}}}, {{{1, 0.5f}, {3, 0.9f}}}}, 3, 0.0f, 0.9f, 1},
    {"equal ranges go to the lowest number",
     -1,
     {{{{5, -0.4f}, {4, -0.4f}}}, {{{5, 0.4f}, {4, 0.4f}}}},
     4,
     0.0f,
     0.4f,
     1},
    // Each axis but the throttle and the switch rests at 0 when the step begins.
    {"a range of 0.14 is refused", -1, {{{{0, 0.14f}}}}, -1, 0, 0, 0},
    {"a range of 0.15 is taken", -1, {{{{0, 0.15f}}}}, 0, 0.075f, 0.075f, 1},
    {"nothing moved", -1, {}, -1, 0, 0, 0},
    {"only the axis an earlier channel took moved", 0, {{{{0, -1.0f}}}, {{{0, 1.0f}}}}, -1, 0, 0, 0},
    {"held at the negative end", -1, {{{{4, 0.8f}}}, {{{4, -0.8f}}}}, 4, 0.0f, 0.8f, -1},
    {"back at the centre", -1, {{{{4, 0.8f}}}, {{{4, -0.8f}}}, {{{4, 0.0f}}}}, 4, 0.0f, 0.8f, 1},
    {"just short of the sign threshold",
     -1,
     {{{{4, 0.8f}}}, {{{4, -0.8f}}}, {{{4, -0.2f}}}},
     4,
     0.0f,
     0.8f,
     1},
    {"off centre and reversed", -1, {{{{2, 1.0f}}}, {{{2, -0.6f}}}}, 2, 0.2f, 0.8f, -1},
};

}  // namespace

TEST(CalibUI, CaptureRulesOnAxisRecordings) {
    for (const CaptureCase& c : CAPTURE_CASES) {
        SCOPED_TRACE(c.name);
        CalibFixture f;
        f.plug_radio();
        f.run_to(CalibUI::STEP_FIRST_CHANNEL);
        std::string key = "roll";
        if (c.taken >= 0) {
            f.capture(c.taken, -1.0f, 1.0f, 0.0f);
            // Returns the taken axis to rest and gives the next step a frame with it there, so
            // that only the recording moves it during that step.
            f.move(c.taken, {0.0f});
            key = "pitch";
        }
        const int step = f.wizard->step();
        for (const Frame& fr : c.recording) {
            for (auto [a, v] : fr.axes) f.radio.axis(a, v);
            f.frames(1);
        }
        f.next();
        if (c.axis < 0) {
            EXPECT_EQ(f.wizard->step(), step);
            EXPECT_EQ(f.wizard->hint(), NO_MOVEMENT);
            EXPECT_FALSE(f.wizard->channels().contains(key));
            // A refused case has no entry to compare, so the checks below must not run for it.
            continue;
        }
        EXPECT_EQ(f.wizard->step(), step + 1);
        const Json& b = f.wizard->channels()[key];
        EXPECT_EQ(b["axis"].get<int>(), c.axis);
        EXPECT_NEAR(b["center"].get<double>(), c.center, 1e-5);
        EXPECT_NEAR(b["half"].get<double>(), c.half, 1e-5);
        EXPECT_EQ(b["sign"].get<int>(), c.sign);
    }
}

// The range spans both sides, 0.5 - (-0.25) = 0.75, and is reported while the stick still moves,
// before anything is captured.
TEST(CalibUI, LiveFeedbackNamesTheBestFreeAxis) {
    CalibFixture f;
    f.plug_radio();
    f.run_to(CalibUI::STEP_FIRST_CHANNEL);
    EXPECT_EQ(f.wizard->hint(), "Двигай стик…");
    f.move(YAW, {-0.25f, 0.5f});
    EXPECT_EQ(f.wizard->hint(), "Отклик: ось 3 (размах 0.75). Удерживай крайнее положение и жми «ДАЛЕЕ».");
}

TEST(CalibUI, SilenceHintAfterOneSecondOfExactZerosAndTheCapturesStop) {
    CalibFixture f;
    f.radio.plug();  // every axis at exactly 0: the transmitter is off
    f.run_to(CalibUI::STEP_FIRST_CHANNEL);
    // Reaching this step has already used three frames, so 57 have passed: 0.95 s, still under the
    // second even if the silence began when the wizard opened. Twelve more make it certain.
    f.frames(54);  // 0.9 s
    EXPECT_EQ(f.wizard->hint(), "Двигай стик…");
    f.frames(12);
    EXPECT_EQ(f.wizard->hint(), SILENT_HINT);

    // The first frame off zero ends the silence and the feedback comes back.
    f.move(ROLL, {0.3f});
    EXPECT_EQ(f.wizard->hint(), "Отклик: ось 0 (размах 0.30). Удерживай крайнее положение и жми «ДАЛЕЕ».");
}

TEST(CalibUI, SilenceHintOnTheAxesStepGivesWayToTheStepsOwnHint) {
    CalibFixture f;
    f.radio.plug();
    f.run_to(CalibUI::STEP_AXES);
    // 70 frames are about 1.17 s. Silence is watched on this step too, though it captures nothing,
    // and the step's own text has to return once an axis moves.
    f.frames(70);
    EXPECT_EQ(f.wizard->hint(), SILENT_HINT);
    f.move(PITCH, {0.1f});
    EXPECT_EQ(f.wizard->hint(), "Одна ось на канал — это норма. Дубли не страшны: мастер их обойдёт.");
}

TEST(CalibUI, FullRunStoresTheBindingAndTheSticksReadTheRadioAtFullRange) {
    // Inversion and deadband are set beforehand to show that the save leaves neighbouring control
    // settings alone, and that inversion is applied on top of the captured sign.
    CalibFixture f([](Settings& s) {
        s.setv("control.invert.pitch", true);
        s.setv("control.deadband", 0.1);
    });
    f.plug_radio();
    f.run_to(CalibUI::STEP_ARM);
    f.radio.button(ARM_BUTTON, true);
    f.frames(1);
    EXPECT_EQ(f.wizard->hint(), "Нажата кнопка №5 — будет использована для АРМ.");
    f.radio.button(ARM_BUTTON, false);
    f.frames(1);
    EXPECT_EQ(f.wizard->arm_button(), ARM_BUTTON) << "releasing keeps the button";
    f.next();
    ASSERT_EQ(f.wizard->step(), CalibUI::STEP_CHECK);
    EXPECT_EQ(f.button("СОХРАНИТЬ") != nullptr, true);
    EXPECT_EQ(f.wizard->axis_list("throttle")->selected(), THROTTLE);
    EXPECT_EQ(f.wizard->axis_list("roll")->selected(), ROLL);

    // The check bars show what the flight reads.
    f.move(THROTTLE, {THR_FULL});
    EXPECT_NEAR(f.wizard->check_value("throttle"), 1.0, 1e-5);
    // The reversed axis must read as zero thrust at idle: (1.0 - 0.2) / 0.8 = 1, times the sign -1
    // gives -1, the bottom of the 0 to 1 scale.
    f.move(THROTTLE, {THR_IDLE});
    EXPECT_NEAR(f.wizard->check_value("throttle"), 0.0, 1e-5);
    EXPECT_EQ(f.wizard->warning(), "");

    const int changes_before = f.changes;
    f.next();
    EXPECT_FALSE(f.wizard->is_visible());
    EXPECT_EQ(f.closes, 1);
    // The source, device, channels and arm button go in as one change, so a listener never sees a
    // half-written binding.
    EXPECT_EQ(f.changes, changes_before + 1) << "one change for the whole binding";
    EXPECT_EQ(f.settings->getv("control.source"), "joy");
    EXPECT_EQ(f.settings->getv("control.joy_id"), 0);
    EXPECT_EQ(f.settings->getv("control.joy_name"), "FrSky TX16S");
    EXPECT_EQ(f.settings->getv("control.arm_button"), ARM_BUTTON);
    EXPECT_EQ(f.settings->getv("control.invert.pitch"), true) << "inversion is left alone";
    EXPECT_EQ(f.settings->getv("control.deadband"), 0.1);
    const Json on_disk = JsonIO::read_file(f.user / Settings::SAVE_PATH).value_or(Json());
    EXPECT_EQ(on_disk["control"]["channels"], f.stored_channels()) << "saved once, with the binding";
    EXPECT_EQ(on_disk["control"]["arm_button"], ARM_BUTTON);

    // The flight reads the radio at its full range, the reversed throttle included.
    struct StickCase {
        float roll, pitch, yaw, thr;
        Sticks want;
    };
    // In the first row the raw pitch of -1 becomes +1 through its captured sign and -1 again
    // through the inversion setting. In the last row the throttle stands at its centre of 0.2 and
    // gives exactly half. Full deflection still reaches 1 with the deadband set.
    const StickCase sticks[] = {
        {1.0f, -1.0f, 1.0f, THR_FULL, {1.0, -1.0, 1.0, 1.0}},  // pitch inverted by the setting
        {-1.0f, 1.0f, -1.0f, THR_IDLE, {-1.0, 1.0, -1.0, 0.0}},
        {0.0f, 0.0f, 0.0f, 0.2f, {0.0, 0.0, 0.0, 0.5}},
    };
    for (const StickCase& c : sticks) {
        f.radio.axis(ROLL, c.roll);
        f.radio.axis(PITCH, c.pitch);
        f.radio.axis(YAW, c.yaw);
        f.radio.axis(THROTTLE, c.thr);
        const Sticks s = f.controls->get_sticks(1.0 / 120);
        EXPECT_NEAR(s.roll, c.want.roll, 1e-5);
        EXPECT_NEAR(s.pitch, c.want.pitch, 1e-5);
        EXPECT_NEAR(s.yaw, c.want.yaw, 1e-5);
        EXPECT_NEAR(s.throttle, c.want.throttle, 1e-5);
    }
    f.radio.button(ARM_BUTTON, true);
    EXPECT_TRUE(f.controls->arm_button_edge());
}

// Going back from a step undoes the capture made on the one before it. Steps 2 and 3 follow steps
// that capture no channel, and step 8 follows the arm button, so nothing is dropped there; on step
// 1 the button stays where it is.
TEST(CalibUI, BackDropsTheChannelCapturedOnTheStepBefore) {
    struct Case {
        int from;
        const char* dropped;  // nullptr: nothing dropped
    };
    const Case cases[] = {{1, nullptr}, {2, nullptr}, {3, nullptr},    {4, "roll"},
                          {5, "pitch"}, {6, "yaw"},   {7, "throttle"}, {8, nullptr}};
    const char* const keys[] = {"roll", "pitch", "yaw", "throttle"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        CalibFixture f;
        f.plug_radio();
        f.run_to(c.from);
        const Json before = f.wizard->channels();
        f.press("◀ НАЗАД");
        EXPECT_EQ(f.wizard->step(), std::max(c.from - 1, 1));
        for (const char* k : keys) {
            const bool dropped = c.dropped && std::string(k) == c.dropped;
            // A channel is expected only if it was there before and is not the dropped one, which
            // also covers the channels not captured yet.
            EXPECT_EQ(f.wizard->channels().contains(k), before.contains(k) && !dropped) << k;
        }
        if (!c.dropped) continue;
        // Its axis is free again: the same stick captures the same channel.
        const int axis = before[c.dropped]["axis"].get<int>();
        // An axis held by another channel is passed over in a capture, so this succeeds only if
        // the dropped channel has released its axis.
        f.capture(axis, -1.0f, 1.0f, 1.0f);
        EXPECT_EQ(f.wizard->step(), c.from);
        EXPECT_EQ(f.wizard->channels()[c.dropped]["axis"], axis);
    }
}

TEST(CalibUI, ConflictOnTheLiveCheckAndManualBinding) {
    CalibFixture f;
    f.plug_radio();
    f.run_to(CalibUI::STEP_CHECK);
    // The check ranges: yaw swung fully, the switch only nudged.
    f.move(YAW, {-1.0f, 1.0f, 0.0f});
    f.move(AUX, {0.05f});

    // The position in the list equals the axis number, and the entry after the last axis, at index
    // AXES, is the dash.
    f.wizard->axis_list("yaw")->item_selected.emit(THROTTLE);
    f.frames(1);
    EXPECT_EQ(f.wizard->warning(), "!! КОНФЛИКТ: ось 2 назначена дважды (Газ и Рыскание)");

    f.wizard->axis_list("yaw")->item_selected.emit(YAW);
    f.frames(1);
    EXPECT_EQ(f.wizard->warning(), "");
    const Json& yaw = f.wizard->channels()["yaw"];
    EXPECT_NEAR(yaw["center"].get<double>(), 0.0, 1e-6);
    EXPECT_NEAR(yaw["half"].get<double>(), 1.0, 1e-6);
    EXPECT_EQ(yaw["sign"], 1) << "the previous sign stays";

    // An axis barely moved: centred where it stands now, with the default travel.
    f.wizard->axis_list("roll")->item_selected.emit(AUX);
    f.frames(1);
    EXPECT_NEAR(f.wizard->channels()["roll"]["center"].get<double>(), 0.05, 1e-6);
    EXPECT_NEAR(f.wizard->channels()["roll"]["half"].get<double>(), 0.4, 1e-6);

    // "—" erases the channel, and the save leaves it out while keeping a double use.
    f.wizard->axis_list("pitch")->item_selected.emit(CalibUI::AXES);
    // The conflict is made again on purpose: it is a warning and does not block the save, so both
    // channels are stored with the same axis.
    f.wizard->axis_list("yaw")->item_selected.emit(THROTTLE);
    f.frames(1);
    EXPECT_NEAR(f.wizard->check_value("pitch"), 0.0, 1e-9);
    f.next();
    const Json stored = f.stored_channels();
    EXPECT_FALSE(stored.contains("pitch"));
    EXPECT_EQ(stored["yaw"]["axis"], THROTTLE);
    EXPECT_EQ(stored["throttle"]["axis"], THROTTLE);
}

TEST(CalibUI, UnpluggedMidWizardRefusesTheSaveAndKeepsTheStoredBinding) {
    const Json old_channels = {{"roll", {{"axis", 7}, {"center", 0.0}, {"half", 0.5}, {"sign", 1}}}};
    CalibFixture f([&](Settings& s) {
        // An old binding that differs from anything the fake radio would give, so that an
        // accidental write would be noticed.
        s.setv("control.channels", old_channels);
        s.setv("control.source", "keyboard");
    });
    f.plug_radio();
    f.run_to(CalibUI::STEP_CHECK);
    f.radio.unplug();
    f.frames(1);
    EXPECT_EQ(f.wizard->hint(), UNPLUGGED);
    const int changes = f.changes;
    // The save is refused as a whole: the wizard stays open on the same step, no change is
    // announced, and the captured channels remain in it for another try.
    f.next();
    EXPECT_TRUE(f.wizard->is_visible());
    EXPECT_EQ(f.wizard->step(), CalibUI::STEP_CHECK);
    EXPECT_EQ(f.closes, 0);
    EXPECT_EQ(f.changes, changes);
    EXPECT_EQ(f.stored_channels(), old_channels);
    EXPECT_EQ(f.settings->getv("control.source"), "keyboard");

    // The same radio back (it keeps its id): the check goes on and the save goes through.
    f.plug_radio();
    f.frames(1);
    EXPECT_EQ(f.wizard->hint(), "Всё ок? Жми «СОХРАНИТЬ».");
    f.next();
    EXPECT_FALSE(f.wizard->is_visible());
    EXPECT_EQ(f.stored_channels()["throttle"]["axis"], THROTTLE);
}

TEST(CalibUI, UnpluggedOnAChannelStepRefusesTheCapture) {
    CalibFixture f;
    f.plug_radio();
    f.run_to(4);
    // The swing of 2.0 would be ample for a capture, so the refusal that follows can come only
    // from the lost connection.
    f.move(PITCH, {-1.0f, 1.0f});
    f.radio.unplug();
    f.frames(1);
    EXPECT_EQ(f.wizard->hint(), UNPLUGGED);
    f.next();
    EXPECT_EQ(f.wizard->step(), 4);
    EXPECT_FALSE(f.wizard->channels().contains("pitch"));
}

TEST(CalibUI, DeviceListRefillsOnStepOne) {
    CalibFixture f;
    f.wizard->open();
    f.frames(1);
    OptionButton* list = f.wizard->device_list();
    ASSERT_EQ(list->item_count(), 1);
    EXPECT_EQ(list->item_text(0), "— пульты не найдены (проверь joy.cpl) —");
    // The placeholder fills the list but is no device: with it selected, the first step has to
    // refuse to go on.
    f.next();
    EXPECT_EQ(f.wizard->step(), 1);
    EXPECT_EQ(f.wizard->hint(), "!! Пульт не выбран. Подключи и нажми «ОБНОВИТЬ».");

    test::FakeRadio other{f.ui.tree, 1, "Jumper T-Lite"};
    f.plug_radio();
    other.plug();
    // Checked without a frame or a press of the refresh button, so the list must refill on the
    // plug itself. The entry number shown is the device id, and the selected entry decides which
    // radio is used.
    ASSERT_EQ(list->item_count(), 2);
    EXPECT_EQ(list->item_text(0), "#0  FrSky TX16S");
    EXPECT_EQ(list->item_text(1), "#1  Jumper T-Lite");
    list->select(1);
    f.next();
    EXPECT_EQ(f.wizard->device(), 1);
}

TEST(CalibUI, CancelOnAnyStepStoresNothing) {
    for (int step = 1; step <= CalibUI::STEPS; ++step) {
        SCOPED_TRACE(step);
        CalibFixture f;
        f.plug_radio();
        // Taken after the radio is plugged in and before the wizard runs. Comparing the whole
        // settings tree catches a stray write under any key, not only in the control section.
        const Json before = f.settings->data;
        f.run_to(step);
        f.press("ОТМЕНА");
        EXPECT_FALSE(f.wizard->is_visible());
        EXPECT_EQ(f.closes, 1);
        EXPECT_EQ(f.settings->data, before);
    }
}

TEST(CalibUI, ScreenshotsOfEveryStep) {
    test::OverlayShot shot(1280, 720);
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    for (int step = 1; step <= CalibUI::STEPS; ++step) {
        SCOPED_TRACE(step);
        CalibFixture f;
        f.plug_radio();
        f.run_to(step);
        // Leaves the sticks off centre on the steps that draw live values, so the pictures show
        // them deflected.
        if (step == 3) f.move(ROLL, {-0.7f, 0.6f});
        if (step == 8) {
            f.move(ROLL, {0.5f});
            f.move(THROTTLE, {-0.2f});
        }
        shot.take(
            f.ui, [&] { f.frames(1); }, f.data.path, "calib_step_" + std::to_string(step) + ".png");
        // The backdrop covers the screen nearly opaque.
        EXPECT_GT(shot.share_near({{0, 0}, {60, 60}}, CalibUI::BACKDROP, 0.03f), 0.9f);
    }
}
