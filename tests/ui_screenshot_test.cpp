/*
 * Draws a panel full of controls with the real renderer into an offscreen target and judges the
 * result by its pixels. The controls are first brought into a chosen state through the fixture,
 * with an open list, a focused button and a tooltip; the recorded canvas is then rendered and read
 * back. Control rectangles are in UI units while input and pixels are in window units, so
 * f.ui.scale() stands between the two throughout. Controls are looked up by type, text or theme
 * variation, which ties the checks to the strings used when the panel is built.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/markup_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/texture_rect.h"
#include "scripts/ui_kit.h"
#include "tests/render_gl_context.h"
#include "tests/ui_fixture.h"

using namespace kestro;
using kestro::test::DataRoot;
using kestro::test::UIFixture;

namespace {

// Size in pixels of the window, the target and the readback. W is also the row length used to
// index the pixels, so these have to agree.
constexpr int W = 1024, H = 576;

// Every control kind on one glass panel, built the way the screens build theirs.
void build_test_panel(Control* root) {
    auto* bg = root->add(std::make_unique<ColorRect>(UIKit::C_BG));
    bg->set_anchors_preset(LayoutPreset::FullRect);
    // The result holds both the centring root, which is handed to the tree below, and a plain
    // pointer to the panel inside it. Moving the root passes on ownership without moving the
    // panel, so the pointer stays good.
    auto cp = UIKit::center_panel(1180);
    PanelContainer* panel = cp.panel;
    panel->set_theme_type_variation("GlassPanel");
    root->add(std::move(cp.center_root));
    auto* cols = panel->add(std::make_unique<BoxContainer>(false));
    cols->set_separation(28);

    auto* left = UIKit::vbox(cols, 8);
    left->set_custom_minimum_size({520, 0});
    UIKit::title(left, "НАСТРОЙКИ");
    UIKit::caps(left, "УПРАВЛЕНИЕ И КАМЕРА");
    UIKit::label(left,
                 "Съешь же ещё этих мягких французских булок, да выпей чаю. Подсказка переносится по словам.",
                 11);
    auto* markup = left->add(
        std::make_unique<MarkupLabel>("[color=#66ff80]ОК[/color] · связь [color=#ffb31a]92 %[/color] · "
                                      "[color=#ff804d]⚠ заряд[/color] ↑↗→ ⌂ ● ✕ ★ 25°"));
    markup->add_font_size_override("font_size", 15);
    auto* chips = left->add(std::make_unique<BoxContainer>(false));
    chips->set_separation(8);
    UIKit::chip(chips, "ЧИП");
    UIKit::chip(chips, "ОНЛАЙН", "AmberChip", 13, UIKit::C_AMBER_HI);
    // The key cap check finds this chip by its variation. The row stretches it to the height of
    // its tallest chip, which is the case that check measures.
    UIKit::chip(chips, "Esc", "KeyChip");
    UIKit::slider_row(left, "Экспо крена", 0.0, 1.0, 0.05, 0.35, "%.2f", nullptr);
    UIKit::check_row(left, "Автовзвод", true, nullptr);
    UIKit::check_row(left, "Пружина газа", false, nullptr);
    UIKit::sep(left);
    auto* name = left->add(std::make_unique<LineEdit>());
    name->set_text("Пилот Ястреб");
    auto* empty = left->add(std::make_unique<LineEdit>());
    empty->set_placeholder("Код приглашения");
    // Last in its column, so its open list has room below.
    UIKit::option_row(left, "Режим полёта", {"Акро", "Угол", "Горизонт"}, 0, nullptr);

    auto* right = UIKit::vbox(cols, 10);
    right->set_custom_minimum_size({520, 0});
    auto* tabs = right->add(std::make_unique<TabContainer>());
    tabs->set_custom_minimum_size({0, 150});
    // The name given here becomes the tab's title.
    auto* page = tabs->add(std::make_unique<ScrollContainer>("Рейты"));
    auto* rows = UIKit::vbox(page, 6);
    // Lets the column take the page's whole width instead of only what its labels need.
    rows->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    for (int i = 0; i < 5; ++i)
        UIKit::label(rows, "Строка прокрутки " + std::to_string(i + 1) + ": 667°/с", 12);
    tabs->add(std::make_unique<Control>("Дрон"));
    tabs->add(std::make_unique<Control>("Видео"));
    auto* code = right->add(std::make_unique<TextEdit>());
    code->set_custom_minimum_size({0, 70});
    code->set_text("КОД ТРАССЫ: eJzLSM3JyVcozy/KSQEAGgQEXQ==eJzLSM3JyVcozy/KSQEAGgQEXQ==");
    auto* icons = right->add(std::make_unique<BoxContainer>(false));
    icons->set_separation(10);
    for (const auto& pic :
         {UIKit::disc_icon(24, {1.0f, 0.9f, 0.55f}), UIKit::check_icon(true), UIKit::check_icon(false)}) {
        auto* t = icons->add(std::make_unique<TextureRect>());
        t->set_picture(pic);
    }
    // This text is the key by which the test finds the button to focus, so changing it here means
    // changing it there.
    UIKit::btn(right, "Обычная кнопка", nullptr);
    UIKit::btn_primary(right, "В ПОЛЁТ", nullptr);
    UIKit::btn_ghost(right, "⌂  Главное меню", nullptr);
    auto* off = UIKit::btn(right, "Недоступно", nullptr);
    off->set_disabled(true);
    // Also looked up by its text. It needs the tooltip below, since the test hovers it and waits
    // for that tooltip to appear.
    auto* card = right->add(std::make_unique<Button>("Карточка карты"));
    card->set_theme_type_variation("CardButton");
    card->set_custom_minimum_size({0, 46});
    card->set_tooltip("Подсказка: лучший круг 0:41.27");
}

// Walks depth first, testing a node before its children, and returns the first match or null. The
// dynamic_cast also accepts classes derived from T, so a broad type such as Button needs a narrow
// enough predicate. T must be spelled out when a lambda is passed, because it can't be deduced
// from one.
template <class T>
T* find_control(Node* n, const std::function<bool(const T&)>& wanted) {
    if (auto* c = dynamic_cast<T*>(n); c && wanted(*c)) return c;
    for (const auto& child : n->children())
        if (T* found = find_control(child.get(), wanted)) return found;
    return nullptr;
}

}  // namespace

TEST(UIScreenshot, EveryControlKindOnOnePanel) {
    // A machine without a GL context skips the test instead of failing it.
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
    DataRoot data(true);
    UIFixture f(UIKit::build_theme());
    f.ui.set_window_size({float(W), float(H)});
    build_test_panel(f.root);
    // Places the controls; the centres used for clicking below mean nothing before this.
    f.frame();
    // As a player would see them: the option list open, a focused button, a hovered one with its tooltip.
    auto* option = find_control<OptionButton>(f.root, [](const OptionButton&) { return true; });
    auto* focused =
        find_control<Button>(f.root, [](const Button& b) { return b.text() == "Обычная кнопка"; });
    auto* hovered =
        find_control<Button>(f.root, [](const Button& b) { return b.text() == "Карточка карты"; });
    ASSERT_TRUE(option && focused && hovered);
    // Input arrives in window pixels, so the centre in UI units is multiplied by the scale.
    f.click(UIFixture::centre(*option) * f.ui.scale());
    ASSERT_TRUE(option->popup_open());
    focused->grab_focus();
    f.move(UIFixture::centre(*hovered) * f.ui.scale());
    // Runs the clock just past the delay with the pointer at rest, so the tooltip is due. The
    // frame after it records the picture that gets rendered.
    f.ui.update(UIManager::TOOLTIP_DELAY + 0.1);
    f.frame();
    ASSERT_EQ(f.ui.tooltip_for(), hovered);

    Renderer renderer;
    ASSERT_TRUE(renderer.init()) << renderer.error();
    RenderTarget target;
    ASSERT_TRUE(target.create(W, H, GL_RGBA8, false));
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.draw_overlays(&f.canvas, W, H, target.framebuffer());
    // The readback takes only a size and no target, so the target is bound again in case drawing
    // the overlays left another framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    const auto pixels = FrameCapture::read_pixels(W, H);
    // The picture is written only when the variable is set; the checks below don't depend on it.
    if (const char* dir = std::getenv("KESTRO_RENDER_SHOTS"))
        FrameCapture::save_png(std::string(dir) + "/ui_panel.png", W, H, pixels);

    // Takes a point in UI units, scales it to a pixel and returns its colour from 0 to 1. There
    // are four bytes per pixel, and the first row is the top of the screen.
    auto at = [&](Vec2 ui) {
        const Vec2 p = ui * f.ui.scale();
        const uint8_t* px = &pixels[(size_t(p.y) * W + size_t(p.x)) * 4];
        return Color(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f);
    };
    // Unlike the helper above it takes pixel coordinates, already scaled. The sum of the three
    // channels runs from 0 to 765.
    auto brightness = [&](int x, int y) {
        const uint8_t* px = &pixels[(size_t(y) * W + size_t(x)) * 4];
        return int(px[0]) + px[1] + px[2];
    };
    // The screen background, the amber primary button, and text drawn over the panel.
    EXPECT_NEAR(at({4, 4}).b, UIKit::C_BG.b, 0.02f);
    auto* primary = find_control<Button>(
        f.root, [](const Button& b) { return b.theme_type_variation() == "PrimaryButton"; });
    ASSERT_NE(primary, nullptr);
    // Measured from the button's corner, so that the sample lands on the fill and not on its
    // label.
    const Color amber = at(primary->global_rect().pos + Vec2(12, 8));
    EXPECT_GT(amber.r, 0.9f);
    EXPECT_GT(amber.g, 0.6f);
    EXPECT_LT(amber.b, 0.2f);
    // The separator's faint 1 px rule shows at this scale, one pixel row brighter than the panel.
    auto* rule = find_control<HSeparator>(f.root, [](const HSeparator&) { return true; });
    ASSERT_NE(rule, nullptr);
    const Rect2 r = rule->global_rect();
    // One column through the middle of the separator is enough, as the rule runs across it.
    const int rx = int((r.pos.x + r.size.x * 0.5f) * f.ui.scale());
    // Counts the rows that are more than 30 brighter than the separator's top row, which stands
    // for the bare panel. A blurred rule would light two rows or none, and either fails.
    int lit_rows = 0;
    for (int y = int(r.pos.y * f.ui.scale()); y < int(r.end().y * f.ui.scale()); ++y)
        lit_rows += brightness(rx, y) > brightness(rx, int(r.pos.y * f.ui.scale())) + 30;
    EXPECT_EQ(lit_rows, 1);
    // A key cap stretched to its row's height keeps its text in the middle.
    auto* cap = find_control<PanelContainer>(
        f.root, [](const PanelContainer& p) { return p.theme_type_variation() == "KeyChip"; });
    ASSERT_NE(cap, nullptr);
    const Rect2 c = cap->global_rect();
    // Number of text pixels and the sum of their heights; dividing the two gives the text's
    // vertical centre.
    double ink = 0.0, ink_y = 0.0;
    // Skips two rows and four columns at each edge, so that the cap's border isn't taken for text.
    for (int y = int(c.pos.y * f.ui.scale()) + 2; y < int(c.end().y * f.ui.scale()) - 2; ++y)
        for (int x = int(c.pos.x * f.ui.scale()) + 4; x < int(c.end().x * f.ui.scale()) - 4; ++x)
            if (brightness(x, y) > 450) {
                ink += 1.0;
                // The half puts the measure at the pixel's centre.
                ink_y += y + 0.5;
            }
    // Has to stop the test here, as the next line divides by this count.
    ASSERT_GT(ink, 10.0);
    // Two pixels of tolerance, because the glyphs' shapes don't fill their line evenly.
    EXPECT_NEAR(ink_y / ink, c.center().y * f.ui.scale(), 2.0);
    size_t bright = 0;
    // Steps by whole pixels of four bytes and counts those where all three colour channels are
    // nearly full.
    for (size_t i = 0; i < pixels.size(); i += 4)
        bright += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
    EXPECT_GT(bright, 2000u) << "light text on the dark panel";
}
