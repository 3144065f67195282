#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/render/canvas.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/ui_manager.h"
#include "scripts/ui_kit.h"

using namespace kestro;

namespace {

// The repository's assets/fonts (linked in by the set-up) when present; the platform font otherwise.
void use_repository_assets() {
    setenv("KESTRO_DATA", KESTRO_SOURCE_ROOT, 0);
    Paths::reload();
}

// A settings-like screen: eight tabs of scrolling rows built through the UIKit factories.
struct SettingsScreen {
    SceneTree tree;
    UIManager ui{&tree};
    Canvas canvas;
    TabContainer* tabs = nullptr;

    SettingsScreen() {
        use_repository_assets();
        ui.set_window_size({1920, 1080});
        auto* root = tree.root()->add_child(std::make_unique<Control>("SettingsUI"));
        root->set_anchors_preset(LayoutPreset::FullRect);
        root->set_theme(UIKit::theme());
        auto cp = UIKit::center_panel(1100);
        PanelContainer* panel = cp.panel;
        root->add(std::move(cp.center_root));
        auto* col = UIKit::vbox(panel);
        UIKit::title(col, "НАСТРОЙКИ", 24);
        tabs = col->add(std::make_unique<TabContainer>());
        tabs->set_custom_minimum_size({0, 520});
        for (const char* name :
             {"Управление", "Рейты", "Дрон", "Камера", "OSD", "Батарея", "Графика", "Звук"}) {
            auto* scroll = tabs->add(std::make_unique<ScrollContainer>(name));
            auto* rows = UIKit::vbox(scroll, 8);
            rows->set_size_flags_horizontal(SIZE_EXPAND_FILL);
            for (int i = 0; i < 6; ++i) {
                UIKit::slider_row(rows, "Чувствительность крена", 0.0, 2.0, 0.05, 1.0, "%.2f", nullptr);
                UIKit::option_row(rows, "Режим полёта", {"Акро", "Угол", "Горизонт"}, 0, nullptr);
                UIKit::check_row(rows, "Автовзвод при старте", true, nullptr);
                UIKit::label(rows, "Подсказка о том, что делает этот раздел, в две строки на узком экране.",
                             11);
            }
        }
        UIKit::sep(col);
        UIKit::btn(col, "НАЗАД", nullptr);
    }
};

}  // namespace

// Layout and draw list of the settings screen at 1920x1080 (24 rows on the shown tab).
static void BM_UISettingsScreenFrame(benchmark::State& state) {
    SettingsScreen s;
    for (auto _ : state) {
        s.ui.layout();
        s.canvas.clear();
        s.ui.draw(s.canvas);
        benchmark::DoNotOptimize(s.canvas.command_count());
    }
    state.counters["commands"] = double(s.canvas.command_count());
}
BENCHMARK(BM_UISettingsScreenFrame)->Unit(benchmark::kMicrosecond);

// Building the whole screen (8 tabs x 24 rows) through the factories.
static void BM_UISettingsScreenBuild(benchmark::State& state) {
    for (auto _ : state) {
        SettingsScreen s;
        benchmark::DoNotOptimize(s.tabs);
    }
}
BENCHMARK(BM_UISettingsScreenBuild)->Unit(benchmark::kMillisecond);

// Shaping one Cyrillic line of the OSD size with tabular figures (glyphs already in the atlas).
static void BM_UIShapeLine(benchmark::State& state) {
    use_repository_assets();
    auto font = UIKit::font_tabular(UIKit::font_bold());
    if (!font) font = Font::default_font();
    const std::string line = "КРУГ 2/3  00:41.275  ЛУЧШИЙ 00:39.804";
    for (auto _ : state) benchmark::DoNotOptimize(font->shape(line, 24).width);
}
BENCHMARK(BM_UIShapeLine);

// One text run into the draw list: shaping, atlas look-ups and quads.
static void BM_UIDrawText(benchmark::State& state) {
    Canvas canvas;
    canvas.set_scale(1.5f);
    const Font& font = *Font::default_font();
    for (auto _ : state) {
        canvas.clear();
        canvas.draw_text(font, 16, {10, 30}, "Чувствительность крена 1.25", Color(1, 1, 1));
    }
}
BENCHMARK(BM_UIDrawText);
