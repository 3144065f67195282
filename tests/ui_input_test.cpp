/*
 * Drives the UI as a user would, with pointer, key and text events, and checks which control
 * reacts, what it reports through its signals and what it draws. Most tests place controls on a
 * UIFixture, run a frame so they have rects, send input and then read state, signal counts or
 * recorded canvas commands. A recurring rule is that setters change a control silently, while user
 * actions are reported. Focus, hover, popups and the clipboard are shared between controls, so the
 * order of the steps within a test matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/io/utf8.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/ui_layer.h"
#include "tests/ui_fixture.h"

using namespace kestro;
using kestro::test::placed;
using kestro::test::UIFixture;

namespace {

// A node that records what reaches the game after the UI had its turn.
struct GameKeys : Node {
    std::vector<int> seen;
    GameKeys() : Node("Game") { set_process_unhandled_input(true); }
    bool unhandled_input(const InputEvent& ev) override {
        // Releases are left out, so one tap gives one entry.
        if (ev.kind == InputEvent::Kind::Key && ev.pressed) seen.push_back(ev.scancode);
        return true;
    }
};
}  // namespace

TEST(UIInput, MouseFiltersDecideWhoGetsTheClick) {
    struct Case {
        const char* name;
        MouseFilter top;
        bool reaches_button;
        bool consumed;
    };
    // A button with an overlay above it: the overlay's filter decides.
    const Case cases[] = {
        {"stop overlay swallows the click", MouseFilter::Stop, false, true},
        {"pass overlay hands it to its parent chain, not to the sibling below", MouseFilter::Pass, false,
         false},
        {"ignore overlay lets it through", MouseFilter::Ignore, true, true},
    };
    for (const auto& k : cases) {
        UIFixture f;
        auto* button = placed<Button>(f.root, {100, 100, 200, 50}, "Старт");
        int presses = 0;
        button->pressed.connect([&] { ++presses; });
        // Added after the button, so it lies above it and is asked first.
        auto* overlay = placed<ColorRect>(f.root, {0, 0, 1280, 720});
        overlay->set_mouse_filter(k.top);
        f.frame();
        // With Pass the event climbs to the root, which ignores the mouse, so nobody consumes it
        // and the click returns false.
        EXPECT_EQ(f.click({150, 120}), k.consumed) << k.name;
        EXPECT_EQ(presses, k.reaches_button ? 1 : 0) << k.name;
    }
}

TEST(UIInput, PressActsOnReleaseOverTheButtonAndHigherLayersWin) {
    UIFixture f;
    auto* low = placed<Button>(f.root, {100, 100, 200, 50}, "Нижняя");
    auto* layer = f.tree.root()->add_child(std::make_unique<UILayer>(10));
    auto* top_root = layer->add_child(std::make_unique<Control>("Top"));
    top_root->set_anchors_preset(LayoutPreset::FullRect);
    top_root->set_mouse_filter(MouseFilter::Ignore);
    auto* high = placed<Button>(top_root, {150, 110, 100, 30}, "Верхняя");
    int low_n = 0, high_n = 0;
    low->pressed.connect([&] { ++low_n; });
    high->pressed.connect([&] { ++high_n; });
    f.frame();

    // This point lies inside both buttons, so only the layer order decides. (110, 105), used
    // below, is on the lower one alone.
    f.click({200, 125});
    EXPECT_EQ(high_n, 1);
    EXPECT_EQ(low_n, 0);
    // Press on the button, slide off, release elsewhere: no action, and the release is still its own.
    f.move({110, 105});
    f.press({110, 105});
    f.move({600, 600});
    f.release({600, 600});
    EXPECT_EQ(low_n, 0);
    f.click({110, 105});
    EXPECT_EQ(low_n, 1);
    // Disabled buttons swallow clicks without acting.
    low->set_disabled(true);
    f.click({110, 105});
    EXPECT_EQ(low_n, 1);
    // A hidden layer is out of the way, and takes the keyboard from its controls.
    high->grab_focus();
    layer->set_visible(false);
    // Checked before any frame runs: hiding the layer must drop the focus by itself, or the Enter
    // below would press the hidden button.
    EXPECT_EQ(f.ui.focus_owner(), nullptr);
    f.tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(high_n, 1);
    f.frame();
    low->set_disabled(false);
    // The same point as the first click now reaches the lower button, as the layer above is
    // hidden.
    f.click({200, 125});
    EXPECT_EQ(low_n, 2);
    EXPECT_EQ(high_n, 1);
}

TEST(UIInput, HoverGivesTheCursorAndTooltipAfterADelay) {
    UIFixture f;
    auto* b = placed<Button>(f.root, {100, 100, 200, 50}, "Кнопка");
    b->set_cursor_shape(CursorShape::PointingHand);
    b->set_tooltip("Подсказка");
    f.frame();
    f.move({150, 120});
    EXPECT_TRUE(b->is_hovered());
    EXPECT_EQ(f.ui.cursor_shape(), CursorShape::PointingHand);
    f.ui.update(0.2);
    EXPECT_EQ(f.ui.tooltip_for(), nullptr);
    // Waiting time adds up over updates: 0.2 s was too short, and 0.6 s in all is enough.
    f.ui.update(0.4);
    EXPECT_EQ(f.ui.tooltip_for(), b);
    f.frame();
    EXPECT_FALSE(f.canvas.layers().back().commands.empty());  // drawn on the top layer
    f.move({700, 700});
    EXPECT_EQ(f.ui.cursor_shape(), CursorShape::Arrow);
    EXPECT_EQ(f.ui.tooltip_for(), nullptr);
}

TEST(UIInput, TooltipTakesItsOwnLookNotTheHoveredControls) {
    auto theme = std::make_shared<Theme>();
    theme->set_font_size("TooltipLabel", "font_size", 14);
    theme->set_color("TooltipLabel", "font_color", Color(0, 1, 0));
    UIFixture f(theme);
    auto* b = placed<Button>(f.root, {100, 100, 200, 50}, "Кнопка");
    // These overrides sit on the hovered button. A tooltip that took its look from there would
    // come out red and 40 px high.
    b->add_font_size_override("font_size", 40);
    b->add_color_override("font_color", Color(1, 0, 0));
    // A single capital leaves one glyph, whose height tells the font size.
    b->set_tooltip("П");
    f.frame();
    f.move({150, 120});
    f.ui.update(UIManager::TOOLTIP_DELAY + 0.1);
    f.frame();
    const auto& top = f.canvas.layers().back().commands;
    ASSERT_FALSE(top.empty());
    // The tooltip's text is the last command of the top layer, drawn over its background.
    const auto& tip = std::get<CanvasText>(top.back().item);
    EXPECT_EQ(tip.color, Color(0, 1, 0));
    ASSERT_EQ(tip.glyphs.size(), 1u);
    EXPECT_LT(tip.glyphs[0].dst.size.y, 14.0f);  // a 14 px capital, not a 40 px one
}

TEST(UIInput, ButtonsDrawTheBoxAndTextColourOfTheirState) {
    // Each state its own fill and text colour, so a mix-up shows.
    const char* BOXES[] = {"normal", "hover", "pressed", "disabled"};
    const char* TEXTS[] = {"font_color",          "font_hover_color",
                           "font_pressed_color",  "font_hover_pressed_color",
                           "font_disabled_color", "font_focus_color"};
    auto theme = std::make_shared<Theme>();
    for (int i = 0; i < 4; ++i)
        theme->set_stylebox("Button", BOXES[i], StyleBox::flat(Color(0.1f * float(i + 1), 0, 0), 4, 8, 4));
    theme->set_stylebox("Button", "focus", StyleBox::ring(Color(0, 0, 1), 2, 4));
    for (int i = 0; i < 6; ++i) theme->set_color("Button", TEXTS[i], Color(0, 0.1f * float(i + 1), 0));
    struct Case {
        const char* name;
        // Brings the button into the state under test, after a first frame has given it a rect to
        // hit.
        std::function<void(UIFixture&, Button&)> act;
        const char* box;
        const char* text;
        bool ring;
    };
    const Vec2 over(150, 120), away(600, 600);
    // Disabled wins over everything and hides the focus ring, and pressed wins over hover.
    // Pressing also takes the focus, which is why the held and toggled rows expect a ring. The
    // text colour of a pressed button still depends on whether the pointer is over it.
    const Case cases[] = {
        {"at rest", [](UIFixture&, Button&) {}, "normal", "font_color", false},
        {"hovered", [&](UIFixture& f, Button&) { f.move(over); }, "hover", "font_hover_color", false},
        {"held down over it", [&](UIFixture& f, Button&) { f.move(over), f.press(over); }, "pressed",
         "font_hover_pressed_color", true},
        {"held down, slid off", [&](UIFixture& f, Button&) { f.move(over), f.press(over), f.move(away); },
         "pressed", "font_pressed_color", true},
        {"a toggle left on",
         [&](UIFixture& f, Button& b) { b.set_toggle_mode(true), f.click(over), f.move(away); }, "pressed",
         "font_pressed_color", true},
        {"focused", [](UIFixture&, Button& b) { b.grab_focus(); }, "normal", "font_focus_color", true},
        {"disabled, even focused and hovered",
         [&](UIFixture& f, Button& b) { b.grab_focus(), b.set_disabled(true), f.move(over); }, "disabled",
         "font_disabled_color", false},
    };
    for (const auto& k : cases) {
        UIFixture f(theme);
        auto* b = placed<Button>(f.root, {100, 100, 200, 50}, "Старт");
        f.frame();
        k.act(f, *b);
        // Draws the state the action left behind; the canvas is cleared first, so the commands are
        // from this frame alone.
        f.frame();
        std::vector<Color> boxes, texts;
        for (const auto& cmd : f.canvas.layers()[0].commands) {
            if (auto* box = std::get_if<CanvasBox>(&cmd.item)) boxes.push_back(box->shape.fill);
            if (auto* text = std::get_if<CanvasText>(&cmd.item)) texts.push_back(text->color);
        }
        // One box is the state's own, and the focus ring is a second one drawn after it.
        ASSERT_EQ(boxes.size(), k.ring ? 2u : 1u) << k.name;
        EXPECT_EQ(boxes[0], b->theme_stylebox(k.box)->shape().fill) << k.name;
        if (k.ring) {
            EXPECT_EQ(boxes[1].a, 0.0f) << k.name;  // the ring has no fill
        }
        ASSERT_EQ(texts.size(), 1u) << k.name;
        EXPECT_EQ(texts[0], b->theme_color(k.text)) << k.name;
    }
}

TEST(UIInput, CheckBoxAndSliderShowTheIconOfTheirState) {
    // Pictures of one size have identical pixels here, so the tests tell them apart by pointer.
    // Four bytes a pixel: 20 by 20 takes 1600.
    auto pic = [](int w) {
        auto p = std::make_shared<CanvasPicture>();
        p->width = p->height = w;
        p->rgba.assign(size_t(w * w * 4), 255);
        return p;
    };
    auto theme = std::make_shared<Theme>();
    const auto ticked = pic(20), empty = pic(20), ticked_off = pic(20), empty_off = pic(20);
    theme->set_icon("CheckBox", "checked", ticked);
    theme->set_icon("CheckBox", "unchecked", empty);
    theme->set_icon("CheckBox", "checked_disabled", ticked_off);
    theme->set_icon("CheckBox", "unchecked_disabled", empty_off);
    const auto knob = pic(20), hot = pic(24), off = pic(20);
    theme->set_icon("HSlider", "grabber", knob);
    theme->set_icon("HSlider", "grabber_highlight", hot);
    theme->set_icon("HSlider", "grabber_disabled", off);
    const struct {
        const char* name;
        bool checked, disabled;
        std::shared_ptr<CanvasPicture> icon;
    } boxes[] = {{"ticked", true, false, ticked},
                 {"empty", false, false, empty},
                 {"ticked, disabled", true, true, ticked_off},
                 {"empty, disabled", false, true, empty_off}};
    // Lists the images drawn on the base layer in order. Comparing the whole list also catches an
    // icon drawn twice or not at all.
    auto drawn = [](UIFixture& f) {
        std::vector<const CanvasPicture*> out;
        for (const auto& cmd : f.canvas.layers()[0].commands)
            if (auto* img = std::get_if<CanvasImage>(&cmd.item)) out.push_back(img->image.get());
        return out;
    };
    for (const auto& k : boxes) {
        UIFixture f(theme);
        auto* c = placed<CheckBox>(f.root, {100, 100, 300, 32}, "Автовзвод");
        c->set_checked(k.checked);
        c->set_disabled(k.disabled);
        f.frame();
        EXPECT_EQ(drawn(f), std::vector<const CanvasPicture*>{k.icon.get()}) << k.name;
    }
    UIFixture f(theme);
    auto* s = placed<HSlider>(f.root, {100, 100, 400, 28});
    f.frame();
    EXPECT_EQ(drawn(f), std::vector<const CanvasPicture*>{knob.get()});
    f.move({300, 114});
    f.frame();
    EXPECT_EQ(drawn(f), std::vector<const CanvasPicture*>{hot.get()}) << "hovered";
    // The pointer has not moved away, so this also shows that read-only wins over hovered.
    s->set_editable(false);
    f.frame();
    EXPECT_EQ(drawn(f), std::vector<const CanvasPicture*>{off.get()}) << "read-only";
}

TEST(UIInput, FocusTravelsAndNeverTakesFlightKeysWhileFlying) {
    UIFixture f;
    auto* game = f.tree.root()->add_child(std::make_unique<GameKeys>());
    // The last argument makes the box vertical, so Up and Down follow the order in which the
    // buttons are added.
    auto* col = placed<BoxContainer>(f.root, {100, 100, 300, 300}, true);
    auto* a = col->add(std::make_unique<Button>("Продолжить"));
    auto* b = col->add(std::make_unique<Button>("Настройки"));
    auto* c = col->add(std::make_unique<Button>("Выход"));
    auto* quiet = col->add(std::make_unique<Button>("Без фокуса"));
    quiet->set_focus_mode(FocusMode::None);
    int a_n = 0;
    a->pressed.connect([&] { ++a_n; });
    f.frame();

    a->grab_focus();
    f.tap(SDL_SCANCODE_TAB);
    EXPECT_TRUE(b->has_focus());
    f.tap(SDL_SCANCODE_DOWN);
    EXPECT_TRUE(c->has_focus());
    f.tap(SDL_SCANCODE_DOWN);  // nothing focusable below: stays
    EXPECT_TRUE(c->has_focus());
    // Shift is held by its own key event, and the Tab in between goes backwards.
    f.key(SDL_SCANCODE_LSHIFT, true);
    f.tap(SDL_SCANCODE_TAB);
    f.key(SDL_SCANCODE_LSHIFT, false);
    EXPECT_TRUE(b->has_focus());
    f.tap(SDL_SCANCODE_UP);
    EXPECT_TRUE(a->has_focus());
    f.click(UIFixture::centre(*quiet));
    EXPECT_TRUE(a->has_focus());  // a button without focus leaves it where it was

    // In flight Space (arm), the arrows and W/A/S/D go to the game even with a button focused.
    f.ui.set_flight_keys_guard(true);
    // Earlier keys may have reached the game too; only those sent under the guard are to be
    // counted.
    game->seen.clear();
    for (int sc : {SDL_SCANCODE_SPACE, SDL_SCANCODE_UP, SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S,
                   SDL_SCANCODE_D})
        f.tap(sc);
    EXPECT_EQ(a_n, 0);
    EXPECT_TRUE(a->has_focus());
    // Six taps, six presses seen: the guard kept every one from the focused button and from moving
    // the focus.
    EXPECT_EQ(game->seen.size(), 6u);
    f.tap(SDL_SCANCODE_RETURN);  // Enter is not a flight key
    EXPECT_EQ(a_n, 1);
    f.ui.set_flight_keys_guard(false);
    // Space acts as a button key again once the guard is off, which brings the count to 2.
    f.tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(a_n, 2);

    // Hiding the screen drops the focus, so keys go to the game again.
    col->hide();
    EXPECT_EQ(f.ui.focus_owner(), nullptr);
    // The button that was focused is hidden, so Enter must not press it and goes on to the game
    // instead.
    f.tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(a_n, 2);
    EXPECT_EQ(game->seen.back(), SDL_SCANCODE_RETURN);
}

TEST(UIInput, FreedControlsLeaveNoDanglingFocusOrHover) {
    UIFixture f;
    auto* b = placed<Button>(f.root, {0, 0, 100, 40}, "x");
    f.frame();
    f.move({10, 10});
    b->grab_focus();
    // The button is now hovered, focused and holding the mouse press, so freeing it has to clear
    // all three.
    f.press({10, 10});
    b->queue_free();
    flush_queued_frees();
    EXPECT_EQ(f.ui.focus_owner(), nullptr);
    EXPECT_EQ(f.ui.hovered(), nullptr);
    // The release would go to the control that took the press, which no longer exists. These last
    // steps pass by not touching freed memory.
    f.release({10, 10});
    f.move({20, 20});
    f.tap(SDL_SCANCODE_RETURN);
    f.frame();
}

TEST(UIInput, SliderSnapsDragsAndStepsOnlyForTheUser) {
    UIFixture f;
    // 416 px wide leaves 400 px of knob travel once the 16 px knob is taken off, so 20 px is one
    // step of 0.05.
    auto* s = placed<HSlider>(f.root, {100, 100, 416, 28});
    s->set_range(0.0, 1.0, 0.05);
    std::vector<double> seen;
    s->value_changed.connect([&](double v) { seen.push_back(v); });
    struct Snap {
        double in, out;
    };
    // Values go to the nearest step and are held in the range: 0.33 is 6.6 steps and becomes 7, or
    // 0.35, while 0.324 is 6.48 steps and becomes 6, or 0.3. Halves go up, as 0.975 shows.
    const Snap snaps[] = {{0.33, 0.35}, {0.324, 0.3}, {-3.0, 0.0}, {7.0, 1.0}, {0.975, 1.0}};
    for (const auto& k : snaps) {
        s->set_value(k.in);
        EXPECT_NEAR(s->value(), k.out, 1e-9) << k.in;
    }
    // None of the set_value calls reported a change; the signal is for the user's own moves.
    EXPECT_TRUE(seen.empty());

    s->set_value(0.5);
    f.frame();
    // Knob travel: 8 px in from each end (no theme: 16 px knob).
    f.move({100 + 8 + 400 * 0.25f, 114});
    // A press away from the knob brings it to the pointer at once, which is the first of the three
    // reports.
    f.press({100 + 8 + 400 * 0.25f, 114});
    f.move({100 + 8 + 400 * 0.8f, 114});
    f.move({100 + 8 + 400 * 0.8f + 1, 114});  // same step: no second report
    f.move({2000, 114});                      // past the end: clamped
    f.release({2000, 114});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 0.25, 1e-9);
    EXPECT_NEAR(seen[1], 0.8, 1e-9);
    EXPECT_NEAR(seen[2], 1.0, 1e-9);

    s->grab_focus();
    seen.clear();
    f.tap(SDL_SCANCODE_RIGHT);  // already at the end: nothing to report
    // From 1.0 the two steps give 0.95 and 0.9, each with its own report.
    f.tap(SDL_SCANCODE_LEFT);
    f.tap(SDL_SCANCODE_LEFT);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[1], 0.9, 1e-9);
    f.tap(SDL_SCANCODE_HOME);
    EXPECT_EQ(s->value(), 0.0);
}

TEST(UIInput, OptionListChoosesByMouseAndKeys) {
    UIFixture f;
    auto* o = placed<OptionButton>(f.root, {100, 100, 300, 40});
    for (const char* item : {"Акро", "Угол", "Горизонт"}) o->add_item(item);
    std::vector<int> seen;
    o->item_selected.connect([&](int i) { seen.push_back(i); });
    // Chosen by code, so the text changes but item_selected stays silent.
    o->select(1);
    f.frame();
    EXPECT_EQ(o->text(), "Угол");
    EXPECT_TRUE(seen.empty());

    f.click(UIFixture::centre(*o));
    ASSERT_TRUE(o->popup_open());
    // The list has just opened and needs a layout pass before its rows can be measured and
    // clicked.
    f.frame();
    PopupList& list = o->popup();
    EXPECT_GE(list.global_rect().pos.y, 140.0f);  // opens below the button
    EXPECT_GE(list.size().x, 300.0f);
    // row_rect is relative to the list, so the list's own position is added to get a point to
    // click.
    const Vec2 third = list.global_position() + list.row_rect(2).center();
    f.click(third);
    EXPECT_FALSE(o->popup_open());
    EXPECT_EQ(o->selected(), 2);
    EXPECT_EQ(seen, std::vector<int>{2});

    // Keyboard: Enter opens, Up moves, Enter chooses; Esc closes without a choice.
    o->grab_focus();
    f.tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(o->popup_open());
    // The list opens with the current choice, row 2, marked, so one Up leads to row 1.
    f.tap(SDL_SCANCODE_UP);
    f.tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(o->selected(), 1);
    f.tap(SDL_SCANCODE_RETURN);
    f.tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(o->popup_open());
    // A click outside closes the list and goes no further.
    int behind = 0;
    auto* other = placed<Button>(f.root, {600, 600, 100, 40}, "Другая");
    other->pressed.connect([&] { ++behind; });
    f.frame();
    f.click(UIFixture::centre(*o));
    // The press outside is used up by closing the list, so the button under the pointer must not
    // act on it.
    f.click(UIFixture::centre(*other));
    EXPECT_FALSE(o->popup_open());
    EXPECT_EQ(behind, 0);
    // Two choices in all: neither Esc nor the click outside added one.
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    // Hiding the button closes its list.
    f.click(UIFixture::centre(*o));
    o->hide();
    EXPECT_EQ(f.ui.popup(), nullptr);
}

TEST(UIInput, OptionListOpensWhereItFits) {
    const struct {
        const char* name;
        // The second button ends at y 710, leaving 10 px below it in a window 720 high. The third
        // runs to x 1400, past the 1280 edge, but its centre at 1250 can still be clicked.
        Rect2 button;
        bool below;
    } cases[] = {
        {"room below", {100, 100, 300, 40}, true},
        {"at the bottom edge it opens above", {100, 670, 300, 40}, false},
        {"past the right edge it moves left", {1100, 100, 300, 40}, true},
    };
    for (const auto& k : cases) {
        UIFixture f;
        auto* o = placed<OptionButton>(f.root, k.button);
        for (const char* item : {"Аналог", "Цифра", "Выкл"}) o->add_item(item);
        f.frame();
        f.click(UIFixture::centre(*o));
        ASSERT_TRUE(o->popup_open()) << k.name;
        const Rect2 list = o->popup().global_rect();
        if (k.below)
            EXPECT_GE(list.pos.y, k.button.end().y) << k.name;
        else
            EXPECT_LE(list.end().y, k.button.pos.y) << k.name;
        EXPECT_GE(list.pos.x, 0.0f) << k.name;
        EXPECT_LE(list.end().x, 1280.0f) << k.name;
    }
}

TEST(UIInput, CheckBoxTogglesOnClickOnly) {
    UIFixture f;
    auto* c = placed<CheckBox>(f.root, {100, 100, 300, 32}, "Автовзвод");
    std::vector<bool> seen;
    c->toggled.connect([&](bool on) { seen.push_back(on); });
    // Set by code, so not reported. The first click therefore reports false, and the second brings
    // it back to true.
    c->set_checked(true);
    f.frame();
    f.click(UIFixture::centre(*c));
    f.click(UIFixture::centre(*c));
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(c->checked());
}

TEST(UIInput, LineEditCountsCodePointsAndEditsCyrillic) {
    UIFixture f;
    auto* e = placed<LineEdit>(f.root, {100, 100, 300, 40});
    // The limit counts code points, not bytes: the six characters kept from the name below take 11
    // bytes in UTF-8.
    e->set_max_length(6);
    std::vector<std::string> changes, submits;
    e->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
    e->text_submitted.connect([&](const std::string& t) { submits.push_back(t); });
    e->set_text("Пилот-Ястреб");  // a setter cuts to the limit and says nothing
    EXPECT_EQ(e->text(), "Пилот-");
    EXPECT_TRUE(changes.empty());
    e->set_text("");
    f.frame();
    f.click(UIFixture::centre(*e));
    ASSERT_TRUE(e->has_focus());

    f.type("Ёжик");
    // Four of six places are taken, so input that does not fit is cut short, not refused whole.
    f.type("Ωμέγα");  // only two more fit
    EXPECT_EQ(e->text(), "ЁжикΩμ");
    EXPECT_EQ(Utf8::length(e->text()), 6u);
    f.type("!");  // full: no change, no report
    // One report for each text event that changed something, however many letters it brought.
    EXPECT_EQ(changes.size(), 2u);
    f.tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(e->text(), "ЁжикΩ");
    f.tap(SDL_SCANCODE_HOME);
    f.tap(SDL_SCANCODE_DELETE);
    EXPECT_EQ(e->text(), "жикΩ");

    // Selection with shift, copy, paste over it.
    f.key(SDL_SCANCODE_LSHIFT, true);
    // The cursor is at the start after Home and Delete, so two steps with Shift held select the
    // first two letters.
    f.tap(SDL_SCANCODE_RIGHT);
    f.tap(SDL_SCANCODE_RIGHT);
    f.key(SDL_SCANCODE_LSHIFT, false);
    f.key(SDL_SCANCODE_LCTRL, true);
    f.tap(SDL_SCANCODE_C);
    EXPECT_EQ(Clipboard::get(), "жи");
    // End drops the selection and moves behind the last letter, so the paste adds to the text and
    // replaces nothing.
    f.tap(SDL_SCANCODE_END);
    f.tap(SDL_SCANCODE_V);
    EXPECT_EQ(e->text(), "жикΩжи");
    // Ctrl is still held from the copy above, so these two are select all and cut, and the cut
    // text replaces the clipboard's.
    f.tap(SDL_SCANCODE_A);
    f.tap(SDL_SCANCODE_X);
    f.key(SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(e->text(), "");
    EXPECT_EQ(Clipboard::get(), "жикΩжи");
    // Pasted line breaks and control characters never enter a one-line field.
    Clipboard::set("AB\nC\tD");
    f.key(SDL_SCANCODE_LCTRL, true);
    f.tap(SDL_SCANCODE_V);
    f.key(SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(e->text(), "ABCD");
    f.tap(SDL_SCANCODE_RETURN);
    // Enter submits the text as it stands and adds no line break to it.
    EXPECT_EQ(submits, std::vector<std::string>{"ABCD"});
    // Typed letters stay in the field instead of reaching game keys; Esc passes on.
    EXPECT_TRUE(f.tap(SDL_SCANCODE_V));
    EXPECT_FALSE(f.tap(SDL_SCANCODE_ESCAPE));
}

TEST(UIInput, TextEditWrapsLongCodesAndMovesByLine) {
    UIFixture f;
    auto* t = placed<TextEdit>(f.root, {100, 100, 200, 120});
    // Sixty letters without a space cannot fit in 200 px, so the word has to be broken inside as
    // well.
    const std::string code(60, 'K');
    t->set_text("код: " + code);
    f.frame();
    const auto lines = t->visual_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "код:");  // the word that does not fit goes to the next line whole first
    // The same font and size the field uses without a theme, so the widths compare directly.
    for (const auto& l : lines) EXPECT_LE(Font::default_font()->width(l, 16), 200.0f);
    t->grab_focus();
    t->buffer().set_cursor(0, false);
    f.tap(SDL_SCANCODE_DOWN);
    // The cursor counts code points over the whole text: the second line starts at 5, after the
    // three letters, the colon and the space.
    EXPECT_GE(t->buffer().cursor(), Utf8::length("код: "));
    f.tap(SDL_SCANCODE_END);
    f.type("\n");
    f.tap(SDL_SCANCODE_RETURN);
    const std::string edited = t->text();
    // One line break came as text and one from the Enter key; both must go in.
    EXPECT_EQ(std::count(edited.begin(), edited.end(), '\n'), 2);
    t->set_editable(false);
    const std::string before = t->text();
    // A read-only field leaves its text alone for typed text and for editing keys alike.
    f.type("x");
    f.tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(t->text(), before);
}

TEST(UIInput, ReferenceCanvasScalesToTheWindow) {
    const struct {
        Vec2 window;
        float scale;
        Vec2 ui;
    } cases[] = {
        {{1280, 720}, 1.0f, {1280, 720}},
        {{1920, 1080}, 1.5f, {1280, 720}},
        {{2560, 1080}, 1.5f, {2560 / 1.5f, 720}},  // wider screens get more room to the sides
        {{640, 480}, 0.5f, {1280, 960}},
    };
    // The scale is the smaller of width / 1280 and height / 720, and the UI size is the window
    // divided by it. For 2560 x 1080 that is min(2, 1.5) = 1.5 and a width of 1706.7; for 640 x
    // 480 it is 0.5, and the spare room goes to the height, 960.
    for (const auto& k : cases) {
        UIFixture f;
        f.ui.set_window_size(k.window);
        EXPECT_FLOAT_EQ(f.ui.scale(), k.scale);
        EXPECT_NEAR(f.ui.ui_size().x, k.ui.x, 0.01f);
        EXPECT_NEAR(f.ui.ui_size().y, k.ui.y, 0.01f);
        auto* b = f.root->add(std::make_unique<Button>("OK"));
        b->set_anchors_preset(LayoutPreset::Center);
        b->set_custom_minimum_size({100, 40});
        int n = 0;
        b->pressed.connect([&] { ++n; });
        f.frame();
        // Centred in UI units, which is why the expected place is half the UI width and not half
        // the window's.
        EXPECT_NEAR(b->global_rect().center().x, k.ui.x * 0.5f, 0.5f);
        f.click(k.window * 0.5f);  // pointer in window pixels
        EXPECT_EQ(n, 1);
    }
}

TEST(UIInput, TextFieldsPlaceTheCaretByMouseAndKeepReadOnlyText) {
    const std::string name = "Пилот Ястреб";
    const float at_4 = Font::default_font()->width("Пило", 16);
    const float at_6 = Font::default_font()->width("Пилот ", 16);
    // Runs the same steps on both kinds of text field through their common base. The field is
    // handed to the root, and the raw pointer stays good while the fixture lives.
    auto check = [&](const char* kind, std::unique_ptr<TextField> owned) {
        UIFixture f;
        TextField* field = f.root->add(std::move(owned));
        field->set_position({100, 100});
        field->set_size({400, 80});
        field->set_text(name);
        std::vector<std::string> changes;
        field->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
        f.frame();
        const float y = 110;
        // One pixel past the measured width of four letters, so the nearest gap between letters is
        // the one after the fourth.
        f.move({100 + at_4 + 1, y});
        f.press({100 + at_4 + 1, y});
        EXPECT_TRUE(field->has_focus()) << kind;
        EXPECT_EQ(field->buffer().cursor(), 4u) << kind;
        // Moving with the button held extends the selection from where the press put the caret,
        // here over the fifth letter and the space.
        f.move({100 + at_6 + 1, y});
        f.release({100 + at_6 + 1, y});
        EXPECT_EQ(field->buffer().selection(), (std::pair<size_t, size_t>{4, 6})) << kind;
        EXPECT_EQ(field->buffer().selected_text(), "т ") << kind;

        // The selection stays in place through all that follows, so each key below would have
        // something to delete if read-only did not hold.
        field->set_editable(false);
        f.type("x");
        for (int sc : {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_DELETE, SDL_SCANCODE_RETURN}) f.tap(sc);
        f.key(SDL_SCANCODE_LCTRL, true);
        EXPECT_TRUE(f.tap(SDL_SCANCODE_X)) << kind;  // swallowed, not handed to the game
        f.tap(SDL_SCANCODE_C);                       // copying still works
        f.key(SDL_SCANCODE_LCTRL, false);
        EXPECT_EQ(field->text(), name) << kind;
        // The copy must come from this field: Ctrl+C still reads the selection while the text is
        // locked.
        EXPECT_EQ(Clipboard::get(), "т ") << kind;
        EXPECT_TRUE(changes.empty()) << kind;
        field->set_editable(true);
        f.type("!");
        // Typing replaces the selected letter and space in one change, so there is a single report
        // with the finished text.
        EXPECT_EQ(changes, std::vector<std::string>{"Пило!Ястреб"}) << kind;
    };
    check("LineEdit", std::make_unique<LineEdit>());
    check("TextEdit", std::make_unique<TextEdit>());
}
