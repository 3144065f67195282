#include <epoxy/gl.h>
#include <gtest/gtest.h>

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

constexpr int W = 1024, H = 576;

// Every control kind on one glass panel, built the way the screens build theirs.
void build_test_panel(Control* root) {
    auto* bg = root->add(std::make_unique<ColorRect>(UIKit::C_BG));
    bg->set_anchors_preset(LayoutPreset::FullRect);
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
    UIKit::chip(chips, "Esc", "KeyChip");
    UIKit::slider_row(left, "Экспо крена", 0.0, 1.0, 0.05, 0.35, "%.2f", nullptr);
    UIKit::option_row(left, "Режим полёта", {"Акро", "Угол", "Горизонт"}, 0, nullptr);
    UIKit::check_row(left, "Автовзвод", true, nullptr);
    UIKit::check_row(left, "Пружина газа", false, nullptr);
    UIKit::sep(left);
    auto* name = left->add(std::make_unique<LineEdit>());
    name->set_text("Пилот Ястреб");
    auto* empty = left->add(std::make_unique<LineEdit>());
    empty->set_placeholder("Код приглашения");

    auto* right = UIKit::vbox(cols, 10);
    right->set_custom_minimum_size({520, 0});
    auto* tabs = right->add(std::make_unique<TabContainer>());
    tabs->set_custom_minimum_size({0, 150});
    auto* page = tabs->add(std::make_unique<ScrollContainer>("Рейты"));
    auto* rows = UIKit::vbox(page, 6);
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
    UIKit::btn(right, "Обычная кнопка", nullptr);
    UIKit::btn_primary(right, "В ПОЛЁТ", nullptr);
    UIKit::btn_ghost(right, "⌂  Главное меню", nullptr);
    auto* off = UIKit::btn(right, "Недоступно", nullptr);
    off->set_disabled(true);
    auto* card = right->add(std::make_unique<Button>("Карточка карты"));
    card->set_theme_type_variation("CardButton");
    card->set_custom_minimum_size({0, 46});
}

}  // namespace

TEST(UIScreenshot, EveryControlKindOnOnePanel) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
    DataRoot data(true);
    UIFixture f(UIKit::build_theme());
    f.ui.set_window_size({float(W), float(H)});
    build_test_panel(f.root);
    f.frame();
    // Focus and hover on two buttons, as a player would see them.
    Control* focused = nullptr;
    Control* hovered = nullptr;
    std::function<void(Node*)> find = [&](Node* n) {
        if (auto* b = dynamic_cast<Button*>(n)) {
            if (b->text() == "Обычная кнопка") focused = b;
            if (b->text() == "Карточка карты") hovered = b;
        }
        for (const auto& c : n->children()) find(c.get());
    };
    find(f.root);
    ASSERT_TRUE(focused && hovered);
    focused->grab_focus();
    f.move(UIFixture::centre(*hovered) * f.ui.scale());
    f.frame();

    Renderer renderer;
    ASSERT_TRUE(renderer.init()) << renderer.error();
    RenderTarget target;
    ASSERT_TRUE(target.create(W, H, GL_RGBA8, false));
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.draw_overlays(&f.canvas, W, H, target.framebuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    const auto pixels = FrameCapture::read_pixels(W, H);
    if (const char* dir = std::getenv("KESTRO_RENDER_SHOTS"))
        FrameCapture::save_png(std::string(dir) + "/ui_panel.png", W, H, pixels);

    auto at = [&](Vec2 ui) {
        const Vec2 p = ui * f.ui.scale();
        const uint8_t* px = &pixels[(size_t(p.y) * W + size_t(p.x)) * 4];
        return Color(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f);
    };
    // The screen background, the amber primary button, and text drawn over the panel.
    EXPECT_NEAR(at({4, 4}).b, UIKit::C_BG.b, 0.02f);
    Control* primary = nullptr;
    std::function<void(Node*)> find_primary = [&](Node* n) {
        if (auto* b = dynamic_cast<Button*>(n); b && b->theme_type_variation() == "PrimaryButton")
            primary = b;
        for (const auto& c : n->children()) find_primary(c.get());
    };
    find_primary(f.root);
    ASSERT_NE(primary, nullptr);
    const Color amber = at(primary->global_rect().pos + Vec2(12, 8));
    EXPECT_GT(amber.r, 0.9f);
    EXPECT_GT(amber.g, 0.6f);
    EXPECT_LT(amber.b, 0.2f);
    size_t bright = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        bright += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
    EXPECT_GT(bright, 2000u) << "light text on the dark panel";
}
