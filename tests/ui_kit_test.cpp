/*
 * Exercises the UIKit helpers through the controls, themes, fonts and icons they return, reading
 * back sizes, colours, parents and handler calls. DataRoot decides whether font files can be
 * found, so a test creates it before it asks for a font or builds a theme. UIFixture then takes
 * that theme and supplies the root control, the frames and the simulated input. A frame has to run
 * between building controls and clicking them, because click points come from the laid-out
 * rectangles. Helpers that need neither fonts nor a tree, such as size scaling, icons and number
 * formats, are called directly.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_manager.h"
#include "scripts/ui_kit.h"
#include "tests/ui_fixture.h"

using namespace kestro;
using kestro::test::DataRoot;
using kestro::test::UIFixture;

namespace {
// Pixels are stored row by row, four bytes each, with alpha last: (10, 1) in a picture 20 wide is
// byte (1 * 20 + 10) * 4 + 3 = 123. There is no bounds check, so x and y must lie inside the
// picture.
uint8_t alpha_at(const CanvasPicture& p, int x, int y) {
    return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3];
}
// A byte of 255 becomes exactly 1.0f, so a full channel can be compared for equality. Other levels
// carry the rounding to 1/255 and need a tolerance.
Color color_at(const CanvasPicture& p, int x, int y) {
    const uint8_t* c = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}
}  // namespace

TEST(UIKit, FontScaleRoundsToWholePixels) {
    // The pairs fit a factor of 1.2 rounded to the nearest pixel: 12 gives 14.4 and so 14, 13
    // gives 15.6 and so 16. Plain truncation would fail at 13, 24 and 28.
    const std::pair<int, int> cases[] = {{10, 12}, {11, 13}, {12, 14}, {13, 16},
                                         {20, 24}, {24, 29}, {26, 31}, {28, 34}};
    for (auto [n, px] : cases) EXPECT_EQ(UIKit::fs(n), px) << n;
}

TEST(UIKit, FontsAreReadOnceAndMissingOnesStayMissing) {
    {
        // The inner scope ends this root before the empty one below is created, so the two never
        // overlap.
        DataRoot data(true);
        // The counter may already be above zero from earlier loads, so only the difference from
        // this baseline is checked.
        const int reads = Font::disk_reads();
        auto bold = UIKit::font_bold();
        ASSERT_NE(bold, nullptr);
        EXPECT_EQ(UIKit::font_bold(), bold);
        EXPECT_NE(UIKit::font_text(), nullptr);
        EXPECT_NE(UIKit::font_title(), nullptr);
        // Three faces cost three reads although the bold one was requested twice.
        EXPECT_EQ(Font::disk_reads(), reads + 3);
        auto tracked = UIKit::font_tracked(bold, 2.0f);
        EXPECT_NE(tracked, UIKit::font_tracked(bold, 2.0f));  // a new variation on every call
        EXPECT_FLOAT_EQ(tracked->extra_spacing(), 2.0f);
        EXPECT_TRUE(UIKit::font_tabular(bold)->has_feature("tnum"));
    }
    DataRoot empty(false);
    const int reads = Font::disk_reads();
    EXPECT_EQ(UIKit::font_bold(), nullptr);
    EXPECT_EQ(UIKit::font_bold(), nullptr);
    // The failed lookup is remembered too: two requests cost one read. The null result also shows
    // that the bold face loaded under the previous root is not reused here.
    EXPECT_EQ(Font::disk_reads(), reads + 1);
    // Both variation helpers pass a null font through, so callers need not test for a missing face
    // first.
    EXPECT_EQ(UIKit::font_tracked(nullptr, 2.0f), nullptr);
    EXPECT_EQ(UIKit::font_tabular(nullptr), nullptr);
}

TEST(UIKit, ThemeWithoutFontFilesKeepsSizesAndColours) {
    DataRoot empty(false);
    auto theme = UIKit::build_theme();
    EXPECT_EQ(theme->default_font, nullptr);
    EXPECT_EQ(theme->find(ThemeKind::Font, "Button", "font"), nullptr);
    EXPECT_EQ(theme->find(ThemeKind::Font, "TabContainer", "font"), nullptr);
    UIFixture f(theme);
    Button* b = UIKit::btn(f.root, "Старт", nullptr);
    Label* c = UIKit::caps(f.root, "РАЗДЕЛ");
    EXPECT_EQ(b->theme_font(), Font::default_font());  // the platform's font shows
    EXPECT_EQ(c->theme_font(), Font::default_font());
    EXPECT_EQ(b->theme_font_size(), 15);
    EXPECT_EQ(b->theme_color("font_color"), UIKit::C_TEXT);
    f.frame();
    // The width is known only after a frame has laid the button out. Exceeding 40 shows that the
    // text is still measured when the fallback font is used.
    EXPECT_GT(b->size().x, 40.0f);
}

TEST(UIKit, SharedThemeAndVariationsInheritFromTheirKind) {
    DataRoot data(true);
    EXPECT_EQ(UIKit::theme(), UIKit::theme());
    auto theme = UIKit::build_theme();
    EXPECT_EQ(theme->default_font, UIKit::font_text());
    EXPECT_EQ(theme->default_font_size, 16);
    UIFixture f(theme);
    Button* plain = UIKit::btn(f.root, "Обычная", nullptr);
    Button* primary = UIKit::btn_primary(f.root, "Главная", nullptr);
    Button* ghost = UIKit::btn_ghost(f.root, "Меню", nullptr);
    // Set by the variation.
    EXPECT_EQ(primary->theme_font_size(), 18);
    EXPECT_EQ(primary->theme_stylebox("normal")->shape().fill, UIKit::C_AMBER);
    EXPECT_FLOAT_EQ(primary->theme_stylebox("normal")->shape().shadow_size, 18.0f);
    // Border widths are held per side; checking left and right together proves the hover mark is a
    // bar on the left edge and not a full outline.
    EXPECT_FLOAT_EQ(ghost->theme_stylebox("hover")->shape().border_left, 3.0f);
    EXPECT_FLOAT_EQ(ghost->theme_stylebox("hover")->shape().border_right, 0.0f);
    EXPECT_FLOAT_EQ(ghost->theme_stylebox("normal")->shape().fill.a, 0.0f);
    // Not set by the variation: taken from the plain button (the tracked bold face).
    EXPECT_EQ(primary->theme_font(), plain->theme_font());
    // font_tracked returns a new object on every call, so the equality above can hold only if both
    // buttons reach the same font object through the theme, not two equal variations.
    EXPECT_FLOAT_EQ(plain->theme_font()->extra_spacing(), 1.0f);
    EXPECT_FLOAT_EQ(plain->theme_stylebox("focus")->shape().border_top, 2.0f);
    EXPECT_EQ(plain->theme_stylebox("focus")->shape().border, UIKit::C_AMBER.with_alpha(0.85f));
    // The amber primary button's ring is light and stands off it, where an amber one would vanish.
    const StyleBox* ring = primary->theme_stylebox("focus");
    // Blue is the channel that tells a light ring from an amber one, since amber is weak in blue.
    EXPECT_GT(ring->shape().border.b, 0.8f);
    EXPECT_GT(ring->expansion(), 0.0f);
    // Adding the expansion to the corner radius keeps the ring parallel to a 14 px corner: an
    // expansion of 4 would need a radius of 18.
    EXPECT_FLOAT_EQ(ring->shape().radius, 14.0f + ring->expansion());
    // Panels: plain and named ones.
    auto* glass = f.root->add(std::make_unique<PanelContainer>());
    glass->set_theme_type_variation("GlassPanel");
    auto* panel = f.root->add(std::make_unique<PanelContainer>());
    EXPECT_FLOAT_EQ(glass->theme_stylebox("panel")->shape().radius, 22.0f);
    EXPECT_FLOAT_EQ(glass->theme_stylebox("panel")->margin_left(), 30.0f);
    EXPECT_FLOAT_EQ(panel->theme_stylebox("panel")->margin_top(), 24.0f);
    // Per-control overrides beat the theme.
    panel->add_stylebox_override("panel", StyleBox::flat(UIKit::C_BG, 0, 1, 1));
    EXPECT_FLOAT_EQ(panel->theme_stylebox("panel")->margin_top(), 1.0f);
}

TEST(UIKit, GeneratedIconsFollowTheirShapes) {
    auto disc = UIKit::disc_icon(20, {1.0f, 0.8f, 0.3f});
    ASSERT_EQ(disc->width, 20);
    EXPECT_EQ(alpha_at(*disc, 10, 10), 255);
    EXPECT_EQ(alpha_at(*disc, 0, 0), 0);
    const uint8_t rim = alpha_at(*disc, 10, 1);  // centre 0.5 px inside the radius of 9
    // The pixel's centre is (10.5, 1.5), about 8.51 from the middle at (10, 10) and so just inside
    // the radius of 9. A hard edge would give 255 there; the loose bounds require a soft one
    // without fixing its exact falloff.
    EXPECT_GT(rim, 100);
    EXPECT_LT(rim, 255);

    auto ticked = UIKit::check_icon(true);
    auto empty = UIKit::check_icon(false);
    ASSERT_EQ(ticked->width, 24);
    EXPECT_EQ(alpha_at(*ticked, 0, 0), 0);                   // outside the rounded corner
    EXPECT_EQ(color_at(*ticked, 5, 5).r, 1.0f);              // amber fill
    EXPECT_NEAR(color_at(*ticked, 10, 16).r, 0.08f, 0.01f);  // on the tick: dark ink
    EXPECT_EQ(alpha_at(*ticked, 10, 16), 255);               // keeping the alpha
    // Alpha is stored as a byte, so 0.06 comes back as a nearby multiple of 1/255, such as 15/255
    // = 0.059.
    EXPECT_NEAR(color_at(*empty, 12, 12).a, 0.06f, 0.01f);   // faint fill inside
    EXPECT_NEAR(color_at(*empty, 12, 2).a, 0.3f, 0.02f);     // brighter outline along the edge
}

TEST(UIKit, FactoriesAddBuildAndReport) {
    DataRoot data(true);
    UIFixture f(UIKit::build_theme());
    // Factories attach the new control to the given parent and return a plain pointer. The parent
    // owns the control, so the pointer is good only while the control stays in the tree.
    auto* col = UIKit::vbox(f.root, 6);
    EXPECT_EQ(col->parent(), f.root);
    EXPECT_EQ(col->separation(), 6);

    Label* t = UIKit::title(col, "НАСТРОЙКИ");
    EXPECT_EQ(t->theme_font_size(), 31);
    EXPECT_EQ(t->theme_color("font_color"), UIKit::C_AMBER_HI);
    EXPECT_EQ(t->theme_font(), UIKit::font_title());
    Label* body = UIKit::label(col, "Текст");
    EXPECT_TRUE(body->autowrap());
    EXPECT_EQ(body->theme_font_size(), 16);
    EXPECT_EQ(body->theme_color("font_color"), UIKit::C_TEXT);
    Label* caps = UIKit::caps(col, "КАМЕРА");
    EXPECT_FLOAT_EQ(caps->theme_font()->extra_spacing(), 2.0f);
    EXPECT_EQ(UIKit::text_px(col, "x", 11, UIKit::C_OK, "bold")->theme_font(), UIKit::font_bold());
    // An unrecognised face name falls back to the text font.
    EXPECT_EQ(UIKit::text_px(col, "x", 11, UIKit::C_OK, "other")->theme_font(), UIKit::font_text());

    Label* chip = UIKit::chip(col, "ОНЛАЙН", "AmberChip");
    // chip returns the inner label, so the surrounding pill has to be reached through parent().
    auto* pill = dynamic_cast<PanelContainer*>(chip->parent());
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->theme_type_variation(), "AmberChip");
    EXPECT_EQ(pill->mouse_filter(), MouseFilter::Ignore);
    EXPECT_EQ(pill->size_flags_horizontal(), SIZE_SHRINK_BEGIN);

    int presses = 0;
    Button* b = UIKit::btn(col, "Пуск", [&] { ++presses; });
    EXPECT_EQ(b->custom_minimum_size().y, 46.0f);
    EXPECT_EQ(b->cursor_shape(), CursorShape::PointingHand);
    EXPECT_EQ(UIKit::btn_primary(col, "В полёт", nullptr)->custom_minimum_size().y, 62.0f);
    Button* ghost = UIKit::btn_ghost(col, "Назад", nullptr);
    EXPECT_EQ(ghost->custom_minimum_size().y, 50.0f);
    EXPECT_EQ(ghost->text_alignment(), HAlign::Left);
    EXPECT_NE(dynamic_cast<HSeparator*>(UIKit::sep(col)), nullptr);
    EXPECT_EQ(col->children().back().get(), col->child(col->child_count() - 1));

    f.frame();
    f.click(UIFixture::centre(*b));
    EXPECT_EQ(presses, 1);
}

TEST(UIKit, RowsCallTheirHandlerOncePerUserChangeOnly) {
    DataRoot data(true);
    UIFixture f(UIKit::build_theme());
    auto* col = UIKit::vbox(f.root);
    col->set_anchors_preset(LayoutPreset::FullRect);

    // Slider: an initial value outside the range shows as given, the knob rests at the nearer end.
    std::vector<std::string> label_at_call;
    std::vector<double> values;
    // The handler reads this pointer, which stays null until the row exists. That works only
    // because slider_row does not call the handler while building.
    Label* readout = nullptr;
    HSlider* s = UIKit::slider_row(col, "Экспо", 0.0, 1.0, 0.05, 1.7, "%.2f", [&](double v) {
        values.push_back(v);
        label_at_call.push_back(readout->text());
    });
    // The row's children are the caption, the slider and the read-out, in that order.
    readout = dynamic_cast<Label*>(s->parent()->child(2));
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->text(), "1.70");
    EXPECT_EQ(s->value(), 1.0);
    EXPECT_EQ(readout->custom_minimum_size().x, 90.0f);
    EXPECT_EQ(readout->horizontal_alignment(), HAlign::Right);
    // Equal-width digits, right alignment and a fixed minimum width keep the number from shifting
    // as it changes.
    EXPECT_TRUE(readout->theme_font()->has_feature("tnum"));
    EXPECT_EQ(dynamic_cast<Label*>(s->parent()->child(0))->custom_minimum_size().x, 300.0f);
    EXPECT_EQ(s->size_flags_horizontal(), SIZE_EXPAND_FILL);
    EXPECT_EQ(s->custom_minimum_size().y, 28.0f);
    EXPECT_EQ(s->cursor_shape(), CursorShape::PointingHand);

    std::vector<int> picks;
    OptionButton* low =
        UIKit::option_row(col, "Режим", {"Акро", "Угол", "Горизонт"}, -1, [&](int i) { picks.push_back(i); });
    OptionButton* high = UIKit::option_row(col, "Видео", {"Аналог", "Цифра"}, 7, nullptr);
    // Out-of-range indices go to the nearer end: -1 becomes 0, and 7 in a list of two becomes 1.
    EXPECT_EQ(low->selected(), 0);
    EXPECT_EQ(high->selected(), 1);
    EXPECT_EQ(low->custom_minimum_size().y, 40.0f);
    EXPECT_EQ(low->size_flags_horizontal(), SIZE_EXPAND_FILL);
    EXPECT_EQ(low->cursor_shape(), CursorShape::PointingHand);
    EXPECT_EQ(UIKit::option_row(col, "Пусто", {}, 3, nullptr)->selected(), -1);  // nothing to choose

    std::vector<bool> toggles;
    CheckBox* c = UIKit::check_row(col, "Автовзвод", true, [&](bool on) { toggles.push_back(on); });
    EXPECT_TRUE(c->checked());
    EXPECT_EQ(c->theme_font_size(), 14);
    EXPECT_EQ(c->custom_minimum_size().y, 32.0f);
    EXPECT_EQ(c->cursor_shape(), CursorShape::PointingHand);
    EXPECT_EQ(c->text(), "Автовзвод");
    // Pulling 1.7, -1 and 7 into range during construction does not count as a user change.
    EXPECT_TRUE(values.empty() && picks.empty() && toggles.empty());  // building reports nothing

    f.frame();
    s->grab_focus();
    f.tap(SDL_SCANCODE_LEFT);
    // Stops the test here if nothing was reported, since the next lines index the first element.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], 0.95, 1e-9);   // the first move reports a value inside the range
    EXPECT_EQ(label_at_call[0], "0.95");  // the read-out was already rewritten
    f.click(UIFixture::centre(*c));
    EXPECT_EQ(toggles, std::vector<bool>{false});
    f.click(UIFixture::centre(*low));
    f.frame();
    // The click above opened the popup and the frame laid it out. row_rect is relative to the
    // popup, so its global position is added; row 2 is the third entry.
    f.click(low->popup().global_position() + low->popup().row_rect(2).center());
    EXPECT_EQ(picks, std::vector<int>{2});
}

TEST(UIKit, CenterPanelIsHandedBackInsideItsContainer) {
    DataRoot data(true);
    UIFixture f(UIKit::build_theme());
    UIKit::CenterPanel cp = UIKit::center_panel(520);
    ASSERT_NE(cp.panel, nullptr);
    EXPECT_EQ(cp.panel->parent(), cp.center_root.get());
    EXPECT_EQ(cp.center_root->parent(), nullptr);  // nothing added anywhere yet
    EXPECT_EQ(cp.center_root->name(), "center_root");
    EXPECT_EQ(cp.panel->custom_minimum_size().x, 520.0f);
    // The panel belongs to center_root, so this pointer stays good when ownership moves into the
    // tree on the next line.
    PanelContainer* panel = cp.panel;
    f.root->add(std::move(cp.center_root));
    UIKit::label(UIKit::vbox(panel), "Пауза");
    f.frame();
    EXPECT_EQ(panel->size().x, 520.0f);
    // (640, 360) is the middle of a 1280 by 720 area.
    EXPECT_NEAR(panel->global_rect().center().x, 640.0f, 1.0f);
    EXPECT_NEAR(panel->global_rect().center().y, 360.0f, 1.0f);
}

TEST(UIKit, ValueFormatsTakeOneFloatingNumberOnly) {
    // A format is used only if it holds exactly one floating-point conversion; "%%" is literal
    // text and does not count. With "%s", "%d", two conversions or none, the value is printed
    // plainly instead, because printf-style formatting with mismatched or missing arguments is
    // undefined.
    const struct {
        const char* fmt;
        double v;
        const char* out;
    } cases[] = {
        {"%.2f", 0.456, "0.46"},
        {"%.0f°", 30.0, "30°"},
        {"%.1f : 1", 4.25, "4.2 : 1"},
        {"x%.2f", 1.5, "x1.50"},
        {"%.0fS", 4.0, "4S"},
        {"%s", 2.5, "2.5"},
        {"%d", 3.0, "3"},
        {"%.1f %.1f", 1.0, "1"},
        {"100%%", 7.0, "7"},
        {"%5.1f%%", 12.34, " 12.3%"},
    };
    // 4.25 is an exact binary tie and rounds to the even digit, giving 4.2. The streamed format
    // names the failing case.
    for (const auto& k : cases) EXPECT_EQ(UIKit::format_value(k.fmt, k.v), k.out) << k.fmt;
}

TEST(UIKit, HandlersMayRebuildTheRowsThatCalledThem) {
    // A settings screen discards and rebuilds its rows from inside a row's handler.
    DataRoot data(true);
    UIFixture f(UIKit::build_theme());
    auto* content = UIKit::vbox(f.root);
    content->set_anchors_preset(LayoutPreset::FullRect);
    int rebuilds = 0;
    // A named std::function lets the handlers created inside the lambda call it again.
    std::function<void()> rebuild = [&] {
        ++rebuilds;
        while (content->child_count() > 0) content->remove_child(content->child(0));  // freed at once
        UIKit::check_row(content, "Флажок", false, [&](bool) { rebuild(); });
        UIKit::option_row(content, "Список", {"а", "б"}, 0, [&](int) { rebuild(); });
        UIKit::slider_row(content, "Ползунок", 0, 10, 1, 5, "%.0f", [&](double) { rebuild(); });
        UIKit::btn(content, "Кнопка", [&] { rebuild(); });
    };
    rebuild();
    // Rows are looked up by index at each use, because a rebuild frees the old controls and leaves
    // earlier pointers dangling.
    auto row = [&](size_t i) { return dynamic_cast<Control*>(content->child(i)); };
    f.frame();
    f.click(UIFixture::centre(*row(0)));
    f.frame();
    auto* option = dynamic_cast<OptionButton*>(row(1)->child(1));
    f.click(UIFixture::centre(*option));
    f.frame();
    // Opening the popup rebuilt nothing, so option is still alive here. Row 1 differs from the
    // selected row 0, which makes this pick a change.
    f.click(option->popup().global_position() + option->popup().row_rect(1).center());
    f.frame();
    auto* slider = row(2)->child(1);
    // The point is copied out before the press, since the press frees this slider. Two pixels from
    // the left edge is far from the value 5 in 0 to 10, so pressing there changes it.
    const Vec2 at = dynamic_cast<Control*>(slider)->global_rect().pos + Vec2(2, 14);
    f.move(at);
    f.press(at);
    f.move(at + Vec2(300, 0));
    f.release(at + Vec2(300, 0));
    f.frame();
    f.click(UIFixture::centre(*row(3)));
    EXPECT_EQ(rebuilds,
              5);  // the first build, then one per user change (the press rebuilt, so no drag follows)
    EXPECT_EQ(content->child_count(), 4u);
}
