/*
 * Builds small control trees under a fixture's root, runs a frame so that layout and drawing
 * happen, then compares global rectangles, scroll offsets and recorded draw commands with values
 * worked out by hand. The tree owns the controls, and the tests keep raw pointers that stay usable
 * while the fixture lives. Minimum sizes are read straight from the tree, while positions are read
 * after a frame. The scroll, tab and focus tests also feed pointer and key input through the
 * fixture, in window coordinates, and check the state that results.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/texture_rect.h"
#include "tests/ui_fixture.h"

using namespace kestro;
using kestro::test::placed;
using kestro::test::UIFixture;

namespace {

// Adds a leaf whose only demand is its minimum size. By default it fills the slot it is given on
// both axes but claims no free space, so a test has to pass SIZE_EXPAND_FILL to make it grow along
// the box. The parent owns the result.
ColorRect* block(Control* parent, Vec2 min, int flags_h = SIZE_FILL, int flags_v = SIZE_FILL) {
    auto* c = parent->add(std::make_unique<ColorRect>(Color(1, 1, 1)));
    c->set_custom_minimum_size(min);
    c->set_size_flags_horizontal(flags_h);
    c->set_size_flags_vertical(flags_v);
    return c;
}

// The panel style insets content by 28 on the left and right and 24 on the top and bottom, so a
// panel is 56 wider and 48 taller than what it holds. The separation of 4 applies to vertical
// boxes that don't set their own.
std::shared_ptr<Theme> panel_theme() {
    auto t = std::make_shared<Theme>();
    t->set_stylebox("PanelContainer", "panel", StyleBox::flat(Color(0, 0, 0), 8, 28, 24));
    t->set_constant("VBoxContainer", "separation", 4);
    return t;
}

using Expect = std::vector<std::pair<Control*, Rect2>>;

}  // namespace

// The expected rectangles are global: a child's place includes its parent's origin, so the first
// box at (100, 50) puts its first child at (100, 50) and not at zero.
TEST(UILayout, NestedContainersPlaceEveryChild) {
    struct Case {
        const char* name;
        // Adds the case's controls below the given root and returns them with the rectangles they
        // should have. No layout has run at that point, so it must not read positions itself.
        std::function<Expect(Control*)> build;
    };
    const Case cases[] = {
        {"vbox stacks with separation and fills the width",
         [](Control* root) {
             // The last argument makes the box vertical. The second block starts at 50 + 20 + 10 =
             // 80, and both widths grow from their minimum to the box's 300.
             auto* box = placed<BoxContainer>(root, {100, 50, 300, 200}, true);
             box->set_separation(10);
             auto* a = block(box, {100, 20});
             auto* b = block(box, {50, 30});
             return Expect{{a, {100, 50, 300, 20}}, {b, {100, 80, 300, 30}}};
         }},
        {"free height goes to the expanding child",
         [](Control* root) {
             auto* box = placed<BoxContainer>(root, {0, 0, 200, 100}, true);
             box->set_separation(0);
             auto* a = block(box, {0, 20});
             // The minimums take 20 + 20 + 10 = 50 of the 100, and the only expander gets the
             // other 50 on top of its own 20. That makes it 70 tall and pushes the last block to y
             // = 90.
             auto* b = block(box, {0, 20}, SIZE_FILL, SIZE_EXPAND_FILL);
             auto* c = block(box, {0, 10});
             return Expect{{a, {0, 0, 200, 20}}, {b, {0, 20, 200, 70}}, {c, {0, 90, 200, 10}}};
         }},
        {"hbox splits free width by stretch ratio",
         [](Control* root) {
             auto* box = placed<BoxContainer>(root, {0, 0, 400, 40}, false);
             box->set_separation(0);
             auto* a = block(box, {0, 10}, SIZE_EXPAND_FILL);
             auto* b = block(box, {0, 10}, SIZE_EXPAND_FILL);
             // The first block keeps the default ratio, which counts as 1. The 400 is shared 1:3,
             // giving 100 and 300.
             b->set_stretch_ratio(3.0f);
             return Expect{{a, {0, 0, 100, 40}}, {b, {100, 0, 300, 40}}};
         }},
        {"shrink flags keep the minimum at begin, centre and end across the row",
         [](Control* root) {
             // Three minimum widths of 100 use up the row exactly, so only the cross axis is in
             // question. In a height of 100 a block 20 tall sits at 0, at (100 - 20) / 2 = 40, or
             // at 100 - 20 = 80.
             auto* box = placed<BoxContainer>(root, {0, 0, 300, 100}, false);
             box->set_separation(0);
             auto* a = block(box, {100, 20}, SIZE_FILL, SIZE_SHRINK_BEGIN);
             auto* b = block(box, {100, 20}, SIZE_FILL, SIZE_SHRINK_CENTER);
             auto* c = block(box, {100, 20}, SIZE_FILL, SIZE_SHRINK_END);
             return Expect{{a, {0, 0, 100, 20}}, {b, {100, 40, 100, 20}}, {c, {200, 80, 100, 20}}};
         }},
        {"a row's content shrinks to its start in a vbox",
         [](Control* root) {
             auto* box = placed<BoxContainer>(root, {0, 0, 500, 100}, true);
             // The flag acts on the cross axis here: the width stays at 120 instead of filling
             // 500. Nothing expands, so the height stays at 30 and the rest of the box is left
             // empty.
             auto* chip = block(box, {120, 30}, SIZE_SHRINK_BEGIN);
             return Expect{{chip, {0, 0, 120, 30}}};
         }},
        {"centred alignment without expanders",
         [](Control* root) {
             auto* box = placed<BoxContainer>(root, {0, 0, 300, 50}, false);
             box->set_separation(0);
             // With no expander the 200 left over is split evenly before and after the block,
             // which then starts at x = 100. Its height still fills the row, from 10 to 50.
             box->set_alignment(BoxContainer::Align::Center);
             auto* a = block(box, {100, 10});
             return Expect{{a, {100, 0, 100, 50}}};
         }},
        {"full-screen centring container holds a panel with its margins",
         [](Control* root) {
             auto* center = root->add(std::make_unique<CenterContainer>());
             center->set_anchors_preset(LayoutPreset::FullRect);
             auto* panel = center->add(std::make_unique<PanelContainer>());
             // The custom minimum wins over the content, which needs only 200 + 56 = 256. The
             // blocks then fill 400 - 56 = 344. The column sets no separation, so the theme's 4
             // lies between them: 308 + 40 + 4 = 352.
             panel->set_custom_minimum_size({400, 0});
             auto* col = panel->add(std::make_unique<BoxContainer>(true));
             auto* a = block(col, {0, 40});
             auto* b = block(col, {200, 60});
             // Panel: 400 wide, 24 + 40 + 4 + 60 + 24 = 152 tall, centred in 1280x720.
             return Expect{{center, {0, 0, 1280, 720}},
                           {panel, {440, 284, 400, 152}},
                           {a, {468, 308, 344, 40}},
                           {b, {468, 352, 344, 60}}};
         }},
        {"anchors stretch a child with offsets; too small grows from the begin edge",
         [](Control* root) {
             auto* holder = placed<Control>(root, {100, 100, 400, 200});
             auto* bar = holder->add(std::make_unique<ColorRect>());
             // Arguments go left, top, right, bottom, as fractions of the parent. Left is tied to
             // the holder's left edge, right to its right edge, and both top and bottom to its
             // bottom edge, so the bar follows the bottom at full width.
             bar->set_anchors(0, 1, 1, 1);
             // Offsets are added to the anchored edges: left 100 + 10 = 110, top 300 - 30 = 270,
             // right 500 - 10 = 490, bottom 300 - 10 = 290. That is a bar of 380 by 20.
             bar->set_offsets(10, -30, -10, -10);
             auto* small = holder->add(std::make_unique<ColorRect>());
             small->set_position({5, 5});
             small->set_size({10, 10});
             // The minimum is raised after the size was set to 10 by 10, and the final rectangle
             // must still respect it. The top left corner stays at 100 + 5, so the growth goes
             // right and down.
             small->set_custom_minimum_size({50, 40});
             return Expect{{bar, {110, 270, 380, 20}}, {small, {105, 105, 50, 40}}};
         }},
        {"hidden children take no room",
         [](Control* root) {
             auto* box = placed<BoxContainer>(root, {0, 0, 100, 100}, true);
             box->set_separation(10);
             // Neither the hidden block's 30 nor the gap of 10 after it may count. If they did,
             // the next block would start at 40 instead of 0.
             block(box, {0, 30})->hide();
             auto* b = block(box, {0, 30});
             return Expect{{b, {0, 0, 100, 30}}};
         }},
    };
    for (const auto& k : cases) {
        // Each case gets a new fixture, so no control or layout state carries over from the one
        // before.
        UIFixture f(panel_theme());
        const Expect expect = k.build(f.root);
        // Layout is settled here, so the rectangles are compared only after this call.
        f.frame();
        for (const auto& [control, rect] : expect)
            EXPECT_EQ(control->global_rect(), rect) << k.name << ": " << control->name();
    }
}

// No frame runs in this test: the minimums have to come out right on request, from the tree alone.
TEST(UILayout, MinimumSizesAddUpThroughTheTree) {
    UIFixture f(panel_theme());
    auto* panel = f.root->add(std::make_unique<PanelContainer>());
    auto* row = panel->add(std::make_unique<BoxContainer>(false));
    row->set_separation(14);
    block(row, {300, 20});
    // An expanding child adds just its minimum to the row's, here a width of 0. Both gaps around
    // it still count.
    block(row, {0, 28}, SIZE_EXPAND_FILL);
    block(row, {90, 10});
    // Along the row the minimums and gaps add up to 418. Across it the tallest child decides,
    // hence 28.
    EXPECT_EQ(row->combined_minimum_size(), Vec2(300 + 14 + 0 + 14 + 90, 28));
    EXPECT_EQ(panel->combined_minimum_size(), Vec2(418 + 56, 28 + 48));
    // The custom minimum is a floor for each axis: 600 beats the 474 from the content, while 0
    // leaves the height at 76. The value was already queried once, so a stale answer would show up
    // here.
    panel->set_custom_minimum_size({600, 0});
    EXPECT_EQ(panel->combined_minimum_size(), Vec2(600, 76));
}

// The label's height depends on the width it gets, so the column has to settle the width before it
// can place the next row. The test checks that one frame is enough for both.
TEST(UILayout, WrappingLabelGrowsTallerInANarrowColumn) {
    UIFixture f;
    auto* col = placed<BoxContainer>(f.root, {0, 0, 160, 400}, true);
    auto* text =
        col->add(std::make_unique<Label>("Длинная строка подсказки, которая не помещается в одну строку"));
    text->set_autowrap(true);
    auto* below = block(col, {0, 10});
    f.frame();
    // A lower bound and not an exact count, since where the lines break depends on the font's
    // widths.
    EXPECT_GE(text->line_count(), 3);
    for (const auto& line : text->lines()) EXPECT_LE(Font::default_font()->width(line, 16), 160.0f) << line;
    // The next row starts below every wrapped line, in the same frame.
    EXPECT_GE(below->global_position().y, text->size().y);
    EXPECT_GT(text->size().y, 3 * 16.0f);
}

// Ten rows of 50 make 500 of content in a view 200 tall, so the offset runs from 0 to 300. The
// steps below build on each other: each starts from the offset the previous one left.
TEST(UILayout, ScrollClipsAndScrollsItsContent) {
    UIFixture f;
    auto* scroll = placed<ScrollContainer>(f.root, {100, 100, 300, 200});
    auto* col = scroll->add(std::make_unique<BoxContainer>(true));
    col->set_separation(0);
    std::vector<ColorRect*> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(block(col, {0, 50}));
    f.frame();
    // The content is narrowed by the bar's width, so rows don't run underneath it, but keeps its
    // full height of 500.
    EXPECT_EQ(col->size(), Vec2(300 - ScrollContainer::BAR_WIDTH, 500));
    EXPECT_FLOAT_EQ(scroll->max_scroll(), 300.0f);

    // Everything drawn inside is clipped to the scroll area.
    size_t clipped = 0;
    for (const auto& cmd : f.canvas.layers()[0].commands)
        if (cmd.clipped) {
            ++clipped;
            // The clip is the whole scroll area, including the strip that holds the bar.
            EXPECT_EQ(cmd.clip, Rect2(100, 100, 300, 200));
        }
    // One clipped command per row: rows outside the view are still recorded and cut by the clip,
    // and nothing else in the layer may carry a clip.
    EXPECT_EQ(clipped, rows.size());

    // A row scrolled out of view cannot be hit; the wheel scrolls even over a child that stops the mouse.
    EXPECT_TRUE(f.wheel({200, 150}, -2.0f));
    f.frame();
    EXPECT_FLOAT_EQ(scroll->scroll(), 2 * ScrollContainer::WHEEL_STEP);
    // Two wheel steps are 120, which lifts the first row from 100 to -20, above the area.
    EXPECT_FLOAT_EQ(rows[0]->global_position().y, 100.0f - 120.0f);
    // Far more than the content allows, so the offset has to stop at the maximum.
    f.wheel({200, 150}, -100.0f);
    f.frame();
    EXPECT_FLOAT_EQ(scroll->scroll(), 300.0f);  // clamped at the end
    // The pointer has not moved since the wheel turned. At y = 150 it is 50 into the view and 50 +
    // 300 = 350 into the content, where row 7 begins, so hover must be worked out again after
    // scrolling.
    EXPECT_EQ(f.ui.hovered(), rows[7]) << "the row scrolled under the resting pointer";
    // Ten above the view is 300 - 10 = 290 in the content, inside row 5's span of 250 to 300.
    f.move({200, 90});  // above the area: row 5 lies there but is clipped away
    EXPECT_NE(f.ui.hovered(), rows[5]);

    // Dragging the bar's grabber to the top scrolls back to the start.
    scroll->set_scroll(300);
    f.frame();
    // The middle of the bar and 10 above the area's lower end, which is on the grabber when the
    // offset is at its maximum.
    const Vec2 grab(100 + 300 - ScrollContainer::BAR_WIDTH / 2, 290);
    f.move(grab);
    f.press(grab);
    // Goes well past the top of the area at 100; the offset must stop at 0 and not turn negative.
    f.move({grab.x, 0});
    f.release({grab.x, 0});
    EXPECT_FLOAT_EQ(scroll->scroll(), 0.0f);

    // Dragging the content itself, over rows that let the mouse pass, moves it with the pointer.
    for (auto* r : rows) r->set_mouse_filter(MouseFilter::Pass);
    f.move({200, 250});
    f.press({200, 250});
    // The drag comes in two moves, 70 and then 30. The offset must end at exactly their sum, 100,
    // so no part of the travel may be lost when the drag begins.
    f.move({200, 180});
    f.move({200, 150});
    f.release({200, 150});
    EXPECT_FLOAT_EQ(scroll->scroll(), 100.0f);
}

// The pages' node names serve as the tab titles, and the page added first is the one shown.
TEST(UILayout, TabsShowOnePageAndSwitchOnClick) {
    UIFixture f;
    auto* tabs = placed<TabContainer>(f.root, {0, 0, 600, 400});
    auto* a = tabs->add(std::make_unique<Control>("Полёт"));
    auto* b = tabs->add(std::make_unique<Control>("Камера"));
    std::vector<int> changes;
    tabs->tab_changed.connect([&](int i) { changes.push_back(i); });
    f.frame();
    EXPECT_TRUE(a->is_visible());
    EXPECT_FALSE(b->is_visible());
    EXPECT_GT(a->global_position().y, 10.0f);  // pages sit below the tab row
    tabs->set_current_tab(1);
    EXPECT_TRUE(changes.empty());  // setters notify nobody
    // Goes back to the first page so that the click below is a real change.
    tabs->set_current_tab(0);
    // The second tab starts after the first title's width.
    const float first_w = Font::default_font()->width("Полёт", 16);
    f.click({first_w + 10, 8});
    EXPECT_EQ(tabs->current_tab(), 1);
    // Exactly one entry: the click reports the new index once, and the two setter calls before it
    // added nothing.
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_TRUE(b->is_visible());
    EXPECT_EQ(tabs->focus_mode(), FocusMode::None);
}

TEST(UIManager, CustomDrawingSitsBetweenTheControlAndItsChildren) {
    UIFixture f;
    auto* dial = placed<ColorRect>(f.root, {100, 50, 200, 200});
    dial->set_color(Color(0.2f, 0.2f, 0.2f));
    // Clipping applies to what the control contains, which is why the child's command is expected
    // to be clipped at the end.
    dial->set_clip_contents(true);
    dial->on_draw = [](Control& c, Canvas& canvas) {
        canvas.draw_line({0, 0}, {c.size().x, 0}, Color(1, 0, 0), 2.0f);
        canvas.draw_arc({100, 100}, 40, 0.0f, PI, 16, Color(0, 1, 0));
        canvas.draw_polygon({{90, 90}, {110, 90}, {100, 110}}, Color(0, 0, 1));
        canvas.draw_text(*Font::default_font(), 16, {10, 190}, "Газ", Color(1, 1, 1));
    };
    auto* needle = block(dial, {10, 10});
    needle->set_color(Color(1, 1, 0));
    f.frame();
    const auto& cmds = f.canvas.layers()[0].commands;
    // Six commands: the control's own rectangle, one for each of the four canvas calls, and the
    // child. The indexes and std::get calls below rely on this count and order, so a mismatch
    // stops the test here.
    ASSERT_EQ(cmds.size(), 6u);
    EXPECT_EQ(std::get<CanvasRect>(cmds[0].item).color, Color(0.2f, 0.2f, 0.2f));  // the control's own look
    const auto& line = std::get<CanvasPolyline>(cmds[1].item);
    EXPECT_EQ(line.points.front(), Vec2(100, 50));  // local coordinates, placed on the control
    EXPECT_EQ(line.points.back(), Vec2(300, 50));
    // The arc starts at angle 0, to the right of its centre: 100 + 100 + 40 = 240.
    EXPECT_NEAR(std::get<CanvasPolyline>(cmds[2].item).points.front().x, 240.0f, 1e-3f);
    EXPECT_FALSE(std::get<CanvasTriangles>(cmds[3].item).points.empty());
    // The text starts at 100 + 10 = 110; the bound leaves one pixel for the glyph's own offset.
    EXPECT_GT(std::get<CanvasText>(cmds[4].item).glyphs.front().dst.pos.x, 109.0f);
    EXPECT_EQ(std::get<CanvasRect>(cmds[5].item).color, Color(1, 1, 0));  // children draw over it
    EXPECT_TRUE(cmds[5].clipped);
}

// A 2:1 picture goes into a square of 100. Fitting scales by 0.5 to 100 by 50 and centres it at y
// = 100 + 25. Covering keeps 200 by 100 and shows the middle half, so u starts at 0.25 and spans
// 0.5.
TEST(TextureRect, StretchModesPlaceThePicture) {
    auto wide = std::make_shared<CanvasPicture>();
    wide->width = 200;
    wide->height = 100;
    wide->rgba.assign(200 * 100 * 4, 255);
    const struct {
        const char* name;
        TextureRect::Stretch stretch;
        // Both are position and size, with dst in global coordinates and uv as fractions of the
        // picture.
        Rect2 dst, uv;
    } cases[] = {
        {"scaled to the rect", TextureRect::Stretch::Scale, {100, 100, 100, 100}, {0, 0, 1, 1}},
        {"fit inside, centred", TextureRect::Stretch::KeepAspectCentered, {100, 125, 100, 50}, {0, 0, 1, 1}},
        {"cover, the middle cropped out",
         TextureRect::Stretch::KeepAspectCovered,
         {100, 100, 100, 100},
         {0.25f, 0, 0.5f, 1}},
    };
    for (const auto& k : cases) {
        UIFixture f;
        auto* t = placed<TextureRect>(f.root, {100, 100, 100, 100});
        t->set_picture(wide);
        t->set_stretch(k.stretch);
        // Without this the picture's 200 by 100 would be the minimum size and push the control
        // beyond its 100 by 100.
        t->set_expand(true);
        f.frame();
        ASSERT_EQ(f.canvas.command_count(), 1u) << k.name;
        const auto& img = std::get<CanvasImage>(f.canvas.layers()[0].commands[0].item);
        EXPECT_EQ(img.rect, k.dst) << k.name;
        EXPECT_EQ(img.uv, k.uv) << k.name;
    }
    UIFixture f;
    auto* natural = placed<TextureRect>(f.root, {0, 0, 10, 10});
    natural->set_picture(wide);
    EXPECT_EQ(natural->combined_minimum_size(), Vec2(200, 100));  // the picture's own size unless expanding
}

// Focus has to scroll at once, from positions known since the last layout and the current offset,
// because several key presses can arrive between two frames.
TEST(UILayout, KeyboardFocusBringsItsControlIntoTheScrollView) {
    UIFixture f;
    auto* scroll = placed<ScrollContainer>(f.root, {100, 100, 300, 200});
    auto* col = scroll->add(std::make_unique<BoxContainer>(true));
    col->set_separation(0);
    std::vector<Button*> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(col->add(std::make_unique<Button>("Строка " + std::to_string(i))));
        rows.back()->set_custom_minimum_size({0, 50});
    }
    // Rows need a layout before focus can work out how far to scroll.
    f.frame();
    rows[0]->grab_focus();
    // Two steps before the next layout: each still lands the focused row inside the view.
    f.tap(SDL_SCANCODE_TAB);
    f.tap(SDL_SCANCODE_TAB);
    f.tap(SDL_SCANCODE_TAB);
    f.tap(SDL_SCANCODE_TAB);
    ASSERT_TRUE(rows[4]->has_focus());
    // The view scrolls only as far as needed: the row's end at 250 minus the view's height of 200
    // gives 50.
    EXPECT_FLOAT_EQ(scroll->scroll(), 50.0f);  // row 4 spans 200..250 of the content
    f.frame();
    f.tap(SDL_SCANCODE_TAB);
    f.tap(SDL_SCANCODE_TAB);
    // Row 6 spans 300 to 350, so the offset becomes 350 - 200 = 150 and the row ends flush with
    // the view's lower edge.
    EXPECT_FLOAT_EQ(scroll->scroll(), 150.0f);
    f.frame();
    const Rect2 view = scroll->global_rect();
    EXPECT_GE(rows[6]->global_rect().pos.y, view.pos.y);
    EXPECT_LE(rows[6]->global_rect().end().y, view.end().y);
    // Back up to the top row: the view follows it up.
    rows[0]->grab_focus();
    EXPECT_FLOAT_EQ(scroll->scroll(), 0.0f);
}
