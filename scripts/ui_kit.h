#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/render/canvas.h"
#include "engine/render/font.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/h_separator.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/theme.h"

namespace kestro {

// The game's UI toolkit: palette, font scale, the three Inter faces, the one shared theme with its named
// variations, and the widget factories every screen is built from. Never instanced; reads no settings.
class UIKit {
public:
    static constexpr Color C_BG{0.03f, 0.04f, 0.07f};
    static constexpr Color C_PANEL{0.07f, 0.08f, 0.11f};
    static constexpr Color C_SURFACE{0.14f, 0.16f, 0.22f};
    static constexpr Color C_SURFACE_HI{0.2f, 0.26f, 0.38f};
    static constexpr Color C_AMBER{1.0f, 0.7f, 0.1f};
    static constexpr Color C_AMBER_HI{1.0f, 0.75f, 0.2f};
    static constexpr Color C_TEXT{0.92f, 0.93f, 0.96f};
    static constexpr Color C_MUTED{0.62f, 0.68f, 0.78f};
    static constexpr Color C_OK{0.4f, 1.0f, 0.5f};
    static constexpr Color C_WARN{1.0f, 0.5f, 0.3f};

    static constexpr float FS = 1.2f;

    static constexpr const char* FONT_TEXT = "assets/fonts/Inter-Medium.otf";
    static constexpr const char* FONT_BOLD = "assets/fonts/Inter-SemiBold.otf";
    static constexpr const char* FONT_TITLE = "assets/fonts/InterDisplay-ExtraBold.otf";

    using FontRef = std::shared_ptr<Font>;

    // The cached font of each role, or nullptr when its file is missing (looked up once per run).
    static FontRef font_text();
    static FontRef font_bold();
    static FontRef font_title();
    // A new variation with `px` extra pixels after every glyph; nullptr for a nullptr base.
    static FontRef font_tracked(const FontRef& base, float px);
    // A variation with tabular figures ("tnum"); nullptr for a nullptr base.
    static FontRef font_tabular(const FontRef& base);
    // n times FS, rounded to the nearest whole number.
    static int fs(int n);

    // The shared theme, built on the first call.
    static std::shared_ptr<const Theme> theme();
    // A fresh theme from the fonts found now (theme() keeps the first one for the run).
    static std::shared_ptr<Theme> build_theme();
    // Anti-aliased disc of size s (slider knobs) and the check box icons, drawn pixel by pixel.
    static std::shared_ptr<CanvasPicture> disc_icon(int s, const Color& c);
    static std::shared_ptr<CanvasPicture> check_icon(bool ticked);

    // Factories: each adds one control (or a small row) as the last child of `parent` and returns it.
    static BoxContainer* vbox(Control* parent, int spacing = 10);
    static Label* title(Control* parent, const std::string& text, int size = 26);
    static Label* label(Control* parent, const std::string& text, int size = 13);
    static Label* text_px(Control* parent, const std::string& txt, int px, const Color& color = C_TEXT,
                          const std::string& kind = "text");
    // A full-screen control over the 3-D view under `layer`, in the shared theme, that the mouse passes
    // through: the root of an overlay.
    static Control* overlay_root(Node* layer, const std::string& name = "Root");
    // A band of colour `c` across the top of `root`, `height` high, that the mouse passes through.
    static ColorRect* top_band(Control* root, const Color& c, float height);
    // Text over the 3-D view that the mouse passes through, outlined so it reads over a bright sky as
    // over a dark hall.
    static Label* overlay_text(Control* parent, const std::string& txt, int px, const Color& color = C_TEXT);
    static Label* caps(Control* parent, const std::string& txt, int px = 13, const Color& color = C_AMBER_HI);
    static Button* btn(Control* parent, const std::string& text, std::function<void()> on_press);
    static Button* btn_primary(Control* parent, const std::string& text, std::function<void()> on_press);
    static Button* btn_ghost(Control* parent, const std::string& text, std::function<void()> on_press);
    static Label* chip(Control* parent, const std::string& txt, const std::string& variation = "Chip",
                       int px = 13, const Color& color = C_TEXT);
    static HSeparator* sep(Control* parent);
    static HSlider* slider_row(Control* parent, const std::string& caption, double minv, double maxv,
                               double step, double val, const std::string& fmt,
                               std::function<void(double)> on_change);
    static OptionButton* option_row(Control* parent, const std::string& caption,
                                    const std::vector<std::string>& items, int selected,
                                    std::function<void(int)> on_change);
    static CheckBox* check_row(Control* parent, const std::string& caption, bool val,
                               std::function<void(bool)> on_change);

    // Narrows the caption of a `slider_row` or `option_row` (given the row's slider or list) to `width`,
    // for panels narrower than a settings tab.
    static void set_caption_width(Control* row_widget, float width);

    // A full-screen centring container holding a panel of minimum width `width`. Nothing is added to a
    // parent: the caller adds `center_root`, which owns the panel.
    struct CenterPanel {
        std::unique_ptr<CenterContainer> center_root;
        PanelContainer* panel = nullptr;  // owned by center_root
    };
    static CenterPanel center_panel(float width);

    // `fmt` with the one number in it ("%.2f", "%.0f°", "x%.2f"); a pattern that is not one floating
    // conversion prints the plain number instead of reading past its argument.
    static std::string format_value(const std::string& fmt, double value);
    // The game's own printf patterns into a string (up to 511 bytes; longer text is cut).
    template <class... A>
    static std::string format(const char* fmt, A... args) {
        char buf[512];
        std::snprintf(buf, sizeof buf, fmt, args...);
        return buf;
    }
    // Whole minutes and seconds to a tenth, "01:05.3". The tenths are rounded before the minutes are
    // split off, so 59.96 s reads "01:00.0" and never "00:60.0".
    static std::string clock_text(double seconds);
};

}  // namespace kestro
