/*
 * Drives the on-screen display editor through simulated mouse input and directly emitted widget
 * signals, then compares three views of the result: the editor's working layout, the elements in
 * its preview and the values in the settings store. The tests share a fixture that puts one editor
 * on a test screen and counts change and close notifications. Places are fractions of the preview,
 * so pixel distances are derived from its current size. A drag alters only the working layout
 * until the release, which writes the store, while presets, check boxes, the slider and the colour
 * list write at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "engine/io/paths.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "scripts/hud.h"
#include "scripts/osd_editor.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"
#include "tests/screen_fixture.h"
#include "tests/ui_shot.h"

using namespace kestro;
using kestro::test::find_control;
namespace fs = std::filesystem;

namespace {

// The editor as the settings screen makes it.
struct EditorFixture : test::ScreenFixture {
    // `stored` goes to the base fixture, whose constructor ends before the editor is made in this
    // body.
    explicit EditorFixture(const std::function<void(Settings&)>& stored = nullptr) : ScreenFixture(stored) {
        editor = ui.root->add(std::make_unique<OsdEditor>());
        // Both counters are connected after construction, so they count only what happens from
        // here on. `changes` counts every settings change, including those a test makes itself
        // with `setv`.
        editor->closed.connect([this] { ++closed; });
        settings->changed.connect([this] { ++changes; });
        settle();
    }
    Vec2 preview_size() const { return editor->preview()->size(); }
    // Window pixels of a point given in preview fractions.
    Vec2 window_at(Vec2 frac) const { return editor->preview()->global_position() + frac * preview_size(); }
    // Reads the working layout, which already follows the mouse during a drag; `stored` below
    // reads what has reached the settings. `at` needs an id that the layout holds.
    Vec2 item_at(const std::string& id) const {
        const HUD::LayoutEntry& e = editor->working_layout().at(id);
        return {e.x, e.y};
    }
    // A press on the item's element, a move by `by` window pixels, and the release at `release`
    // (the end of the move when not given).
    void drag(const std::string& id, Vec2 by, std::optional<Vec2> release = std::nullopt) {
        // The press lands on the centre of the element's rectangle, wherever the item is by then,
        // so drags can follow each other in one test.
        const Vec2 from = test::UIFixture::centre(*editor->element(id));
        ui.move(from);
        ui.press(from);
        ui.move(from + by);
        // When `release` is given, the button comes up at a point that no move event has visited.
        ui.release(release.value_or(from + by));
        settle();
    }
    Button* button(const std::string& text) {
        return find_control<Button>(editor, [&](Button& b) { return b.text() == text; });
    }
    Json stored(const std::string& id) { return settings->getv("osd.items." + id); }

    // The screen's tree takes ownership in the constructor; this pointer only observes.
    OsdEditor* editor = nullptr;
    int changes = 0;
    int closed = 0;
};

// The tolerance is in cells, not in fractions: 31/60 gives 31 cells up to float error and passes.
// The four-decimal stored form 0.5167 gives 31.002 and would fail, so this is for working layout
// values only.
bool on_grid(float v, float cells) {
    return std::abs(v * cells - std::round(v * cells)) < 1e-4f;
}

}  // namespace

TEST(OsdEditor, SnapsToTheGridAndClampsToThePicture) {
    struct Case {
        Vec2 in, out;
    };
    // The grid has 60 columns and 32 rows, and places round to the nearest line. For example 0.509
    // * 60 = 30.54 gives column 31, and 0.49 * 32 = 15.68 gives row 16, which is 0.5. The pairs
    // around 0.0081 and 0.0085 sit on either side of half a cell: 0.486 falls to 0, 0.51 rises to
    // 1. Input outside 0..1 ends on the nearest edge.
    const Case cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}},       {{0.509f, 0.49f}, {31.0f / 60.0f, 0.5f}},
        {{0.0081f, 0.0155f}, {0.0f, 0.0f}}, {{0.0085f, 0.0160f}, {1.0f / 60.0f, 1.0f / 32.0f}},
        {{1.4f, -0.3f}, {1.0f, 0.0f}},      {{-2.0f, 7.0f}, {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const Vec2 s = OsdEditor::snapped(c.in);
        EXPECT_NEAR(s.x, c.out.x, 1e-6f) << c.in.x;
        EXPECT_NEAR(s.y, c.out.y, 1e-6f) << c.in.y;
    }
}

TEST(OsdEditor, ADragMovesOnTheGridAndIsStoredOnceWhenReleased) {
    EditorFixture f;
    const Vec2 size = f.preview_size();
    ASSERT_GT(size.x, 300.0f);
    EXPECT_NEAR(size.x / size.y, 16.0f / 9.0f, 0.01f) << "the picture keeps 16:9";
    // The scale is relative to a 1280 pixel wide picture and includes the user's size factor,
    // which is 1 here; a 640 pixel preview would give 0.5.
    EXPECT_NEAR(f.editor->pixel_scale(), size.x / 1280.0f, 1e-5f);

    // A cell and a bit to the right and down: the item moves by whole cells, nothing is stored yet.
    const Vec2 from = test::UIFixture::centre(*f.editor->element("cross"));
    f.ui.move(from);
    f.ui.press(from);
    EXPECT_EQ(f.editor->dragged(), "cross");
    // From the centre, column 30 and row 16, the move reaches 31.3 and 18.2, which snap to 31 and
    // 18.
    f.ui.move(from + Vec2(size.x / 60.0f * 1.3f, size.y / 32.0f * 2.2f));
    EXPECT_EQ(f.changes, 0) << "nothing is written during the drag";
    EXPECT_NEAR(f.item_at("cross").x, 31.0f / 60.0f, 1e-5f);
    EXPECT_NEAR(f.item_at("cross").y, 18.0f / 32.0f, 1e-5f);
    // Released back at the starting point without a move event: the item must keep the place of
    // the last move, as the stored values below show.
    f.ui.release(from);
    EXPECT_EQ(f.editor->dragged(), "");
    EXPECT_EQ(f.changes, 1) << "one write when the button comes up";
    const Json items = f.settings->getv("osd.items");
    ASSERT_EQ(items.size(), size_t(HUD::ITEM_COUNT)) << "the first move writes every item";
    // Stored fractions are rounded to four decimals, so 31/60 becomes 0.5167, while 18/32 is
    // exactly 0.5625.
    EXPECT_EQ(items["cross"], Json({{"on", true}, {"x", 0.5167}, {"y", 0.5625}}));
    EXPECT_EQ(items["home"]["on"], false) << "the preset's visibility of the others is kept";

    // Every dropped item lies on the grid inside the picture, also when released outside the window.
    struct Drag {
        const char* what;
        const char* id;
        Vec2 by;
        std::optional<Vec2> release;
        // An axis left empty has no exact expectation; it is still checked against the grid and
        // the stored value.
        std::optional<float> x, y;
    };
    const Drag drags[] = {
        {"beyond the right edge", "time", {900.0f, 0.0f}, std::nullopt, 1.0f, std::nullopt},
        {"beyond the top edge", "volt", {0.0f, -900.0f}, std::nullopt, std::nullopt, 0.0f},
        {"released outside the window", "alt", {-2000.0f, 3000.0f}, Vec2(-50.0f, 5000.0f), 0.0f, 1.0f},
        {"a small step", "mode", {7.0f, 5.0f}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.what);
        const int before = f.changes;
        f.drag(d.id, d.by, d.release);
        EXPECT_EQ(f.editor->dragged(), "");
        EXPECT_EQ(f.changes, before + 1);
        const Vec2 at = f.item_at(d.id);
        // This asks whether an expectation exists, not whether it is non-zero, so an expected 0.0
        // is compared too.
        if (d.x) EXPECT_FLOAT_EQ(at.x, *d.x);
        if (d.y) EXPECT_FLOAT_EQ(at.y, *d.y);
        EXPECT_TRUE(on_grid(at.x, 60.0f) && on_grid(at.y, 32.0f)) << at.x << " " << at.y;
        // Rounding to four decimals can shift a value by up to 0.00005; the tolerance is just
        // above that.
        EXPECT_NEAR(f.stored(d.id)["x"].get<double>(), at.x, 0.00006);
        EXPECT_NEAR(f.stored(d.id)["y"].get<double>(), at.y, 0.00006);
    }
    // A press beside every item drags nothing.
    f.ui.click(f.window_at({0.3f, 0.3f}));
    EXPECT_EQ(f.editor->dragged(), "");
}

TEST(OsdEditor, PresetsDropTheHandLayoutUntilTheNextChange) {
    EditorFixture f;
    f.drag("cross", {120.0f, 60.0f});
    ASSERT_EQ(f.settings->getv("osd.items").size(), size_t(HUD::ITEM_COUNT));

    // Emitting the signal runs the handlers without a mouse click, so button position and hit
    // testing play no part here.
    f.button("ПОЛНЫЙ")->pressed.emit();
    EXPECT_EQ(f.settings->getv("osd.items"), Json::object()) << "left empty until the next change";
    EXPECT_EQ(f.settings->getv("osd.preset"), "full");
    for (const HUD::Item& row : HUD::ITEMS) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(f.editor->working_layout().at(row.id).on);
        // Compared exactly: default places are used as they stand and need not lie on the grid.
        EXPECT_EQ(f.item_at(row.id), Vec2(row.x, row.y)) << "back at its default place";
        EXPECT_TRUE(f.editor->check_box(row.id)->checked());
        EXPECT_FLOAT_EQ(f.editor->element(row.id)->alpha(), 1.0f);
    }

    // A check box writes all sixteen, so the stored items alone decide from then on.
    const int before = f.changes;
    f.editor->check_box("wind")->toggled.emit(false);
    EXPECT_EQ(f.changes, before + 1);
    EXPECT_EQ(f.settings->getv("osd.items").size(), size_t(HUD::ITEM_COUNT));
    EXPECT_EQ(f.stored("wind")["on"], false);
    // A different preset is set behind the editor's back; with a full set of stored items it must
    // have no effect on the layout.
    f.settings->setv("osd.preset", "min");
    EXPECT_TRUE(HUD::layout().at("home").on) << "the preset no longer hides what was stored";
    // Ticking a box to the state it already has writes nothing.
    f.editor->check_box("home")->toggled.emit(true);
    // The two changes are the wind box and the `setv` of the preset above; the home box adds none.
    EXPECT_EQ(f.changes, before + 2);

    // The preset is already "min" at this point, so what hides home again is the loss of the
    // stored items.
    f.button("МИНИМУМ")->pressed.emit();
    EXPECT_TRUE(f.editor->check_box("cross")->checked());
    EXPECT_FALSE(f.editor->check_box("home")->checked());
}

TEST(OsdEditor, AnItemSwitchedOffIsFaintAndStillMoves) {
    EditorFixture f;  // "classic": no home arrow
    Control* home = f.editor->element("home");
    EXPECT_FLOAT_EQ(home->alpha(), 0.22f);
    EXPECT_FLOAT_EQ(f.editor->element("cross")->alpha(), 1.0f);
    f.drag("home", {0.0f, f.preview_size().y / 32.0f * 4.0f});
    EXPECT_EQ(f.stored("home")["on"], false);
    // Four rows down from 0.115 is 0.24, or 7.68 rows, which snaps to row 8 at 0.25. The tolerance
    // of 0.02 leaves room for half a row, about 0.0156.
    EXPECT_NEAR(f.stored("home")["y"].get<double>(), 0.115 + 4.0 / 32.0, 0.02);
    EXPECT_FLOAT_EQ(home->alpha(), 0.22f);
}

TEST(OsdEditor, SizeAndColourFollowTheirRows) {
    EditorFixture f([](Settings& s) { s.setv("osd.color", "rose"); });
    auto* cross = static_cast<Label*>(f.editor->element("cross"));
    // Reads the size anew at each call, so the same lambda serves before and after the scale
    // changes.
    auto px = [&] { return cross->theme_font_size(); };
    const float w = f.preview_size().x;
    EXPECT_EQ(px(), int(std::lround(18 * w / 1280.0f * 1.15f)));
    EXPECT_EQ(cross->theme_color("font_color"), Color(1, 1, 1)) << "an unknown colour shows white";

    HSlider* size = find_control<HSlider>(f.editor, [](HSlider&) { return true; });
    ASSERT_NE(size, nullptr);
    EXPECT_FLOAT_EQ(size->min_value(), 0.7f);
    EXPECT_FLOAT_EQ(size->max_value(), 1.6f);
    // Nothing settles between the signal and the checks, so the editor has to store the scale and
    // resize its elements within the handler.
    size->value_changed.emit(1.6);
    EXPECT_DOUBLE_EQ(f.settings->getv("osd.scale").get<double>(), 1.6);
    EXPECT_NEAR(f.editor->pixel_scale(), w / 1280.0f * 1.6f, 1e-5f);
    EXPECT_EQ(px(), int(std::lround(18 * w / 1280.0f * 1.6f * 1.15f)));
    EXPECT_NEAR(f.editor->element("thr")->size().x, 220.0f * f.editor->pixel_scale(), 0.01f);

    OptionButton* colour = find_control<OptionButton>(f.editor, [](OptionButton&) { return true; });
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->item_text(colour->selected()), "Белый");
    // The argument is the row index in the list; the cross must take the new colour within the
    // same call.
    colour->item_selected.emit(2);
    EXPECT_EQ(f.settings->getv("osd.color"), "amber");
    EXPECT_EQ(cross->theme_color("font_color"), HUD::color_named("amber"));

    // On a very narrow picture labels keep 7 px.
    f.settings->setv("osd.scale", 0.7);
    f.editor->set_anchors_preset(LayoutPreset::TopLeft);
    f.editor->set_size({720.0f, 720.0f});
    f.settle();
    // Below 250 pixels and at scale 0.7 the combined factor is under 0.137, where an 18 pixel font
    // would shrink to about 2.5. This guard makes sure the lower limit is really what the next
    // line measures.
    ASSERT_LT(f.preview_size().x, 250.0f);
    EXPECT_EQ(static_cast<Label*>(f.editor->element("max"))->theme_font_size(), 7);
}

TEST(OsdEditor, TheHorizonIsCentredOnItsPointAsOverAFlight) {
    EditorFixture f([](Settings& s) {
        // Row 0.6 * 32 = 19.2 is off the grid, so the test also shows that stored places are
        // displayed unsnapped.
        s.setv("osd.items", {{"horizon", {{"on", true}, {"x", 0.3}, {"y", 0.6}}}});
    });
    const Control* h = f.editor->element("horizon");
    // `position` is relative to the preview, so the centre compares directly with fractions of its
    // size.
    const Vec2 centre = h->position() + h->size() * 0.5f;
    EXPECT_NEAR(centre.x, 0.3f * f.preview_size().x, 1e-3f);
    EXPECT_NEAR(centre.y, 0.6f * f.preview_size().y, 1e-3f);
    EXPECT_NEAR(h->size().x, 300.0f * f.editor->pixel_scale(), 1e-3f);
}

TEST(OsdEditor, DoneNotifiesAndLeaves) {
    EditorFixture f;
    f.button("ГОТОВО")->pressed.emit();
    EXPECT_EQ(f.closed, 1);
    // The pointer is still read after the signal returns, so leaving the screen must not destroy
    // the editor on the spot.
    EXPECT_EQ(f.editor->parent(), nullptr) << "taken out of the screen";
    f.settle();
}

TEST(OsdEditor, Screenshot) {
    test::OverlayShot shot(1280, 720);
    if (!shot.ok) GTEST_SKIP() << "no headless GL context";
    EditorFixture f([](Settings& s) {
        s.setv("osd.preset", "full");
        s.setv("osd.color", "mint");
    });
    shot.take(
        f.ui, [&] { f.settle(); }, f.data.path, "osd_editor.png");
    // Sky above, ground below the haze band, both in the picture.
    const Rect2 p = f.editor->preview()->global_rect();
    // Sample points are fractions of the preview's rectangle and so follow its size. With the full
    // preset every item is drawn, so both points have to lie clear of them.
    const Vec3 sky = shot.at(int(p.pos.x + p.size.x * 0.21f), int(p.pos.y + p.size.y * 0.2f));
    const Vec3 ground = shot.at(int(p.pos.x + p.size.x * 0.21f), int(p.pos.y + p.size.y * 0.77f));
    EXPECT_NEAR(sky.x, 0.36f, 0.03f);
    EXPECT_NEAR(sky.z, 0.68f, 0.03f);
    EXPECT_NEAR(ground.x, 0.24f, 0.03f);
    EXPECT_NEAR(ground.y, 0.27f, 0.03f);
}
